// Written as plain loops over a row in 8- and 16-bit integers so that the
// compiler turns them into byte and 16-bit lanes (min/max of bytes for the
// median, multiplies and high-half multiplies for the sums and quotients);
// built for plain x86-64 and for AVX2 (DK_CLONES), each lane computing
// exactly the integer expression of the per-pixel form.
#include "ops/GrayKernels.h"

#include <algorithm>
#include <cstring>

#include "simd/ByteVectors.h"
#include "simd/Simd.h"

namespace dornakell::ops::gray {

bool IsGrayRamp(const uint8_t* table, int count) {
    if (!table || count != 256) return false;
    for (int i = 0; i < 256; ++i)
        if (table[4 * i] != i || table[4 * i + 1] != i || table[4 * i + 2] != i) return false;
    return true;
}

namespace {

#ifdef DK_BYTE_VECTORS
using simd::Bytes32;
using simd::Load32;
#endif
template <class T>
DK_ALWAYS_INLINE T Min(const T& a, const T& b) { return a < b ? a : b; }
template <class T>
DK_ALWAYS_INLINE T Max(const T& a, const T& b) { return a < b ? b : a; }
template <class T>
DK_ALWAYS_INLINE void Sort2(T& a, T& b) {
    const T lo = Min(a, b), hi = Max(a, b);
    a = lo;
    b = hi;
}

// The exchange network of the per-pixel form, pruned to what reaches p4.
template <class T>
DK_ALWAYS_INLINE T Median9(const T& q0, const T& q1, const T& q2, const T& q3, const T& q4, const T& q5, const T& q6,
                           const T& q7, const T& q8) {
    T p0 = q0, p1 = q1, p2 = q2, p3 = q3, p4 = q4, p5 = q5, p6 = q6, p7 = q7, p8 = q8;
    Sort2(p1, p2); Sort2(p4, p5); Sort2(p7, p8);
    Sort2(p0, p1); Sort2(p3, p4); Sort2(p6, p7);
    Sort2(p1, p2); Sort2(p4, p5); Sort2(p7, p8);
    p3 = Max(p0, p3);
    p5 = Min(p5, p8);
    Sort2(p4, p7);
    p6 = Max(p3, p6);
    p4 = Max(p1, p4);
    p2 = Min(p2, p5);
    p4 = Min(p4, p7);
    Sort2(p4, p2);
    p4 = Max(p6, p4);
    return Min(p4, p2);
}

} // namespace

namespace {

// Median of three as min/max.
template <class T>
DK_ALWAYS_INLINE T Med3(const T& a, const T& b, const T& c) {
    return Max(Min(a, b), Min(Max(a, b), c));
}

// The same median from each column's three bytes sorted once: the fifth of
// nine is the median of the largest low, the median of the middles and the
// smallest high (a selection, so the value is that of the network).
template <class T>
DK_ALWAYS_INLINE T MedianOfSorted(const T& l0, const T& l1, const T& l2, const T& m0, const T& m1, const T& m2,
                                  const T& h0, const T& h1, const T& h2) {
    return Med3(Max(Max(l0, l1), l2), Med3(m0, m1, m2), Min(Min(h0, h1), h2));
}

} // namespace

// The median of nine; on gray bytes the median value is the answer
// whichever of equal pixels the stable order picks. The row goes in pieces
// of 256 outputs: first every column's three bytes are sorted (once, not
// once for each of the three outputs that use the column), then each output
// takes its three columns.
DK_CLONES void MedianRow(uint8_t* __restrict out, const uint8_t* __restrict below, const uint8_t* __restrict cur,
                         const uint8_t* __restrict above, int x0, int x1) {
    constexpr int kPiece = 256;
    alignas(32) uint8_t lo[kPiece + 2], mid[kPiece + 2], hi[kPiece + 2];
    for (int xs = x0; xs <= x1; xs += kPiece) {
        const int m = std::min(kPiece, x1 - xs + 1), n = m + 2;
        const int c0 = xs - 1;
        int j = 0;
#ifdef DK_BYTE_VECTORS
        for (; j + 32 <= n; j += 32) {
            Bytes32 a = Load32(below + c0 + j), b = Load32(cur + c0 + j), c = Load32(above + c0 + j);
            Sort2(a, b);
            Sort2(b, c);
            Sort2(a, b);
            std::memcpy(lo + j, &a, 32);
            std::memcpy(mid + j, &b, 32);
            std::memcpy(hi + j, &c, 32);
        }
#endif
        for (; j < n; ++j) {
            uint8_t a = below[c0 + j], b = cur[c0 + j], c = above[c0 + j];
            Sort2(a, b);
            Sort2(b, c);
            Sort2(a, b);
            lo[j] = a;
            mid[j] = b;
            hi[j] = c;
        }
        int i = 0;
#ifdef DK_BYTE_VECTORS
        for (; i + 32 <= m; i += 32) {
            const Bytes32 v = MedianOfSorted(Load32(lo + i), Load32(lo + i + 1), Load32(lo + i + 2), Load32(mid + i),
                                             Load32(mid + i + 1), Load32(mid + i + 2), Load32(hi + i), Load32(hi + i + 1),
                                             Load32(hi + i + 2));
            std::memcpy(out + xs + i, &v, 32);
        }
#endif
        for (; i < m; ++i)
            out[xs + i] = MedianOfSorted(lo[i], lo[i + 1], lo[i + 2], mid[i], mid[i + 1], mid[i + 2], hi[i], hi[i + 1],
                                         hi[i + 2]);
    }
}

namespace {

// Column (lo, mid, hi) of a sorted pair and a third value.
template <class T>
DK_ALWAYS_INLINE void SortInto(const T& lo2, const T& hi2, const T& a, T& lo, T& mid, T& hi) {
    lo = Min(a, lo2);
    hi = Max(a, hi2);
    mid = Max(lo2, Min(a, hi2));
}

// The medians of outputs x ... (a vector of them) in two rows: row 0 from
// rows r0, r1, r2, row 1 from r1, r2, r3; the sorted pair of r1 and r2 in
// each column serves both.
template <class T, class LoadFn>
DK_ALWAYS_INLINE void MedianPairAt(LoadFn load, int x, T& v0, T& v1) {
    T l0[3], m0[3], h0[3], l1[3], m1[3], h1[3];
    for (int d = 0; d < 3; ++d) {
        T p = load(1, x - 1 + d), q = load(2, x - 1 + d);
        Sort2(p, q);
        SortInto(p, q, load(0, x - 1 + d), l0[d], m0[d], h0[d]);
        SortInto(p, q, load(3, x - 1 + d), l1[d], m1[d], h1[d]);
    }
    v0 = MedianOfSorted(l0[0], l0[1], l0[2], m0[0], m0[1], m0[2], h0[0], h0[1], h0[2]);
    v1 = MedianOfSorted(l1[0], l1[1], l1[2], m1[0], m1[1], m1[2], h1[0], h1[1], h1[2]);
}

} // namespace

// Each vector of outputs is stored only after the next one's bytes have
// been loaded, and the last ones after the rest of the row has been read,
// so out0 may be r1 and out1 r2 and every output still reads the old bytes.
DK_CLONES void MedianRowPair(uint8_t* out0, uint8_t* out1, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                             const uint8_t* r3, uint8_t* __restrict keep, int x0, int x1) {
    const uint8_t* rows[4] = {r0, r1, r2, r3};
    keep[x0 - 1] = r2[x0 - 1];
    keep[x1 + 1] = r2[x1 + 1];
    int x = x0;
#ifdef DK_BYTE_VECTORS
    Bytes32 p0{}, p1{};
    int px = -1;
    for (; x + 31 <= x1; x += 32) {
        Bytes32 v0, v1;
        MedianPairAt<Bytes32>([&](int k, int c) { return Load32(rows[k] + c); }, x, v0, v1);
        const Bytes32 old = Load32(r2 + x);
        if (px >= 0) {
            std::memcpy(out0 + px, &p0, 32);
            std::memcpy(out1 + px, &p1, 32);
        }
        std::memcpy(keep + x, &old, 32);
        p0 = v0;
        p1 = v1;
        px = x;
    }
#endif
    uint8_t t0[32], t1[32];
    const int n = x1 - x + 1;
    for (int i = 0; i < n; ++i) {
        MedianPairAt<uint8_t>([&](int k, int c) { return rows[k][c]; }, x + i, t0[i], t1[i]);
        keep[x + i] = r2[x + i];
    }
#ifdef DK_BYTE_VECTORS
    if (px >= 0) {
        std::memcpy(out0 + px, &p0, 32);
        std::memcpy(out1 + px, &p1, 32);
    }
#endif
    if (n > 0) {
        std::memcpy(out0 + x, t0, static_cast<size_t>(n));
        std::memcpy(out1 + x, t1, static_cast<size_t>(n));
    }
}

// c * 12 / 10 in 16-bit lanes: the quotient by ten as a high-half multiply
// (exact up to 12 * 255).
constexpr bool TenthIsExact() {
    for (unsigned n = 0; n <= 12 * 255; ++n)
        if (((n * 6554u) >> 16) != n / 10) return false;
    return true;
}
static_assert(TenthIsExact());

namespace {

DK_ALWAYS_INLINE void EdgesLoop(uint8_t* __restrict out, const uint8_t* __restrict below,
                                const uint8_t* __restrict cur, const uint8_t* __restrict above, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) {
        const uint16_t c = cur[x];
        const uint16_t up = static_cast<uint16_t>((uint32_t(static_cast<uint16_t>(c * 12)) * 6554u) >> 16);
        const uint16_t bright = up > 255 ? 255 : up;
        out[x] = static_cast<uint8_t>(EdgeAt(below, cur, above, x) ? bright : c);
    }
}

} // namespace

