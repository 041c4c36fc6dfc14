// Predict and update steps and the whole lifting transforms. The per-line
// functions are the plain form; FLWT2D runs the same arithmetic on many lines
// side by side (columns in place, rows gathered 16 at a time), split over a
// few threads, so the inner loops run across lines and vectorise while every
// line still sees its own operations in their order: the results are
// identical to the plain form, bit for bit.
#include "lifting/Transform.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <xmmintrin.h>

#include "lifting/Levels.h"
#include "lifting/support/Error.h"
#include "lifting/support/ImgMem.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Texts.h"
#include "session/Threads.h"

namespace dornakell::lifting {

namespace {

// The cases of the odd samples of a level of n samples for order K.
struct Cases {
    int nOdd, nL, nR, nI;
    Cases(int n, int K) : nOdd(n / 2), nL(K / 2 - 1), nR(K / 2 - n % 2), nI(nOdd - nL - nR) {}
    // Filter row (predict), first even sample, mirrored weights.
    void Of(int q, int K, int& row, int& first, bool& mirrored) const {
        if (q < nL) {
            row = q + 1; first = 0; mirrored = false;
        } else if (q < nL + nI) {
            row = K / 2; first = q - nL; mirrored = false;
        } else {
            row = K / 2 - (q - nL - nI + 1); first = nI - 1; mirrored = true;
        }
    }
    int First(int q) const { return q < nL ? 0 : (q < nL + nI ? q - nL : nI - 1); }
};

int LevelSamples(int len, int step) { return static_cast<int>((static_cast<long long>(len) + step - 1) / step); }

bool BandEmpty(const LiftTuning& t) { return !(-t.updateLow < t.updateHigh); }

// ---- Block kernels: sample i of lane b at base[i*ss + b*ls]. ----
// Always inlined, so that the AVX2 clones below get their own wide copies.
#if defined(__GNUC__)
#define DK_INLINE inline __attribute__((always_inline))
#else
#define DK_INLINE inline
#endif

// kFixed > 0: exactly kFixed lanes side by side (a full block of rows).
template <bool kUnit, int kFixed = 0>
DK_INLINE void PredictLanes(float* __restrict d, const float* __restrict s, float w, float p, int lanes, ptrdiff_t ls) {
    const int count = kFixed > 0 ? kFixed : lanes;
    for (int b = 0; b < count; ++b) {
        const ptrdiff_t o = kUnit ? b : b * ls;
        float t = s[o] * w;
        t = t * p;
        d[o] = d[o] - t;
    }
}

template <bool kUnit, int kFixed = 0>
DK_INLINE void UpdateLanes(float* __restrict s, const float* __restrict d, float u, int lanes, ptrdiff_t ls) {
    const int count = kFixed > 0 ? kFixed : lanes;
    for (int b = 0; b < count; ++b) {
        const ptrdiff_t o = kUnit ? b : b * ls;
        float t = d[o] * u;
        s[o] = s[o] + t;
    }
}

template <bool kUnit, int kFixed = 0>
DK_INLINE void PredictBlock(const float* filter, float p, float* base, ptrdiff_t ss, int lanes, ptrdiff_t ls, int n, int N) {
    Cases c(n, N);
    if (c.nI < 1) return;
    for (int q = 0; q < c.nOdd; ++q) {
        int row, first;
        bool mirrored;
        c.Of(q, N, row, first, mirrored);
        const float* w = filter + row * N;
        float* d = base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss;
        for (int j = 0; j < N; ++j)
            PredictLanes<kUnit, kFixed>(d, base + 2 * static_cast<ptrdiff_t>(first + j) * ss, w[mirrored ? N - 1 - j : j], p,
                                lanes, ls);
    }
}

template <bool kUnit, int kFixed = 0>
DK_INLINE void UpdateBlock(const float* coefRow, float* base, ptrdiff_t ss, int lanes, ptrdiff_t ls, int n, int Nt) {
    Cases c(n, Nt);
    if (c.nI < 1) return;
    const float* u = coefRow;
    for (int q = 0; q < c.nOdd; ++q) {
        const int first = c.First(q);
        const float* d = base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss;
        for (int j = 0; j < Nt; ++j, ++u)
            UpdateLanes<kUnit, kFixed>(base + 2 * static_cast<ptrdiff_t>(first + j) * ss, d, *u, lanes, ls);
    }
}

template <bool kUnit, int kFixed = 0>
DK_INLINE void LiftBlock(const LiftContext& ctx, const float* coefRow, float* base, ptrdiff_t ss, int lanes, ptrdiff_t ls, int n,
               int N, int Nt, bool inverse) {
    const float p = ctx.tuning.predictScale;
    if (!inverse) {
        PredictBlock<kUnit, kFixed>(ctx.filter, p, base, ss, lanes, ls, n, N);
        UpdateBlock<kUnit, kFixed>(coefRow, base, ss, lanes, ls, n, Nt);
    } else {
        UpdateBlock<kUnit, kFixed>(coefRow, base, ss, lanes, ls, n, Nt);
        PredictBlock<kUnit, kFixed>(ctx.filter, p, base, ss, lanes, ls, n, N);
    }
}

// Runs work(first, last) over [0, count) on the program's threads when it is
// large enough to pay for them; the pieces are independent lines.
template <class F>
void Split(int wanted, long long count, long long costPerItem, F work) {
    // The program's setting gives each thread at least this many samples; a
    // count the caller chose is used as given (up to one line per thread).
    const long long worth = 1 << 18;
    const long long minimum = wanted > 0 ? 1 : std::max<long long>(1, worth / std::max<long long>(costPerItem, 1));
    ParallelFor(count, minimum, work, wanted);
}

constexpr int kRowLanes = 16;

// The wide kernels are also built for AVX2 and picked at run time. The
// instruction set only changes how many lanes one instruction carries: no
// fused multiply-add is formed, so every lane rounds exactly as before.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define DK_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DK_LANE_CLONES
#endif

// Lanes side by side (unit spacing), both steps in one sweep along the lines. The
// forward runs the predict of an odd sample before any update writes an even
// sample it reads, and the update of odd sample q after its predict; the
// inverse runs the update of q before the predict of q changes it, and every
// update writing an even sample before the predict reading it. Each sample
// therefore sees exactly the operations of the two separate steps, in their
// order; the data is read once instead of twice.
template <int kFixed>
DK_INLINE void LiftFused(const LiftContext& ctx, const float* coefRow, float* base, ptrdiff_t ss, int lanes, int n,
                         int N, int Nt, bool inverse) {
    const Cases cp(n, N), cu(n, Nt);
    const bool predicts = cp.nI >= 1, updates = cu.nI >= 1;
    const float p = ctx.tuning.predictScale;
    const int odd = cp.nOdd;  // the same for both: n / 2
    auto predict = [&](int q) {
        int row, first;
        bool mirrored;
        cp.Of(q, N, row, first, mirrored);
        const float* w = ctx.filter + row * N;
        float* d = base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss;
        for (int j = 0; j < N; ++j) {
            const float* e = base + 2 * static_cast<ptrdiff_t>(first + j) * ss;
            const float wj = w[mirrored ? N - 1 - j : j];
            PredictLanes<true, kFixed>(d, e, wj, p, lanes, 1);
        }
    };
    auto update = [&](int q) {
        const int first = cu.First(q);
        const float* u = coefRow + static_cast<ptrdiff_t>(q) * Nt;
        const float* d = base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss;
        for (int j = 0; j < Nt; ++j) {
            float* e = base + 2 * static_cast<ptrdiff_t>(first + j) * ss;
            UpdateLanes<true, kFixed>(e, d, u[j], lanes, 1);
        }
    };
    if (!predicts || !updates) {
        // One step or none: nothing to interleave.
        if (inverse && updates) for (int q = 0; q < odd; ++q) update(q);
        if (predicts) for (int q = 0; q < odd; ++q) predict(q);
        if (!inverse && updates) for (int q = 0; q < odd; ++q) update(q);
        return;
    }
    if (!inverse) {
        int pq = 0;
        for (int q = 0; q < odd; ++q) {
            const int lastWritten = cu.First(q) + Nt - 1;
            while (pq < odd && (pq <= q || cp.First(pq) <= lastWritten)) predict(pq++);
            update(q);
        }
        while (pq < odd) predict(pq++);
    } else {
        int uq = 0;
        for (int q = 0; q < odd; ++q) {
            const int lastRead = cp.First(q) + N - 1;
            while (uq < odd && (uq <= q || cu.First(uq) <= lastRead)) update(uq++);
            predict(q);
        }
        while (uq < odd) update(uq++);
    }
}

// Columns side by side in place: one sweep down the rows.
DK_LANE_CLONES void LiftColumns(const LiftContext& ctx, const float* coefRow, float* base, ptrdiff_t ss, int lanes,
                                int n, int N, int Nt, bool inverse) {
    LiftFused<0>(ctx, coefRow, base, ss, lanes, n, N, Nt, inverse);
}

// A full block of gathered lines (kRowLanes side by side).
DK_LANE_CLONES void LiftFullBlock(const LiftContext& ctx, const float* coefRow, float* base, int n, int N, int Nt,
                                  bool inverse) {
    LiftFused<kRowLanes>(ctx, coefRow, base, kRowLanes, kRowLanes, n, N, Nt, inverse);
}

// Sample i*step of row b (len samples) goes to buf[i*kRowLanes + b] and back. Full blocks
// of rows at spacing 1 or 2 move by 4 x 4 transposes of SSE registers (pure
// moves); the rest sample by sample, in tiles that stay in the first-level
// cache.
void GatherRows(float* const* rows, int lanes, int len, int n, int step, float* buf) {
    int done = 0;
    if (lanes == kRowLanes && (step == 1 || step == 2)) {
        // At spacing 2 a quad reads 8 samples of the row: stay inside it.
        const int quads = step == 1 ? n / 4 : std::min(n / 4, len / 8);
        for (int b = 0; b < kRowLanes; b += 4) {
            const float* r0 = rows[b];
            const float* r1 = rows[b + 1];
            const float* r2 = rows[b + 2];
            const float* r3 = rows[b + 3];
            for (int q = 0; q < quads; ++q) {
                __m128 a, c, d, e;
                const ptrdiff_t at = static_cast<ptrdiff_t>(q) * 4 * step;
                if (step == 1) {
                    a = _mm_loadu_ps(r0 + at); c = _mm_loadu_ps(r1 + at);
                    d = _mm_loadu_ps(r2 + at); e = _mm_loadu_ps(r3 + at);
                } else {
                    a = _mm_shuffle_ps(_mm_loadu_ps(r0 + at), _mm_loadu_ps(r0 + at + 4), _MM_SHUFFLE(2, 0, 2, 0));
                    c = _mm_shuffle_ps(_mm_loadu_ps(r1 + at), _mm_loadu_ps(r1 + at + 4), _MM_SHUFFLE(2, 0, 2, 0));
                    d = _mm_shuffle_ps(_mm_loadu_ps(r2 + at), _mm_loadu_ps(r2 + at + 4), _MM_SHUFFLE(2, 0, 2, 0));
                    e = _mm_shuffle_ps(_mm_loadu_ps(r3 + at), _mm_loadu_ps(r3 + at + 4), _MM_SHUFFLE(2, 0, 2, 0));
                }
                _MM_TRANSPOSE4_PS(a, c, d, e);
                float* o = buf + static_cast<ptrdiff_t>(q) * 4 * kRowLanes + b;
                _mm_storeu_ps(o, a);
                _mm_storeu_ps(o + kRowLanes, c);
                _mm_storeu_ps(o + 2 * kRowLanes, d);
                _mm_storeu_ps(o + 3 * kRowLanes, e);
            }
        }
        done = quads * 4;
    }
    for (int i0 = done; i0 < n; i0 += kRowLanes) {
        const int i1 = std::min(n, i0 + kRowLanes);
        for (int b = 0; b < lanes; ++b) {
            const float* src = rows[b];
            for (int i = i0; i < i1; ++i) buf[i * kRowLanes + b] = src[static_cast<ptrdiff_t>(i) * step];
        }
    }
}

// Columns c0 ... c0+lanes-1 at spacing `step` (column c at c*step), sample i
// in row i*step, to buf[i*kRowLanes + b] (gather) and back. At spacing 2 a
// full block whose 32 plane columns lie inside the row moves by SSE
// shuffles: the odd columns between are read and written back unchanged.
void MoveColumns(float* base, int width, int c0, int lanes, int n, int step, float* buf, bool gather) {
    const ptrdiff_t first = static_cast<ptrdiff_t>(c0) * step;
    const bool wide = lanes == kRowLanes && step == 2 && first + 2 * kRowLanes <= width;
    for (int i = 0; i < n; ++i) {
        float* row = base + static_cast<ptrdiff_t>(i) * step * width + first;
        float* cell = buf + static_cast<ptrdiff_t>(i) * kRowLanes;
        if (wide) {
            for (int g = 0; g < kRowLanes / 4; ++g) {
                const __m128 lo = _mm_loadu_ps(row + 8 * g), hi = _mm_loadu_ps(row + 8 * g + 4);
                if (gather) {
                    _mm_storeu_ps(cell + 4 * g, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
                } else {
                    const __m128 v = _mm_loadu_ps(cell + 4 * g);
                    const __m128 odd = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
                    _mm_storeu_ps(row + 8 * g, _mm_unpacklo_ps(v, odd));
                    _mm_storeu_ps(row + 8 * g + 4, _mm_unpackhi_ps(v, odd));
                }
            }
        } else if (gather) {
            for (int b = 0; b < lanes; ++b) cell[b] = row[static_cast<ptrdiff_t>(b) * step];
        } else {
            for (int b = 0; b < lanes; ++b) row[static_cast<ptrdiff_t>(b) * step] = cell[b];
        }
    }
}

void ScatterRows(float* const* rows, int lanes, int len, int n, int step, const float* buf) {
    int done = 0;
    if (lanes == kRowLanes && (step == 1 || step == 2)) {
        // At spacing 2 a quad reads 8 samples of the row: stay inside it.
        const int quads = step == 1 ? n / 4 : std::min(n / 4, len / 8);
        for (int b = 0; b < kRowLanes; b += 4) {
            for (int q = 0; q < quads; ++q) {
                const float* o = buf + static_cast<ptrdiff_t>(q) * 4 * kRowLanes + b;
                __m128 a = _mm_loadu_ps(o), c = _mm_loadu_ps(o + kRowLanes);
                __m128 d = _mm_loadu_ps(o + 2 * kRowLanes), e = _mm_loadu_ps(o + 3 * kRowLanes);
                _MM_TRANSPOSE4_PS(a, c, d, e);
                const __m128 v[4] = {a, c, d, e};
                const ptrdiff_t at = static_cast<ptrdiff_t>(q) * 4 * step;
                for (int k = 0; k < 4; ++k) {
                    float* r = rows[b + k] + at;
                    if (step == 1) {
                        _mm_storeu_ps(r, v[k]);
                    } else {
                        // Interleave the new samples with the untouched odd ones.
                        const __m128 lo = _mm_loadu_ps(r), hi = _mm_loadu_ps(r + 4);
                        const __m128 odd = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
                        _mm_storeu_ps(r, _mm_unpacklo_ps(v[k], odd));
                        _mm_storeu_ps(r + 4, _mm_unpackhi_ps(v[k], odd));
                    }
                }
            }
        }
        done = quads * 4;
    }
    for (int i0 = done; i0 < n; i0 += kRowLanes) {
        const int i1 = std::min(n, i0 + kRowLanes);
        for (int b = 0; b < lanes; ++b) {
            float* dst = rows[b];
            for (int i = i0; i < i1; ++i) dst[static_cast<ptrdiff_t>(i) * step] = buf[i * kRowLanes + b];
        }
    }
}

// One axis of one level: every line at a multiple of step, forward (predict,
// update) or inverse (update, predict).
void Pass(LiftContext& ctx, float** plane, int width, int height, bool columns, int step, int N, int Nt,
          float* coefRow, bool inverse) {
    const int len = columns ? height : width;
    const int across = columns ? width : height;
    const int lines = (across + step - 1) / step;
    if (!BandEmpty(ctx.tuning)) {
        // Boosted weights change as each line uses them: lines stay in order.
        const int stride = columns ? width : 1;
        for (int k = 0; k < across; k += step) {
            float* line = columns ? plane[0] + k : plane[k];
            if (!inverse) {
                Predict(ctx, line, len, stride, step, N);
                Update(ctx, line, len, stride, step, Nt, coefRow);
            } else {
                Update(ctx, line, len, stride, step, Nt, coefRow);
                Predict(ctx, line, len, stride, step, N);
            }
        }
        return;
    }
    const int n = LevelSamples(len, step);
    if (Cases(n, N).nI < 1 && Cases(n, Nt).nI < 1) return;
    if (columns && step == 1) {
        // Neighbouring columns side by side in place: the level's rows are
        // swept in order, each across all the thread's columns.
        const ptrdiff_t ss = static_cast<ptrdiff_t>(width);
        Split(ctx.threads, lines, n, [&](long long first, long long last) {
            LiftColumns(ctx, coefRow, plane[0] + first, ss, static_cast<int>(last - first), n, N, Nt, inverse);
        });
        return;
    }
    if (columns) {
        // Columns at a spacing: blocks of kRowLanes of them are gathered into
        // a dense buffer, lifted side by side, and put back.
        const long long blocks = (lines + kRowLanes - 1) / kRowLanes;
        Split(ctx.threads, blocks, static_cast<long long>(n) * kRowLanes, [&](long long first, long long last) {
            std::vector<float> buf(static_cast<size_t>(n) * kRowLanes);
            for (long long blk = first; blk < last; ++blk) {
                const int c0 = static_cast<int>(blk) * kRowLanes;
                const int lanes = std::min(kRowLanes, lines - c0);
                MoveColumns(plane[0], width, c0, lanes, n, step, buf.data(), true);
                if (lanes == kRowLanes) LiftFullBlock(ctx, coefRow, buf.data(), n, N, Nt, inverse);
                else LiftBlock<true>(ctx, coefRow, buf.data(), kRowLanes, lanes, 1, n, N, Nt, inverse);
                MoveColumns(plane[0], width, c0, lanes, n, step, buf.data(), false);
            }
        });
        return;
    }
    // Rows: a block of rows is gathered side by side, lifted, and put back.
    const long long blocks = (lines + kRowLanes - 1) / kRowLanes;
    Split(ctx.threads, blocks, static_cast<long long>(n) * kRowLanes, [&](long long first, long long last) {
        std::vector<float> buf(static_cast<size_t>(n) * kRowLanes);
        float* base = buf.data();
        float* rows[kRowLanes];
        for (long long blk = first; blk < last; ++blk) {
            int lanes = 0;
            for (long long k = blk * kRowLanes; lanes < kRowLanes && k < lines; ++lanes, ++k)
                rows[lanes] = plane[k * step];
            GatherRows(rows, lanes, len, n, step, base);
            if (lanes == kRowLanes) LiftFullBlock(ctx, coefRow, base, n, N, Nt, inverse);
            else LiftBlock<true>(ctx, coefRow, base, kRowLanes, lanes, 1, n, N, Nt, inverse);
            ScatterRows(rows, lanes, len, n, step, base);
        }
    });
}

const char* const kNotInitialized =
    "Lifting coefficients are not initialized. Use GetDual() and GetReal() before calling this function.";
const char* const kNotInitialized1D =
    "\nFLWT1D(): lifting coefficients are not initialized.\nUse GetDual() and GetReal() before calling this function.\n";

// Whether rows first-(levels-1) ... first of a weight matrix exist and are
// long enough for an axis of length len.
bool Fits(float** m, int rows, int cols, int first, int levels, int len, int Nt) {
    if (levels <= 0) return true;
    return m && first < rows && first - (levels - 1) >= 0 &&
           static_cast<long long>(cols) >= static_cast<long long>(len / 2) * Nt;
}

void Negate(float* v, long long count) {
    for (long long i = 0; i < count; ++i) v[i] = -v[i];
}

// Negates the filter and the used weights for an inverse, and back.
struct Negation {
    LiftContext& ctx;
    std::vector<std::pair<float*, long long>> parts;
    explicit Negation(LiftContext& c) : ctx(c) {}
    void Add(float* v, long long n) {
        Negate(v, n);
        parts.emplace_back(v, n);
    }
    ~Negation() {
        for (auto& [v, n] : parts) Negate(v, n);
    }
};

// FLWT2D with the weight row of spacing 2^k at (firstRow - k) for each axis.
void Flwt2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt, int maxLevels, bool inverse,
            bool finestRows) {
    if (!ctx.filter || ctx.filterN != N) {
        Box(ctx.host, "FLWT2D, NO_FILTER_VECTOR, ABORT");
        return;
    }
    int levelsX = LiftLevelCount(width, N, Nt, maxLevels);
    int levelsY = LiftLevelCount(height, N, Nt, maxLevels);
    const int L = std::max(levelsX, levelsY);
    const int firstX = finestRows ? ctx.rowCoefRows - 1 : levelsX - 1;
    const int firstY = finestRows ? ctx.colCoefRows - 1 : levelsY - 1;
    if ((!ctx.rowCoef && !ctx.colCoef) ||
        !Fits(ctx.rowCoef, ctx.rowCoefRows, ctx.rowCoefCols, firstX, levelsX, width, Nt) ||
        !Fits(ctx.colCoef, ctx.colCoefRows, ctx.colCoefCols, firstY, levelsY, height, Nt)) {
        Box(ctx.host, kNotInitialized);
        throw FatalError(3, kNotInitialized, ctx.host != nullptr);
    }
    if (!plane || width <= 0 || height <= 0) return;
    if (!inverse) {
        for (int k = 0; k < L; ++k) {
            const int step = 1 << k;
            if (k < levelsX) Pass(ctx, plane, width, height, false, step, N, Nt, ctx.rowCoef[firstX - k], false);
            if (k < levelsY) Pass(ctx, plane, width, height, true, step, N, Nt, ctx.colCoef[firstY - k], false);
        }
        return;
    }
    Negation neg(ctx);
    neg.Add(ctx.filter, ctx.filterLength);
    for (int k = 0; k < levelsX; ++k) neg.Add(ctx.rowCoef[firstX - k], static_cast<long long>(width / 2) * Nt);
    for (int k = 0; k < levelsY; ++k) neg.Add(ctx.colCoef[firstY - k], static_cast<long long>(height / 2) * Nt);
    for (int k = L; k >= 1; --k) {
        const int step = 1 << (k - 1);
        if (k <= levelsY) Pass(ctx, plane, width, height, true, step, N, Nt, ctx.colCoef[firstY - (k - 1)], true);
        if (k <= levelsX) Pass(ctx, plane, width, height, false, step, N, Nt, ctx.rowCoef[firstX - (k - 1)], true);
    }
}

void Flwt1D(LiftContext& ctx, float* line, int len, int N, int Nt, int maxLevels, bool inverse, bool finestRow) {
    if (!ctx.filter || ctx.filterN != N) {
        Box(ctx.host, "FLWT1D NO_FILTER_VECTOR, ABORT");
        return;
    }
    const int levels = LiftLevelCount(len, N, Nt, maxLevels);
    const int first = finestRow ? ctx.rowCoefRows - 1 : levels - 1;
    if ((!ctx.rowCoef && !ctx.colCoef) || !Fits(ctx.rowCoef, ctx.rowCoefRows, ctx.rowCoefCols, first, levels, len, Nt)) {
        std::fputs(kNotInitialized1D, stderr);
        std::fflush(stderr);
        throw FatalError(3, kNotInitialized1D + 1);
    }
    if (!line || len <= 0) return;
    if (!inverse) {
        for (int k = 0; k < levels; ++k) {
            Predict(ctx, line, len, 1, 1 << k, N);
            Update(ctx, line, len, 1, 1 << k, Nt, ctx.rowCoef[first - k]);
        }
        return;
    }
    Negation neg(ctx);
    neg.Add(ctx.filter, ctx.filterLength);
    for (int k = 0; k < levels; ++k) neg.Add(ctx.rowCoef[first - k], static_cast<long long>(len / 2) * Nt);
    for (int k = levels - 1; k >= 0; --k) {
        Update(ctx, line, len, 1, 1 << k, Nt, ctx.rowCoef[first - k]);
        Predict(ctx, line, len, 1, 1 << k, N);
    }
}

} // namespace

void Predict(const LiftContext& ctx, float* line, int len, int stride, int step, int N) {
    if (!ctx.filter || ctx.filterN != N || !line || len <= 0 || step <= 0) return;
    const int n = LevelSamples(len, step);
    Cases c(n, N);
    if (c.nI < 1) return;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * stride;
    const ptrdiff_t jump = 2 * half;
    const float p = ctx.tuning.predictScale;
    for (int q = 0; q < c.nOdd; ++q) {
        int row, first;
        bool mirrored;
        c.Of(q, N, row, first, mirrored);
        const float* w = ctx.filter + row * N;
        float& d = line[half + q * jump];
        float v = d;
        for (int j = 0; j < N; ++j) {
            const float s = line[(first + j) * jump];
            float t = s * w[mirrored ? N - 1 - j : j];
            t = t * p;
            v = v - t;
        }
        d = v;
    }
}

void Update(const LiftContext& ctx, float* line, int len, int stride, int step, int Nt, float* coefficientRow) {
    if (!coefficientRow || !line || len <= 0 || step <= 0) return;
    const int n = LevelSamples(len, step);
    Cases c(n, Nt);
    if (c.nI < 1) return;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * stride;
    const ptrdiff_t jump = 2 * half;
    const float high = ctx.tuning.updateHigh;
    const float low = -ctx.tuning.updateLow;
    float* u = coefficientRow;
    for (int q = 0; q < c.nOdd; ++q) {
        const float d = line[half + q * jump];
        const int first = c.First(q);
        for (int j = 0; j < Nt; ++j, ++u) {
            if (low <= *u && *u < high) *u = static_cast<float>(*u * 1.1);
            float& s = line[(first + j) * jump];
            float t = d * *u;
            s = s + t;
        }
    }
}

void FLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt, int maxLevels, bool inverse) {
    Flwt2D(ctx, plane, width, height, N, Nt, maxLevels, inverse, false);
}

void FLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt, int maxLevels, bool inverse) {
    Flwt1D(ctx, line, len, N, Nt, maxLevels, inverse, false);
}

// ---- Haar ----

namespace {
constexpr double kSqrt2 = 1.4142135623730950488;
}

void HaarForwardStep(float* line, int len, int stride, int step) {
    if (!line || len <= 0 || step <= 0) return;
    const int n = LevelSamples(len, step);
    const int pairs = n / 2;
    const int evens = n - pairs;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * stride;
    const ptrdiff_t jump = 2 * half;
    float mean = 0.0f;
    if (n % 2 != 0) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += line[i * half];
        mean = sum / static_cast<float>(n);
    }
    float total = 0.0f;
    for (int e = 0; e < pairs; ++e) {
        float& s = line[e * jump];
        float& d = line[e * jump + half];
        d = d - s;
        s = static_cast<float>(static_cast<double>(s) + kSqrt2 * static_cast<double>(d));
        total += s;
    }
    if (n % 2 != 0) line[(evens - 1) * jump] = static_cast<float>(evens) * mean - total;
}

void HaarInverseStep(float* line, int len, int stride, int step) {
    if (!line || len <= 0 || step <= 0) return;
    const int n = LevelSamples(len, step);
    const int pairs = n / 2;
    const int evens = n - pairs;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * stride;
    const ptrdiff_t jump = 2 * half;
    float mean = 0.0f;
    if (n % 2 != 0) {
        float sum = 0.0f;
        for (int e = 0; e < evens; ++e) sum += line[e * jump];
        mean = sum / static_cast<float>(evens);
    }
    float total = 0.0f;
    for (int e = 0; e < pairs; ++e) {
        float& s = line[e * jump];
        float& d = line[e * jump + half];
        s = static_cast<float>(static_cast<double>(s) - kSqrt2 * static_cast<double>(d));
        total += s;
        d = d + s;
        total += d;
    }
    if (n % 2 != 0) line[(evens - 1) * jump] = static_cast<float>(n) * mean - total;
}

