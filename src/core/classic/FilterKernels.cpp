// The filter kernels of the classical transform. The wide ones spell the
// eight lanes as two vectors of four (GCC vector types), the same operations
// lane by lane as Mac, built for plain x86-64 and for AVX2 (DK_CLONES).
#include "classic/FilterKernels.h"

#include <algorithm>
#include <cstddef>

#include "simd/Simd.h"

namespace dornakell::classic {

namespace {

// acc + x·a with the product and the sum in double, rounded to a float.
// (The sample is widened to double exactly, whether the lanes keep it in
// float or in double.)
DK_ALWAYS_INLINE float Mac(float acc, double x, float a) {
    return static_cast<float>(static_cast<double>(acc) + x * static_cast<double>(a));
}

// Mac for the plain lane loops, its float held in a register: at -O3 GCC 12's
// SLP vectorizer pairs the independent chains of these loops and drops the
// rounding to float between taps, which changes the last bit (the wide
// kernels below spell their vectors out and keep it).
DK_ALWAYS_INLINE float MacLane(float acc, double x, float a) {
    float r = Mac(acc, x, a);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(r));
#endif
    return r;
}

template <int B, class T>
DK_ALWAYS_INLINE void CorrelateImpl(const T* in, float* out, int pad, int count, const FirFilter& a) {
    const int ca = a.Count();
    const float* taps = a.taps.data();
    // G outputs at a time: independent chains for the pipeline; each output
    // still meets its taps in order.
    constexpr int G = 4;
    int i = 0;
    for (; i + G <= count; i += G) {
        float acc[G][B] = {};
        const T* src = in + static_cast<size_t>(pad + 2 * i + a.first) * B;
        for (int j = 0; j < ca; ++j) {
            const float t = taps[j];
            for (int g = 0; g < G; ++g) {
                const T* s = src + static_cast<size_t>(2 * g + j) * B;
                for (int c = 0; c < B; ++c) acc[g][c] = MacLane(acc[g][c], s[c], t);
            }
        }
        for (int g = 0; g < G; ++g) {
            float* d = out + static_cast<size_t>(i + g) * B;
            for (int c = 0; c < B; ++c) d[c] = acc[g][c];
        }
    }
    for (; i < count; ++i) {
        float acc[B];
        for (int c = 0; c < B; ++c) acc[c] = 0.0f;
        const T* src = in + static_cast<size_t>(pad + 2 * i + a.first) * B;
        for (int j = 0; j < ca; ++j) {
            const float t = taps[j];
            const T* s = src + static_cast<size_t>(j) * B;
            for (int c = 0; c < B; ++c) acc[c] = MacLane(acc[c], s[c], t);
        }
        float* d = out + static_cast<size_t>(i) * B;
        for (int c = 0; c < B; ++c) d[c] = acc[c];
    }
}

inline int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Output cell m (at pad + m) of the spreads, m in [0, n): the spreads add
// t(i)·s[m − first − 2i] into it for i ascending, the low band's whole
// spread before the high band's. Gathered per cell, that is the same chain
// of roundings in the same order, kept in registers instead of memory.
template <int B, class T>
DK_ALWAYS_INLINE void GatherSpreadImpl(const T* tl, const T* th, float* u, int pad, int n,
                                                    int lowFrom, int lowTo, int highFrom, int highTo,
                                                    const FirFilter& sl, const FirFilter& sh) {
    const int cl = sl.Count(), ch = sh.Count();
    const float* tapsL = sl.taps.data();
    const float* tapsH = sh.taps.data();
    for (int m = 0; m < n; ++m) {
        float acc[B];
        for (int c = 0; c < B; ++c) acc[c] = 0.0f;
        auto add = [&](const T* t, const float* taps, int count, int first, int from, int to) {
            const int lo = std::max(from, FloorDiv2(m - first - count + 2)), hi = std::min(to, FloorDiv2(m - first));
            for (int i = lo; i <= hi; ++i) {
                const float a = taps[m - first - 2 * i];
                const T* x = t + static_cast<ptrdiff_t>(pad + i) * B;
                for (int c = 0; c < B; ++c) acc[c] = MacLane(acc[c], x[c], a);
            }
        };
        add(tl, tapsL, cl, sl.first, lowFrom, lowTo);
        if (th) add(th, tapsH, ch, sh.first, highFrom, highTo);
        float* d = u + static_cast<size_t>(pad + m) * B;
        for (int c = 0; c < B; ++c) d[c] = acc[c];
    }
}

#if defined(__GNUC__) && !defined(__clang__)
typedef float V4f __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));

