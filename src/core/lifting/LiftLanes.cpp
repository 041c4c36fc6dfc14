// The wide lifting kernels: the predict and update steps of FLWT2D on many
// lines side by side (columns in place, rows gathered 16 at a time), split
// over the program's threads, so the inner loops run across lines and
// vectorise while every line still sees its own operations in their order:
// the results are those of the plain steps (Transform.cpp), bit for bit.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <xmmintrin.h>

#include "lifting/Transform.h"
#include "lifting/TransformParts.h"
#include "session/Threads.h"
#include "simd/Simd.h"

namespace dornakell::lifting::detail {

namespace {

// ---- Lane kernels: lane b of a sample at sample + b (unit spacing). ----
// Always inlined, so that each copy of the cloned kernels below gets its own
// wide form of them. Eight lanes at a time in a vector register (two SSE
// registers in the plain copy, one AVX register in the AVX2 clone): an odd
// sample is loaded once for all its taps and stored once; every lane rounds
// as the plain step does (no contraction).

typedef float V8 __attribute__((vector_size(32)));
// The same, at any float's alignment, for loads and stores through it
// (a value type, not a function: no vector crosses a call).
typedef float V8u __attribute__((vector_size(32), aligned(4), may_alias));
#define DK_LOAD8(p) (*reinterpret_cast<const V8u*>(p))
#define DK_STORE8(p, v) (*reinterpret_cast<V8u*>(p) = (v))

// The predict of one odd sample d from N even samples e0, e0 + es, ...
// (weights w, in reverse order when mirrored): d -= (e * w) * p, tap by tap.
// kFixed > 0: exactly kFixed lanes.
template <int kFixed>
DK_ALWAYS_INLINE void PredictOdd(float* __restrict d, const float* __restrict e0, ptrdiff_t es, const float* w,
                                 bool mirrored, int N, float p, int lanes) {
    const int count = kFixed > 0 ? kFixed : lanes;
    int b = 0;
    for (; b + 16 <= count; b += 16) {
        V8 v0 = DK_LOAD8(d + b), v1 = DK_LOAD8(d + b + 8);
        for (int j = 0; j < N; ++j) {
            const float wj = w[mirrored ? N - 1 - j : j];
            const float* e = e0 + j * es + b;
            V8 t0 = DK_LOAD8(e) * wj, t1 = DK_LOAD8(e + 8) * wj;
            t0 = t0 * p;
            t1 = t1 * p;
            v0 = v0 - t0;
            v1 = v1 - t1;
        }
        DK_STORE8(d + b, v0);
        DK_STORE8(d + b + 8, v1);
    }
    for (; b + 8 <= count; b += 8) {
        V8 v = DK_LOAD8(d + b);
        for (int j = 0; j < N; ++j) {
            V8 t = DK_LOAD8(e0 + j * es + b) * w[mirrored ? N - 1 - j : j];
            t = t * p;
            v = v - t;
        }
        DK_STORE8(d + b, v);
    }
    for (; b < count; ++b) {
        float v = d[b];
        for (int j = 0; j < N; ++j) {
            float t = e0[j * es + b] * w[mirrored ? N - 1 - j : j];
            t = t * p;
            v = v - t;
        }
        d[b] = v;
    }
}

// The update from one odd sample d into Nt even samples e0, e0 + es, ...
// with weights u: e += d * u, tap by tap.
template <int kFixed>
DK_ALWAYS_INLINE void UpdateFromOdd(float* __restrict e0, const float* __restrict d, ptrdiff_t es, const float* u,
                                    int Nt, int lanes) {
    const int count = kFixed > 0 ? kFixed : lanes;
    int b = 0;
    for (; b + 16 <= count; b += 16) {
        const V8 v0 = DK_LOAD8(d + b), v1 = DK_LOAD8(d + b + 8);
        for (int j = 0; j < Nt; ++j) {
            float* e = e0 + j * es + b;
            const V8 t0 = v0 * u[j], t1 = v1 * u[j];
            DK_STORE8(e, DK_LOAD8(e) + t0);
            DK_STORE8(e + 8, DK_LOAD8(e + 8) + t1);
        }
    }
    for (; b + 8 <= count; b += 8) {
        const V8 v = DK_LOAD8(d + b);
        for (int j = 0; j < Nt; ++j) {
            float* e = e0 + j * es + b;
            const V8 t = v * u[j];
            DK_STORE8(e, DK_LOAD8(e) + t);
        }
    }
    for (; b < count; ++b) {
        const float v = d[b];
        for (int j = 0; j < Nt; ++j) {
            float& e = e0[j * es + b];
            const float t = v * u[j];
            e = e + t;
        }
    }
}

// Runs work(first, last) over [0, count) on the program's threads when it is
// large enough to pay for them; the pieces are independent lines.
template <class F>
void Split(long long count, long long costPerItem, F work) {
    // Each thread gets at least this many samples.
    const long long worth = 1 << 18;
    ParallelFor(count, std::max<long long>(1, worth / std::max<long long>(costPerItem, 1)), work);
}

constexpr int kRowLanes = 16;

// The wide kernels are cloned for AVX2 and picked at run time (DK_CLONES):
// every lane rounds as in the plain copy.

// Lanes side by side (unit spacing), both steps in one sweep along the lines. The
// forward runs the predict of an odd sample before any update writes an even
// sample it reads, and the update of odd sample q after its predict; the
// inverse runs the update of q before the predict of q changes it, and every
// update writing an even sample before the predict reading it. Each sample
// therefore sees exactly the operations of the two separate steps, in their
// order; the data is read once instead of twice.
template <int kFixed>
DK_ALWAYS_INLINE void LiftFused(const LiftContext& ctx, const float* coefRow, float* base, ptrdiff_t ss, int lanes, int n,
                         int N, int Nt, bool inverse) {
    const Cases cp(n, N), cu(n, Nt);
    const bool predicts = cp.nI >= 1, updates = cu.nI >= 1;
    const float p = ctx.tuning.predictScale;
    const int odd = cp.nOdd;  // the same for both: n / 2
    auto predict = [&](int q) {
        int row, first;
        bool mirrored;
        cp.Of(q, N, row, first, mirrored);
        PredictOdd<kFixed>(base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss, base + 2 * static_cast<ptrdiff_t>(first) * ss,
                           2 * ss, ctx.filter + row * N, mirrored, N, p, lanes);
    };
    auto update = [&](int q) {
        UpdateFromOdd<kFixed>(base + 2 * static_cast<ptrdiff_t>(cu.First(q)) * ss,
                              base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss, 2 * ss,
                              coefRow + static_cast<ptrdiff_t>(q) * Nt, Nt, lanes);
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
DK_CLONES void LiftColumns(const LiftContext& ctx, const float* coefRow, float* base, ptrdiff_t ss, int lanes,
                                int n, int N, int Nt, bool inverse) {
    LiftFused<0>(ctx, coefRow, base, ss, lanes, n, N, Nt, inverse);
}

// A block of fewer than kRowLanes gathered lines.
DK_CLONES void LiftPartialBlock(const LiftContext& ctx, const float* coefRow, float* base, int lanes, int n, int N,
                                int Nt, bool inverse) {
    LiftFused<0>(ctx, coefRow, base, kRowLanes, lanes, n, N, Nt, inverse);
}

// A full block of gathered lines (kRowLanes side by side).
DK_CLONES void LiftFullBlock(const LiftContext& ctx, const float* coefRow, float* base, int n, int N, int Nt,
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
            for (int q = 0; q < quads; ++q) {
                const ptrdiff_t at = static_cast<ptrdiff_t>(q) * 4 * step;
                __m128 v[4];
                simd::GatherQuad(rows[b] + at, rows[b + 1] + at, rows[b + 2] + at, rows[b + 3] + at, step, v);
                float* o = buf + static_cast<ptrdiff_t>(q) * 4 * kRowLanes + b;
                for (int k = 0; k < 4; ++k) _mm_storeu_ps(o + k * kRowLanes, v[k]);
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
                __m128 v[4];
                simd::GatherQuad(buf + static_cast<ptrdiff_t>(q) * 4 * kRowLanes + b, kRowLanes, v);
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

} // namespace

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
        Split(lines, n, [&](long long first, long long last) {
            LiftColumns(ctx, coefRow, plane[0] + first, ss, static_cast<int>(last - first), n, N, Nt, inverse);
        });
        return;
    }
    if (columns) {
        // Columns at a spacing: blocks of kRowLanes of them are gathered into
        // a dense buffer, lifted side by side, and put back.
        const long long blocks = (lines + kRowLanes - 1) / kRowLanes;
        Split(blocks, static_cast<long long>(n) * kRowLanes, [&](long long first, long long last) {
            std::vector<float> buf(static_cast<size_t>(n) * kRowLanes);
            for (long long blk = first; blk < last; ++blk) {
                const int c0 = static_cast<int>(blk) * kRowLanes;
                const int lanes = std::min(kRowLanes, lines - c0);
                MoveColumns(plane[0], width, c0, lanes, n, step, buf.data(), true);
                if (lanes == kRowLanes) LiftFullBlock(ctx, coefRow, buf.data(), n, N, Nt, inverse);
                else LiftPartialBlock(ctx, coefRow, buf.data(), lanes, n, N, Nt, inverse);
                MoveColumns(plane[0], width, c0, lanes, n, step, buf.data(), false);
            }
        });
        return;
    }
    // Rows: a block of rows is gathered side by side, lifted, and put back.
    const long long blocks = (lines + kRowLanes - 1) / kRowLanes;
    Split(blocks, static_cast<long long>(n) * kRowLanes, [&](long long first, long long last) {
        std::vector<float> buf(static_cast<size_t>(n) * kRowLanes);
        float* base = buf.data();
        float* rows[kRowLanes];
        for (long long blk = first; blk < last; ++blk) {
            int lanes = 0;
            for (long long k = blk * kRowLanes; lanes < kRowLanes && k < lines; ++lanes, ++k)
                rows[lanes] = plane[k * step];
            GatherRows(rows, lanes, len, n, step, base);
            if (lanes == kRowLanes) LiftFullBlock(ctx, coefRow, base, n, N, Nt, inverse);
            else LiftPartialBlock(ctx, coefRow, base, lanes, n, N, Nt, inverse);
            ScatterRows(rows, lanes, len, n, step, base);
        }
    });
}

} // namespace dornakell::lifting::detail
