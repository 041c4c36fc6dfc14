#pragma once
// Row kernels of the 3 x 3 filters for 8-bit pictures whose colour table is
// the gray ramp (entry i = i, i, i): there a pixel's index is its brightness
// and the nearest entry of a gray colour is the gray itself, so each filter
// works on the bytes directly and gives what the per-pixel form gives.
// Every kernel writes out[x] for x0 <= x <= x1 from the rows below, at and
// above (byte pointers of the whole rows; x0 >= 1, x1 + 1 inside the row).
#include <cstdint>

#include "ops/CImageFilter.h"

namespace dornakell::ops::gray {

// True for an 8-bit table of 256 entries i, i, i.
bool IsGrayRamp(const uint8_t* table, int count);

void MedianRow(uint8_t* out, const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x0, int x1);
void EdgesRow(uint8_t* out, const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x0, int x1);

// The weighted sum in 16-bit lanes and its quotient by a multiply: usable
// when every sum fits 16 bits and a multiplier exists (Make says).
struct ConvolvePlan {
    uint16_t w[9];
    uint16_t mul;   // quotient = ((S * mul) >> 16) >> shift
    uint8_t shift;
    bool plain;     // divisor 1: the sum itself
    static bool Make(const Kernel3x3& k, ConvolvePlan& plan);
};
void ConvolveRow(uint8_t* out, const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x0, int x1,
                 const ConvolvePlan& plan);

} // namespace dornakell::ops::gray
