// Plain loops over a row, each written so that the compiler turns it into
// lanes (built for plain x86-64 and AVX2 through DK_CLONES): sums and
// quotients in 16-bit lanes, the colour move in single-precision lanes
// with a bound that keeps it exact (MovedComponent), the selection of the
// median's pixel in byte lanes (24-bit rows: see the AVX2 forms below).
// The per-pixel integer forms in CImageFilter.cpp are the reference; the
// tests compare the two.
#include "ops/ColourKernels.h"

#include <algorithm>
#include <cstring>

#include "ops/PixelIo.h"
#include "simd/ByteVectors.h"
#include "simd/Simd.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The brightness and the median of 24-bit rows come in AVX2 forms too
// (chosen at start where the processor has it), written with intrinsics:
// the three bytes of a pixel are gathered in 128-bit lanes and weighted by
// a multiply-add of bytes, and the median selects 16-bit keys, neither of
// which a plain loop turns into. GCC on x86-64 only; elsewhere the loops.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define DK_COLOUR_AVX2 1
#include <immintrin.h>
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

#ifdef DK_COLOUR_AVX2
// s / 100 as ((s * 41944) >> 16) >> 6, exact for every s up to 100 * 255.
constexpr bool HundredthIsExact() {
    for (unsigned v = 0; v <= 100 * 255; ++v)
        if (((v * 41944u) >> 22) != v / 100) return false;
    return true;
}
static_assert(HundredthIsExact());

// 11 b + 59 g and 30 r of eight pixels (16-bit words): pixels 0 ... 3 from
// the 16 bytes at p, 4 ... 7 from those at p + 12, each lane ordered as
// [b g b g b g b g r - r - r - r -] and multiplied pairwise.
__attribute__((target("avx2"), always_inline)) inline __m256i WeighEight(const uint8_t* p) {
    const __m256i pick = _mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, -128, 5, -128, 8, -128, 11, -128, 0, 1, 3, 4, 6,
                                          7, 9, 10, 2, -128, 5, -128, 8, -128, 11, -128);
    const __m256i w = _mm256_setr_epi8(11, 59, 11, 59, 11, 59, 11, 59, 30, 0, 30, 0, 30, 0, 30, 0, 11, 59, 11, 59, 11,
                                       59, 11, 59, 30, 0, 30, 0, 30, 0, 30, 0);
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, pick), w);  // at most 70 * 255: no saturation
}

// Brightness of pixels 0 ... x - 1 of a 24-bit row of n pixels, 32 at a
// time; returns x. The last reads of a step end 100 bytes after its first
// pixel, so a step runs only where that is inside the row.
__attribute__((target("avx2"))) int Brightness24Avx2(const uint8_t* raw, int n, uint8_t* L) {
    const __m256i mul = _mm256_set1_epi16(static_cast<short>(41944));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    // The last step moved back to end two pixels before the row's end.
    for (; x + 2 < n && n >= 34; x += 32) {
        x = std::min(x, n - 34);
        const uint8_t* p = raw + static_cast<size_t>(x) * 3;
        const __m256i a = WeighEight(p), b = WeighEight(p + 24), c = WeighEight(p + 48), d = WeighEight(p + 72);
        // Sums of pixels [0-3 8-11 | 4-7 12-15] and [16-19 24-27 | 20-23 28-31].
        __m256i s0 = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
        __m256i s1 = _mm256_add_epi16(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
        s0 = _mm256_srli_epi16(_mm256_mulhi_epu16(s0, mul), 6);
        s1 = _mm256_srli_epi16(_mm256_mulhi_epu16(s1, mul), 6);
        // Bytes in groups of four pixels 0 2 4 6 | 1 3 5 7: back in order.
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(s0, s1), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(L + x), bytes);
    }
    return x;
}

// The median of a 24-bit row in one AVX2 pass of three stages per piece of
// 256 pixels. The fifth pixel of the stable order is the fifth smallest key
// brightness * 16 + position (P0 ... P8 = 3 * row + column, all keys
// distinct), so the selection of keys in 16-bit lanes gives the position
// with the value: each column's three keys (rows below, at and above at
// +0, +3, +6) are sorted once, each output adds its columns' +0, +1, +2
// (which keeps them sorted) and takes the median of the largest low, the
// middle middle and the smallest high. The chosen pixels are then copied
// in 96-byte steps by a tree of byte blends: the column within each row
// first, then the row.
constexpr int kMedianPiece = 256;