// Wide vectors go by reference: passed by value they would depend on the ABI.
DK_ALWAYS_INLINE void LoadD(V4d& v, const double* p) { __builtin_memcpy(&v, p, sizeof v); }
DK_ALWAYS_INLINE void Store(float* p, V4f v) { __builtin_memcpy(p, &v, sizeof v); }
DK_ALWAYS_INLINE V4f MacV(V4f acc, const V4d& x, double a) {
    // Widened lane by lane: GCC turns this into one conversion instruction
    // (__builtin_convertvector goes through memory for this pair of types).
    const V4d wide = {acc[0], acc[1], acc[2], acc[3]};
    const V4d prod = x * a;
    const V4d sum = wide + prod;
    return __builtin_convertvector(sum, V4f);
}
static_assert(kLanes == 8, "the wide kernels carry eight lanes");

// acc = float(double(acc) + x * tap) on lanes 0-3 (lo) and 4-7 (hi). A
// macro, so that the accumulators stay named variables of the kernel and
// live in registers (through references they are kept in memory).
#define DK_MAC8(lo, hi, ptr, tap)                    \
    do {                                             \
        V4d x_;                                      \
        LoadD(x_, (ptr));                            \
        lo = MacV(lo, x_, static_cast<double>(tap)); \
        LoadD(x_, (ptr) + 4);                        \
        hi = MacV(hi, x_, static_cast<double>(tap)); \
    } while (0)

DK_CLONES void CorrelateWide(const double* in, float* out, int pad, int count, const FirFilter& a) {
    const int ca = a.Count();
    const float* taps = a.taps.data();
    int i = 0;
    // Four outputs at a time: independent chains for the pipeline; each
    // output still meets its taps in order.
    for (; i + 4 <= count; i += 4) {
        V4f a0 = {}, b0 = {}, a1 = {}, b1 = {}, a2 = {}, b2 = {}, a3 = {}, b3 = {};
        const double* src = in + static_cast<size_t>(pad + 2 * i + a.first) * kLanes;
        for (int j = 0; j < ca; ++j) {
            const double t = taps[j];
            const double* x = src + static_cast<size_t>(j) * kLanes;  // output g reads x + 2g cells
            DK_MAC8(a0, b0, x, t);
            DK_MAC8(a1, b1, x + 2 * kLanes, t);
            DK_MAC8(a2, b2, x + 4 * kLanes, t);
            DK_MAC8(a3, b3, x + 6 * kLanes, t);
        }
        float* d = out + static_cast<size_t>(i) * kLanes;
        Store(d, a0); Store(d + 4, b0);
        Store(d + kLanes, a1); Store(d + kLanes + 4, b1);
        Store(d + 2 * kLanes, a2); Store(d + 2 * kLanes + 4, b2);
        Store(d + 3 * kLanes, a3); Store(d + 3 * kLanes + 4, b3);
    }
    for (; i < count; ++i) {
        V4f a0 = {}, b0 = {};
        const double* src = in + static_cast<size_t>(pad + 2 * i + a.first) * kLanes;
        for (int j = 0; j < ca; ++j) DK_MAC8(a0, b0, src + static_cast<size_t>(j) * kLanes, static_cast<double>(taps[j]));
        float* d = out + static_cast<size_t>(i) * kLanes;
        Store(d, a0);
        Store(d + 4, b0);
    }
}