namespace {

// The Haar steps of HaarForwardStep / HaarInverseStep on the columns c*step,
// c in [c0, c1), of a plane of the given width: the same operations as one
// step per column, done row by row across the columns (each column keeps
// its own sum and running total, in its own order), so the rows are read
// whole instead of one sample per row and column.
void HaarColumns(float* base, int width, int height, int step, int c0, int c1, bool inverse) {
    const int n = LevelSamples(height, step);
    const int pairs = n / 2;
    const int evens = n - pairs;
    const int lanes = c1 - c0;
    if (lanes <= 0) return;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * width;
    const ptrdiff_t jump = 2 * half;
    float* first = base + static_cast<ptrdiff_t>(c0) * step;
    auto at = [&](float* row, int b) -> float& { return row[static_cast<ptrdiff_t>(b) * step]; };
    std::vector<float> mean(static_cast<size_t>(lanes), 0.0f), total(static_cast<size_t>(lanes), 0.0f);
    if (n % 2 != 0) {
        std::vector<float> sum(static_cast<size_t>(lanes), 0.0f);
        if (!inverse) {
            for (int i = 0; i < n; ++i)
                for (int b = 0; b < lanes; ++b) sum[b] += at(first + i * half, b);
        } else {
            for (int e = 0; e < evens; ++e)
                for (int b = 0; b < lanes; ++b) sum[b] += at(first + e * jump, b);
        }
        const float count = static_cast<float>(inverse ? evens : n);
        for (int b = 0; b < lanes; ++b) mean[b] = sum[b] / count;
    }
    for (int e = 0; e < pairs; ++e) {
        float* srow = first + e * jump;
        float* drow = srow + half;
        for (int b = 0; b < lanes; ++b) {
            float& s = at(srow, b);
            float& d = at(drow, b);
            if (!inverse) {
                d = d - s;
                s = static_cast<float>(static_cast<double>(s) + kSqrt2 * static_cast<double>(d));
                total[b] += s;
            } else {
                s = static_cast<float>(static_cast<double>(s) - kSqrt2 * static_cast<double>(d));
                total[b] += s;
                d = d + s;
                total[b] += d;
            }
        }
    }
    if (n % 2 != 0) {
        const float times = static_cast<float>(inverse ? n : evens);
        float* last = first + (evens - 1) * jump;
        for (int b = 0; b < lanes; ++b) at(last, b) = times * mean[b] - total[b];
    }
}

// One axis of one Haar level: lines independent, blocks of them on the threads.
void HaarPass(float** plane, int width, int height, bool columns, int step, bool inverse) {
    if (!columns) {
        const long long rows = (height + step - 1) / step;
        ParallelFor(rows, std::max(1, (1 << 16) / std::max(1, width / step)), [&](long long r0, long long r1) {
            for (long long r = r0; r < r1; ++r) {
                if (!inverse) HaarForwardStep(plane[r * step], width, 1, step);
                else HaarInverseStep(plane[r * step], width, 1, step);
            }
        });
        return;
    }
    constexpr int kBlock = 256;  // columns per block
    const int lines = (width + step - 1) / step;
    const long long blocks = (lines + kBlock - 1) / kBlock;
    const long long perBlock = static_cast<long long>(kBlock) * std::max(1, height / step);
    ParallelFor(blocks, std::max<long long>(1, (1 << 16) / perBlock), [&](long long b0, long long b1) {
        for (long long blk = b0; blk < b1; ++blk) {
            const int c0 = static_cast<int>(blk) * kBlock;
            HaarColumns(plane[0], width, height, step, c0, std::min(lines, c0 + kBlock), inverse);
        }
    });
}

} // namespace

