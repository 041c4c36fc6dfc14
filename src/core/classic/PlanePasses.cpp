// Whole-plane passes of the classical transform (see PlanePasses.h). One
// kernel does all the arithmetic: Fold, the chain of taps of many outputs
// side by side. The passes only arrange its inputs: a row's even and odd
// cells (the forward step's outputs one apart read cells two apart), a row's
// extended halves (the inverse step's outputs of one parity), or the rows of
// a column tile widened to double in a small ring.
#include "classic/PlanePasses.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "classic/FilterKernels.h"
#include "session/Threads.h"
#include "simd/Simd.h"

// The fold comes in AVX-512 (chosen at start where the processor has it),
// AVX2 and plain x86-64 forms (DK_CLONES). Only the lanes per instruction
// differ: the build forbids contraction, and each form multiplies, adds and
// rounds to float per tap, so every lane rounds as in the plain loop.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dornakell::classic {

namespace {

// acc + x·a with the product and the sum in double, rounded to a float; the
// float held in a register so that GCC's SLP vectorizer cannot pair chains
// and skip the rounding between taps.
DK_ALWAYS_INLINE float MacOne(float acc, double x, double a) {
    float r = static_cast<float>(static_cast<double>(acc) + x * a);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(r));
#endif
    return r;
}

inline int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
typedef double V8d __attribute__((vector_size(64)));
typedef float V8f __attribute__((vector_size(32)));

// acc = float(double(acc) + x·t) on eight lanes; a macro so that the
// accumulators stay named registers.
#define DK_FOLD8(acc, ptr, t)                                          \
    do {                                                               \
        V8d x_;                                                        \
        __builtin_memcpy(&x_, (ptr), sizeof x_);                       \
        const V8d w_ = __builtin_convertvector((acc), V8d) + x_ * (t); \
        (acc) = __builtin_convertvector(w_, V8f);                      \
    } while (0)

// The same fold spelt in AVX-512 instructions: GCC splits the generic
// widening of eight floats into halves. Multiply, then add, as the plain
// form does.
#define DK_FOLD512(acc, ptr, t)                                                                 \
    do {                                                                                        \
        const __m512d w_ = _mm512_add_pd(_mm512_cvtps_pd(acc), _mm512_mul_pd(_mm512_loadu_pd(ptr), (t))); \
        (acc) = _mm512_cvtpd_ps(w_);                                                            \
    } while (0)

// GCC 12's conversion intrinsics start from an "undefined" vector it then
// warns about (a known false alarm of that header).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void Fold512(const double* const* rows, const double* taps, int count, float* out,
                                               int len) {
    int x = 0;
    // Eight vectors of outputs at a time: independent chains to cover the
    // latency of the conversions; each output still meets its taps in order.
    for (; x + 64 <= len; x += 64) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        for (int k = 0; k < count; ++k) {
            const double* r = rows[k] + x;
            const __m512d t = _mm512_set1_pd(taps[k]);
            DK_FOLD512(a0, r, t);
            DK_FOLD512(a1, r + 8, t);
            DK_FOLD512(a2, r + 16, t);
            DK_FOLD512(a3, r + 24, t);
            DK_FOLD512(a4, r + 32, t);
            DK_FOLD512(a5, r + 40, t);
            DK_FOLD512(a6, r + 48, t);
            DK_FOLD512(a7, r + 56, t);
        }
        float* d = out + x;
        _mm256_storeu_ps(d, a0);
        _mm256_storeu_ps(d + 8, a1);
        _mm256_storeu_ps(d + 16, a2);
        _mm256_storeu_ps(d + 24, a3);
        _mm256_storeu_ps(d + 32, a4);
        _mm256_storeu_ps(d + 40, a5);
        _mm256_storeu_ps(d + 48, a6);
        _mm256_storeu_ps(d + 56, a7);
    }
    for (; x + 8 <= len; x += 8) {
        __m256 a0 = _mm256_setzero_ps();
        for (int k = 0; k < count; ++k) DK_FOLD512(a0, rows[k] + x, _mm512_set1_pd(taps[k]));
        _mm256_storeu_ps(out + x, a0);
    }
    for (; x < len; ++x) {
        float acc = 0.0f;
        for (int k = 0; k < count; ++k) acc = MacOne(acc, rows[k][x], taps[k]);
        out[x] = acc;
    }
}

