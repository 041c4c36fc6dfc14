#pragma once
// The enhancement figures of a result picture against its input, on each
// lesion's disc (distance <= r from the centre) and the ring around it
// (r < distance <= 2r); pixels outside the picture are left out.
//   C   = (mean inside - mean ring) / (mean inside + mean ring)
//   CII = C(result) / C(input)
//   CNR = (mean inside - mean ring) / standard deviation of the ring, on the result
// A figure that cannot be formed (empty disc or ring, zero denominator) is NaN.
#include <string>
#include <vector>

#include "evaluation/Truth.h"

namespace dornakell::evaluation {

struct LesionEnhancement {
    int lesion = 0;  // 1-based, in the truth's order for the image
    Disc disc;
    double contrastInput = 0, contrastResult = 0, cii = 0, cnr = 0;
};

struct EnhancementFigures {
    std::vector<LesionEnhancement> lesions;  // localised lesions only
    // Means over the lesions where the figure exists (NaN when none).
    double contrastInput = 0, contrastResult = 0, cii = 0, cnr = 0;
};

struct DiscRingStats {
    long long inside = 0, ring = 0;  // pixel counts
    double meanInside = 0, meanRing = 0, sdRing = 0;
};
// plane: width x height values, top row first.
DiscRingStats MeasureDiscRing(const float* plane, int width, int height, const Disc& d);

EnhancementFigures MeasureEnhancement(const float* input, const float* result, int width, int height,
                                      const std::vector<PlacedLesion>& lesions);

} // namespace dornakell::evaluation
