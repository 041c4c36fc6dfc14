// Plain loops over a row, each written so that the compiler turns it into
// lanes (built for plain x86-64 and AVX2 through DK_CLONES): sums and
// quotients in 16-bit lanes, the colour move in single-precision lanes
// with a bound that keeps it exact (MovedComponent), the selection of the
// median's pixel in byte lanes. The per-pixel integer forms in
// CImageFilter.cpp are the reference; the tests compare the two.
#include "ops/ColourKernels.h"

#include <algorithm>
#include <cstring>

#include "ops/PixelIo.h"
#include "simd/Simd.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace dornakell::ops::colour {

namespace {

template <int Bits>
DK_ALWAYS_INLINE void BrightnessLoop(const uint8_t* __restrict raw, int n, uint8_t* __restrict L) {
    for (int x = 0; x < n; ++x) {
        const px::Rgb c = px::ReadRgb<Bits>(raw, x, nullptr);
        // At most 100 * 255: 16-bit lanes, the quotient by a multiply.
        const uint16_t s = static_cast<uint16_t>(30 * c.r + 59 * c.g + 11 * c.b);
        L[x] = static_cast<uint8_t>(s / 100);
    }
}

// min(o * F / Lc, 255) from R = F / Lc rounded to single precision: o * R
// is within 2^-23 (relative) of the exact quotient q; below 256 that is
// under 2^-15 away, while a quotient that is not an integer is at least
// 1/255 below the next one. Adding 2^-10 therefore lifts an exact integer
// clear of any rounding below it and leaves every other quotient under its
// next integer, so truncation gives floor(q); at 256 and above the result
// is at least 255 either way (F < 2^16, so F and Lc are exact).
DK_ALWAYS_INLINE int Moved(int o, float R) {
    // Clamped before the conversion: no lane is ever out of the int range.
    float t = static_cast<float>(o) * R + 0x1p-10f;
    t = t < 255.0f ? t : 255.0f;
    return static_cast<int>(t);
}

template <int Bits>
DK_ALWAYS_INLINE void MoveLoop(uint8_t* __restrict out, const uint8_t* __restrict raw,
                               const uint8_t* __restrict Lc, const uint16_t* __restrict F,
                               float* __restrict R, int x0, int x1) {
    // Both branches computed and one chosen by a mask, so that the loops
    // have no control flow (a black centre divides by 1, then is not used).
    for (int x = x0; x <= x1; ++x) R[x] = static_cast<float>(F[x]) / static_cast<float>(Lc[x] + (Lc[x] == 0));
    for (int x = x0; x <= x1; ++x) {
        const px::Rgb o = px::ReadRgb<Bits>(raw, x, nullptr);
        const int h = std::min(F[x] >> 1, 255);
        const int black = -static_cast<int>(Lc[x] == 0);
        const int r = Moved(o.r, R[x]), g = Moved(o.g, R[x]), b = Moved(o.b, R[x]);
        px::WriteRgb<Bits>(out, x, {(h & black) | (r & ~black), (h & black) | (g & ~black), (h & black) | (b & ~black)},
                           nullptr);
    }
}

// F = S / divisor in 16-bit lanes (the sums fit: ConvolvePlan::Make).
DK_ALWAYS_INLINE void QuotientLoop(uint16_t* __restrict F, const uint8_t* __restrict below,
                                   const uint8_t* __restrict cur, const uint8_t* __restrict above, int x0, int x1,
                                   const gray::ConvolvePlan& plan) {
    const uint16_t w0 = plan.w[0], w1 = plan.w[1], w2 = plan.w[2], w3 = plan.w[3], w4 = plan.w[4], w5 = plan.w[5],
                   w6 = plan.w[6], w7 = plan.w[7], w8 = plan.w[8];
    const uint16_t mul = plan.mul;
    const unsigned shift = plan.shift;
    const bool plain = plan.plain;
    for (int x = x0; x <= x1; ++x) {
        const uint16_t S = static_cast<uint16_t>(
            static_cast<uint16_t>(w0 * below[x - 1]) + static_cast<uint16_t>(w1 * below[x]) +
            static_cast<uint16_t>(w2 * below[x + 1]) + static_cast<uint16_t>(w3 * cur[x - 1]) +
            static_cast<uint16_t>(w4 * cur[x]) + static_cast<uint16_t>(w5 * cur[x + 1]) +
            static_cast<uint16_t>(w6 * above[x - 1]) + static_cast<uint16_t>(w7 * above[x]) +
            static_cast<uint16_t>(w8 * above[x + 1]));
        F[x] = plain ? S : static_cast<uint16_t>(static_cast<uint16_t>((uint32_t(S) * uint32_t(mul)) >> 16) >> shift);
    }
}

// 1 where the largest directional difference of three-pixel means exceeds 20.
DK_ALWAYS_INLINE void EdgeMaskLoop(uint8_t* __restrict mask, const uint8_t* __restrict below,
                                   const uint8_t* __restrict cur, const uint8_t* __restrict above, int x0, int x1) {
    int x = x0;
    for (; x + 31 <= x1; x += 32) {
        if (gray::Quiet32(below, cur, above, x)) {
            std::memset(mask + x, 0, 32);
        } else {
            for (int i = x; i < x + 32; ++i) mask[i] = gray::EdgeAt(below, cur, above, i);
        }
    }
    for (; x <= x1; ++x) mask[x] = gray::EdgeAt(below, cur, above, x);
}

template <int Bits>
DK_ALWAYS_INLINE void BrightenLoop(uint8_t* __restrict out, const uint8_t* __restrict raw,
                                   const uint8_t* __restrict mask, int x0, int x1) {
    if constexpr (Bits == 16) {
        for (int x = x0; x <= x1; ++x) {
            if (!mask[x]) continue;
            const px::Rgb o = px::ReadRgb<Bits>(raw, x, nullptr);
            const px::Rgb c{std::min(o.r * 12 / 10, 255), std::min(o.g * 12 / 10, 255), std::min(o.b * 12 / 10, 255)};
            px::WriteRgb<Bits>(out, x, c, nullptr);
        }
    } else {
        // Pieces with a set mask byte are written whole, the old bytes where
        // the mask is clear (a brightened 32-bit pixel gets the top byte 0,
        // as WriteRgb<32>); out already holds the old row.
        constexpr int N = Bits / 8;
        auto up = [](uint8_t v) {
            const uint16_t t = static_cast<uint16_t>((uint32_t(static_cast<uint16_t>(v * 12)) * 6554u) >> 16);
            return static_cast<uint8_t>(t > 255 ? 255 : t);
        };
        auto run = [&](int a, int b) {
            for (int x = a; x <= b; ++x) {
                const uint8_t m = static_cast<uint8_t>(-mask[x]);
                const uint8_t* p = raw + static_cast<size_t>(x) * N;
                uint8_t* q = out + static_cast<size_t>(x) * N;
                q[0] = static_cast<uint8_t>((up(p[0]) & m) | (p[0] & ~m));
                q[1] = static_cast<uint8_t>((up(p[1]) & m) | (p[1] & ~m));
                q[2] = static_cast<uint8_t>((up(p[2]) & m) | (p[2] & ~m));
                if constexpr (N == 4) q[3] = static_cast<uint8_t>(p[3] & ~m);
            }
        };
        int x = x0;
        for (; x + 31 <= x1; x += 32) {
            uint64_t any[4];
            std::memcpy(any, mask + x, sizeof any);
            if (any[0] | any[1] | any[2] | any[3]) run(x, x + 31);
        }
        run(x, x1);
    }
}

// Position 0 ... 8 (P0 ... P8) of the fifth pixel after a stable sort by
// brightness, given the median brightness m: the first pixels of brightness
// m come after the darker ones, so it is the (4 - darker)-th pixel of
// brightness m in the order P0 ... P8.
DK_ALWAYS_INLINE void PositionLoop(uint8_t* __restrict pos, const uint8_t* __restrict M,
                                   const uint8_t* __restrict below, const uint8_t* __restrict cur,
                                   const uint8_t* __restrict above, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) {
        const uint8_t m = M[x];
        const uint8_t b[9] = {below[x - 1], below[x], below[x + 1], cur[x - 1], cur[x],
                              cur[x + 1], above[x - 1], above[x], above[x + 1]};
        uint8_t need = 4;
        for (int j = 0; j < 9; ++j) need = static_cast<uint8_t>(need - (b[j] < m));
        uint8_t seen = 0, p = 0;
        for (int j = 0; j < 9; ++j) {
            const bool eq = b[j] == m;
            p = static_cast<uint8_t>(p | ((eq && seen == need) ? j : 0));
            seen = static_cast<uint8_t>(seen + eq);
        }
        pos[x] = p;
    }
}