void HaarFLWT2D(float** plane, int width, int height, int maxLevels, bool inverse) {
    if (!plane || width <= 0 || height <= 0) return;
    const int levelsX = HaarLevelCount(width, maxLevels);
    const int levelsY = HaarLevelCount(height, maxLevels);
    const int L = std::max(levelsX, levelsY);
    if (!inverse) {
        for (int k = 0; k < L; ++k) {
            const int step = 1 << k;
            if (k < levelsX) HaarPass(plane, width, height, false, step, false);
            if (k < levelsY) HaarPass(plane, width, height, true, step, false);
        }
        return;
    }
    for (int k = L; k >= 1; --k) {
        const int step = 1 << (k - 1);
        if (k <= levelsY) HaarPass(plane, width, height, true, step, true);
        if (k <= levelsX) HaarPass(plane, width, height, false, step, true);
    }
}

void HaarFLWT1D(float* line, int len, int maxLevels, bool inverse) {
    if (!line || len <= 0) return;
    const int levels = HaarLevelCount(len, maxLevels);
    if (!inverse) {
        for (int k = 0; k < levels; ++k) HaarForwardStep(line, len, 1, 1 << k);
    } else {
        for (int k = levels - 1; k >= 0; --k) HaarInverseStep(line, len, 1, 1 << k);
    }
}

