#include "classic/ClassicWavelet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <emmintrin.h>
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "session/Host.h"
#include "session/Threads.h"

namespace dornakell {
namespace {

// ---------------------------------------------------------------------------
// Line extension. The described steps are a fixed sequence of assignments
// between cells of the padded buffer; it depends only on the line length,
// the end types and the sign, so it is worked out once per pass and then
// replayed on every line (on many lines at once).

struct ExtOp {
    enum Mode : int { Copy, Negate, Zero };
    int dst;
    int src;
    Mode mode;
};
using ExtProgram = std::vector<ExtOp>;

// Symmetric extension of a line of n samples at pad … pad + n − 1 of a buffer
// of total cells. Types: 1 mirror about the end sample, 2 repeat it.
ExtProgram SymmetricProgram(int n, int pad, int total, int leftType, int rightType, int sign) {
    ExtProgram p;
    const ExtOp::Mode signMode = sign < 0 ? ExtOp::Negate : ExtOp::Copy;
    auto put = [&](int dst, int src, ExtOp::Mode mode) {
        // Every source lies inside the buffer by construction; anything else
        // would be an unset cell, which is zero here.
        if (mode != ExtOp::Zero && (src < 0 || src >= total || src == dst)) mode = ExtOp::Zero;
        p.push_back({dst, src, mode});
    };
    int lo = pad, hi = pad + n - 1;
    if (sign == -1) {
        if (leftType == 1) { --lo; put(lo, 0, ExtOp::Zero); }
        if (rightType == 1) { ++hi; put(hi, 0, ExtOp::Zero); }
    }
    const int L = lo, H = hi, m = H - L + 1;
    const int period = 2 * (H - L) + 2 - (leftType == 1 ? 1 : 0) - (rightType == 1 ? 1 : 0);
    if (leftType == 2) { --lo; put(lo, L, signMode); }
    if (rightType == 2) { ++hi; put(hi, H, signMode); }
    for (int k = 0, c = std::min(m - 2, lo); k < c; ++k) { --lo; put(lo, L + 1 + k, signMode); }
    // A one-sample line mirrored at both ends has period 0: its pads are zero.
    while (lo > 0) { --lo; put(lo, lo + period, period > 0 ? ExtOp::Copy : ExtOp::Zero); }
    for (int k = 0, c = std::min(m - 2, total - 1 - hi); k < c; ++k) { ++hi; put(hi, H - 1 - k, signMode); }
    while (hi < total - 1) { ++hi; put(hi, hi - period, period > 0 ? ExtOp::Copy : ExtOp::Zero); }
    return p;
}

ExtProgram PeriodicProgram(int n, int pad, int total) {
    ExtProgram p;
    for (int k = pad - 1; k >= 0; --k) p.push_back({k, k + n, ExtOp::Copy});
    for (int k = pad + n; k <= total - 1; ++k) p.push_back({k, k - n, ExtOp::Copy});
    return p;
}

// Types of the inverse step's high-half right end and its sign, by the
// parities of the analysis low-pass count and the line length.
void HighRightType(int cL, int n, int& type, int& sign) {
    const bool cEven = cL % 2 == 0, nEven = n % 2 == 0;
    if (cEven) { type = nEven ? 2 : 1; sign = -1; }
    else       { type = nEven ? 1 : 2; sign = +1; }
}

// ---------------------------------------------------------------------------
// What one pass needs for lines of length n.

struct ForwardPlan {
    int n = 0, nl = 0;
    ExtProgram ext;
};

struct InversePlan {
    int n = 0, nl = 0, nh = 0;
    ExtProgram lowExt, highExt;
    int lowFrom = 0, lowTo = -1, highFrom = 0, highTo = -1;  // inclusive i ranges
};

struct Filters {
    const FirFilter* aL;
    const FirFilter* aH;
    const FirFilter* sL;
    const FirFilter* sH;
    int pad;
};

void Require(bool ok) {
    if (!ok) throw std::logic_error("filter bank reaches outside the line buffer");
}

ForwardPlan MakeForwardPlan(const Filters& f, int n, bool symmetric) {
    ForwardPlan p;
    p.n = n;
    p.nl = (n + 1) / 2;
    const int total = n + 2 * f.pad;
    if (symmetric) {
        const int t = f.aL->Count() % 2 == 0 ? 2 : 1;
        p.ext = SymmetricProgram(n, f.pad, total, t, t, +1);
    } else {
        p.ext = PeriodicProgram(n, f.pad, total);
    }
    // Reads of the low and high sums stay inside the buffer.
    if (p.nl > 0) Require(f.aL->first >= -f.pad && 2 * (p.nl - 1) + f.aL->Last() <= n + f.pad - 1);
    if (n / 2 > 0) Require(f.aH->first >= -f.pad && 2 * (n / 2 - 1) + f.aH->Last() <= n + f.pad - 1);
    return p;
}

InversePlan MakeInversePlan(const Filters& f, int n, bool symmetric) {
    InversePlan p;
    p.n = n;
    p.nl = (n + 1) / 2;
    p.nh = n / 2;
    const int pad = f.pad, cL = f.aL->Count();
    if (symmetric) {
        p.lowExt = SymmetricProgram(p.nl, pad, p.nl + 2 * pad, cL % 2 == 0 ? 2 : 1, n % 2 == 0 ? 2 : 1, +1);
        int type = 0, sign = 0;
        HighRightType(cL, n, type, sign);
        if (p.nh > 0) p.highExt = SymmetricProgram(p.nh, pad, p.nh + 2 * pad, 2, type, sign);
    } else {
        p.lowExt = PeriodicProgram(p.nl, pad, p.nl + 2 * pad);
        if (p.nh > 0) p.highExt = PeriodicProgram(p.nh, pad, p.nh + 2 * pad);
    }
    p.lowFrom = (-(f.sL->Count() - 1 + f.sL->first)) / 2;
    p.lowTo = (n - 1 - f.sL->first) / 2;
    // Without high-pass samples there is nothing to add.
    if (p.nh > 0) {
        p.highFrom = (-(f.sH->Count() - 1 + f.sH->first)) / 2;
        p.highTo = (n - 1 - f.sH->first) / 2;
    }
    auto check = [&](int from, int to, const FirFilter& s) {
        if (from > to) return;
        Require(pad + from >= 0 && pad + to <= p.nl + 2 * pad - 1);
        Require(pad + 2 * from + s.first >= 0 && pad + 2 * to + s.Last() <= n + 2 * pad - 1);
    };
    check(p.lowFrom, p.lowTo, *f.sL);
    check(p.highFrom, p.highTo, *f.sH);
    return p;
}

// ---------------------------------------------------------------------------
// B lines side by side: cell k of lane c is buf[k·B + c].

constexpr int kLanes = 8;

// acc + x·a with the product and the sum in double, rounded to a float.
// (The sample comes already widened, exactly, to double.)
[[gnu::always_inline]] inline float Mac(float acc, double x, float a) {
    return static_cast<float>(static_cast<double>(acc) + x * static_cast<double>(a));
}

template <int B, class T>
void Replay(T* buf, const ExtProgram& prog) {
    for (const ExtOp& op : prog) {
        T* d = buf + static_cast<size_t>(op.dst) * B;
        const T* s = buf + static_cast<size_t>(op.src) * B;
        switch (op.mode) {
        case ExtOp::Copy:   for (int c = 0; c < B; ++c) d[c] = s[c]; break;
        case ExtOp::Negate: for (int c = 0; c < B; ++c) d[c] = -s[c]; break;
        case ExtOp::Zero:   for (int c = 0; c < B; ++c) d[c] = T(0); break;
        }
    }
}

// out(i) = Σ_j in(2i + first + j)·a[j] for i in [0, count), written at out + i.
template <int B>
[[gnu::always_inline]] inline void CorrelateImpl(const double* in, float* out, int pad, int count, const FirFilter& a) {
    const int ca = a.Count();
    const float* taps = a.taps.data();
    // G outputs at a time: independent chains for the pipeline; each output
    // still meets its taps in order.
    constexpr int G = 4;
    int i = 0;
    for (; i + G <= count; i += G) {
        float acc[G][B] = {};
        const double* src = in + static_cast<size_t>(pad + 2 * i + a.first) * B;
        for (int j = 0; j < ca; ++j) {
            const float t = taps[j];
            for (int g = 0; g < G; ++g) {
                const double* s = src + static_cast<size_t>(2 * g + j) * B;
                for (int c = 0; c < B; ++c) acc[g][c] = Mac(acc[g][c], s[c], t);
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
        const double* src = in + static_cast<size_t>(pad + 2 * i + a.first) * B;
        for (int j = 0; j < ca; ++j) {
            const float t = taps[j];
            const double* s = src + static_cast<size_t>(j) * B;
            for (int c = 0; c < B; ++c) acc[c] = Mac(acc[c], s[c], t);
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
template <int B>
[[gnu::always_inline]] inline void GatherSpreadImpl(const double* tl, const double* th, float* u, int pad, int n,
                                                    int lowFrom, int lowTo, int highFrom, int highTo,
                                                    const FirFilter& sl, const FirFilter& sh) {
    const int cl = sl.Count(), ch = sh.Count();
    const float* tapsL = sl.taps.data();
    const float* tapsH = sh.taps.data();
    for (int m = 0; m < n; ++m) {
        float acc[B];
        for (int c = 0; c < B; ++c) acc[c] = 0.0f;
        auto add = [&](const double* t, const float* taps, int count, int first, int from, int to) {
            const int lo = std::max(from, FloorDiv2(m - first - count + 2)), hi = std::min(to, FloorDiv2(m - first));
            for (int i = lo; i <= hi; ++i) {
                const float a = taps[m - first - 2 * i];
                const double* x = t + static_cast<ptrdiff_t>(pad + i) * B;
                for (int c = 0; c < B; ++c) acc[c] = Mac(acc[c], x[c], a);
            }
        };
        add(tl, tapsL, cl, sl.first, lowFrom, lowTo);
        if (th) add(th, tapsH, ch, sh.first, highFrom, highTo);
        float* d = u + static_cast<size_t>(pad + m) * B;
        for (int c = 0; c < B; ++c) d[c] = acc[c];
    }
}

// The wide kernels are also built for AVX2 and picked at run time. The
// instruction set changes only how many lanes one instruction carries: no
// fused multiply-add is ever formed (AVX2 alone does not enable FMA, and
// -ffp-contract=off), so every lane's rounding is the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define DK_AVX2_KERNELS 1
#endif

// The wide kernels spell the eight lanes as two vectors of four (GCC vector
// types): the same operations, lane by lane, as Mac.
#if defined(__GNUC__) && !defined(__clang__)
#define DK_VECTOR_LANES 1
typedef float V4f __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));

// Wide vectors go by reference: passed by value they would depend on the ABI.
[[gnu::always_inline]] inline void LoadD(V4d& v, const double* p) { __builtin_memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void Store(float* p, V4f v) { __builtin_memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline V4f MacV(V4f acc, const V4d& x, double a) {
    const V4d wide = __builtin_convertvector(acc, V4d);
    const V4d prod = x * a;
    const V4d sum = wide + prod;
    return __builtin_convertvector(sum, V4f);
}
static_assert(kLanes == 8, "the wide kernels carry eight lanes");

// The wide kernels: the same source twice (WideKernels.inc), with GCC
// vector types for any x86-64 and with AVX2 instructions, picked at run time.
#define DK_WIDE_PREFIX
#define DK_WIDE_NAME(f) f##Wide
#define DK_MAC8(lo, hi, ptr, tap)            \
    do {                                     \
        V4d x_;                              \
        LoadD(x_, (ptr));                    \
        lo = MacV(lo, x_, static_cast<double>(tap)); \
        LoadD(x_, (ptr) + 4);                \
        hi = MacV(hi, x_, static_cast<double>(tap)); \
    } while (0)
#include "classic/WideKernels.inc"
#undef DK_MAC8
#undef DK_WIDE_NAME
#undef DK_WIDE_PREFIX

#if defined(DK_AVX2_KERNELS)
__attribute__((target("avx2"), always_inline)) inline __m128 MacAvx2(__m128 acc, const double* x, double tap) {
    const __m256d prod = _mm256_mul_pd(_mm256_loadu_pd(x), _mm256_set1_pd(tap));
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(acc), prod));
}
#define DK_WIDE_PREFIX __attribute__((target("avx2")))
#define DK_WIDE_NAME(f) f##Avx2
#define DK_MAC8(lo, hi, ptr, tap)                          \
    do {                                                   \
        lo = MacAvx2(lo, (ptr), static_cast<double>(tap)); \
        hi = MacAvx2(hi, (ptr) + 4, static_cast<double>(tap)); \
    } while (0)
#include "classic/WideKernels.inc"
#undef DK_MAC8
#undef DK_WIDE_NAME
#undef DK_WIDE_PREFIX

bool HaveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif  // DK_AVX2_KERNELS

#else  // not GCC: the plain lane loops

void CorrelateWide(const double* in, float* out, int pad, int count, const FirFilter& a) {
    CorrelateImpl<kLanes>(in, out, pad, count, a);
}
void GatherSpreadWide(const double* tl, const double* th, float* u, int pad, int n, int lowFrom, int lowTo,
                      int highFrom, int highTo, const FirFilter& sl, const FirFilter& sh) {
    GatherSpreadImpl<kLanes>(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
}
#endif  // GCC vector types

template <int B>
void GatherSpread(const double* tl, const double* th, float* u, int pad, int n, int lowFrom, int lowTo, int highFrom,
                  int highTo, const FirFilter& sl, const FirFilter& sh) {
#if defined(DK_AVX2_KERNELS)
    if constexpr (B == kLanes)
        if (HaveAvx2()) return GatherSpreadAvx2(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
#endif
    if constexpr (B == kLanes) GatherSpreadWide(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
    else GatherSpreadImpl<B>(tl, th, u, pad, n, lowFrom, lowTo, highFrom, highTo, sl, sh);
}

template <int B>
void Correlate(const double* in, float* out, int pad, int count, const FirFilter& a) {
#if defined(DK_AVX2_KERNELS)
    if constexpr (B == kLanes)
        if (HaveAvx2()) return CorrelateAvx2(in, out, pad, count, a);
#endif
    if constexpr (B == kLanes) CorrelateWide(in, out, pad, count, a);
    else CorrelateImpl<B>(in, out, pad, count, a);
}

template <int B>
class Lanes {
public:
    // The buffers come from a store of the thread that grows but is kept
    // between passes (fresh pages for every pass cost more than the work of
    // a small one). Every cell a step reads is written first by the pass:
    // the line, its lanes past the block, the extension cells.
    // One Lanes of a width per thread at a time.
    Lanes(const Filters& f, int maxLen) : m_f(f) {
        const size_t cells = Cells(maxLen);
        thread_local std::vector<float> floats;
        thread_local std::vector<double> doubles;
        if (floats.size() < cells) floats.resize(cells);
        if (doubles.size() < 2 * cells) doubles.resize(2 * cells);
        m_u = floats.data();
        m_in = doubles.data();
        m_high = m_in + cells;
    }
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    // Where sample k of the line goes, widened (exactly) to double once, as
    // each sample meets several taps: the forward step's line at pad, the
    // inverse step's low half and high half each at pad of its own buffer.
    double* InRow(const ForwardPlan&, int k) { return m_in + static_cast<size_t>(m_f.pad + k) * B; }
    double* InRow(const InversePlan& p, int k) {
        return k < p.nl ? m_in + static_cast<size_t>(m_f.pad + k) * B
                        : m_high + static_cast<size_t>(m_f.pad + k - p.nl) * B;
    }
    const float* Out() const { return m_u; }

    // line → u (low half then high half at pad).
    void Forward(const ForwardPlan& p) {
        const int pad = m_f.pad;
        Replay<B>(m_in, p.ext);
        Correlate<B>(m_in, m_u + static_cast<size_t>(pad) * B, pad, p.nl, *m_f.aL);
        // The high sums start at sample 2(i − nl) + first.
        Correlate<B>(m_in, m_u + static_cast<size_t>(pad + p.nl) * B, pad, p.n / 2, *m_f.aH);
    }

    void Inverse(const InversePlan& p) {
        Replay<B>(m_in, p.lowExt);
        if (p.nh > 0) Replay<B>(m_high, p.highExt);
        GatherSpread<B>(m_in, p.nh > 0 ? m_high : nullptr, m_u, m_f.pad, p.n, p.lowFrom, p.lowTo, p.highFrom,
                        p.highTo, *m_f.sL, *m_f.sH);
    }

private:
    size_t Cells(int len) const { return static_cast<size_t>(len + 2 * m_f.pad) * B; }
    Filters m_f;
    float* m_u;
    double* m_in;
    double* m_high;
};

// ---------------------------------------------------------------------------
// Passes over the lines of a plane: line l, sample k at data[l·lineStride + k·step].

struct PassShape {
    float* data;
    int lines;
    size_t lineStride;
    size_t step;
};

// Runs step (a Lanes member) over every line of the pass, kLanes lines at a
// time, blocks of lines spread over threads. Lines are independent, so the
// split changes nothing in the results.
template <class Plan, class Step>
void RunPass(const Filters& f, const PassShape& s, const Plan& plan, int maxLen, int threads, Step step) {
    const int n = plan.n;
    const int pad = f.pad;
    const int blocks = (s.lines + kLanes - 1) / kLanes;
    if (blocks <= 0 || n <= 0) return;
    auto work = [&](int b0, int b1) {
        Lanes<kLanes> lanes(f, maxLen);
        for (int b = b0; b < b1; ++b) {
            const int l0 = b * kLanes;
            const int nb = std::min(kLanes, s.lines - l0);
            const float* src = s.data + static_cast<size_t>(l0) * s.lineStride;
            // Rows side by side (a full block of rows, samples next to each
            // other) move by 4 x 4 transposes; anything else sample by sample.
            const int fast = (nb == kLanes && s.step == 1) ? n / 4 * 4 : 0;
            for (int k = 0; k < fast; k += 4)
                for (int c = 0; c < kLanes; c += 4) {
                    const float* r = src + static_cast<size_t>(c) * s.lineStride + static_cast<size_t>(k);
                    __m128 v[4] = {_mm_loadu_ps(r), _mm_loadu_ps(r + s.lineStride), _mm_loadu_ps(r + 2 * s.lineStride),
                                   _mm_loadu_ps(r + 3 * s.lineStride)};
                    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
                    for (int i = 0; i < 4; ++i) {
                        double* o = lanes.InRow(plan, k + i) + c;
                        _mm_storeu_pd(o, _mm_cvtps_pd(v[i]));
                        _mm_storeu_pd(o + 2, _mm_cvtps_pd(_mm_movehl_ps(v[i], v[i])));
                    }
                }
            if (nb == kLanes && s.lineStride == 1) {
                // Columns: the block's samples of a row lie side by side.
                for (int k = 0; k < n; ++k) {
                    double* row = lanes.InRow(plan, k);
                    const float* from = src + static_cast<size_t>(k) * s.step;
                    for (int c = 0; c < kLanes; ++c) row[c] = from[c];
                }
            } else {
                for (int k = fast; k < n; ++k) {
                    double* row = lanes.InRow(plan, k);
                    const float* from = src + static_cast<size_t>(k) * s.step;
                    int c = 0;
                    for (; c < nb; ++c) row[c] = from[static_cast<size_t>(c) * s.lineStride];
                    for (; c < kLanes; ++c) row[c] = 0.0;
                }
            }
            (lanes.*step)(plan);
            const float* out = lanes.Out() + static_cast<size_t>(pad) * kLanes;
            float* dstBase = s.data + static_cast<size_t>(l0) * s.lineStride;
            for (int k = 0; k < fast; k += 4)
                for (int c = 0; c < kLanes; c += 4) {
                    const float* o = out + static_cast<size_t>(k) * kLanes + static_cast<size_t>(c);
                    __m128 a = _mm_loadu_ps(o), b = _mm_loadu_ps(o + kLanes);
                    __m128 d = _mm_loadu_ps(o + 2 * kLanes), e = _mm_loadu_ps(o + 3 * kLanes);
                    _MM_TRANSPOSE4_PS(a, b, d, e);
                    float* r = dstBase + static_cast<size_t>(c) * s.lineStride + static_cast<size_t>(k);
                    _mm_storeu_ps(r, a);
                    _mm_storeu_ps(r + s.lineStride, b);
                    _mm_storeu_ps(r + 2 * s.lineStride, d);
                    _mm_storeu_ps(r + 3 * s.lineStride, e);
                }
            if (nb == kLanes && s.lineStride == 1) {
                for (int k = 0; k < n; ++k)
                    std::memcpy(dstBase + static_cast<size_t>(k) * s.step, out + static_cast<size_t>(k) * kLanes,
                                sizeof(float) * kLanes);
            } else {
                for (int k = fast; k < n; ++k) {
                    const float* row = out + static_cast<size_t>(k) * kLanes;
                    float* dst = dstBase + static_cast<size_t>(k) * s.step;
                    for (int c = 0; c < nb; ++c) dst[static_cast<size_t>(c) * s.lineStride] = row[c];
                }
            }
        }
    };
    // Threads only pay for themselves on large passes (about 2^16 samples each).
    const long long perBlock = static_cast<long long>(kLanes) * n;
    const long long minBlocks = std::max<long long>(1, ((1LL << 16) + perBlock - 1) / perBlock);
    ParallelFor(blocks, minBlocks,
                [&](long long b0, long long b1) { work(static_cast<int>(b0), static_cast<int>(b1)); }, threads);
}

Filters FiltersOf(const FirFilter& aL, const FirFilter& aH, const FirFilter& sL, const FirFilter& sH, int pad) {
    return Filters{&aL, &aH, &sL, &sH, pad};
}

void CopyPlane(const float* src, float* dst, int width, int height) {
    if (src != dst) std::copy(src, src + static_cast<size_t>(width) * static_cast<size_t>(height), dst);
}

} // namespace

ClassicWavelet::ClassicWavelet(const FilterBank& bank, Host* host)
    : m_aLow(bank.analysisLow), m_aHigh(bank.analysisHigh), m_sLow(bank.synthesisLow),
      m_sHigh(bank.synthesisHigh), m_kind(bank.kind),
      m_pad(std::max(bank.analysisLow.Count(), bank.analysisHigh.Count())), m_host(host) {}

void ClassicWavelet::Warn() const {
    if (m_host) {
        m_host->ConsoleOut(WarnReduce());
        m_host->ConsoleOut(WarnPeriodic());
    } else {
        std::cout << WarnReduce() << WarnPeriodic() << std::flush;
    }
    std::perror(WarnTooSmall());
}

void ClassicWavelet::Forward(const float* src, float* dst, int width, int height, int levels,
                             int extension) const {
    if (width <= 0 || height <= 0) return;
    CopyPlane(src, dst, width, height);
    const int ext = Extension(extension);
    const Filters f = FiltersOf(m_aLow, m_aHigh, m_sLow, m_sHigh, m_pad);
    const int maxLen = std::max(width, height);
    int w = width, h = height;
    for (int level = 0; level < levels; ++level) {
        if ((w < 3 || h < 3) && ext == 1) Warn();
        RunPass(f, PassShape{dst, h, static_cast<size_t>(width), 1}, MakeForwardPlan(f, w, ext != 0), maxLen,
                m_threads, &Lanes<kLanes>::Forward);
        RunPass(f, PassShape{dst, w, 1, static_cast<size_t>(width)}, MakeForwardPlan(f, h, ext != 0), maxLen,
                m_threads, &Lanes<kLanes>::Forward);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

void ClassicWavelet::Inverse(const float* src, float* dst, int width, int height, int levels,
                             int extension) const {
    if (width <= 0 || height <= 0) return;
    CopyPlane(src, dst, width, height);
    if (levels <= 0) return;
    const int ext = Extension(extension);
    const Filters f = FiltersOf(m_aLow, m_aHigh, m_sLow, m_sHigh, m_pad);
    const int maxLen = std::max(width, height);
    // Line lengths per level; past about 32 levels they stay at 1 and 0,
    // so the table needs no more entries whatever the level count.
    const size_t kept = static_cast<size_t>(std::min(levels, 64));
    std::vector<int> lowW(kept), highW(kept), lowH(kept), highH(kept);
    lowW[0] = (width + 1) / 2; highW[0] = width / 2;
    lowH[0] = (height + 1) / 2; highH[0] = height / 2;
    for (size_t k = 1; k < kept; ++k) {
        lowW[k] = (lowW[k - 1] + 1) / 2; highW[k] = lowW[k - 1] / 2;
        lowH[k] = (lowH[k - 1] + 1) / 2; highH[k] = lowH[k - 1] / 2;
    }
    for (int k = levels - 1; k >= 0; --k) {
        const size_t i = std::min(static_cast<size_t>(k), kept - 1);
        const int nW = lowW[i] + highW[i], nH = lowH[i] + highH[i];
        RunPass(f, PassShape{dst, nW, 1, static_cast<size_t>(width)}, MakeInversePlan(f, nH, ext != 0), maxLen,
                m_threads, &Lanes<kLanes>::Inverse);
        RunPass(f, PassShape{dst, nH, static_cast<size_t>(width), 1}, MakeInversePlan(f, nW, ext != 0), maxLen,
                m_threads, &Lanes<kLanes>::Inverse);
    }
}

void ClassicWavelet::ForwardLine(const float* in, float* out, int n, int extension) const {
    if (n <= 0) return;
    const Filters f = FiltersOf(m_aLow, m_aHigh, m_sLow, m_sHigh, m_pad);
    Lanes<1> lanes(f, n);
    const ForwardPlan plan = MakeForwardPlan(f, n, Extension(extension) != 0);
    for (int k = 0; k < n; ++k) *lanes.InRow(plan, k) = in[k];
    lanes.Forward(plan);
    std::copy(lanes.Out() + m_pad, lanes.Out() + m_pad + n, out);
}

void ClassicWavelet::InverseLine(const float* in, float* out, int n, int extension) const {
    if (n <= 0) return;
    const Filters f = FiltersOf(m_aLow, m_aHigh, m_sLow, m_sHigh, m_pad);
    Lanes<1> lanes(f, n);
    const InversePlan plan = MakeInversePlan(f, n, Extension(extension) != 0);
    for (int k = 0; k < n; ++k) *lanes.InRow(plan, k) = in[k];
    lanes.Inverse(plan);
    std::copy(lanes.Out() + m_pad, lanes.Out() + m_pad + n, out);
}

} // namespace dornakell