#pragma GCC diagnostic pop

DK_CLONES void FoldVector(const double* const* rows, const double* taps, int count, float* out, int len) {
    int x = 0;
    for (; x + 32 <= len; x += 32) {
        V8f a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int k = 0; k < count; ++k) {
            const double* r = rows[k] + x;
            const double t = taps[k];
            DK_FOLD8(a0, r, t);
            DK_FOLD8(a1, r + 8, t);
            DK_FOLD8(a2, r + 16, t);
            DK_FOLD8(a3, r + 24, t);
        }
        float* d = out + x;
        __builtin_memcpy(d, &a0, sizeof a0);
        __builtin_memcpy(d + 8, &a1, sizeof a1);
        __builtin_memcpy(d + 16, &a2, sizeof a2);
        __builtin_memcpy(d + 24, &a3, sizeof a3);
    }
    for (; x + 8 <= len; x += 8) {
        V8f a0 = {};
        for (int k = 0; k < count; ++k) DK_FOLD8(a0, rows[k] + x, taps[k]);
        __builtin_memcpy(out + x, &a0, sizeof a0);
    }
    for (; x < len; ++x) {
        float acc = 0.0f;
        for (int k = 0; k < count; ++k) acc = MacOne(acc, rows[k][x], taps[k]);
        out[x] = acc;
    }
}

#undef DK_FOLD8
#undef DK_FOLD512

using FoldFn = void (*)(const double* const*, const double*, int, float*, int);
FoldFn PickFold() {
    __builtin_cpu_init();  // may run before the library's own start-up code
    return __builtin_cpu_supports("avx512f") ? Fold512 : FoldVector;
}

void FoldWide(const double* const* rows, const double* taps, int count, float* out, int len) {
    static const FoldFn fold = PickFold();
    fold(rows, taps, count, out, len);
}

#else  // not GCC on x86-64: the plain loop

void FoldWide(const double* const* rows, const double* taps, int count, float* out, int len) {
    for (int x = 0; x < len; ++x) {
        float acc = 0.0f;
        for (int k = 0; k < count; ++k) acc = MacOne(acc, rows[k][x], taps[k]);
        out[x] = acc;
    }
}
#endif

// The moves around the fold, cloned so that they run in wide vectors too.
DK_CLONES void WidenRow(const float* p, double* d, int n, bool negate) {
    if (negate)
        for (int x = 0; x < n; ++x) d[x] = -static_cast<double>(p[x]);
    else
        for (int x = 0; x < n; ++x) d[x] = static_cast<double>(p[x]);
}

// even[q] = line[2q], odd[q] = line[2q + 1] over total cells.
DK_CLONES void SplitParities(const float* line, int total, double* even, double* odd) {
    const int pairs = total / 2;
    for (int q = 0; q < pairs; ++q) {
        even[q] = line[2 * q];
        odd[q] = line[2 * q + 1];
    }
    if (total & 1) even[pairs] = line[total - 1];
}

DK_CLONES void Interleave(const float* even, const float* odd, float* out, int pairs) {
    for (int q = 0; q < pairs; ++q) {
        out[2 * q] = even[q];
        out[2 * q + 1] = odd[q];
    }
}

std::vector<double> Wide(const FirFilter& f) { return std::vector<double>(f.taps.begin(), f.taps.end()); }

// Where each cell of an extended line of total cells comes from: sample
// `row` of the line (−1: a zero), negated or not, after the extension
// program has run. Cells the program leaves alone are zero, as in the plain form.
struct CellSource {
    int row = -1;
    bool negate = false;
};

std::vector<CellSource> CellSources(int n, int pad, int total, const ExtProgram& prog) {
    std::vector<CellSource> s(static_cast<size_t>(total));
    for (int k = 0; k < n; ++k) s[static_cast<size_t>(pad + k)] = {k, false};
    for (const ExtOp& op : prog) {
        CellSource& d = s[static_cast<size_t>(op.dst)];
        const CellSource from = s[static_cast<size_t>(op.src)];
        switch (op.mode) {
        case ExtOp::Copy: d = from; break;
        case ExtOp::Negate: d = {from.row, !from.negate}; break;
        case ExtOp::Zero: d = {}; break;
        }
    }
    return s;
}