// ---- Reordering ----

void Reorder1D(float* line, int n, int stride, bool merge) {
    if (!line || n <= 1) return;  // nothing moves
    float* temp = vector(0, n - 1);
    const int h = n - n / 2;
    const ptrdiff_t st = stride;
    if (!merge) {
        for (int i = 0; i < h; ++i) temp[i] = line[2 * i * st];
        for (int i = 0; i < n / 2; ++i) temp[h + i] = line[(2 * i + 1) * st];
    } else {
        for (int i = 0; i < h; ++i) temp[2 * i] = line[i * st];
        for (int i = 0; i < n / 2; ++i) temp[2 * i + 1] = line[(h + i) * st];
    }
    for (int k = 0; k < n; ++k) line[k * st] = temp[k];
    free_vector(temp, 0, n - 1);
}

namespace {

int HalveUp(int v, int times) {
    for (int i = 0; i < times; ++i) v = v - v / 2;
    return v;
}

// Where sample k of a line of n goes (split: evens to the front, odds
// behind) or comes from (merge), as Reorder1D moves it.
inline int SplitSource(int k, int n, bool merge) {
    const int h = n - n / 2;
    if (!merge) return k < h ? 2 * k : 2 * (k - h) + 1;
    return k % 2 == 0 ? k / 2 : h + k / 2;
}

// Reorder1D on the first n samples of rows [0, rows), rows spread over the
// threads, each with its own line buffer.
void ReorderRows(float** plane, int n, int rows, bool merge) {
    if (n <= 1 || rows <= 0) return;
    ParallelFor(rows, std::max(1, (1 << 16) / n), [&](long long r0, long long r1) {
        std::vector<float> temp(static_cast<size_t>(n));
        const int h = n - n / 2;
        for (long long r = r0; r < r1; ++r) {
            float* line = plane[r];
            if (!merge) {
                for (int i = 0; i < h; ++i) temp[i] = line[2 * i];
                for (int i = 0; i < n / 2; ++i) temp[h + i] = line[2 * i + 1];
            } else {
                for (int i = 0; i < h; ++i) temp[2 * i] = line[i];
                for (int i = 0; i < n / 2; ++i) temp[2 * i + 1] = line[h + i];
            }
            std::memcpy(line, temp.data(), sizeof(float) * static_cast<size_t>(n));
        }
    });
}

// Reorder1D on the first n samples of columns [0, cols) of a plane of the
// given width: the same as moving whole row pieces, so tiles of columns move
// row piece by row piece through a buffer instead of one sample per row.
void ReorderColumns(float** plane, int width, int n, int cols, bool merge) {
    if (n <= 1 || cols <= 0) return;
    constexpr int kTile = 64;  // columns per tile: a 256-byte piece of a row
    const int tiles = (cols + kTile - 1) / kTile;
    float* const base = plane[0];
    ParallelFor(tiles, std::max(1, (1 << 16) / (n * kTile)), [&](long long t0, long long t1) {
        std::vector<float> temp(static_cast<size_t>(n) * kTile);
        for (long long t = t0; t < t1; ++t) {
            const int c0 = static_cast<int>(t) * kTile;
            const size_t w = static_cast<size_t>(std::min(kTile, cols - c0));
            for (int k = 0; k < n; ++k)
                std::memcpy(&temp[static_cast<size_t>(k) * kTile],
                            base + static_cast<ptrdiff_t>(SplitSource(k, n, merge)) * width + c0, sizeof(float) * w);
            for (int k = 0; k < n; ++k)
                std::memcpy(base + static_cast<ptrdiff_t>(k) * width + c0, &temp[static_cast<size_t>(k) * kTile],
                            sizeof(float) * w);
        }
    });
}

} // namespace