// Pieces of 32 pixels that cannot hold an edge (most of a film) are copied;
// the others take the full test.
DK_CLONES void EdgesRow(uint8_t* __restrict out, const uint8_t* __restrict below, const uint8_t* __restrict cur,
                        const uint8_t* __restrict above, int x0, int x1) {
    int x = x0;
    for (; x + 31 <= x1; x += 32) {
        if (Quiet32(below, cur, above, x)) std::memcpy(out + x, cur + x, 32);
        else EdgesLoop(out, below, cur, above, x, x + 31);
    }
    EdgesLoop(out, below, cur, above, x, x1);
}

bool ConvolvePlan::Make(const Kernel3x3& k, ConvolvePlan& plan) {
    unsigned total = 0;
    for (int i = 0; i < 9; ++i) {
        if (k.weights[i] > 65535) return false;
        total += k.weights[i];
        if (total > 65535) return false;
    }
    const unsigned maxSum = 255 * total;
    if (maxSum > 65535 || k.divisor == 0) return false;
    for (int i = 0; i < 9; ++i) plan.w[i] = static_cast<uint16_t>(k.weights[i]);
    plan.plain = k.divisor == 1;
    plan.mul = 0;
    plan.shift = 0;
    if (plan.plain) return true;
    // The smallest shift whose rounded-up multiplier is exact for every sum
    // that can occur (checked, not derived).
    for (unsigned s = 0; s < 16; ++s) {
        const uint64_t m = ((uint64_t{1} << (16 + s)) + k.divisor - 1) / k.divisor;
        if (m > 65535) break;
        bool exact = true;
        for (unsigned S = 0; S <= maxSum && exact; ++S) exact = ((S * m) >> (16 + s)) == S / k.divisor;
        if (exact) {
            plan.mul = static_cast<uint16_t>(m);
            plan.shift = static_cast<uint8_t>(s);
            return true;
        }
    }
    return false;
}