// Cells of an extended line, one row of a column tile each, widened to
// double, in a ring of `slots` rows: cell c sits in slot c mod slots and is
// filled from the source rows when first asked for.
class TileRing {
public:
    TileRing(const std::vector<CellSource>& src, const float* const* rows, int slots, int width)
        : m_src(src), m_rows(rows), m_slots(slots), m_width(width),
          m_data(static_cast<size_t>(slots) * static_cast<size_t>(width)) {}

    void Start(int c0, int firstCell) {
        m_c0 = c0;
        m_next = firstCell;
    }
    // Makes every cell up to `cell` ready (cells are asked for in order).
    void FillTo(int cell) {
        for (; m_next <= cell; ++m_next) {
            Prefetch(m_next + kAhead);
            const CellSource& s = m_src[static_cast<size_t>(m_next)];
            double* d = Row(m_next);
            if (s.row < 0) {
                const double z = s.negate ? -0.0 : 0.0;
                for (int x = 0; x < m_width; ++x) d[x] = z;
            } else {
                WidenRow(m_rows[s.row] + m_c0, d, m_width, s.negate);
            }
        }
    }
    void SkipTo(int cell) { m_next = std::max(m_next, cell); }
    double* Row(int cell) { return m_data.data() + static_cast<size_t>(cell % m_slots) * static_cast<size_t>(m_width); }

private:
    // The rows of a tile lie a picture's row apart: the hardware does not
    // see the next one coming, so it is asked for a few cells ahead.
    static constexpr int kAhead = 12;
    void Prefetch(int cell) const {
        if (cell >= static_cast<int>(m_src.size())) return;
        const CellSource& s = m_src[static_cast<size_t>(cell)];
        if (s.row < 0) return;
        const char* p = reinterpret_cast<const char*>(m_rows[s.row] + m_c0);
        for (size_t b = 0; b < sizeof(float) * static_cast<size_t>(m_width); b += 64) __builtin_prefetch(p + b);
    }

    const std::vector<CellSource>& m_src;
    const float* const* m_rows;
    int m_slots, m_width;
    std::vector<double> m_data;
    int m_c0 = 0, m_next = 0;
};

constexpr int kTile = 512;  // columns of a tile: its ring stays near the first-level cache

// Runs body(tile x0, x1, band b0, b1) over tiles of [c0, c1) and bands of
// [0, outputs), spread over the threads. One band per tile on one thread.
// With more threads: bands enough for about two tasks per thread when the
// pass may split its outputs (its source is not its result), else narrower
// tiles (down to 64 columns).
template <class Body>
void OverTiles(int c0, int c1, int outputs, bool mayBand, Body body) {
    if (c1 <= c0 || outputs <= 0) return;
    const int threads = std::max(1, ThreadCount());
    int tile = kTile;
    if (!mayBand && threads > 1)
        tile = std::clamp(((c1 - c0 + 2 * threads - 1) / (2 * threads) + 7) & ~7, 64, kTile);
    const int tiles = (c1 - c0 + tile - 1) / tile;
    int bands = 1;
    if (mayBand && threads > 1) bands = std::clamp((2 * threads + tiles - 1) / tiles, 1, std::max(1, outputs / 32));
    const int perBand = (outputs + bands - 1) / bands;
    bands = (outputs + perBand - 1) / perBand;
    const long long items = static_cast<long long>(tiles) * bands;
    const long long samples = static_cast<long long>(std::min(tile, c1 - c0)) * perBand;
    const long long minItems = std::max<long long>(1, ((1LL << 16) + samples - 1) / samples);
    ParallelFor(items, minItems, [&](long long i0, long long i1) {
        for (long long item = i0; item < i1; ++item) {
            const int t = static_cast<int>(item % tiles), band = static_cast<int>(item / tiles);
            const int x0 = c0 + t * tile, x1 = std::min(c1, x0 + tile);
            const int b0 = band * perBand, b1 = std::min(outputs, b0 + perBand);
            body(x0, x1, b0, b1);
        }
    });
}

} // namespace

