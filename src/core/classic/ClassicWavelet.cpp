#include "classic/ClassicWavelet.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <vector>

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
[[gnu::always_inline]] inline float Mac(float acc, float x, float a) {
    return static_cast<float>(static_cast<double>(acc) + static_cast<double>(x) * static_cast<double>(a));
}
// The same with the sample already widened (exactly) to double.
[[gnu::always_inline]] inline float Mac(float acc, double x, float a) {
    return static_cast<float>(static_cast<double>(acc) + x * static_cast<double>(a));
}

template <int B>
void Replay(float* buf, const ExtProgram& prog) {
    for (const ExtOp& op : prog) {
        float* d = buf + static_cast<size_t>(op.dst) * B;
        const float* s = buf + static_cast<size_t>(op.src) * B;
        switch (op.mode) {
        case ExtOp::Copy:   for (int c = 0; c < B; ++c) d[c] = s[c]; break;
        case ExtOp::Negate: for (int c = 0; c < B; ++c) d[c] = -s[c]; break;
        case ExtOp::Zero:   for (int c = 0; c < B; ++c) d[c] = 0.0f; break;
        }
    }
}

// out(i) = Σ_j in(2i + first + j)·a[j] for i in [0, count), written at out + i.
template <int B>
[[gnu::always_inline]] inline void CorrelateImpl(const double* in, float* out, int pad, int count, const FirFilter& a) {
    const int ca = a.Count();
    const float* taps = a.taps.data();
    for (int i = 0; i < count; ++i) {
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

// u(2i + first + j) += t(i)·s[j] for i in [from, to], taps in increasing j.
template <int B>
[[gnu::always_inline]] inline void SpreadImpl(const float* t, float* u, int pad, int from, int to, const FirFilter& s) {
    const int cs = s.Count();
    const float* taps = s.taps.data();
    for (int i = from; i <= to; ++i) {
        // t and u are different buffers; the local copy lets the lanes stay
        // in registers across the taps.
        float x[B];
        for (int c = 0; c < B; ++c) x[c] = t[static_cast<size_t>(pad + i) * B + static_cast<size_t>(c)];
        float* base = u + static_cast<ptrdiff_t>(pad + 2 * i + s.first) * B;
        for (int j = 0; j < cs; ++j) {
            const float a = taps[j];
            float* d = base + static_cast<size_t>(j) * B;
            for (int c = 0; c < B; ++c) d[c] = Mac(d[c], x[c], a);
        }
    }
}

// The wide kernels are also built for AVX2 and picked at run time. The
// instruction set changes only how many lanes one instruction carries: no
// fused multiply-add is ever formed, so every lane's rounding is the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define DK_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DK_LANE_CLONES
#endif

DK_LANE_CLONES void CorrelateWide(const double* in, float* out, int pad, int count, const FirFilter& a) {
    CorrelateImpl<kLanes>(in, out, pad, count, a);
}

DK_LANE_CLONES void SpreadWide(const float* t, float* u, int pad, int from, int to, const FirFilter& s) {
    SpreadImpl<kLanes>(t, u, pad, from, to, s);
}

template <int B>
void Correlate(const double* in, float* out, int pad, int count, const FirFilter& a) {
    if constexpr (B == kLanes) CorrelateWide(in, out, pad, count, a);
    else CorrelateImpl<B>(in, out, pad, count, a);
}

template <int B>
void Spread(const float* t, float* u, int pad, int from, int to, const FirFilter& s) {
    if constexpr (B == kLanes) SpreadWide(t, u, pad, from, to, s);
    else SpreadImpl<B>(t, u, pad, from, to, s);
}

template <int B>
class Lanes {
public:
    Lanes(const Filters& f, int maxLen)
        : m_f(f), m_v(Cells(maxLen)), m_u(Cells(maxLen)), m_t(Cells(maxLen)), m_vd(Cells(maxLen)) {}

    float* In() { return m_v.data(); }
    const float* Out() const { return m_u.data(); }

    // v (line at pad) → u (low half then high half at pad).
    void Forward(const ForwardPlan& p) {
        float* v = m_v.data();
        float* u = m_u.data();
        Replay<B>(v, p.ext);
        const int pad = m_f.pad;
        // Each sample meets several taps: widen it to double once (exactly).
        double* vd = m_vd.data();
        const size_t cells = static_cast<size_t>(p.n + 2 * pad) * B;
        for (size_t k = 0; k < cells; ++k) vd[k] = v[k];
        Correlate<B>(vd, u + static_cast<size_t>(pad) * B, pad, p.nl, *m_f.aL);
        // The high sums start at sample 2(i − nl) + first.
        Correlate<B>(vd, u + static_cast<size_t>(pad + p.nl) * B, pad, p.n / 2, *m_f.aH);
    }

    void Inverse(const InversePlan& p) {
        const int pad = m_f.pad;
        float* v = m_v.data();
        float* u = m_u.data();
        float* t = m_t.data();
        std::copy(v + static_cast<size_t>(pad) * B, v + static_cast<size_t>(pad + p.nl) * B,
                  t + static_cast<size_t>(pad) * B);
        Replay<B>(t, p.lowExt);
        std::fill(u, u + static_cast<size_t>(p.n + 2 * pad) * B, 0.0f);
        Spread<B>(t, u, pad, p.lowFrom, p.lowTo, *m_f.sL);
        if (p.nh > 0) {
            std::copy(v + static_cast<size_t>(pad + p.nl) * B, v + static_cast<size_t>(pad + p.n) * B,
                      t + static_cast<size_t>(pad) * B);
            Replay<B>(t, p.highExt);
            Spread<B>(t, u, pad, p.highFrom, p.highTo, *m_f.sH);
        }
    }

private:
    size_t Cells(int len) const { return static_cast<size_t>(len + 2 * m_f.pad) * B; }
    Filters m_f;
    std::vector<float> m_v, m_u, m_t;
    std::vector<double> m_vd;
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
            float* in = lanes.In();
            for (int k = 0; k < n; ++k) {
                float* row = in + static_cast<size_t>(pad + k) * kLanes;
                const float* src = s.data + static_cast<size_t>(k) * s.step + static_cast<size_t>(l0) * s.lineStride;
                int c = 0;
                for (; c < nb; ++c) row[c] = src[static_cast<size_t>(c) * s.lineStride];
                for (; c < kLanes; ++c) row[c] = 0.0f;
            }
            (lanes.*step)(plan);
            const float* out = lanes.Out();
            for (int k = 0; k < n; ++k) {
                const float* row = out + static_cast<size_t>(pad + k) * kLanes;
                float* dst = s.data + static_cast<size_t>(k) * s.step + static_cast<size_t>(l0) * s.lineStride;
                for (int c = 0; c < nb; ++c) dst[static_cast<size_t>(c) * s.lineStride] = row[c];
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
    std::copy(in, in + n, lanes.In() + m_pad);
    lanes.Forward(MakeForwardPlan(f, n, Extension(extension) != 0));
    std::copy(lanes.Out() + m_pad, lanes.Out() + m_pad + n, out);
}

void ClassicWavelet::InverseLine(const float* in, float* out, int n, int extension) const {
    if (n <= 0) return;
    const Filters f = FiltersOf(m_aLow, m_aHigh, m_sLow, m_sHigh, m_pad);
    Lanes<1> lanes(f, n);
    std::copy(in, in + n, lanes.In() + m_pad);
    lanes.Inverse(MakeInversePlan(f, n, Extension(extension) != 0));
    std::copy(lanes.Out() + m_pad, lanes.Out() + m_pad + n, out);
}

} // namespace dornakell