template <int Bits>
DK_ALWAYS_INLINE void CopyChosenLoop(uint8_t* __restrict out, const uint8_t* const rows[3],
                                     const uint8_t* __restrict pos, int x0, int x1) {
    constexpr int N = Bits / 8;
    static constexpr uint8_t kRow[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const uint8_t* base[9];
    for (int p = 0; p < 9; ++p) base[p] = rows[kRow[p]] + static_cast<ptrdiff_t>(p % 3 - 1) * N;
    int x = x0;
#if defined(__GNUC__) && !defined(__clang__)
    if constexpr (N == 3) {
        // 32 pixels (96 bytes) at a time: each pixel's position repeated
        // for its three bytes, then each of the nine neighbours' bytes
        // taken where the position is theirs. The reads end before byte
        // 3 * (x1 + 2) <= 3 * width.
        typedef uint8_t V32 __attribute__((vector_size(32)));
        auto expand = [](int part) {
            V32 m;
            for (int k = 0; k < 32; ++k) m[k] = static_cast<uint8_t>((32 * part + k) / 3);
            return m;
        };
        static const V32 e0 = expand(0), e1 = expand(1), e2 = expand(2);
        for (; x + 31 <= x1; x += 32) {
            V32 p;
            std::memcpy(&p, pos + x, 32);
            const V32 q0 = __builtin_shuffle(p, e0), q1 = __builtin_shuffle(p, e1), q2 = __builtin_shuffle(p, e2);
            V32 o0{}, o1{}, o2{};
            for (int j = 0; j < 9; ++j) {
                const uint8_t* src = base[j] + static_cast<size_t>(x) * 3;
                V32 l0, l1, l2;
                std::memcpy(&l0, src, 32);
                std::memcpy(&l1, src + 32, 32);
                std::memcpy(&l2, src + 64, 32);
                const V32 jv = V32{} + static_cast<uint8_t>(j);
                o0 = q0 == jv ? l0 : o0;
                o1 = q1 == jv ? l1 : o1;
                o2 = q2 == jv ? l2 : o2;
            }
            uint8_t* d = out + static_cast<size_t>(x) * 3;
            std::memcpy(d, &o0, 32);
            std::memcpy(d + 32, &o1, 32);
            std::memcpy(d + 64, &o2, 32);
        }
    }
#endif
    if constexpr (N == 3) {
        // Four bytes at a time: the fourth is the next pixel's first, which
        // that pixel writes next; before x1 the source pixel is at most x1,
        // so its fourth byte (of pixel x1 + 1) is still inside the row.
        for (; x < x1; ++x) {
            uint32_t w;
            std::memcpy(&w, base[pos[x]] + static_cast<size_t>(x) * 3, 4);
            std::memcpy(out + static_cast<size_t>(x) * 3, &w, 4);
        }
    }
    for (; x <= x1; ++x) std::memcpy(out + static_cast<size_t>(x) * N, base[pos[x]] + static_cast<size_t>(x) * N, N);
}

} // namespace