DK_ALWAYS_INLINE int MedianKey(const int16_t* lo, const int16_t* mid, const int16_t* hi, int i) {
    auto med3 = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
    const int l = std::max({int(lo[i]), lo[i + 1] + 1, lo[i + 2] + 2});
    const int h = std::min({int(hi[i]), hi[i + 1] + 1, hi[i + 2] + 2});
    return med3(l, med3(mid[i], mid[i + 1] + 1, mid[i + 2] + 2), h);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Med3Epi16(__m256i a, __m256i b, __m256i c) {
    return _mm256_max_epi16(_mm256_min_epi16(a, b), _mm256_min_epi16(_mm256_max_epi16(a, b), c));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load16(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Keys of outputs i ... i + 15 of a piece.
__attribute__((target("avx2"), always_inline)) inline __m256i MedianKeys16(const int16_t* lo, const int16_t* mid,
                                                                            const int16_t* hi, int i) {
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
    const __m256i l = _mm256_max_epi16(_mm256_max_epi16(Load16(lo + i), _mm256_add_epi16(Load16(lo + i + 1), one)),
                                       _mm256_add_epi16(Load16(lo + i + 2), two));
    const __m256i h = _mm256_min_epi16(_mm256_min_epi16(Load16(hi + i), _mm256_add_epi16(Load16(hi + i + 1), one)),
                                       _mm256_add_epi16(Load16(hi + i + 2), two));
    const __m256i m = Med3Epi16(Load16(mid + i), _mm256_add_epi16(Load16(mid + i + 1), one),
                                _mm256_add_epi16(Load16(mid + i + 2), two));
    return Med3Epi16(l, m, h);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Keys16(const uint8_t* L, int offset) {
    const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(L)));
    return _mm256_add_epi16(_mm256_slli_epi16(w, 4), _mm256_set1_epi16(static_cast<short>(offset)));
}

// pos[x] = the position of the median pixel, x0 <= x <= x1.
__attribute__((target("avx2"))) void MedianPositions24Avx2(uint8_t* pos, const uint8_t* Lb, const uint8_t* Lc,
                                                            const uint8_t* La, int x0, int x1) {
    alignas(32) int16_t lo[kMedianPiece + 2], mid[kMedianPiece + 2], hi[kMedianPiece + 2];
    const __m256i fifteen = _mm256_set1_epi16(15);
    for (int xs = x0; xs <= x1; xs += kMedianPiece) {
        const int m = std::min(kMedianPiece, x1 - xs + 1), n = m + 2;
        const int c0 = xs - 1;
        // The last step of each loop is moved back to end at the piece's
        // end (it does again some of what the step before did, the same).
        int j = 0;
        for (; j < n && n >= 16; j += 16) {
            j = std::min(j, n - 16);
            __m256i a = Keys16(Lb + c0 + j, 0), b = Keys16(Lc + c0 + j, 3), c = Keys16(La + c0 + j, 6);
            const __m256i ab = _mm256_min_epi16(a, b);
            b = _mm256_max_epi16(a, b);
            a = ab;
            const __m256i bc = _mm256_max_epi16(b, c);
            b = _mm256_min_epi16(b, c);
            c = bc;
            const __m256i lo2 = _mm256_min_epi16(a, b);
            b = _mm256_max_epi16(a, b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + j), lo2);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + j), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + j), c);
        }
        for (; j < n; ++j) {
            int a = Lb[c0 + j] * 16, b = Lc[c0 + j] * 16 + 3, c = La[c0 + j] * 16 + 6;
            if (b < a) std::swap(a, b);
            if (c < b) std::swap(b, c);
            if (b < a) std::swap(a, b);
            lo[j] = static_cast<int16_t>(a);
            mid[j] = static_cast<int16_t>(b);
            hi[j] = static_cast<int16_t>(c);
        }
        int i = 0;
        for (; i < m && m >= 32; i += 32) {
            i = std::min(i, m - 32);
            const __m256i k0 = _mm256_and_si256(MedianKeys16(lo, mid, hi, i), fifteen);
            const __m256i k1 = _mm256_and_si256(MedianKeys16(lo, mid, hi, i + 16), fifteen);
            const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(k0, k1), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pos + xs + i), p);
        }
        for (; i < m; ++i) pos[xs + i] = static_cast<uint8_t>(MedianKey(lo, mid, hi, i) & 15);
    }
}

__attribute__((target("avx2"), always_inline)) inline __m256i LoadU(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Each of 32 pixels' bytes v[i] spread over its three bytes: bytes 0-31,
// 32-63 and 64-95 of the 32 pixels, each lane indexing the half of v its
// pixels are in.
__attribute__((target("avx2"), always_inline)) inline void Spread3(__m256i v, __m256i q[3]) {
    const __m256i e0 = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8,
                                        9, 9, 9, 10, 10);
    const __m256i e1 = _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 0, 0, 0, 1, 1,
                                        1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i e2 = _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12,
                                        13, 13, 13, 14, 14, 14, 15, 15, 15);
    q[0] = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0x44), e0);
    q[1] = _mm256_shuffle_epi8(v, e1);
    q[2] = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xEE), e2);
}

