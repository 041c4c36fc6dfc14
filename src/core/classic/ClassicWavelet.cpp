// The classical transform's engine: passes over the rows and columns of a
// plane, kLanes lines at a time on the program's threads, each block moved
// into the lane buffers of FilterKernels.h and back.
#include "classic/ClassicWavelet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include <emmintrin.h>
#include <sys/mman.h>

#include "classic/FilterKernels.h"
#include "classic/LinePlan.h"
#include "classic/PlanePasses.h"
#include "session/FirstTouch.h"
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

// Levels of ordinary shape take the plane passes (PlanePasses.h); thin or
// very long lines keep the lane passes, whose memory follows the pass.
bool Planar(int w, int h) { return w >= 32 && h >= 32 && w <= (1 << 14) && h <= (1 << 14); }

// What the plane passes keep aside: the forward step's lower half of rows,
// or the inverse step's low-low block, at the first level at most.
size_t ScratchFloats(int width, int height) {
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    return std::max(h / 2 * w, (w + 1) / 2 * ((h + 1) / 2));
}

std::vector<const float*> RowsOf(const float* plane, size_t stride, int count) {
    std::vector<const float*> rows(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) rows[static_cast<size_t>(r)] = plane + static_cast<size_t>(r) * stride;
    return rows;
}

} // namespace