DK_CLONES void BrightnessRow(int bits, const uint8_t* raw, int n, uint8_t* L) {
    switch (bits) {
    case 16: BrightnessLoop<16>(raw, n, L); break;
    case 24: BrightnessLoop<24>(raw, n, L); break;
    default: BrightnessLoop<32>(raw, n, L); break;
    }
}

DK_CLONES void ConvolveRow(int bits, uint8_t* out, const uint8_t* raw, const uint8_t* Lb, const uint8_t* Lc,
                           const uint8_t* La, int x0, int x1, const gray::ConvolvePlan& plan, const Scratch& s) {
    QuotientLoop(s.words, Lb, Lc, La, x0, x1, plan);
    switch (bits) {
    case 16: MoveLoop<16>(out, raw, Lc, s.words, s.ratio, x0, x1); break;
    case 24: MoveLoop<24>(out, raw, Lc, s.words, s.ratio, x0, x1); break;
    default: MoveLoop<32>(out, raw, Lc, s.words, s.ratio, x0, x1); break;
    }
}

DK_CLONES void EdgesRow(int bits, uint8_t* out, const uint8_t* raw, const uint8_t* Lb, const uint8_t* Lc,
                        const uint8_t* La, int x0, int x1, const Scratch& s) {
    EdgeMaskLoop(s.bytes, Lb, Lc, La, x0, x1);
    switch (bits) {
    case 16: BrightenLoop<16>(out, raw, s.bytes, x0, x1); break;
    case 24: BrightenLoop<24>(out, raw, s.bytes, x0, x1); break;
    default: BrightenLoop<32>(out, raw, s.bytes, x0, x1); break;
    }
}

DK_CLONES void MedianRow(int bits, uint8_t* out, const uint8_t* rawBelow, const uint8_t* rawCur,
                         const uint8_t* rawAbove, const uint8_t* Lb, const uint8_t* Lc, const uint8_t* La, int x0,
                         int x1, const Scratch& s) {
    gray::MedianRow(s.bytes, Lb, Lc, La, x0, x1);
    uint8_t* pos = reinterpret_cast<uint8_t*>(s.words);
    PositionLoop(pos, s.bytes, Lb, Lc, La, x0, x1);
    const uint8_t* rows[3] = {rawBelow, rawCur, rawAbove};
    switch (bits) {
    case 16: CopyChosenLoop<16>(out, rows, pos, x0, x1); break;
    case 24: CopyChosenLoop<24>(out, rows, pos, x0, x1); break;
    default: CopyChosenLoop<32>(out, rows, pos, x0, x1); break;
    }
}

int MovedComponent(int o, unsigned F, int Lc) {
    const float R = static_cast<float>(F) / static_cast<float>(Lc);
    return Moved(o, R);
}

} // namespace dornakell::ops::colour