void MallatReorder2D(float** plane, int width, int height, int N, int Nt, int maxLevels, bool merge) {
    if (!plane || width <= 0 || height <= 0) return;
    const bool haar = N == 1 || Nt == 1;
    const int levelsX = haar ? HaarLevelCount(width, maxLevels) : LiftLevelCount(width, N, Nt, maxLevels);
    const int levelsY = haar ? HaarLevelCount(height, maxLevels) : LiftLevelCount(height, N, Nt, maxLevels);
    const int L = std::max(levelsX, levelsY);
    if (!merge) {
        int nx = width, rowsLeft = height, ny = height, colsLeft = width;
        for (int level = 0; level < L; ++level) {
            if (level < levelsX) {
                ReorderRows(plane, nx, rowsLeft, false);
                nx -= nx / 2;
                rowsLeft -= rowsLeft / 2;
            }
            if (level < levelsY) {
                ReorderColumns(plane, width, ny, colsLeft, false);
                ny -= ny / 2;
                colsLeft -= colsLeft / 2;
            }
        }
        return;
    }
    for (int level = L - 1; level >= 0; --level) {
        if (level < levelsY) ReorderColumns(plane, width, HalveUp(height, level), HalveUp(width, level), true);
        if (level < levelsX) ReorderRows(plane, HalveUp(width, level), HalveUp(height, level), true);
    }
}

