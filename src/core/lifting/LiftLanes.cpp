// The wide lifting kernels: the predict and update steps of FLWT2D on many
// lines side by side (columns in place, rows gathered 16 at a time), split
// over the program's threads, so the inner loops run across lines and
// vectorise while every line still sees its own operations in their order:
// the results are those of the plain steps (Transform.cpp), bit for bit.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <utility>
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

// r[k] = sample k of the eight lines r[0] ... r[7] held on entry (pure
// moves: three rounds of shuffles, within and then across the 128-bit halves).
DK_ALWAYS_INLINE void Transpose8(V8 (&r)[8]) {
    // __builtin_shufflevector takes constant indices; GCC (12 on) and clang
    // both have it, where GCC's own __builtin_shuffle is unknown to clang.
#define DK_LO 0, 8, 1, 9, 4, 12, 5, 13
#define DK_HI 2, 10, 3, 11, 6, 14, 7, 15
#define DK_LO2 0, 1, 8, 9, 4, 5, 12, 13
#define DK_HI2 2, 3, 10, 11, 6, 7, 14, 15
#define DK_LO4 0, 1, 2, 3, 8, 9, 10, 11
#define DK_HI4 4, 5, 6, 7, 12, 13, 14, 15
    V8 a[8], b[8];
    for (int k = 0; k < 8; k += 2) {
        a[k] = __builtin_shufflevector(r[k], r[k + 1], DK_LO);
        a[k + 1] = __builtin_shufflevector(r[k], r[k + 1], DK_HI);
    }
    for (int k = 0; k < 8; k += 4) {
        b[k] = __builtin_shufflevector(a[k], a[k + 2], DK_LO2);
        b[k + 1] = __builtin_shufflevector(a[k], a[k + 2], DK_HI2);
        b[k + 2] = __builtin_shufflevector(a[k + 1], a[k + 3], DK_LO2);
        b[k + 3] = __builtin_shufflevector(a[k + 1], a[k + 3], DK_HI2);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = __builtin_shufflevector(b[k], b[k + 4], DK_LO4);
        r[k + 4] = __builtin_shufflevector(b[k], b[k + 4], DK_HI4);
    }
#undef DK_LO
#undef DK_HI
#undef DK_LO2
#undef DK_HI2
#undef DK_LO4
#undef DK_HI4
}

