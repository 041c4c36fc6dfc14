// The classical transform's engine: passes over the rows and columns of a
// plane, kLanes lines at a time on the program's threads, each block moved
// into the lane buffers of FilterKernels.h and back.
#include "classic/ClassicWavelet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include <emmintrin.h>

#include "classic/FilterKernels.h"
#include "classic/LinePlan.h"
#include "session/Host.h"
#include "session/Threads.h"
#include "simd/Simd.h"

namespace dornakell {

using namespace classic;

namespace {


// ---------------------------------------------------------------------------
// Passes over the lines of a plane: line l, sample k at data[l·lineStride + k·step].

struct PassShape {
    float* data;
    int lines;
    size_t lineStride;
    size_t step;
};

template <int B>
void Step(Lanes<B>& lanes, const ForwardPlan& p) { lanes.Forward(p); }
template <int B>
void Step(Lanes<B>& lanes, const InversePlan& p) { lanes.Inverse(p); }

// Runs the plan's step over every line of the pass, B lines at a time,
// blocks of lines spread over at most `tasks` threads. Lines are
// independent, so the split changes nothing in the results.
template <int B, class Plan>
void RunLanes(const Filters& f, const PassShape& s, const Plan& plan, int tasks) {
    const int n = plan.n;
    const int pad = f.pad;
    const int blocks = (s.lines + B - 1) / B;
    if (blocks <= 0 || n <= 0) return;
    auto work = [&](int b0, int b1) {
        Lanes<B> lanes(f, n);
        for (int b = b0; b < b1; ++b) {
            const int l0 = b * B;
            const int nb = std::min(B, s.lines - l0);
            const float* src = s.data + static_cast<size_t>(l0) * s.lineStride;
            // Rows side by side (a full block of rows, samples next to each
            // other) move by 4 x 4 transposes; anything else sample by sample.
            const int fast = (B % 4 == 0 && nb == B && s.step == 1) ? n / 4 * 4 : 0;
            if constexpr (B % 4 == 0) {
                for (int k = 0; k < fast; k += 4)
                    for (int c = 0; c < B; c += 4) {
                        __m128 v[4];
                        simd::GatherQuad(src + static_cast<size_t>(c) * s.lineStride + static_cast<size_t>(k),
                                         static_cast<std::ptrdiff_t>(s.lineStride), v);
                        for (int i = 0; i < 4; ++i) {
                            double* o = lanes.InRow(plan, k + i) + c;
                            _mm_storeu_pd(o, _mm_cvtps_pd(v[i]));
                            _mm_storeu_pd(o + 2, _mm_cvtps_pd(_mm_movehl_ps(v[i], v[i])));
                        }
                    }
            }
            if (nb == B && s.lineStride == 1) {
                // Columns: the block's samples of a row lie side by side.
                for (int k = 0; k < n; ++k) {
                    auto* row = lanes.InRow(plan, k);
                    const float* from = src + static_cast<size_t>(k) * s.step;
                    for (int c = 0; c < B; ++c) row[c] = from[c];
                }
            } else {
                for (int k = fast; k < n; ++k) {
                    auto* row = lanes.InRow(plan, k);
                    const float* from = src + static_cast<size_t>(k) * s.step;
                    int c = 0;
                    for (; c < nb; ++c) row[c] = from[static_cast<size_t>(c) * s.lineStride];
                    for (; c < B; ++c) row[c] = 0;
                }
            }
            Step(lanes, plan);
            const float* out = lanes.Out() + static_cast<size_t>(pad) * B;
            float* dstBase = s.data + static_cast<size_t>(l0) * s.lineStride;
            if constexpr (B % 4 == 0) {
                for (int k = 0; k < fast; k += 4)
                    for (int c = 0; c < B; c += 4) {
                        __m128 v[4];
                        simd::GatherQuad(out + static_cast<size_t>(k) * B + static_cast<size_t>(c), B, v);
                        float* r = dstBase + static_cast<size_t>(c) * s.lineStride + static_cast<size_t>(k);
                        for (int i = 0; i < 4; ++i) _mm_storeu_ps(r + static_cast<size_t>(i) * s.lineStride, v[i]);
                    }
            }
            if (nb == B && s.lineStride == 1) {
                for (int k = 0; k < n; ++k)
                    std::memcpy(dstBase + static_cast<size_t>(k) * s.step, out + static_cast<size_t>(k) * B,
                                sizeof(float) * B);
            } else {
                for (int k = fast; k < n; ++k) {
                    const float* row = out + static_cast<size_t>(k) * B;
                    float* dst = dstBase + static_cast<size_t>(k) * s.step;
                    for (int c = 0; c < nb; ++c) dst[static_cast<size_t>(c) * s.lineStride] = row[c];
                }
            }
        }
    };
    // Threads only pay for themselves on large passes (about 2^16 samples each).
    const long long perBlock = static_cast<long long>(B) * n;
    const long long minBlocks = std::max<long long>(1, ((1LL << 16) + perBlock - 1) / perBlock);
    ParallelFor(blocks, minBlocks,
                [&](long long b0, long long b1) { work(static_cast<int>(b0), static_cast<int>(b1)); }, tasks);
}

// The lane buffers of a pass stay within a fixed allowance plus 4 bytes
// per sample of the pass (the picture itself takes 4 per plane), whatever
// the shape and the thread count: the 8-wide kernels while 8 lines of the
// pass fit, one line at a time beyond (a long single line), and no more
// lines in flight than the allowance holds. Each line's arithmetic is the
// same in every form, so the results are too.
constexpr size_t kLaneAllowance = size_t{32} << 20;

template <class Plan>
void RunPass(const Filters& f, const PassShape& s, const Plan& plan) {
    if (s.lines <= 0 || plan.n <= 0) return;
    const size_t budget = kLaneAllowance + size_t{4} * static_cast<size_t>(s.lines) * static_cast<size_t>(plan.n);
    const size_t threads = static_cast<size_t>(std::max(1, ThreadCount()));
    auto tasksWithin = [&](size_t bytesEach) {
        return static_cast<int>(std::clamp<size_t>(budget / bytesEach, 1, threads));
    };
    const size_t wide = Lanes<kLanes>::Bytes(f.pad, plan.n);
    if (s.lines >= kLanes && wide <= budget) RunLanes<kLanes>(f, s, plan, tasksWithin(wide));
    else RunLanes<1>(f, s, plan, tasksWithin(Lanes<1>::Bytes(f.pad, plan.n)));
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
    int w = width, h = height;
    for (int level = 0; level < levels; ++level) {
        if ((w < 3 || h < 3) && ext == 1) Warn();
        RunPass(f, PassShape{dst, h, static_cast<size_t>(width), 1}, MakeForwardPlan(f, w, ext != 0));
        RunPass(f, PassShape{dst, w, 1, static_cast<size_t>(width)}, MakeForwardPlan(f, h, ext != 0));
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
        RunPass(f, PassShape{dst, nW, 1, static_cast<size_t>(width)}, MakeInversePlan(f, nH, ext != 0));
        RunPass(f, PassShape{dst, nH, static_cast<size_t>(width), 1}, MakeInversePlan(f, nW, ext != 0));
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

