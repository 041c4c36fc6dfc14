/*
 * Measures how much a processed picture raises the contrast of known lesions over their
 * surroundings. For each lesion with a region, MeasureEnhancement takes its enclosing disc,
 * compares the disc with the ring around it in both the input and the result, and then averages
 * the figures over the lesions. A figure that cannot be computed is NaN, and the averages leave it
 * out.
 */
#include "evaluation/Enhancement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dornakell::evaluation {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Difference over sum: means of 150 inside and 100 in the ring give 50 / 250 = 0.2. An empty disc
// or ring, or a sum of 0, gives NaN.
double Contrast(const DiscRingStats& s) {
    if (!s.inside || !s.ring) return kNaN;
    const double den = s.meanInside + s.meanRing;
    return den != 0 ? (s.meanInside - s.meanRing) / den : kNaN;
}

// Each field has its own count, so a lesion without a usable cii can still contribute to the mean
// cnr. With no finite value at all the mean is NaN.
double Mean(const std::vector<LesionEnhancement>& v, double LesionEnhancement::*field) {
    double sum = 0;
    long long n = 0;
    for (const auto& e : v)
        if (std::isfinite(e.*field)) {
            sum += e.*field;
            ++n;
        }
    return n ? sum / static_cast<double>(n) : kNaN;
}

} // namespace

DiscRingStats MeasureDiscRing(const float* plane, int width, int height, const Disc& d) {
    DiscRingStats s;
    if (!(d.r >= 0) || !std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.r)) return s;
    // The ring runs from r out to twice r. For x = 10 and r = 3 the columns scanned are 4 to 16,
    // cut at the picture's edges.
    const double R = 2 * d.r;
    const int x0 = static_cast<int>(std::max(0.0, std::ceil(d.x - R)));
    const int x1 = static_cast<int>(std::min(static_cast<double>(width - 1), std::floor(d.x + R)));
    const int y0 = static_cast<int>(std::max(0.0, std::ceil(d.y - R)));
    const int y1 = static_cast<int>(std::min(static_cast<double>(height - 1), std::floor(d.y + R)));
    double sumIn = 0, sumRing = 0, sqRing = 0;
    const double r2 = d.r * d.r, R2 = R * R;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x - d.x, dy = y - d.y, q = dx * dx + dy * dy;
            const double v = plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (q <= r2) {
                sumIn += v;
                ++s.inside;
            } else if (q <= R2) {
                sumRing += v;
                ++s.ring;
            }
        }
    if (s.inside) s.meanInside = sumIn / static_cast<double>(s.inside);
    // Leaves before dividing by a ring count of 0; callers must check the counts before using the
    // means.
    if (!s.ring) return s;
    s.meanRing = sumRing / static_cast<double>(s.ring);
    // A second pass for the deviation: no cancellation on a flat ring.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x - d.x, dy = y - d.y, q = dx * dx + dy * dy;
            if (q <= r2 || q > R2) continue;
            const double v = plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            sqRing += (v - s.meanRing) * (v - s.meanRing);
        }
    s.sdRing = std::sqrt(sqRing / static_cast<double>(s.ring));
    return s;
}

EnhancementFigures MeasureEnhancement(const float* input, const float* result, int width, int height,
                                      const std::vector<PlacedLesion>& lesions) {
    EnhancementFigures f;
    for (size_t i = 0; i < lesions.size(); ++i) {
        if (!lesions[i].region) continue;
        LesionEnhancement e;
        // Numbers follow the position in lesions, so a skipped lesion leaves a gap: regions at
        // indexes 0 and 2 give 1 and 3.
        e.lesion = static_cast<int>(i + 1);
        e.disc = lesions[i].region->EnclosingDisc();
        // Both planes are measured with the same disc, so the two contrasts cover the same pixels.
        const DiscRingStats in = MeasureDiscRing(input, width, height, e.disc);
        const DiscRingStats out = MeasureDiscRing(result, width, height, e.disc);
        e.contrastInput = Contrast(in);
        e.contrastResult = Contrast(out);
        // Contrast 0.2 before and 0.3 after gives 1.5. An input contrast of 0 has no ratio and
        // gives NaN.
        e.cii = std::isfinite(e.contrastInput) && std::isfinite(e.contrastResult) && e.contrastInput != 0
                    ? e.contrastResult / e.contrastInput
                    : kNaN;
        // Taken from the result alone: a difference of 50 over a ring deviation of 25 gives 2. A
        // perfectly flat ring has deviation 0 and gives NaN.
        e.cnr = out.inside && out.ring && out.sdRing > 0 ? (out.meanInside - out.meanRing) / out.sdRing : kNaN;
        f.lesions.push_back(e);
    }
    f.contrastInput = Mean(f.lesions, &LesionEnhancement::contrastInput);
    f.contrastResult = Mean(f.lesions, &LesionEnhancement::contrastResult);
    f.cii = Mean(f.lesions, &LesionEnhancement::cii);
    f.cnr = Mean(f.lesions, &LesionEnhancement::cnr);
    return f;
}

} // namespace dornakell::evaluation