// Output cell m (at pad + m) of the spreads, for every m in [0, n).
DK_CLONES void GatherSpreadWide(const double* tl, const double* th, float* u, int pad, int n,
                             int lowFrom, int lowTo, int highFrom, int highTo,
                             const FirFilter& sl, const FirFilter& sh) {
    const int cl = sl.Count(), ch = sh.Count();
    const float* tapsL = sl.taps.data();
    const float* tapsH = sh.taps.data();
    const int bands = th ? 2 : 1;
    auto lowOf = [](int m, int first, int count) { return FloorDiv2(m - first - count + 2); };
    auto highOf = [](int m, int first) { return FloorDiv2(m - first); };
    // Cells whose sums use every tap of both bands (no end cut off).
    auto inside = [&](int m0, int m1) {
        bool ok = lowOf(m0, sl.first, cl) >= lowFrom && highOf(m1, sl.first) <= lowTo;
        if (th) ok = ok && lowOf(m0, sh.first, ch) >= highFrom && highOf(m1, sh.first) <= highTo;
        return ok;
    };
    int m = 0;
    while (m < n) {
        if (m + 7 < n && inside(m, m + 7)) {
            // Cells q, q + 2, q + 4, q + 6 of one parity at once: the same taps,
            // band samples one apart.
            for (int q = m; q < m + 2; ++q) {
                V4f a0 = {}, b0 = {}, a1 = {}, b1 = {}, a2 = {}, b2 = {}, a3 = {}, b3 = {};
                for (int band = 0; band < bands; ++band) {
                    const double* t = band ? th : tl;
                    const float* taps = band ? tapsH : tapsL;
                    const int first = band ? sh.first : sl.first;
                    const int lo = lowOf(q, first, band ? ch : cl), hi = highOf(q, first);
                    for (int i = lo; i <= hi; ++i) {
                        const double c = taps[q - first - 2 * i];
                        const double* x = t + static_cast<ptrdiff_t>(pad + i) * kLanes;
                        DK_MAC8(a0, b0, x, c);
                        DK_MAC8(a1, b1, x + kLanes, c);
                        DK_MAC8(a2, b2, x + 2 * kLanes, c);
                        DK_MAC8(a3, b3, x + 3 * kLanes, c);
                    }
                }
                float* d = u + static_cast<size_t>(pad + q) * kLanes;
                Store(d, a0); Store(d + 4, b0);
                Store(d + 2 * kLanes, a1); Store(d + 2 * kLanes + 4, b1);
                Store(d + 4 * kLanes, a2); Store(d + 4 * kLanes + 4, b2);
                Store(d + 6 * kLanes, a3); Store(d + 6 * kLanes + 4, b3);
            }
            m += 8;
            continue;
        }
        V4f a0 = {}, b0 = {};
        for (int band = 0; band < bands; ++band) {
            const double* t = band ? th : tl;
            const float* taps = band ? tapsH : tapsL;
            const int first = band ? sh.first : sl.first;
            const int lo = std::max(band ? highFrom : lowFrom, lowOf(m, first, band ? ch : cl));
            const int hi = std::min(band ? highTo : lowTo, highOf(m, first));
            for (int i = lo; i <= hi; ++i)
                DK_MAC8(a0, b0, t + static_cast<ptrdiff_t>(pad + i) * kLanes, static_cast<double>(taps[m - first - 2 * i]));
        }
        float* d = u + static_cast<size_t>(pad + m) * kLanes;
        Store(d, a0);
        Store(d + 4, b0);
        ++m;
    }
}

#undef DK_MAC8

#else  // not GCC: the plain lane loops

void CorrelateWide(const double* in, float* out, int pad, int count, const FirFilter& a) {
    CorrelateImpl<kLanes>(in, out, pad, count, a);
}
void GatherSpreadWide(const double* tl, const double* th, float* u, int pad, int n, int lowFrom, int lowTo,
                      int highFrom, int highTo, const FirFilter& sl, const FirFilter& sh) {
    GatherSpreadImpl<kLanes>(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
}
#endif  // GCC vector types

} // namespace

template <int B>
void Correlate(const LaneIn<B>* in, float* out, int pad, int count, const FirFilter& a) {
    if constexpr (B == kLanes) CorrelateWide(in, out, pad, count, a);
    else CorrelateImpl<B>(in, out, pad, count, a);
}

template <int B>
void GatherSpread(const LaneIn<B>* tl, const LaneIn<B>* th, float* u, int pad, int n, int lowFrom, int lowTo, int highFrom,
                  int highTo, const FirFilter& sl, const FirFilter& sh) {
    if constexpr (B == kLanes) GatherSpreadWide(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
    else GatherSpreadImpl<B>(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
}

template void Correlate<1>(const float*, float*, int, int, const FirFilter&);
template void Correlate<kLanes>(const double*, float*, int, int, const FirFilter&);
template void GatherSpread<1>(const float*, const float*, float*, int, int, int, int, int, int, const FirFilter&,
                              const FirFilter&);
template void GatherSpread<kLanes>(const double*, const double*, float*, int, int, int, int, int, int,
                                   const FirFilter&, const FirFilter&);

} // namespace dornakell::classic