void Fold(const double* const* rows, const double* taps, int count, float* out, int len) {
    if (len > 0) FoldWide(rows, taps, count, out, len);
}

void ForwardRows(const Filters& f, const ForwardPlan& plan, const float* const* from, float* const* to, int lines) {
    const int n = plan.n, pad = f.pad, total = n + 2 * pad, half = (total + 1) / 2;
    if (n <= 0 || lines <= 0) return;
    const FirFilter& aL = *f.aL;
    const FirFilter& aH = *f.aH;
    const std::vector<double> tapsL = Wide(aL), tapsH = Wide(aH);
    const int nl = plan.nl, nh = n / 2;
    ParallelFor(lines, std::max(1, (1 << 16) / n), [&](long long r0, long long r1) {
        std::vector<float> line(static_cast<size_t>(total));
        std::vector<double> cells(2 * static_cast<size_t>(half));
        double* even = cells.data();
        double* odd = even + half;
        // Output i's tap j reads cell pad + first + j + 2i: cells two apart,
        // so one apart among the cells of that parity.
        auto pointers = [&](const FirFilter& a) {
            std::vector<const double*> p(static_cast<size_t>(a.Count()));
            for (int j = 0; j < a.Count(); ++j) {
                const int c = pad + a.first + j;
                p[static_cast<size_t>(j)] = (c & 1 ? odd : even) + (c >> 1);
            }
            return p;
        };
        const std::vector<const double*> low = pointers(aL), high = pointers(aH);
        for (long long r = r0; r < r1; ++r) {
            const float* in = from[r];
            std::copy(in, in + n, line.data() + pad);
            Replay<1>(line.data(), plan.ext);
            SplitParities(line.data(), total, even, odd);
            float* out = to[r];
            Fold(low.data(), tapsL.data(), aL.Count(), out, nl);
            Fold(high.data(), tapsH.data(), aH.Count(), out + nl, nh);
        }
    });
}

namespace {

// One band of the inverse step's spreads: its extended half t and synthesis
// filter s, its i range [from, to].
struct Band {
    const double* t;
    const std::vector<double>* taps;
    int first, count, from, to;

    int Lo(int m) const { return std::max(from, FloorDiv2(m - first - count + 2)); }
    int Hi(int m) const { return std::min(to, FloorDiv2(m - first)); }
};

// Output cell m the plain way: the low band's terms for i ascending, then
// the high band's.
float SpreadCell(const Band* bands, int nb, int pad, int m) {
    float acc = 0.0f;
    for (int b = 0; b < nb; ++b) {
        const Band& d = bands[b];
        for (int i = d.Lo(m), hi = d.Hi(m); i <= hi; ++i)
            acc = MacOne(acc, d.t[pad + i], (*d.taps)[static_cast<size_t>(m - d.first - 2 * i)]);
    }
    return acc;
}

} // namespace