// out gets, for x0 <= x <= x1, the pixel at position pos[x] (rows[0 ... 2]:
// below, at, above). The reads end before byte 3 * (x1 + 2).
__attribute__((target("avx2"))) void CopyChosen24Avx2(uint8_t* out, const uint8_t* const rows[3], const uint8_t* pos,
                                                       int x0, int x1) {
    // Position 3 * row + column to the tree's choices: bit 7 column 1, bit 6
    // column 2, bit 5 row 1, bit 4 row 2.
    const __m256i code = _mm256_setr_epi8(0, -128, 64, 32, -96, 96, 16, -112, 80, 0, 0, 0, 0, 0, 0, 0, 0, -128, 64, 32,
                                          -96, 96, 16, -112, 80, 0, 0, 0, 0, 0, 0, 0);
    int x = x0;
    // The last step moved back to end at x1 (out is none of the rows).
    for (; x <= x1 && x1 - x0 >= 31; x += 32) {
        x = std::min(x, x1 - 31);
        const __m256i c = _mm256_shuffle_epi8(code, LoadU(pos + x));
        __m256i q[3];  // each pixel's choice for its three bytes
        Spread3(c, q);
        for (int k = 0; k < 3; ++k) {
            const __m256i col1 = q[k], col2 = _mm256_slli_epi16(q[k], 1);
            const __m256i row1 = _mm256_slli_epi16(q[k], 2), row2 = _mm256_slli_epi16(q[k], 3);
            __m256i t[3];
            for (int r = 0; r < 3; ++r) {
                const uint8_t* src = rows[r] + static_cast<size_t>(x) * 3 + 32 * k;
                t[r] = _mm256_blendv_epi8(_mm256_blendv_epi8(LoadU(src - 3), LoadU(src), col1), LoadU(src + 3), col2);
            }
            const __m256i v = _mm256_blendv_epi8(_mm256_blendv_epi8(t[0], t[1], row1), t[2], row2);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(x) * 3 + 32 * k), v);
        }
    }
    for (; x <= x1; ++x) {
        const int p = pos[x];
        std::memcpy(out + static_cast<size_t>(x) * 3, rows[p / 3] + static_cast<size_t>(x - 1 + p % 3) * 3, 3);
    }
}

bool PickMedian24() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// 32 pixels of a 24-bit row shifted in place: every component by up[L] -
// down[L] (one of them 0) of its pixel's brightness L. A pixel one of whose
// components would leave 0 ... 255 is listed in slow (x, then its old
// colour as b | g << 8 | r << 16) for the caller's own move; its bytes are
// left undefined. Returns the pixels done; a step reads 100 bytes.
__attribute__((target("avx2"))) int Shift24Avx2(uint8_t* row, int n, const uint16_t* table, uint32_t* slow,
                                                int& slowCount) {
    const __m256i mul = _mm256_set1_epi16(static_cast<short>(41944));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    alignas(32) uint8_t L[32];
    alignas(32) uint16_t ud[32];
    int x = 0;
    for (; x + 34 <= n; x += 32) {
        uint8_t* p = row + static_cast<size_t>(x) * 3;
        const __m256i a = WeighEight(p), b = WeighEight(p + 24), c = WeighEight(p + 48), d = WeighEight(p + 72);
        __m256i s0 = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
        __m256i s1 = _mm256_add_epi16(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
        s0 = _mm256_srli_epi16(_mm256_mulhi_epu16(s0, mul), 6);
        s1 = _mm256_srli_epi16(_mm256_mulhi_epu16(s1, mul), 6);
        _mm256_store_si256(reinterpret_cast<__m256i*>(L),
                           _mm256_permutevar8x32_epi32(_mm256_packus_epi16(s0, s1), order));
        for (int i = 0; i < 32; ++i) ud[i] = table[L[i]];
        const __m256i u0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(ud));
        const __m256i u1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(ud + 16));
        const __m256i up = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(_mm256_and_si256(u0, lowBytes), _mm256_and_si256(u1, lowBytes)), 0xD8);
        const __m256i down =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(u0, 8), _mm256_srli_epi16(u1, 8)), 0xD8);
        __m256i U[3], D[3], o[3], r[3];
        Spread3(up, U);
        Spread3(down, D);
        uint32_t bad[3];
        for (int k = 0; k < 3; ++k) {
            o[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
            r[k] = _mm256_subs_epu8(_mm256_adds_epu8(o[k], U[k]), D[k]);
            const __m256i wrapped = _mm256_sub_epi8(_mm256_add_epi8(o[k], U[k]), D[k]);
            bad[k] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r[k], wrapped)));
        }
        if (bad[0] | bad[1] | bad[2]) {
            alignas(32) uint8_t old[96];
            for (int k = 0; k < 3; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(old + 32 * k), o[k]);
            int last = -1;
            for (int k = 0; k < 3; ++k)
                for (uint32_t m = bad[k]; m; m &= m - 1) {
                    const int i = (32 * k + __builtin_ctz(m)) / 3;
                    if (i == last) continue;
                    last = i;
                    slow[2 * slowCount] = static_cast<uint32_t>(x + i);
                    slow[2 * slowCount + 1] = uint32_t(old[3 * i]) | uint32_t(old[3 * i + 1]) << 8 |
                                              uint32_t(old[3 * i + 2]) << 16;
                    ++slowCount;
                }
        }
        for (int k = 0; k < 3; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * k), r[k]);
    }
    return x;
}

