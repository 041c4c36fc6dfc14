#pragma once
// Row kernels of the 3 x 3 filters for 8-bit pictures whose colour table is
// the gray ramp (entry i = i, i, i): there a pixel's index is its brightness
// and the nearest entry of a gray colour is the gray itself, so each filter
// works on the bytes directly and gives what the per-pixel form gives.
// Every kernel writes out[x] for x0 <= x <= x1 from the rows below, at and
// above (byte pointers of the whole rows; x0 >= 1, x1 + 1 inside the row).
#include <cstdint>

#include "ops/CImageFilter.h"
#include "simd/Simd.h"

namespace dornakell::ops::gray {

// True for an 8-bit table of 256 entries i, i, i.
bool IsGrayRamp(const uint8_t* table, int count);

void MedianRow(uint8_t* out, const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x0, int x1);
// Two rows of medians in one pass, in place: out0 (which may be r1) from
// rows r0, r1, r2 and out1 (which may be r2) from r1, r2, r3; keep gets the
// old bytes of r2 at x0 - 1 ... x1 + 1, the row before for the next pair.
void MedianRowPair(uint8_t* out0, uint8_t* out1, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                   const uint8_t* r3, uint8_t* keep, int x0, int x1);

// The edge test of pixel x in 16-bit lanes: the eight three-pixel sums
// share their pairs, a third is one high-half multiply (exact for every
// sum up to 3 * 255, checked below), the largest difference is compared
// with 20. Inlined into each clone of the kernels that use it.
constexpr bool ThirdIsExact() {
    for (unsigned s = 0; s <= 765; ++s)
        if (((s * 21846u) >> 16) != s / 3) return false;
    return true;
}
static_assert(ThirdIsExact());
DK_ALWAYS_INLINE bool EdgeAt(const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x) {
    const uint16_t b0 = below[x - 1], b1 = below[x], b2 = below[x + 1];
    const uint16_t b3 = cur[x - 1], b5 = cur[x + 1];
    const uint16_t b6 = above[x - 1], b7 = above[x], b8 = above[x + 1];
    auto third = [](uint16_t s) { return static_cast<uint16_t>((uint32_t(s) * 21846u) >> 16); };
    // The differences of thirds (at most 255 apart) and their magnitudes in
    // signed 16-bit lanes.
    auto absd = [](uint16_t a, uint16_t b) {
        const int16_t d = static_cast<int16_t>(a - b);
        return static_cast<int16_t>(d < 0 ? -d : d);
    };
    const uint16_t b01 = static_cast<uint16_t>(b0 + b1), b25 = static_cast<uint16_t>(b2 + b5);
    const uint16_t b36 = static_cast<uint16_t>(b3 + b6), b78 = static_cast<uint16_t>(b7 + b8);
    const int16_t d1 = absd(third(static_cast<uint16_t>(b1 + b25)), third(static_cast<uint16_t>(b36 + b7)));
    const int16_t d2 = absd(third(static_cast<uint16_t>(b25 + b8)), third(static_cast<uint16_t>(b0 + b36)));
    const int16_t d3 = absd(third(static_cast<uint16_t>(b01 + b3)), third(static_cast<uint16_t>(b5 + b78)));
    const int16_t d4 = absd(third(static_cast<uint16_t>(b01 + b2)), third(static_cast<uint16_t>(b6 + b78)));
    const int16_t m12 = d1 > d2 ? d1 : d2, m34 = d3 > d4 ? d3 : d4;
    return (m12 > m34 ? m12 : m34) > 20;
}
void EdgesRow(uint8_t* out, const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x0, int x1);

// True when none of the 32 pixels x ... x + 31 can be an edge: when a
// neighbourhood's nine values lie within 20 of each other, every
// three-pixel mean does too, and two means whose real values are at most
// 20 apart have integer parts at most 20 apart. One range test on bytes
// stands for the eight means of each of 32 pixels.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the wide vectors never cross a call
#endif
DK_ALWAYS_INLINE bool Quiet32(const uint8_t* below, const uint8_t* cur, const uint8_t* above, int x) {
#if defined(__GNUC__) && !defined(__clang__)
    typedef uint8_t V32 __attribute__((vector_size(32)));
    const uint8_t* rows[3] = {below, cur, above};
    V32 hi, lo;
    __builtin_memcpy(&hi, cur + x, sizeof hi);
    lo = hi;
    for (const uint8_t* r : rows)
        for (int d = -1; d <= 1; ++d) {
            V32 v;
            __builtin_memcpy(&v, r + x + d, sizeof v);
            hi = hi < v ? v : hi;
            lo = v < lo ? v : lo;
        }
    const V32 wide = (hi - lo) > 20;
    uint64_t any[4];
    __builtin_memcpy(any, &wide, sizeof any);
    return (any[0] | any[1] | any[2] | any[3]) == 0;
#else
    (void)below, (void)cur, (void)above, (void)x;
    return false;
#endif
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