void InverseRows(const Filters& f, const InversePlan& plan, const float* const* from, float* const* to, int lines) {
    const int n = plan.n, pad = f.pad, nl = plan.nl, nh = plan.nh;
    if (n <= 0 || lines <= 0) return;
    const FirFilter& sL = *f.sL;
    const FirFilter& sH = *f.sH;
    const std::vector<double> tapsL = Wide(sL), tapsH = Wide(sH);
    ParallelFor(lines, std::max(1, (1 << 16) / n), [&](long long r0, long long r1) {
        std::vector<double> low(static_cast<size_t>(nl + 2 * pad)), high(static_cast<size_t>(nh + 2 * pad));
        Band bands[2] = {{low.data(), &tapsL, sL.first, sL.Count(), plan.lowFrom, plan.lowTo},
                         {high.data(), &tapsH, sH.first, sH.Count(), plan.highFrom, plan.highTo}};
        const int nb = nh > 0 ? 2 : 1;
        // Outputs m = 2q + p of one parity p: band term i = q + r for r in
        // [Lo(p), Hi(p)] (no band end cut off), tap p − first − 2r, so the
        // same taps for every q and inputs one apart. [q0, q1): the q whose
        // terms of both parities lie inside both bands' ranges.
        int q0 = 0, q1 = (n + 1) / 2;
        std::vector<const double*> ptrs[2];
        std::vector<double> taps[2];
        for (int b = 0; b < nb; ++b) {
            const Band& d = bands[b];
            for (int p = 0; p < 2; ++p) {
                const int rlo = FloorDiv2(p - d.first - d.count + 2), rhi = FloorDiv2(p - d.first);
                q0 = std::max(q0, d.from - rlo);
                q1 = std::min(q1, d.to - rhi + 1);
            }
        }
        q1 = std::min(q1, n / 2);  // both parities' outputs lie in the line
        if (q1 > q0) {
            for (int p = 0; p < 2; ++p)
                for (int b = 0; b < nb; ++b) {
                    const Band& d = bands[b];
                    const int rlo = FloorDiv2(p - d.first - d.count + 2), rhi = FloorDiv2(p - d.first);
                    for (int r = rlo; r <= rhi; ++r) {
                        ptrs[p].push_back(d.t + pad + r + q0);
                        taps[p].push_back((*d.taps)[static_cast<size_t>(p - d.first - 2 * r)]);
                    }
                }
        }
        const int inner = std::max(0, q1 - q0);
        std::vector<float> parts(2 * static_cast<size_t>(inner));
        for (long long r = r0; r < r1; ++r) {
            const float* in = from[r];
            for (int k = 0; k < nl; ++k) low[static_cast<size_t>(pad + k)] = in[k];
            Replay<1>(low.data(), plan.lowExt);
            if (nh > 0) {
                for (int k = 0; k < nh; ++k) high[static_cast<size_t>(pad + k)] = in[nl + k];
                Replay<1>(high.data(), plan.highExt);
            }
            float* out = to[r];
            if (inner > 0) {
                float* even = parts.data();
                float* odd = even + inner;
                Fold(ptrs[0].data(), taps[0].data(), static_cast<int>(ptrs[0].size()), even, inner);
                Fold(ptrs[1].data(), taps[1].data(), static_cast<int>(ptrs[1].size()), odd, inner);
                Interleave(even, odd, out + 2 * q0, inner);
            }
            const int m0 = inner > 0 ? 2 * q0 : n, m1 = inner > 0 ? 2 * q1 : n;
            for (int m = 0; m < m0; ++m) out[m] = SpreadCell(bands, nb, pad, m);
            for (int m = m1; m < n; ++m) out[m] = SpreadCell(bands, nb, pad, m);
        }
    });
}

void ForwardColumns(const Filters& f, const ForwardPlan& plan, const float* const* rows, float* to, size_t stride,
                    int c0, int c1, bool inPlace) {
    const int n = plan.n, pad = f.pad, nl = plan.nl, nh = n / 2;
    if (n <= 0) return;
    const FirFilter& aL = *f.aL;
    const FirFilter& aH = *f.aH;
    const std::vector<double> tapsL = Wide(aL), tapsH = Wide(aH);
    const std::vector<CellSource> sources = CellSources(n, pad, n + 2 * pad, plan.ext);
    const int minFirst = std::min(aL.first, aH.first), maxLast = std::max(aL.Last(), aH.Last());
    const int slots = maxLast - minFirst + 1;
    // The source rows may be the result's own low rows (each read before its
    // column's output lands there): the tiles then take whole columns.
    OverTiles(c0, c1, nl, !inPlace, [&](int x0, int x1, int i0, int i1) {
        TileRing ring(sources, rows, slots, x1 - x0);
        std::vector<const double*> ptrs(static_cast<size_t>(std::max(aL.Count(), aH.Count())));
        ring.Start(x0, pad + 2 * i0 + minFirst);
        for (int i = i0; i < i1; ++i) {
            // The last low output of an odd column has no high partner.
            ring.FillTo(pad + 2 * i + (i < nh ? maxLast : aL.Last()));
            for (int j = 0; j < aL.Count(); ++j) ptrs[static_cast<size_t>(j)] = ring.Row(pad + 2 * i + aL.first + j);
            Fold(ptrs.data(), tapsL.data(), aL.Count(), to + static_cast<size_t>(i) * stride + x0, x1 - x0);
            if (i < nh) {
                for (int j = 0; j < aH.Count(); ++j) ptrs[static_cast<size_t>(j)] = ring.Row(pad + 2 * i + aH.first + j);
                Fold(ptrs.data(), tapsH.data(), aH.Count(), to + static_cast<size_t>(nl + i) * stride + x0, x1 - x0);
            }
        }
    });
}