using BrightnessFn = int (*)(const uint8_t*, int, uint8_t*);
int NoBrightness24(const uint8_t*, int, uint8_t*) { return 0; }
BrightnessFn PickBrightness24() {
    __builtin_cpu_init();  // may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") ? Brightness24Avx2 : NoBrightness24;
}
#endif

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
    int x = x0;
#ifdef DK_BYTE_VECTORS
    // The same in byte lanes, 32 pixels at a time (masks are 0 or all ones:
    // adding one counts -1).
    using simd::Bytes32;
    using simd::Load32;
    for (; x + 31 <= x1; x += 32) {
        const Bytes32 m = Load32(M + x);
        const Bytes32 b[9] = {Load32(below + x - 1), Load32(below + x), Load32(below + x + 1),
                              Load32(cur + x - 1),   Load32(cur + x),   Load32(cur + x + 1),
                              Load32(above + x - 1), Load32(above + x), Load32(above + x + 1)};
        Bytes32 need = Bytes32{} + 4;
        for (int j = 0; j < 9; ++j) need += reinterpret_cast<Bytes32>(b[j] < m);
        Bytes32 seen{}, p{};
        for (int j = 0; j < 9; ++j) {
            const Bytes32 eq = reinterpret_cast<Bytes32>(b[j] == m);
            p |= eq & reinterpret_cast<Bytes32>(seen == need) & static_cast<uint8_t>(j);
            seen -= eq;
        }
        simd::Store32(pos + x, p);
    }
#endif
    for (; x <= x1; ++x) {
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
    case 24: {
        int done = 0;
#ifdef DK_COLOUR_AVX2
        static const BrightnessFn wide = PickBrightness24();
        done = wide(raw, n, L);
#endif
        BrightnessLoop<24>(raw + static_cast<size_t>(done) * 3, n - done, L + done);
        break;
    }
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
    uint8_t* pos = reinterpret_cast<uint8_t*>(s.words);
    const uint8_t* rows[3] = {rawBelow, rawCur, rawAbove};
#ifdef DK_COLOUR_AVX2
    static const bool wide = PickMedian24();
    if (bits == 24 && wide) {
        MedianPositions24Avx2(pos, Lb, Lc, La, x0, x1);
        CopyChosen24Avx2(out, rows, pos, x0, x1);
        return;
    }
#endif
    gray::MedianRow(s.bytes, Lb, Lc, La, x0, x1);
    PositionLoop(pos, s.bytes, Lb, Lc, La, x0, x1);
    switch (bits) {
    case 16: CopyChosenLoop<16>(out, rows, pos, x0, x1); break;
    case 24: CopyChosenLoop<24>(out, rows, pos, x0, x1); break;
    default: CopyChosenLoop<32>(out, rows, pos, x0, x1); break;
    }
}

int ShiftRow24(uint8_t* row, int n, const uint16_t* table, uint32_t* slow, int& slowCount) {
#ifdef DK_COLOUR_AVX2
    static const bool wide = PickMedian24();
    if (wide) return Shift24Avx2(row, n, table, slow, slowCount);
#endif
    (void)row, (void)n, (void)table, (void)slow, (void)slowCount;
    return 0;
}

int MovedComponent(int o, unsigned F, int Lc) {
    const float R = static_cast<float>(F) / static_cast<float>(Lc);
    return Moved(o, R);
}

} // namespace dornakell::ops::colour