namespace {

// F = S / divisor; out = F / 2 (at most 255) for a black centre, else F at
// most 255 (the centre's gray times F over the centre's gray).
template <bool Plain>
DK_ALWAYS_INLINE void ConvolveLoop(uint8_t* __restrict out, const uint8_t* __restrict below,
                                   const uint8_t* __restrict cur, const uint8_t* __restrict above, int x0, int x1,
                                   const ConvolvePlan& plan) {
    const uint16_t w0 = plan.w[0], w1 = plan.w[1], w2 = plan.w[2], w3 = plan.w[3], w4 = plan.w[4], w5 = plan.w[5],
                   w6 = plan.w[6], w7 = plan.w[7], w8 = plan.w[8];
    const uint16_t mul = plan.mul;
    const unsigned shift = plan.shift;
    for (int x = x0; x <= x1; ++x) {
        const uint16_t S = static_cast<uint16_t>(
            static_cast<uint16_t>(w0 * below[x - 1]) + static_cast<uint16_t>(w1 * below[x]) +
            static_cast<uint16_t>(w2 * below[x + 1]) + static_cast<uint16_t>(w3 * cur[x - 1]) +
            static_cast<uint16_t>(w4 * cur[x]) + static_cast<uint16_t>(w5 * cur[x + 1]) +
            static_cast<uint16_t>(w6 * above[x - 1]) + static_cast<uint16_t>(w7 * above[x]) +
            static_cast<uint16_t>(w8 * above[x + 1]));
        uint16_t F;
        if constexpr (Plain) {
            F = S;
        } else {
            F = static_cast<uint16_t>(static_cast<uint16_t>((uint32_t(S) * uint32_t(mul)) >> 16) >> shift);
        }
        const uint16_t v = cur[x] == 0 ? static_cast<uint16_t>(F >> 1) : F;
        out[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

} // namespace

DK_CLONES void ConvolveRow(uint8_t* __restrict out, const uint8_t* __restrict below, const uint8_t* __restrict cur,
                           const uint8_t* __restrict above, int x0, int x1, const ConvolvePlan& plan) {
    if (plan.plain) ConvolveLoop<true>(out, below, cur, above, x0, x1, plan);
    else ConvolveLoop<false>(out, below, cur, above, x0, x1, plan);
}

} // namespace dornakell::ops::gray