class ClassicWavelet::Scratch {
public:
    explicit Scratch(size_t floats) : m_bytes(floats * sizeof(float)), m_floats(floats) {
        void* p = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        m_data = static_cast<float*>(p);
        PrefaultForWriting(p, m_bytes);
    }
    ~Scratch() { munmap(m_data, m_bytes); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    float* Data() { return m_data; }
    size_t Floats() const { return m_floats; }

private:
    size_t m_bytes, m_floats;
    float* m_data = nullptr;
};

ClassicWavelet::~ClassicWavelet() = default;

float* ClassicWavelet::ScratchPlane(size_t floats, ScratchHold& hold) const {
    if (hold.own) return hold.own->Data();
    if (hold.lock.owns_lock()) return m_scratch->Data();
    std::unique_lock<std::mutex> lock(m_scratchLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        hold.own = std::make_unique<Scratch>(floats);
        return hold.own->Data();
    }
    if (!m_scratch || m_scratch->Floats() < floats) {
        m_scratch.reset();
        m_scratch = std::make_unique<Scratch>(floats);
    }
    hold.lock = std::move(lock);
    return m_scratch->Data();
}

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
    if (levels <= 0) {
        CopyPlane(src, dst, width, height);
        return;
    }
    const int ext = Extension(extension);
    const Filters f = FiltersOf(m_aLow, m_aHigh, m_sLow, m_sHigh, m_pad);
    const size_t stride = static_cast<size_t>(width);
    ScratchHold hold;
    int w = width, h = height;
    for (int level = 0; level < levels; ++level) {
        if ((w < 3 || h < 3) && ext == 1) Warn();
        if (Planar(w, h)) {
            // Rows from the picture (then the previous level) into place, the
            // lower half of them (and any upper row the column pass still
            // reads after its low output lands there: the ends of a periodic
            // extension) into the scratch plane.
            const ForwardPlan columns = MakeForwardPlan(f, h, ext != 0);
            const std::vector<bool> inPlace = ReadBeforeWritten(f, columns);
            size_t aside = 0;
            for (int r = 0; r < h; ++r) aside += r < columns.nl && inPlace[static_cast<size_t>(r)] ? 0 : 1;
            float* scratch = ScratchPlane(std::max(aside * stride, ScratchFloats(width, height)), hold);
            const float* from = level == 0 ? src : dst;
            std::vector<const float*> in(static_cast<size_t>(h));
            std::vector<float*> out(static_cast<size_t>(h));
            float* next = scratch;
            for (int r = 0; r < h; ++r) {
                in[static_cast<size_t>(r)] = from + static_cast<size_t>(r) * stride;
                if (r < columns.nl && inPlace[static_cast<size_t>(r)]) {
                    out[static_cast<size_t>(r)] = dst + static_cast<size_t>(r) * stride;
                } else {
                    out[static_cast<size_t>(r)] = next;
                    next += stride;
                }
            }
            ForwardRows(f, MakeForwardPlan(f, w, ext != 0), in.data(), out.data(), h);
            const std::vector<const float*> rows(out.begin(), out.end());
            ForwardColumns(f, columns, rows.data(), dst, stride, 0, w, true);
        } else {
            if (level == 0) CopyPlane(src, dst, width, height);
            RunPass(f, PassShape{dst, h, stride, 1}, MakeForwardPlan(f, w, ext != 0));
            RunPass(f, PassShape{dst, w, 1, stride}, MakeForwardPlan(f, h, ext != 0));
        }
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

void ClassicWavelet::Inverse(const float* src, float* dst, int width, int height, int levels,
                             int extension) const {
    if (width <= 0 || height <= 0) return;
    if (levels <= 0) {
        CopyPlane(src, dst, width, height);
        return;
    }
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
    const size_t stride = static_cast<size_t>(width);
    ScratchHold hold;
    // Level k's block holds the coarser level's result in its low-low part
    // (in dst, once a coarser level has run) and the coefficients from src.
    for (int k = levels - 1; k >= 0; --k) {
        const size_t i = std::min(static_cast<size_t>(k), kept - 1);
        const int nW = lowW[i] + highW[i], nH = lowH[i] + highH[i];
        const int lw = lowW[i], lh = lowH[i];
        const bool coarsest = k == levels - 1;
        if (Planar(nW, nH) && src != dst) {
            // Columns into place, rows then in place. The coarser level's
            // result (dst's low-low block) moves to the scratch plane first,
            // for the columns' results land on it.
            std::vector<const float*> rows = RowsOf(src, stride, nH);
            if (!coarsest) {
                float* kept = ScratchPlane(ScratchFloats(width, height), hold);
                const size_t lws = static_cast<size_t>(lw);
                ParallelFor(lh, std::max(1, (1 << 16) / lw), [&](long long r0, long long r1) {
                    for (long long r = r0; r < r1; ++r) {
                        const float* from = dst + static_cast<size_t>(r) * stride;
                        std::copy(from, from + lws, kept + static_cast<size_t>(r) * lws);
                    }
                });
                for (int r = 0; r < lh; ++r) rows[static_cast<size_t>(r)] = kept + static_cast<size_t>(r) * lws;
            }
            InverseColumns(f, MakeInversePlan(f, nH, ext != 0), rows.data(), dst, stride, 0, lw);
            rows = RowsOf(src, stride, nH);
            InverseColumns(f, MakeInversePlan(f, nH, ext != 0), rows.data(), dst, stride, lw, nW);
            std::vector<float*> own(static_cast<size_t>(nH));
            for (int r = 0; r < nH; ++r) own[static_cast<size_t>(r)] = dst + static_cast<size_t>(r) * stride;
            const std::vector<const float*> same(own.begin(), own.end());
            InverseRows(f, MakeInversePlan(f, nW, ext != 0), same.data(), own.data(), nH);
        } else {
            // In place: the block's coefficients come over from src first
            // (the plane passes' columns need a source apart from dst).
            if (src != dst)
                for (int r = 0; r < nH; ++r) {
                    const size_t from = static_cast<size_t>(r) * stride + static_cast<size_t>(coarsest || r >= lh ? 0 : lw);
                    const size_t end = static_cast<size_t>(r) * stride + static_cast<size_t>(nW);
                    if (end > from) std::copy(src + from, src + end, dst + from);
                }
            RunPass(f, PassShape{dst, nW, 1, stride}, MakeInversePlan(f, nH, ext != 0));
            RunPass(f, PassShape{dst, nH, stride, 1}, MakeInversePlan(f, nW, ext != 0));
        }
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