// ---- One level with separate subbands ----
//
// For odd sizes the coarse part of a line is its first ceil(n/2) samples and
// the detail part its last n/2 (what Reorder1D produces). Every subband plane
// is ceil(width/2) x ceil(height/2); the detail planes use their first
// width/2 columns (planes 1, 3) and height/2 rows (planes 2, 3), the rest is 0.

namespace {

void OneLevel(LiftContext& ctx, float** plane, int width, int height, int N, int Nt, bool inverse) {
    if (N % 2 != 0) HaarFLWT2D(plane, width, height, 1, inverse);
    else Flwt2D(ctx, plane, width, height, N, Nt, 1, inverse, true);
}

void SplitRowsColumns(float** plane, int width, int height, bool merge) {
    if (!merge) {
        ReorderRows(plane, width, height, false);
        ReorderColumns(plane, width, height, width, false);
    } else {
        ReorderColumns(plane, width, height, width, true);
        ReorderRows(plane, width, height, true);
    }
}

// Copies between the plane's quadrants and the four subband planes.
void Quadrants(float** plane, float*** table, int width, int height, bool toTable) {
    const int cw = width - width / 2, ch = height - height / 2;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int band = (r >= ch ? 2 : 0) + (c >= cw ? 1 : 0);
            float& cell = table[band][r >= ch ? r - ch : r][c >= cw ? c - cw : c];
            if (toTable) cell = plane[r][c];
            else plane[r][c] = cell;
        }
    }
}

} // namespace

