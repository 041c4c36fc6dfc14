// The plain per-line predict and update steps and the public lifting
// transforms: checks of the filter and the weights, the level loop, and the
// negation that turns the forward steps into the inverse. The 2-D passes run
// on the wide kernels of LiftLanes.cpp, whose results are those of the plain
// steps here, bit for bit.
#include "lifting/Transform.h"

#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "lifting/Levels.h"
#include "lifting/TransformParts.h"
#include "lifting/support/Error.h"
#include "session/FatalError.h"

namespace dornakell::lifting {

namespace detail {

namespace {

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

// The weights level k (spacing 2^k) of an axis of length len uses: Nt for
// each of its odd samples. The rest of the row stays zero and untouched.
long long UsedWeights(int len, int k, int Nt) {
    return static_cast<long long>(LevelSamples(len, 1 << k) / 2) * Nt;
}

// Negates the filter and the used weights for an inverse, and back.
struct Negation {
    LiftContext& ctx;
    std::vector<std::pair<float*, long long>> parts;
    explicit Negation(LiftContext& c) : ctx(c) {}
    void Add(float* v, long long n) {
        ctx.NegateStored(v, n);
        parts.emplace_back(v, n);
    }
    ~Negation() {
        for (auto& [v, n] : parts) ctx.NegateStored(v, n);
    }
};

} // namespace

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
    // Levels the band schedule takes run together, one hand-out for the run.
    std::vector<BandStep> run;
    auto flush = [&] {
        LevelsInBands(ctx, plane, width, height, run.data(), static_cast<int>(run.size()), N, Nt, inverse);
        run.clear();
    };
    if (!inverse) {
        for (int k = 0; k < L; ++k) {
            const int step = 1 << k;
            if (k < levelsX && k < levelsY && BandsApply(ctx, width, height, step, N, Nt)) {
                run.push_back({step, ctx.rowCoef[firstX - k], ctx.colCoef[firstY - k]});
                continue;
            }
            flush();
            if (k < levelsX) Pass(ctx, plane, width, height, false, step, N, Nt, ctx.rowCoef[firstX - k], false);
            if (k < levelsY) Pass(ctx, plane, width, height, true, step, N, Nt, ctx.colCoef[firstY - k], false);
        }
        flush();
        return;
    }
    Negation neg(ctx);
    neg.Add(ctx.filter, ctx.filterLength);
    for (int k = 0; k < levelsX; ++k) neg.Add(ctx.rowCoef[firstX - k], UsedWeights(width, k, Nt));
    for (int k = 0; k < levelsY; ++k) neg.Add(ctx.colCoef[firstY - k], UsedWeights(height, k, Nt));
    for (int k = L; k >= 1; --k) {
        const int step = 1 << (k - 1);
        if (k <= levelsX && k <= levelsY && BandsApply(ctx, width, height, step, N, Nt)) {
            run.push_back({step, ctx.rowCoef[firstX - (k - 1)], ctx.colCoef[firstY - (k - 1)]});
            continue;
        }
        flush();
        if (k <= levelsY) Pass(ctx, plane, width, height, true, step, N, Nt, ctx.colCoef[firstY - (k - 1)], true);
        if (k <= levelsX) Pass(ctx, plane, width, height, false, step, N, Nt, ctx.rowCoef[firstX - (k - 1)], true);
    }
    flush();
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
    for (int k = 0; k < levels; ++k) neg.Add(ctx.rowCoef[first - k], UsedWeights(len, k, Nt));
    for (int k = levels - 1; k >= 0; --k) {
        Update(ctx, line, len, 1, 1 << k, Nt, ctx.rowCoef[first - k]);
        Predict(ctx, line, len, 1, 1 << k, N);
    }
}

} // namespace detail

using namespace detail;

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
    // Boosted weights change as each odd sample uses them: each its own.
    if (!BandEmpty(ctx.tuning)) ctx.ExpandShared(coefficientRow);
    const SharedWeights* shared = ctx.SharedOf(coefficientRow);
    const long long a = shared ? shared->a : 0, b = shared ? shared->b : 0;
    for (int q = 0; q < c.nOdd; ++q) {
        const float d = line[half + q * jump];
        const int first = c.First(q);
        float* u = q >= a && q < b ? const_cast<float*>(shared->weights.data())
                                   : coefficientRow + static_cast<ptrdiff_t>(q) * Nt;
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

} // namespace dornakell::lifting