std::vector<bool> ReadBeforeWritten(const Filters& f, const ForwardPlan& plan) {
    const int n = plan.n, pad = f.pad, nl = plan.nl, nh = n / 2;
    const FirFilter& aL = *f.aL;
    const int maxLast = std::max(aL.Last(), f.aH->Last());
    const std::vector<CellSource> sources = CellSources(n, pad, n + 2 * pad, plan.ext);
    // ForwardColumns fills the ring up to this cell at step i.
    auto filledBy = [&](int i) { return pad + 2 * i + (i < nh ? maxLast : aL.Last()); };
    std::vector<bool> ok(static_cast<size_t>(std::max(0, nl)), true);
    int step = 0;
    for (int c = 0; c < n + 2 * pad; ++c) {
        while (step < nl && filledBy(step) < c) ++step;
        const int r = sources[static_cast<size_t>(c)].row;
        // A cell never filled is never read; one filled at a step after r
        // would find row r overwritten.
        if (r >= 0 && r < nl && step < nl && step > r) ok[static_cast<size_t>(r)] = false;
    }
    return ok;
}

void InverseColumns(const Filters& f, const InversePlan& plan, const float* const* rows, float* to, size_t stride,
                    int c0, int c1) {
    const int n = plan.n, pad = f.pad, nl = plan.nl, nh = plan.nh;
    if (n <= 0) return;
    const FirFilter& sL = *f.sL;
    const FirFilter& sH = *f.sH;
    const std::vector<double> tapsL = Wide(sL), tapsH = Wide(sH);
    const std::vector<CellSource> lowSources = CellSources(nl, pad, nl + 2 * pad, plan.lowExt);
    const std::vector<CellSource> highSources = CellSources(nh, pad, nh + 2 * pad, plan.highExt);
    const float* const* highRows = rows + nl;
    const int nb = nh > 0 ? 2 : 1;
    OverTiles(c0, c1, n, true, [&](int x0, int x1, int m0, int m1) {
        const int width = x1 - x0;
        TileRing lowRing(lowSources, rows, (sL.Count() + 1) / 2 + 2, width);
        TileRing highRing(highSources, highRows, (sH.Count() + 1) / 2 + 2, width);
        Band bands[2] = {{nullptr, &tapsL, sL.first, sL.Count(), plan.lowFrom, plan.lowTo},
                         {nullptr, &tapsH, sH.first, sH.Count(), plan.highFrom, plan.highTo}};
        TileRing* rings[2] = {&lowRing, &highRing};
        for (int b = 0; b < nb; ++b) rings[b]->Start(x0, pad + bands[b].Lo(m0));
        std::vector<const double*> ptrs;
        std::vector<double> taps;
        for (int m = m0; m < m1; ++m) {
            ptrs.clear();
            taps.clear();
            for (int b = 0; b < nb; ++b) {
                const Band& d = bands[b];
                const int lo = d.Lo(m), hi = d.Hi(m);
                if (hi < lo) continue;
                rings[b]->SkipTo(pad + lo);
                rings[b]->FillTo(pad + hi);
                for (int i = lo; i <= hi; ++i) {
                    ptrs.push_back(rings[b]->Row(pad + i));
                    taps.push_back((*d.taps)[static_cast<size_t>(m - d.first - 2 * i)]);
                }
            }
            float* out = to + static_cast<size_t>(m) * stride + x0;
            if (ptrs.empty()) std::fill(out, out + width, 0.0f);
            else Fold(ptrs.data(), taps.data(), static_cast<int>(ptrs.size()), out, width);
        }
    });
}

} // namespace dornakell::classic