float*** DSFLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt) {
    if (!plane || width <= 0 || height <= 0) return nullptr;
    const int cw = width - width / 2, ch = height - height / 2;
    float*** table = IMG_AllocPlanes(4, cw, ch);
    if (!table) {
        Box(ctx.host, "DSFLWT2D, MEMORY_MATRIX, ABORT");
        return nullptr;
    }
    try {
        OneLevel(ctx, plane, width, height, N, Nt, false);
    } catch (...) {
        IMG_FreePlanes(table, 4);
        throw;
    }
    SplitRowsColumns(plane, width, height, false);
    for (int i = 0; i < 4; ++i) std::memset(table[i][0], 0, sizeof(float) * static_cast<size_t>(cw) * ch);
    Quadrants(plane, table, width, height, true);
    return table;
}

void InverseMallatFLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt) {
    if (!plane || width <= 0 || height <= 0) return;
    SplitRowsColumns(plane, width, height, true);
    OneLevel(ctx, plane, width, height, N, Nt, true);
}

float** SFLWT2D(LiftContext& ctx, float*** table, int width, int height, int N, int Nt) {
    if (!table || width <= 0 || height <= 0) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (!table[i]) return nullptr;
    float** plane = IMG_AllocPlane(width, height);
    if (!plane) Error("SFLWT2D", 16, kErrorFatal);
    Quadrants(plane, table, width, height, false);
    try {
        InverseMallatFLWT2D(ctx, plane, width, height, N, Nt);
    } catch (...) {
        IMG_FreePlane(plane);
        throw;
    }
    return plane;
}

namespace {
void OneLevel1D(LiftContext& ctx, float* line, int len, int N, int Nt, bool inverse) {
    Flwt1D(ctx, line, len, N, Nt, 1, inverse, true);
}
} // namespace

float** DSFLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt) {
    if (!line || len <= 0) return nullptr;
    const int coarse = len - len / 2;
    float** table = IMG_AllocVectors(2, coarse);
    if (!table) Error("DSFLWT1D", 16, kErrorFatal);
    try {
        OneLevel1D(ctx, line, len, N, Nt, false);
    } catch (...) {
        IMG_FreeVectors(table, 2);
        throw;
    }
    Reorder1D(line, len, 1, false);
    for (int i = 0; i < coarse; ++i) table[0][i] = line[i];
    for (int i = 0; i < coarse; ++i) table[1][i] = i < len / 2 ? line[coarse + i] : 0.0f;
    return table;
}

float* ISFLWT1D(LiftContext& ctx, float** table, int len, int N, int Nt) {
    if (!table || !table[0] || !table[1] || len <= 0) return nullptr;
    const int coarse = len - len / 2;
    float* v = vector(0, len - 1);
    for (int i = 0; i < coarse; ++i) v[i] = table[0][i];
    for (int i = 0; i < len / 2; ++i) v[coarse + i] = table[1][i];
    try {
        InverseMallatFLWT1D(ctx, v, len, N, Nt);
    } catch (...) {
        free_vector(v, 0, len - 1);
        throw;
    }
    return v;
}

void InverseMallatFLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt) {
    if (!line || len <= 0) return;
    Reorder1D(line, len, 1, true);
    OneLevel1D(ctx, line, len, N, Nt, true);
}

} // namespace dornakell::lifting