// The predict of one odd sample d from N even samples e0, e0 + es, ...
// (weights w, in reverse order when mirrored): d -= (e * w) * p, tap by tap.
// kFixed > 0: exactly kFixed lanes.
template <int kFixed, int kN = 0>
DK_ALWAYS_INLINE void PredictOdd(float* __restrict d, const float* __restrict e0, ptrdiff_t es, const float* w,
                                 bool mirrored, int N, float p, int lanes) {
    if constexpr (kN > 0) N = kN;  // a known order: the tap loops unroll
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
template <int kFixed, int kNt = 0>
DK_ALWAYS_INLINE void UpdateFromOdd(float* __restrict e0, const float* __restrict d, ptrdiff_t es, const float* u,
                                    int Nt, int lanes) {
    if constexpr (kNt > 0) Nt = kNt;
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
template <int kFixed, int kN = 0, int kNt = 0>
DK_ALWAYS_INLINE void LiftFused(const LiftContext& ctx, const float* coefRow, float* base, ptrdiff_t ss, int lanes, int n,
                         int N, int Nt, bool inverse) {
    if constexpr (kN > 0) N = kN;
    if constexpr (kNt > 0) Nt = kNt;
    const Cases cp(n, N), cu(n, Nt);
    const bool predicts = cp.nI >= 1, updates = cu.nI >= 1;
    const float p = ctx.tuning.predictScale;
    const int odd = cp.nOdd;  // the same for both: n / 2
    auto predict = [&](int q) {
        int row, first;
        bool mirrored;
        cp.Of(q, N, row, first, mirrored);
        PredictOdd<kFixed, kN>(base + (2 * static_cast<ptrdiff_t>(q) + 1) * ss, base + 2 * static_cast<ptrdiff_t>(first) * ss,
                           2 * ss, ctx.filter + row * N, mirrored, N, p, lanes);
    };
    auto update = [&](int q) {
        UpdateFromOdd<kFixed, kNt>(base + 2 * static_cast<ptrdiff_t>(cu.First(q)) * ss,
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
    // The dialog's default order gets its own copy with the taps unrolled.
    if (N == 2 && Nt == 4) LiftFused<kRowLanes, 2, 4>(ctx, coefRow, base, kRowLanes, kRowLanes, n, N, Nt, inverse);
    else LiftFused<kRowLanes>(ctx, coefRow, base, kRowLanes, kRowLanes, n, N, Nt, inverse);
}

// Sample i*step of row b (len samples) goes to buf[i*kRowLanes + b] and back. Full blocks
// of rows at spacing 1 or 2 move by 4 x 4 transposes of SSE registers (pure
// moves); the rest sample by sample, in tiles that stay in the first-level
// cache.
DK_CLONES void GatherRows(float* const* rows, int lanes, int len, int n, int step, float* buf) {
    int done = 0;
    if (lanes == kRowLanes && step == 1) {
        // 8 x 8 transposes (one AVX register a line in the AVX2 clone).
        const int octs = n / 8;
        for (int b = 0; b < kRowLanes; b += 8)
            for (int o = 0; o < octs; ++o) {
                V8 v[8];
                for (int k = 0; k < 8; ++k) v[k] = DK_LOAD8(rows[b + k] + 8 * o);
                Transpose8(v);
                float* out = buf + static_cast<ptrdiff_t>(o) * 8 * kRowLanes + b;
                for (int k = 0; k < 8; ++k) DK_STORE8(out + k * kRowLanes, v[k]);
            }
        done = octs * 8;
    } else if (lanes == kRowLanes && step == 2) {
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

DK_CLONES void ScatterRows(float* const* rows, int lanes, int len, int n, int step, const float* buf) {
    int done = 0;
    if (lanes == kRowLanes && step == 1) {
        const int octs = n / 8;
        for (int b = 0; b < kRowLanes; b += 8)
            for (int o = 0; o < octs; ++o) {
                V8 v[8];
                const float* in = buf + static_cast<ptrdiff_t>(o) * 8 * kRowLanes + b;
                for (int k = 0; k < 8; ++k) v[k] = DK_LOAD8(in + k * kRowLanes);
                Transpose8(v);
                for (int k = 0; k < 8; ++k) DK_STORE8(rows[b + k] + 8 * o, v[k]);
            }
        done = octs * 8;
    } else if (lanes == kRowLanes && step == 2) {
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

// The column steps of the band schedule (LevelInBands): one odd sample's
// predict or update across `lanes` neighbouring columns, the rows it reads
// given by pointers (rows of a level are not equally spaced there: plane
// rows, private copies). A null even row is an update not made here.
template <int kN>
DK_ALWAYS_INLINE void BandPredictTaps(float* __restrict d, const float* const* ev, const float* w, bool mirrored, int N,
                                      float p, int lanes) {
    if constexpr (kN > 0) N = kN;
    int b = 0;
    for (; b + 16 <= lanes; b += 16) {
        V8 v0 = DK_LOAD8(d + b), v1 = DK_LOAD8(d + b + 8);
        for (int j = 0; j < N; ++j) {
            const float wj = w[mirrored ? N - 1 - j : j];
            const float* e = ev[j] + b;
            V8 t0 = DK_LOAD8(e) * wj, t1 = DK_LOAD8(e + 8) * wj;
            t0 = t0 * p;
            t1 = t1 * p;
            v0 = v0 - t0;
            v1 = v1 - t1;
        }
        DK_STORE8(d + b, v0);
        DK_STORE8(d + b + 8, v1);
    }
    for (; b < lanes; ++b) {
        float v = d[b];
        for (int j = 0; j < N; ++j) {
            float t = ev[j][b] * w[mirrored ? N - 1 - j : j];
            t = t * p;
            v = v - t;
        }
        d[b] = v;
    }
}

DK_CLONES void BandPredict(float* __restrict d, const float* const* ev, const float* w, bool mirrored, int N, float p,
                           int lanes) {
    if (N == 2) BandPredictTaps<2>(d, ev, w, mirrored, N, p, lanes);
    else BandPredictTaps<0>(d, ev, w, mirrored, N, p, lanes);
}

constexpr int kMaxBandTaps = 32;

template <int kTaps>
DK_ALWAYS_INLINE void BandUpdateTaps(float* const* e, const float* w, const float* __restrict d, int taps, int lanes) {
    if constexpr (kTaps > 0) taps = kTaps;
    int b = 0;
    for (; b + 16 <= lanes; b += 16) {
        const V8 v0 = DK_LOAD8(d + b), v1 = DK_LOAD8(d + b + 8);
        for (int j = 0; j < taps; ++j) {
            float* r = e[j] + b;
            const V8 t0 = v0 * w[j], t1 = v1 * w[j];
            DK_STORE8(r, DK_LOAD8(r) + t0);
            DK_STORE8(r + 8, DK_LOAD8(r + 8) + t1);
        }
    }
    for (; b < lanes; ++b)
        for (int j = 0; j < taps; ++j) {
            const float t = d[b] * w[j];
            e[j][b] = e[j][b] + t;
        }
}

DK_CLONES void BandUpdate(float* const* ev, const float* __restrict d, const float* u, int Nt, int lanes) {
    if (Nt > kMaxBandTaps) {
        // More moments than the program offers: one even row at a time.
        for (int j = 0; j < Nt; ++j)
            if (float* r = ev[j])
                for (int b = 0; b < lanes; ++b) {
                    const float t = d[b] * u[j];
                    r[b] = r[b] + t;
                }
        return;
    }
    // The even rows this update changes, each with its weight.
    float* e[kMaxBandTaps];
    float w[kMaxBandTaps];
    int taps = 0;
    for (int j = 0; j < Nt; ++j)
        if (ev[j]) {
            e[taps] = ev[j];
            w[taps++] = u[j];
        }
    if (taps == 4) BandUpdateTaps<4>(e, w, d, taps, lanes);
    else BandUpdateTaps<0>(e, w, d, taps, lanes);
}

} // namespace

void Pass(LiftContext& ctx, float** plane, int width, int height, bool columns, int step, int N, int Nt,
          float* coefRow, bool inverse) {
    const int len = columns ? height : width;
    const int across = columns ? width : height;
    const int lines = (across + step - 1) / step;
    // The plain steps of the line starting at sample k, in place.
    const int lineStride = columns ? width : 1;
    auto liftLine = [&](long long k) {
        float* line = columns ? plane[0] + k : plane[k];
        if (!inverse) {
            Predict(ctx, line, len, lineStride, step, N);
            Update(ctx, line, len, lineStride, step, Nt, coefRow);
        } else {
            Update(ctx, line, len, lineStride, step, Nt, coefRow);
            Predict(ctx, line, len, lineStride, step, N);
        }
    };
    if (!BandEmpty(ctx.tuning)) {
        // Boosted weights change as each line uses them: lines stay in order.
        for (int k = 0; k < across; k += step) liftLine(k);
        return;
    }
    const int n = LevelSamples(len, step);
    if (Cases(n, N).nI < 1 && Cases(n, Nt).nI < 1) return;
    if (lines < kRowLanes) {
        // Fewer lines than a block has lanes (one long row or column): the
        // plain steps in place, rather than lane buffers of kRowLanes lines.
        ParallelFor(lines, 1, [&](long long first, long long last) {
            for (long long l = first; l < last; ++l) liftLine(l * step);
        });
        return;
    }
    ctx.ExpandShared(coefRow);  // the wide kernels read every odd sample's weights in the row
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


// ---- The band schedule: both axes of a level in one sweep down the rows ----
//
// Forward, a level lifts every row and then every column; here the rows are
// lifted in bands of kRowLanes and the column steps follow as soon as the
// rows they read are lifted, so each row is still in cache when its column
// steps run and the plane moves through memory once per level instead of
// twice. The inverse runs the column steps first and lifts a band of rows
// back as soon as no column step is left that touches it. A row's lift does
// not depend on other rows, and the column steps run in the order of the
// one-sweep kernel (LiftFused), so every sample sees the operations of the
// separate passes in their order.
//
// Threads take slabs of rows. A slab's column steps near its edges need rows
// of the neighbouring slabs in the state before the level (copied first,
// before any slab changes the plane) and computes what it needs of them
// privately, with the same operations, so the slabs never wait for each
// other; every sample of the plane is written by its own slab only.

namespace {

// Samples a slab gets at least: small levels still spread over the threads
// (a slab lifts about seven rows of its neighbours again at N 2, Nt 4).
long long g_bandSlabSamples = 1 << 15;

// Wider levels keep the separate passes (the private rows of a slab would
// not stay in cache, and memory would grow with the width).
constexpr int kBandMaxLanes = 16384;
// Narrower ones too: the schedule's list of column steps (a few words per
// row) stays a small part of the plane, even for absurdly tall pictures.
constexpr int kBandMinLanes = 128;

// One column step of a level of n rows: the predict or the update of odd
// sample q, and the rows (of the level) it touches.
struct ColumnStep {
    int q;
    bool predict;
    int minRow, maxRow;
};

// The steps in the order of LiftFused.
std::vector<ColumnStep> ColumnSteps(int n, int N, int Nt, bool inverse) {
    const Cases cp(n, N), cu(n, Nt);
    const bool predicts = cp.nI >= 1, updates = cu.nI >= 1;
    const int odd = cp.nOdd;
    std::vector<ColumnStep> steps;
    steps.reserve(2 * static_cast<size_t>(odd));
    auto add = [&](int q, bool predict) {
        const int first = predict ? cp.First(q) : cu.First(q);
        const int taps = predict ? N : Nt;
        steps.push_back({q, predict, std::min(2 * q + 1, 2 * first), std::max(2 * q + 1, 2 * (first + taps - 1))});
    };
    if (!predicts || !updates) {
        if (inverse && updates) for (int q = 0; q < odd; ++q) add(q, false);
        if (predicts) for (int q = 0; q < odd; ++q) add(q, true);
        if (!inverse && updates) for (int q = 0; q < odd; ++q) add(q, false);
        return steps;
    }
    if (!inverse) {
        int pq = 0;
        for (int q = 0; q < odd; ++q) {
            const int lastWritten = cu.First(q) + Nt - 1;
            while (pq < odd && (pq <= q || cp.First(pq) <= lastWritten)) add(pq++, true);
            add(q, false);
        }
        while (pq < odd) add(pq++, true);
    } else {
        int uq = 0;
        for (int q = 0; q < odd; ++q) {
            const int lastRead = cp.First(q) + N - 1;
            while (uq < odd && (uq <= q || cu.First(uq) <= lastRead)) add(uq++, false);
            add(q, true);
        }
        while (uq < odd) add(uq++, false);
    }
    return steps;
}

// A slab: level rows [a, b) are its own; [lo, a) and [b, hi) are private
// copies of its neighbours' rows. Updates change even samples in
// [evenLo, evenHi) only. steps: indices of the column steps it runs.
struct Slab {
    int a = 0, b = 0, lo = 0, hi = 0, evenLo = 0, evenHi = 0;
    std::vector<int> steps;
    std::vector<float> copies;  // rows lo ... a-1, then b ... hi-1, nc samples each
};

// What slab [a, b) needs. Forward: its odd samples' predicts, and the updates
// into its even samples with the predicts of the odd samples they read.
// Inverse: its odd samples' predicts and the updates of every even sample
// they read (its own and its neighbours').
void PlanSlab(Slab& s, const std::vector<ColumnStep>& steps, int n, int N, int Nt, bool inverse) {
    const Cases cp(n, N), cu(n, Nt);
    auto ownOdd = [&](int q) { return s.a <= 2 * q + 1 && 2 * q + 1 < s.b; };
    s.evenLo = (s.a + 1) / 2;
    s.evenHi = (s.b + 1) / 2;
    if (inverse) {
        for (int q = 0; q < cp.nOdd; ++q)
            if (ownOdd(q) && cp.nI >= 1) {
                s.evenLo = std::min(s.evenLo, cp.First(q));
                s.evenHi = std::max(s.evenHi, cp.First(q) + N);
            }
    }
    auto updateNeeded = [&](int q) { return cu.First(q) < s.evenHi && cu.First(q) + Nt > s.evenLo; };
    s.lo = s.a;
    s.hi = s.b;
    for (size_t i = 0; i < steps.size(); ++i) {
        const ColumnStep& c = steps[i];
        bool keep;
        if (c.predict) keep = ownOdd(c.q) || (!inverse && cu.nI >= 1 && updateNeeded(c.q));
        else keep = updateNeeded(c.q);
        if (!keep) continue;
        s.steps.push_back(static_cast<int>(i));
        s.lo = std::min(s.lo, c.minRow);
        s.hi = std::max(s.hi, c.maxRow + 1);
    }
}

// Rows of the ring a slab needs at spacing > 1 (its own rows between their
// move in from the plane and their move back), found by running the
// schedule without data.
int RingRows(const Slab& s, const std::vector<ColumnStep>& steps, const std::vector<int>& suffixMin, bool inverse) {
    int next = s.lo, done = s.a, most = 0;
    auto segmentEnd = [&](int r) { return r < s.a ? s.a : (r < s.b ? s.b : s.hi); };
    for (size_t k = 0; k < s.steps.size(); ++k) {
        const ColumnStep& c = steps[static_cast<size_t>(s.steps[k])];
        while (next <= c.maxRow) next = inverse ? c.maxRow + 1 : std::min(next + kRowLanes, segmentEnd(next));
        if (inverse) next = std::max(next, c.maxRow + 1);
        // Live from before this step's retirements: the rows just brought in
        // and every row not yet moved back.
        most = std::max(most, std::min(next, s.b) - done);
        const int lowest = suffixMin[k + 1];
        if (inverse) {
            while (done + kRowLanes <= std::min({lowest, s.b, next})) done += kRowLanes;
        } else {
            done = std::max(done, std::min({lowest, next, s.b}));
        }
        most = std::max(most, std::min(next, s.b) - done);
    }
    return std::max(most, 0) + 2 * kRowLanes;
}

// Samples c*step of a plane row (nc of them) to a dense row and back; at
// spacing 2 by SSE shuffles, the odd samples between kept as they are.
DK_CLONES void PackRow(float* __restrict dst, const float* __restrict src, int nc, int step) {
    int c = 0;
    if (step == 1) {
        std::copy(src, src + nc, dst);
        return;
    }
    if (step == 2) {
        // Four samples read eight: stay inside the row (2*nc - 1 samples).
        for (; c + 4 <= nc && 2 * c + 8 <= 2 * nc - 1; c += 4) {
            const __m128 lo = _mm_loadu_ps(src + 2 * c), hi = _mm_loadu_ps(src + 2 * c + 4);
            _mm_storeu_ps(dst + c, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        }
    }
    for (; c < nc; ++c) dst[c] = src[static_cast<ptrdiff_t>(c) * step];
}

DK_CLONES void SpreadRow(float* __restrict dst, const float* __restrict src, int nc, int step) {
    int c = 0;
    if (step == 1) {
        std::copy(src, src + nc, dst);
        return;
    }
    if (step == 2) {
        for (; c + 4 <= nc && 2 * c + 8 <= 2 * nc - 1; c += 4) {
            float* r = dst + 2 * c;
            const __m128 v = _mm_loadu_ps(src + c);
            const __m128 odd = _mm_shuffle_ps(_mm_loadu_ps(r), _mm_loadu_ps(r + 4), _MM_SHUFFLE(3, 1, 3, 1));
            _mm_storeu_ps(r, _mm_unpacklo_ps(v, odd));
            _mm_storeu_ps(r + 4, _mm_unpackhi_ps(v, odd));
        }
    }
    for (; c < nc; ++c) dst[static_cast<ptrdiff_t>(c) * step] = src[c];
}

} // namespace

void SetBandSlabSamples(long long samples) { g_bandSlabSamples = samples > 0 ? samples : 1 << 15; }

bool BandsApply(const LiftContext& ctx, int width, int height, int step, int N, int Nt) {
    const int nc = LevelSamples(width, step);
    const int nr = LevelSamples(height, step);
    if (!BandEmpty(ctx.tuning) || nc > kBandMaxLanes || nc < kBandMinLanes || nr < 2) return false;
    return Cases(nr, N).nI >= 1 || Cases(nr, Nt).nI >= 1;  // else no column step
}

namespace {

// Tasks and what each waits for (only tasks before it). Threads take ready
// tasks, the earliest first, and wait (spinning briefly, then asleep) while
// none is ready; a task becomes ready when the last one it waits for ends.
// As every task waited for is running or ready, the waits end, even when one
// thread is left to run them all; a thread the machine puts aside holds up
// only the tasks that need its work.
class TaskGraph {
public:
    explicit TaskGraph(int count)
        : m_after(static_cast<size_t>(count)), m_waits(static_cast<size_t>(count), 0),
          m_pending(new std::atomic<int>[static_cast<size_t>(count)]), m_count(count) {}

    // Task `later` starts after task `first` (first < later) has ended.
    void Order(int first, int later) {
        m_after[static_cast<size_t>(first)].push_back(later);
        ++m_waits[static_cast<size_t>(later)];
    }

    // Before the threads start.
    void Seal() {
        for (int i = 0; i < m_count; ++i) {
            m_pending[static_cast<size_t>(i)].store(m_waits[static_cast<size_t>(i)], std::memory_order_relaxed);
            if (m_waits[static_cast<size_t>(i)] == 0) m_ready.push(i);
        }
        m_readyCount.store(static_cast<int>(m_ready.size()));
    }

    template <class F>
    void Work(const F& task) {
        std::vector<int> released;
        for (;;) {
            int i = -1;
            for (int spins = 0; spins < 2000 && m_readyCount.load(std::memory_order_acquire) == 0 &&
                                m_ended.load(std::memory_order_acquire) < m_count;
                 ++spins)
                _mm_pause();
            {
                std::unique_lock<std::mutex> lk(m_lock);
                m_wake.wait(lk, [&] { return !m_ready.empty() || m_ended.load() == m_count; });
                if (m_ready.empty()) return;
                i = m_ready.top();
                m_ready.pop();
                m_readyCount.fetch_sub(1, std::memory_order_relaxed);
            }
            if (!m_failed.load(std::memory_order_relaxed)) {
                try {
                    task(i);
                } catch (...) {
                    std::lock_guard<std::mutex> lk(m_lock);
                    if (!m_error) m_error = std::current_exception();
                    m_failed = true;  // the rest only drain
                }
            }
            released.clear();
            for (int later : m_after[static_cast<size_t>(i)])
                if (m_pending[static_cast<size_t>(later)].fetch_sub(1, std::memory_order_acq_rel) == 1)
                    released.push_back(later);
            bool last;
            {
                std::lock_guard<std::mutex> lk(m_lock);
                for (int r : released) m_ready.push(r);
                m_readyCount.fetch_add(static_cast<int>(released.size()), std::memory_order_release);
                last = m_ended.fetch_add(1, std::memory_order_acq_rel) + 1 == m_count;
            }
            if (last) m_wake.notify_all();
            else for (size_t r = 1; r < released.size(); ++r) m_wake.notify_one();  // this thread takes one
        }
    }

    void Rethrow() const {
        if (m_error) std::rethrow_exception(m_error);
    }

private:
    std::vector<std::vector<int>> m_after;
    std::vector<int> m_waits;
    std::unique_ptr<std::atomic<int>[]> m_pending;
    const int m_count;
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_ready;
    std::atomic<int> m_readyCount{0}, m_ended{0};
    std::atomic<bool> m_failed{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::exception_ptr m_error;
};

// One level of a run of band levels and its slabs.
struct BandLevel {
    int step = 1, nc = 0, nr = 0, reach = 0;
    float* rowCoef = nullptr;
    float* colCoef = nullptr;
    std::vector<ColumnStep> steps;
    std::vector<Slab> plan;
};

// A thread's buffers, kept from task to task (and call to call) while small.
struct BandScratch {
    std::vector<float> lanes, ring;
    std::vector<const float*> reads;
    std::vector<float*> writes;
    std::vector<int> suffixMin;
    void Trim() {
        constexpr size_t kKeep = size_t(1) << 18;  // floats: 1 MB
        if (lanes.capacity() > kKeep) std::vector<float>().swap(lanes);
        if (ring.capacity() > kKeep) std::vector<float>().swap(ring);
    }
};

// Slab t of a level: its plan and the copies of its neighbours' rows as
// they are before the level (before any slab of the level changes them).
void PrepareSlab(const BandLevel& lv, Slab& s, float** plane, int N, int Nt, bool inverse) {
    PlanSlab(s, lv.steps, lv.nr, N, Nt, inverse);
    s.copies.resize(static_cast<size_t>((s.a - s.lo) + (s.hi - s.b)) * lv.nc);
    float* o = s.copies.data();
    const ptrdiff_t ncs = lv.nc;
    for (int r = s.lo; r < s.a; ++r, o += ncs) PackRow(o, plane[static_cast<ptrdiff_t>(r) * lv.step], lv.nc, lv.step);
    for (int r = s.b; r < s.hi; ++r, o += ncs) PackRow(o, plane[static_cast<ptrdiff_t>(r) * lv.step], lv.nc, lv.step);
}

// Both axes of one level on slab s (planned, its copies made).
void LiftSlab(const LiftContext& ctx, const BandLevel& lv, Slab& s, float** plane, int width, int N, int Nt,
              bool inverse, BandScratch& scratch) {
    const int step = lv.step, nc = lv.nc, nr = lv.nr;
    const ptrdiff_t ncs = nc;
    const std::vector<ColumnStep>& steps = lv.steps;
    const float* rowCoef = lv.rowCoef;
    const float* colCoef = lv.colCoef;
    const float p = ctx.tuning.predictScale;
    const Cases cp(nr, N), cu(nr, Nt);
    auto planeRow = [&](int r) { return plane[static_cast<ptrdiff_t>(r) * step]; };
    auto copyIn = [&](float* dst, const float* src) { PackRow(dst, src, nc, step); };
    scratch.lanes.resize(static_cast<size_t>(nc) * kRowLanes);
    scratch.reads.resize(static_cast<size_t>(N));
    scratch.writes.resize(static_cast<size_t>(Nt));
    std::vector<float>& lanes = scratch.lanes;
    std::vector<const float*>& reads = scratch.reads;
    std::vector<float*>& writes = scratch.writes;
    std::vector<float>& ring = scratch.ring;
    // suffixMin[k]: the lowest row any step from the k-th on touches.
    std::vector<int>& suffixMin = scratch.suffixMin;
    suffixMin.assign(s.steps.size() + 1, s.hi);
    for (size_t k = s.steps.size(); k-- > 0;)
        suffixMin[k] = std::min(suffixMin[k + 1], steps[static_cast<size_t>(s.steps[k])].minRow);
    int ringRows = 0;
    if (step > 1) {
        ringRows = RingRows(s, steps, suffixMin, inverse);
        ring.resize(static_cast<size_t>(ringRows) * nc);
    }
    auto row = [&](int r) -> float* {
        if (r < s.a) return s.copies.data() + static_cast<ptrdiff_t>(r - s.lo) * ncs;
        if (r >= s.b) return s.copies.data() + static_cast<ptrdiff_t>((s.a - s.lo) + (r - s.b)) * ncs;
        if (step == 1) return plane[r];
        return ring.data() + static_cast<ptrdiff_t>(r % ringRows) * ncs;
    };
    // Lifts rows [r0, r1) of one kind along the rows: from src (at
    // srcStep) to dst (at dstStep).
    float* srcRows[kRowLanes];
    float* dstRows[kRowLanes];
    auto liftRows = [&](int r0, int r1, bool fromPlane, bool toPlane) {
        for (int c0 = r0; c0 < r1; c0 += kRowLanes) {
            const int count = std::min(kRowLanes, r1 - c0);
            for (int i = 0; i < count; ++i) {
                srcRows[i] = fromPlane ? planeRow(c0 + i) : row(c0 + i);
                dstRows[i] = toPlane ? planeRow(c0 + i) : row(c0 + i);
            }
            GatherRows(srcRows, count, fromPlane ? width : nc, nc, fromPlane ? step : 1, lanes.data());
            if (count == kRowLanes) LiftFullBlock(ctx, rowCoef, lanes.data(), nc, N, Nt, inverse);
            else LiftPartialBlock(ctx, rowCoef, lanes.data(), count, nc, N, Nt, inverse);
            ScatterRows(dstRows, count, toPlane ? width : nc, nc, toPlane ? step : 1, lanes.data());
        }
    };
    auto runStep = [&](const ColumnStep& c) {
        if (c.predict) {
            int frow, efirst;
            bool mirrored;
            cp.Of(c.q, N, frow, efirst, mirrored);
            for (int j = 0; j < N; ++j) reads[static_cast<size_t>(j)] = row(2 * (efirst + j));
            BandPredict(row(2 * c.q + 1), reads.data(), ctx.filter + frow * N, mirrored, N, p, nc);
        } else {
            const int efirst = cu.First(c.q);
            for (int j = 0; j < Nt; ++j) {
                const int e = efirst + j;
                writes[static_cast<size_t>(j)] = (e >= s.evenLo && e < s.evenHi) ? row(2 * e) : nullptr;
            }
            BandUpdate(writes.data(), row(2 * c.q + 1), colCoef + static_cast<ptrdiff_t>(c.q) * Nt, Nt, nc);
        }
    };
    auto segmentEnd = [&](int r) { return r < s.a ? s.a : (r < s.b ? s.b : s.hi); };
    if (!inverse) {
        int next = s.lo, done = s.a;  // rows lifted: [lo, next); own rows moved back: [a, done)
        auto liftUpTo = [&](int limit) {
            while (next < limit) {
                const int end = std::min(next + kRowLanes, segmentEnd(next));
                const bool own = next >= s.a && next < s.b;
                liftRows(next, end, own, own && step == 1);
                next = end;
            }
        };
        auto moveBack = [&](int limit) {
            for (; done < limit; ++done) SpreadRow(planeRow(done), row(done), nc, step);
        };
        for (size_t k = 0; k < s.steps.size(); ++k) {
            const ColumnStep& c = steps[static_cast<size_t>(s.steps[k])];
            liftUpTo(c.maxRow + 1);
            runStep(c);
            if (step > 1) moveBack(std::min({suffixMin[k + 1], next, s.b}));
        }
        // Own rows no column step touches, a band at a time.
        while (next < s.b) {
            liftUpTo(std::min(s.b, next + kRowLanes));
            if (step > 1) moveBack(next);
        }
        if (step > 1) moveBack(s.b);
    } else {
        int loaded = s.lo, done = s.a;  // rows in place: [lo, loaded); own rows lifted back: [a, done)
        auto loadUpTo = [&](int limit) {
            for (; loaded < limit; ++loaded)
                if (step > 1 && loaded >= s.a && loaded < s.b) copyIn(row(loaded), planeRow(loaded));
        };
        auto liftBack = [&](int limit, bool all) {
            while (done < s.b && (done + kRowLanes <= limit || (all && done < limit))) {
                const int end = std::min({done + kRowLanes, s.b});
                liftRows(done, end, step == 1, true);
                done = end;
            }
        };
        for (size_t k = 0; k < s.steps.size(); ++k) {
            const ColumnStep& c = steps[static_cast<size_t>(s.steps[k])];
            loadUpTo(c.maxRow + 1);
            runStep(c);
            liftBack(std::min({suffixMin[k + 1], s.b, loaded}), false);
        }
        while (done < s.b) {
            loadUpTo(std::min(s.b, std::max(loaded, done + kRowLanes)));
            liftBack(loaded, true);
        }
    }
}

} // namespace

void LevelsInBands(LiftContext& ctx, float** plane, int width, int height, const BandStep* levels, int count, int N,
                   int Nt, bool inverse) {
    if (count <= 0) return;
    std::vector<BandLevel> run(static_cast<size_t>(count));
    // Tasks: for each level, each slab is prepared (planned, its borrowed rows
    // copied), then lifted. first[i]: level i's first task; prepare tasks
    // come first, then lift tasks, slab by slab.
    std::vector<int> first(static_cast<size_t>(count) + 1, 0);
    long long most = 1;
    for (int i = 0; i < count; ++i) {
        BandLevel& lv = run[static_cast<size_t>(i)];
        lv.step = levels[i].step;
        lv.rowCoef = levels[i].rowCoef;
        lv.colCoef = levels[i].colCoef;
        lv.nc = LevelSamples(width, lv.step);
        lv.nr = LevelSamples(height, lv.step);
        lv.steps = ColumnSteps(lv.nr, N, Nt, inverse);
        ctx.ExpandShared(lv.rowCoef);  // the kernels read every odd sample's weights in the rows
        ctx.ExpandShared(lv.colCoef);
        // A slab borrows rows within `reach` of its own: a step spans at most
        // `span` rows and a slab's steps chain at most two deep.
        int span = 0;
        for (const ColumnStep& c : lv.steps) span = std::max(span, c.maxRow - c.minRow);
        lv.reach = 2 * span + 1;
        long long slabs = std::min<long long>(ThreadCount(), static_cast<long long>(lv.nr) * lv.nc / g_bandSlabSamples);
        slabs = std::max<long long>(1, std::min<long long>(slabs, lv.nr / 2));
        most = std::max(most, slabs);
        lv.plan.resize(static_cast<size_t>(slabs));
        for (long long t = 0; t < slabs; ++t) {
            Slab& s = lv.plan[static_cast<size_t>(t)];
            s.a = static_cast<int>(2 * ((lv.nr / 2) * t / slabs));
            s.b = t + 1 == slabs ? lv.nr : static_cast<int>(2 * ((lv.nr / 2) * (t + 1) / slabs));
        }
        first[static_cast<size_t>(i) + 1] = first[static_cast<size_t>(i)] + 2 * static_cast<int>(slabs);
    }
    // Plane rows (first, last) a slab's lift changes, and those its
    // preparation reads (its own and the borrowed ones).
    auto own = [&](int i, int t) {
        const BandLevel& lv = run[static_cast<size_t>(i)];
        const Slab& s = lv.plan[static_cast<size_t>(t)];
        return std::pair<long long, long long>(static_cast<long long>(s.a) * lv.step,
                                               static_cast<long long>(s.b - 1) * lv.step);
    };
    auto reads = [&](int i, int t) {
        const BandLevel& lv = run[static_cast<size_t>(i)];
        const Slab& s = lv.plan[static_cast<size_t>(t)];
        return std::pair<long long, long long>(static_cast<long long>(std::max(0, s.a - lv.reach)) * lv.step,
                                               static_cast<long long>(std::min(lv.nr, s.b + lv.reach) - 1) * lv.step);
    };
    auto meet = [](std::pair<long long, long long> x, std::pair<long long, long long> y) {
        return x.first <= y.second && y.first <= x.second;
    };
    TaskGraph graph(first[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i) {
        const int slabs = static_cast<int>(run[static_cast<size_t>(i)].plan.size());
        const int prepare = first[static_cast<size_t>(i)], lift = prepare + slabs;
        for (int t = 0; t < slabs; ++t) {
            // A preparation reads rows as the level before left them.
            if (i > 0) {
                const int before = static_cast<int>(run[static_cast<size_t>(i) - 1].plan.size());
                const int liftBefore = first[static_cast<size_t>(i) - 1] + before;
                for (int u = 0; u < before; ++u)
                    if (meet(own(i - 1, u), reads(i, t))) graph.Order(liftBefore + u, prepare + t);
            }
            // A lift changes its rows once every copy of them is made.
            for (int u = 0; u < slabs; ++u)
                if (meet(reads(i, u), own(i, t))) graph.Order(prepare + u, lift + t);
        }
    }
    graph.Seal();
    auto task = [&](int k) {
        const int i = static_cast<int>(std::upper_bound(first.begin(), first.end(), k) - first.begin()) - 1;
        BandLevel& lv = run[static_cast<size_t>(i)];
        const int slabs = static_cast<int>(lv.plan.size());
        const int at = k - first[static_cast<size_t>(i)];
        Slab& s = lv.plan[static_cast<size_t>(at % slabs)];
        if (at < slabs) {
            PrepareSlab(lv, s, plane, N, Nt, inverse);
            assert(s.lo >= s.a - lv.reach && s.hi <= s.b + lv.reach);
            return;
        }
        static thread_local BandScratch scratch;
        LiftSlab(ctx, lv, s, plane, width, N, Nt, inverse, scratch);
        scratch.Trim();
        std::vector<float>().swap(s.copies);  // done with
    };
    ParallelFor(most, 1, [&](long long, long long) { graph.Work(task); });
    graph.Rethrow();
}

} // namespace dornakell::lifting::detail
