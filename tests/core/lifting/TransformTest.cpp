// The lifting transform: worked examples, forward + inverse identities, the
// Haar steps, the reorderings, the one-level subband functions, and the fast
// FLWT2D against a plain transliteration of the steps, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "LiftTestUtil.h"
#include "lifting/Coefficients.h"
#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/TransformParts.h"
#include "lifting/files/Readers.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Threads.h"

using namespace dornakell::lifting;
using dktest::OwnedPlane;
using dktest::RecordingHost;
using dornakell::FatalError;

namespace {

// ---- The plain form: one line at a time, exactly as the steps read. ----

void RefPredict(const LiftContext& ctx, float* line, int len, int stride, int step, int N) {
    // Samples at this spacing, rounded up: 33 samples at step 4 use positions 0, 4, ... 32, which
    // is (33 + 3) / 4 = 9.
    const int n = (len + step - 1) / step;
    // The odd samples fall into nL at the left edge, nI in the interior and nR at the right edge.
    // For n = 9 and N = 4 that is 1 + 2 + 1 = 4. An even n has one more at the right, because its
    // last odd sample has no even one after it.
    const int nOdd = n / 2, nL = N / 2 - 1, nR = N / 2 - n % 2, nI = nOdd - nL - nR;
    // Distance in memory between two even samples; the odd ones lie half a jump further on. The
    // stride is 1 along a row and the plane's width down a column.
    const long jump = 2L * step * stride;
    const float* w = ctx.filter;
    const float p = ctx.tuning.predictScale;
    auto odd = [&](int q) -> float& { return line[jump / 2 + q * jump]; };
    auto even = [&](int e) { return line[e * jump]; };
    // Too close to the left edge for a centred window, these odd samples all use the first N even
    // ones, with a filter row of their own.
    for (int k = 1; k <= nL; ++k)
        for (int j = 0; j < N; ++j) odd(k - 1) -= even(j) * w[k * N + j] * p;
    // Row N / 2 of the filter is the centred one. With N = 4, odd sample 1 lies between even
    // samples 1 and 2 and is predicted from 0 to 3.
    for (int i = 0; i < nI; ++i)
        for (int j = 0; j < N; ++j) odd(nL + i) -= even(i + j) * w[(N / 2) * N + j] * p;
    // The right edge keeps the last interior window, which starts at nI - 1, so nI must be at
    // least 1. Its weights are the left-hand rows read backwards: for N = 2 and n = 8, odd sample
    // 3 uses even samples 2 and 3 with w[1] and w[0].
    for (int k = 1; k <= nR; ++k)
        for (int j = 0; j < N; ++j) odd(nL + nI + k - 1) -= even(nI - 1 + j) * w[(N / 2 - k) * N + N - 1 - j] * p;
}

// Spreads each detail over Nt even samples. The weights are read strictly in sequence, Nt for each
// odd sample, so u must point at the start of the level's row for every new line. Weights inside
// the band are changed in the table itself, which makes the result depend on how many lines have
// gone before.
void RefUpdate(const LiftContext& ctx, float* line, int len, int stride, int step, int Nt, float* u) {
    const int n = (len + step - 1) / step;
    const int nOdd = n / 2, nL = Nt / 2 - 1, nR = Nt / 2 - n % 2, nI = nOdd - nL - nR;
    const long jump = 2L * step * stride;
    const float h = ctx.tuning.updateHigh, l = ctx.tuning.updateLow;
    for (int q = 0; q < nOdd; ++q) {
        const float d = line[jump / 2 + q * jump];
        // The window stays at 0 along the left edge, slides through the interior and stops at nI -
        // 1 along the right edge, the same layout as in the prediction.
        const int base = q < nL ? 0 : (q < nL + nI ? q - nL : nI - 1);
        for (int j = 0; j < Nt; ++j, ++u) {
            // The boost comes before the weight is used, and is computed in double and rounded
            // back to float; both matter for a match bit for bit. With both limits at 0 the band
            // is empty and nothing changes.
            if (-l <= *u && *u < h) *u = static_cast<float>(*u * 1.1);
            line[(base + j) * jump] += d * *u;
        }
    }
}

// Forward, each level predicts and updates along the rows and then down the columns, with the step
// doubling. The inverse goes from the coarsest level back, columns before rows and update before
// prediction, with all weights negated, so that each addition is taken back in reverse order.
void RefFLWT2D(LiftContext& ctx, float** rows, int width, int height, int N, int Nt, int maxLevels, bool inverse) {
    int levelsX = LiftLevelCount(width, N, Nt, maxLevels);
    int levelsY = LiftLevelCount(height, N, Nt, maxLevels);
    const int L = std::max(levelsX, levelsY);
    if (!inverse) {
        // Both axes share the step but may have different numbers of levels. An axis whose count
        // has dropped to 0 is skipped while the other one goes on.
        for (int step = 1; step < (1 << L); step *= 2) {
            if (levelsX > 0)
                for (int r = 0; r < height; r += step) {
                    RefPredict(ctx, rows[r], width, 1, step, N);
                    // The finest level uses the last row of the table and the coarsest uses row 0,
                    // as the count falls by one per level. With 4 levels the rows are taken in the
                    // order 3, 2, 1, 0.
                    RefUpdate(ctx, rows[r], width, 1, step, Nt, ctx.rowCoef[levelsX - 1]);
                }
            if (levelsY > 0)
                for (int c = 0; c < width; c += step) {
                    RefPredict(ctx, rows[0] + c, height, width, step, N);
                    RefUpdate(ctx, rows[0] + c, height, width, step, Nt, ctx.colCoef[levelsY - 1]);
                }
            --levelsX;
            --levelsY;
        }
        return;
    }
    // Half the width times Nt is the number of weights at the finest level; coarser levels use
    // fewer from the start of their rows. The filter is shared by both axes and is negated once.
    auto negate = [&] {
        for (int i = 0; i < ctx.filterLength; ++i) ctx.filter[i] = -ctx.filter[i];
        for (int k = 0; k < levelsX; ++k)
            for (int j = 0; j < (width / 2) * Nt; ++j) ctx.rowCoef[k][j] = -ctx.rowCoef[k][j];
        for (int k = 0; k < levelsY; ++k)
            for (int j = 0; j < (height / 2) * Nt; ++j) ctx.colCoef[k][j] = -ctx.colCoef[k][j];
    };
    negate();
    // Level k had step 2^(k - 1) and table row levels - k on the way forward, so the same pair is
    // found again here: with 4 levels, k = 4 means step 8 and row 0.
    for (int k = L; k >= 1; --k) {
        const int step = 1 << (k - 1);
        if (k <= levelsY)
            for (int c = 0; c < width; c += step) {
                RefUpdate(ctx, rows[0] + c, height, width, step, Nt, ctx.colCoef[levelsY - k]);
                RefPredict(ctx, rows[0] + c, height, width, step, N);
            }
        if (k <= levelsX)
            for (int r = 0; r < height; r += step) {
                RefUpdate(ctx, rows[r], width, 1, step, Nt, ctx.rowCoef[levelsX - k]);
                RefPredict(ctx, rows[r], width, 1, step, N);
            }
    }
    // Changing the signs a second time restores them exactly, leaving the context ready for the
    // next transform.
    negate();
}

void Fill(OwnedPlane& p, unsigned seed) {
    // A fixed seed gives the same plane on each run of a build. The samples are whole numbers from
    // 0 to 255, written straight through the first row pointer.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, 255.0f);
    for (int i = 0; i < p.w * p.h; ++i) p.p[0][i] = std::round(dist(rng));
}

// The band schedule's slab size for one scope (0: the default).
struct SlabSize {
    // The slab size is set outside any context and would outlast the test, so the destructor puts
    // the default back even when an assertion leaves the scope early.
    explicit SlabSize(long long samples) { detail::SetBandSlabSamples(samples); }
    ~SlabSize() { detail::SetBandSlabSamples(0); }
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

float MaxDiff(const std::vector<float>& a, const std::vector<float>& b) {
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// Needed before a transform, with the same sizes, N, Nt and level limit that the transform will
// get. The limit decides which table row belongs to the finest level, so tables for 4 levels don't
// suit a run limited to 1.
void Prepare(LiftContext& ctx, int w, int h, int N, int Nt, int levels) {
    GetDual(ctx, w, h, N, Nt, false, levels);
    GetReal(ctx, w, h, N, Nt, false, levels);
}

std::vector<float> CoefCopy(float** m, int rows, int cols) {
    std::vector<float> v;
    for (int k = 0; k < rows; ++k) v.insert(v.end(), m[k], m[k] + cols);
    return v;
}

} // namespace

TEST(LiftTransform, ConstantPlaneHasNoDetails) {
    LiftContext ctx;
    const int w = 33, h = 17;
    Prepare(ctx, w, h, 2, 2, 4);
    OwnedPlane p(w, h);
    for (int i = 0; i < w * h; ++i) p.p[0][i] = 7.0f;
    FLWT2D(ctx, p.p, w, h, 2, 2, 4, false);
    // Either value is accepted here; the three checks below settle where each belongs. A
    // prediction from equal neighbours is exact, so the details are 0 and the updates add nothing.
    // After 4 levels the coarse samples are 16 apart, which makes row 16, column 32 one of them.
    for (int i = 0; i < w * h; ++i) EXPECT_TRUE(p.p[0][i] == 0.0f || p.p[0][i] == 7.0f) << i << " " << p.p[0][i];
    EXPECT_EQ(p.at(0, 0), 7.0f);
    EXPECT_EQ(p.at(0, 1), 0.0f);
    EXPECT_EQ(p.at(16, 32), 7.0f);
}

TEST(LiftTransform, PolynomialsHaveNoFirstLevelDetails) {
    struct Case { int N; int degree; };
    for (Case c : {Case{2, 1}, Case{4, 3}, Case{6, 5}}) {
        LiftContext ctx;
        // Predict needs the filter alone, so no update tables are made. The length is N weights
        // for each of N / 2 + 1 rows, 12 for N = 4.
        ctx.filter = MakeFilterVector(c.N, ctx.tuning);
        ctx.filterN = c.N;
        ctx.filterLength = c.N * (c.N / 2 + 1);
        std::vector<float> line(40);
        // N weights reproduce polynomials up to degree N - 1. Centring and dividing by 8 keeps the
        // argument within 2.5, so the fifth power stays below 100 and float rounding stays under
        // the tolerance.
        for (int i = 0; i < 40; ++i) line[i] = static_cast<float>(std::pow((i - 20) / 8.0, c.degree) + 3);
        Predict(ctx, line.data(), 40, 1, 1, c.N);
        for (int i = 1; i < 40; i += 2) EXPECT_NEAR(line[i], 0.0f, 2e-4) << "N=" << c.N << " i=" << i;
    }
}

TEST(LiftTransform, PredictScaleZeroKeepsRawOddSamples) {
    LiftContext ctx;
    Prepare(ctx, 32, 1, 2, 2, 1);
    ctx.tuning.predictScale = 0.0f;
    std::vector<float> line(32);
    // Squares are not linear, so an ordinary prediction would show: sample 1 would become 1 - (0 +
    // 4) / 2 = -1.
    for (int i = 0; i < 32; ++i) line[i] = static_cast<float>(i * i);
    std::vector<float> before = line;
    Predict(ctx, line.data(), 32, 1, 1, 2);
    EXPECT_TRUE(SameBits(line, before));
}

TEST(LiftTransform, ForwardInverseIdentity) {
    struct Case { int w, h, N, Nt, levels; };
    const Case cases[] = {
        {64, 64, 2, 4, 4}, {65, 33, 2, 4, 4}, {600, 40, 2, 4, 4}, {17, 16, 2, 2, 2}, {300, 200, 2, 4, 4},
        {129, 7, 2, 4, 3}, {101, 97, 4, 4, 5}, {256, 257, 4, 2, 20}, {50, 91, 6, 2, 3}, {31, 64, 2, 6, 2},
    };
    for (const Case& c : cases) {
        LiftContext ctx;
        Prepare(ctx, c.w, c.h, c.N, c.Nt, c.levels);
        OwnedPlane p(c.w, c.h);
        Fill(p, static_cast<unsigned>(c.w * 31 + c.h));
        const std::vector<float> input = p.Copy();
        const std::vector<float> filter(ctx.filter, ctx.filter + ctx.filterLength);
        FLWT2D(ctx, p.p, c.w, c.h, c.N, c.Nt, c.levels, false);
        // Without this a transform that did nothing would pass the identity check that follows.
        EXPECT_GT(MaxDiff(p.Copy(), input), 1.0f);
        FLWT2D(ctx, p.p, c.w, c.h, c.N, c.Nt, c.levels, true);
        EXPECT_LT(MaxDiff(p.Copy(), input), 2e-3f) << c.w << "x" << c.h << " N=" << c.N << " Nt=" << c.Nt;
        // The inverse negates the filter while it works, so this shows that the signs were put
        // back.
        EXPECT_TRUE(SameBits(filter, std::vector<float>(ctx.filter, ctx.filter + ctx.filterLength)));
    }
}

TEST(LiftTransform, FastFormMatchesPlainFormBitForBit) {
    struct Case { int w, h, N, Nt, levels; float predictScale, updateHigh, updateLow; };
    const Case cases[] = {
        {256, 256, 2, 4, 4, 1.0f, 0, 0}, {257, 131, 2, 4, 4, 1.0f, 0, 0}, {600, 40, 2, 4, 4, 1.0f, 0, 0},
        {263, 37, 2, 4, 4, 1.0f, 0, 0},  // odd rows whose second level ends a 4-sample group
        {97, 203, 4, 6, 5, 0.75f, 0, 0}, {70, 66, 6, 2, 9, 1.3f, 0, 0},
        {64, 48, 2, 4, 4, 1.0f, 0.3f, 0.02f},  // boosted weights change as they are used
        {1030, 600, 2, 4, 4, 1.0f, 0, 0},      // large enough for the first levels to be split over threads
        // Shapes too small for a level, odd on both axes, tall and wide, and
        // odd planes large enough for bands of rows on several threads.
        {5, 7, 2, 2, 4, 1.0f, 0, 0}, {9, 5, 2, 2, 4, 1.0f, 0, 0},
        {97, 33, 2, 4, 4, 1.0f, 0, 0}, {17, 1500, 2, 4, 4, 1.0f, 0, 0}, {131, 1501, 2, 4, 4, 1.0f, 0, 0},
        {1500, 19, 4, 4, 3, 1.0f, 0, 0},
        {1023, 1025, 2, 4, 4, 1.0f, 0, 0}, {515, 777, 4, 2, 5, 0.9f, 0, 0},
    };
    for (const Case& c : cases) {
        // Slabs of the default size, and as small as they go (a slab's
        // borrowed rows then reach over several neighbours).
        for (auto [threads, slabSamples] : {std::pair{1, 0LL}, {3, 0LL}, {7, 0LL}, {3, 1LL}, {7, 1LL}}) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " N " << c.N << " Nt " << c.Nt << ", threads "
                                              << threads << ", slab samples " << slabSamples);
            dornakell::ScopedThreadCount scoped(threads);
            SlabSize slab(slabSamples);
            // Each form needs a context of its own because the updates can rewrite the weights.
            // Both get the same tuning before their tables are made, so they start out equal.
            LiftContext fast, plain;
            fast.tuning.predictScale = plain.tuning.predictScale = c.predictScale;
            fast.tuning.updateHigh = plain.tuning.updateHigh = c.updateHigh;
            fast.tuning.updateLow = plain.tuning.updateLow = c.updateLow;
            Prepare(fast, c.w, c.h, c.N, c.Nt, c.levels);
            Prepare(plain, c.w, c.h, c.N, c.Nt, c.levels);
            OwnedPlane a(c.w, c.h), b(c.w, c.h);
            Fill(a, static_cast<unsigned>(c.w + c.h));
            b.Set(a.Copy());
            // The inverse runs on the planes and tables that the forward pass left behind, so
            // weights boosted on the way forward are carried into it.
            for (bool inverse : {false, true}) {
                FLWT2D(fast, a.p, c.w, c.h, c.N, c.Nt, c.levels, inverse);
                RefFLWT2D(plain, b.p, c.w, c.h, c.N, c.Nt, c.levels, inverse);
                EXPECT_TRUE(SameBits(a.Copy(), b.Copy()))
                    << c.w << "x" << c.h << (inverse ? " inverse" : " forward");
                // Equal planes are not enough: the tables must also match, which covers the
                // boosted weights and the signs restored after the inverse.
                EXPECT_TRUE(SameBits(CoefCopy(fast.rowCoef, fast.rowCoefRows, fast.rowCoefCols),
                                     CoefCopy(plain.rowCoef, plain.rowCoefRows, plain.rowCoefCols)));
                EXPECT_TRUE(SameBits(CoefCopy(fast.colCoef, fast.colCoefRows, fast.colCoefCols),
                                     CoefCopy(plain.colCoef, plain.colCoefRows, plain.colCoefCols)));
            }
        }
    }
}

TEST(LiftTransform, UpdateBandBoostsWeightsEachRun) {
    LiftContext ctx;
    ctx.tuning.updateHigh = 0.3f;
    Prepare(ctx, 16, 1, 2, 2, 1);
    const float before = ctx.rowCoef[0][2];  // 1/4, inside [0, 0.3)
    std::vector<float> line(16, 1.0f);
    // One call on one line boosts once, from 0.25 to 0.275. A second would give 0.3025, which lies
    // outside the band and would then stay as it is.
    Update(ctx, line.data(), 16, 1, 1, 2, ctx.rowCoef[0]);
    EXPECT_EQ(ctx.rowCoef[0][2], static_cast<float>(before * 1.1));
    EXPECT_EQ(ctx.rowCoef[0][0], 0.4f);  // outside the band
}

TEST(LiftTransform, MissingFilterOrCoefficients) {
    RecordingHost host;
    LiftContext ctx(&host);
    OwnedPlane p(16, 16);
    Fill(p, 1);
    const std::vector<float> input = p.Copy();
    // A missing filter is reported to the host and the call returns with the samples untouched;
    // missing coefficients are fatal.
    FLWT2D(ctx, p.p, 16, 16, 2, 2, 4, false);
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"FLWT2D, NO_FILTER_VECTOR, ABORT"}));
    FLWT1D(ctx, p.p[0], 16, 2, 2, 4, false);
    EXPECT_EQ(host.Texts().back(), "FLWT1D NO_FILTER_VECTOR, ABORT");
    EXPECT_TRUE(SameBits(p.Copy(), input));

    // Supplying the filter alone gets past the first check, so that the missing coefficients are
    // what stops the next calls.
    ctx.filter = MakeFilterVector(2, ctx.tuning);
    ctx.filterN = 2;
    ctx.filterLength = 4;
    int code = -1;
    try {
        FLWT2D(ctx, p.p, 16, 16, 2, 2, 4, false);
    } catch (const FatalError& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(host.Texts().back(),
              "Lifting coefficients are not initialized. Use GetDual() and GetReal() before calling this function.");
    // The two functions report this differently: FLWT2D tells the host, FLWT1D writes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_THROW(FLWT1D(ctx, p.p[0], 16, 2, 2, 4, false), FatalError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nFLWT1D(): lifting coefficients are not initialized.\nUse GetDual() and GetReal() before calling this function.\n");

    // Coefficients made for a smaller image are refused rather than overrun.
    Prepare(ctx, 16, 16, 2, 2, 4);
    OwnedPlane big(64, 64);
    EXPECT_THROW(FLWT2D(ctx, big.p, 64, 64, 2, 2, 4, false), FatalError);
    EXPECT_TRUE(SameBits(p.Copy(), input));
}

TEST(LiftTransform, OneDimensionalIdentity) {
    for (int len : {16, 17, 100, 255}) {
        LiftContext ctx;
        // A height of 1 has no levels of its own, so the row tables are the ones in play for a
        // single line.
        Prepare(ctx, len, 1, 2, 4, 4);
        std::vector<float> line(len);
        for (int i = 0; i < len; ++i) line[i] = static_cast<float>((i * 37) % 101);
        const std::vector<float> input = line;
        FLWT1D(ctx, line.data(), len, 2, 4, 4, false);
        FLWT1D(ctx, line.data(), len, 2, 4, 4, true);
        EXPECT_LT(MaxDiff(line, input), 1e-3f) << len;
    }
}

TEST(LiftHaar, WorkedExamples) {
    const double r2 = std::sqrt(2.0);
    std::vector<float> two = {1, 3};
    HaarForwardStep(two.data(), 2, 1, 1);
    // The detail is 3 - 1 = 2, and the even sample takes it times the square root of 2: 1 + 2.828
    // = 3.828.
    EXPECT_EQ(two[0], static_cast<float>(1 + r2 * 2));
    EXPECT_EQ(two[1], 2.0f);
    std::vector<float> three = {1, 3, 5};
    HaarForwardStep(three.data(), 3, 1, 1);
    EXPECT_EQ(three[0], static_cast<float>(1 + r2 * 2));
    EXPECT_EQ(three[1], 2.0f);
    EXPECT_FLOAT_EQ(three[2], static_cast<float>(5 - 2 * r2));
    // With an odd length, the last sample is set so that the coarse samples keep the mean of the
    // line: 3.828 and 2.172 average 3, as do 1, 3 and 5.
    EXPECT_FLOAT_EQ((three[0] + three[2]) / 2, 3.0f);
    HaarInverseStep(three.data(), 3, 1, 1);
    EXPECT_FLOAT_EQ(three[0], 1.0f);
    EXPECT_FLOAT_EQ(three[1], 3.0f);
    EXPECT_FLOAT_EQ(three[2], 5.0f);
}

TEST(LiftHaar, TransformsRoundTrip) {
    for (auto [w, h] : {std::pair{8, 8}, {9, 7}, {1, 5}, {33, 65}}) {
        OwnedPlane p(w, h);
        Fill(p, static_cast<unsigned>(w * h));
        const std::vector<float> input = p.Copy();
        // The limit of 10 is above what these sizes allow, so each axis runs to its full depth; a
        // width of 1 has no levels along X.
        HaarFLWT2D(p.p, w, h, 10, false);
        // The sqrt(2) steps let the coarse samples grow, and the odd ends carry a
        // mean of a whole line: rounding is relative to the largest sample.
        float largest = 0;
        for (float v : p.Copy()) largest = std::max(largest, std::fabs(v));
        HaarFLWT2D(p.p, w, h, 10, true);
        EXPECT_LT(MaxDiff(p.Copy(), input), 1e-5f * largest) << w << "x" << h << " largest " << largest;
    }
    std::vector<float> line = {4, 8, 15, 16, 23, 42, 7};
    const std::vector<float> input = line;
    HaarFLWT1D(line.data(), 7, 3, false);
    HaarFLWT1D(line.data(), 7, 3, true);
    EXPECT_LT(MaxDiff(line, input), 1e-4f);
}

TEST(LiftReorder, SplitAndMerge) {
    std::vector<float> v = {0, 1, 2, 3, 4};
    Reorder1D(v.data(), 5, 1, false);
    // Even positions come first and odd ones after them, 3 and 2 of the 5 samples.
    EXPECT_EQ(v, (std::vector<float>{0, 2, 4, 1, 3}));
    Reorder1D(v.data(), 5, 1, true);
    EXPECT_EQ(v, (std::vector<float>{0, 1, 2, 3, 4}));
    std::vector<float> strided = {0, 9, 1, 9, 2, 9, 3, 9};
    Reorder1D(strided.data(), 4, 2, false);
    // With stride 2 just the four samples move; the 9s between them must stay in place.
    EXPECT_EQ(strided, (std::vector<float>{0, 9, 2, 9, 1, 9, 3, 9}));
}

TEST(LiftReorder, MallatSplitThenMergeIsIdentity) {
    struct Case { int w, h, N, Nt, levels; };
    for (Case c : {Case{600, 40, 2, 4, 4}, Case{63, 65, 2, 2, 5}, Case{64, 31, 1, 1, 3}, Case{5, 200, 1, 3, 8},
                   Case{1, 1001, 2, 4, 4}, Case{1001, 1, 2, 4, 4}, Case{130, 67, 2, 2, 9}}) {
        OwnedPlane p(c.w, c.h);
        // Each sample holds its own index, which a float represents exactly at these sizes, so one
        // misplaced sample is enough to fail.
        for (int i = 0; i < c.w * c.h; ++i) p.p[0][i] = static_cast<float>(i);
        const std::vector<float> input = p.Copy();
        MallatReorder2D(p.p, c.w, c.h, c.N, c.Nt, c.levels, false);
        EXPECT_FALSE(SameBits(p.Copy(), input));
        // The split is that of Reorder1D on each line, level by level.
        OwnedPlane ref(c.w, c.h);
        ref.Set(input);
        // The number of levels follows the Haar rule as soon as N or Nt is 1.
        const bool haar = c.N == 1 || c.Nt == 1;
        const int lx = haar ? HaarLevelCount(c.w, c.levels) : LiftLevelCount(c.w, c.N, c.Nt, c.levels);
        const int ly = haar ? HaarLevelCount(c.h, c.levels) : LiftLevelCount(c.h, c.N, c.Nt, c.levels);
        // Each axis shrinks its own pair of sizes, and just on levels it still has. For 600 x 40
        // the fourth X split works on 75 samples in each of 5 rows, while Y has stopped after
        // three. Halves are rounded up, so 5 becomes 3.
        for (int level = 0, nx = c.w, rows = c.h, ny = c.h, cols = c.w; level < std::max(lx, ly); ++level) {
            if (level < lx) {
                for (int r = 0; r < rows; ++r) Reorder1D(ref.p[r], nx, 1, false);
                nx -= nx / 2;
                rows -= rows / 2;
            }
            if (level < ly) {
                for (int col = 0; col < cols; ++col) Reorder1D(ref.p[0] + col, ny, c.w, false);
                ny -= ny / 2;
                cols -= cols / 2;
            }
        }
        EXPECT_TRUE(SameBits(p.Copy(), ref.Copy())) << c.w << "x" << c.h << " split";
        MallatReorder2D(p.p, c.w, c.h, c.N, c.Nt, c.levels, true);
        EXPECT_TRUE(SameBits(p.Copy(), input)) << c.w << "x" << c.h;
    }
    // 600 x 40 with N = 2, Nt = 4, 4 levels: 4 levels along X, 3 along Y; the
    // coarsest sample (0, 0) stays, its X neighbour at the coarsest spacing moves next to it.
    OwnedPlane p(600, 40);
    for (int i = 0; i < 600 * 40; ++i) p.p[0][i] = static_cast<float>(i);
    MallatReorder2D(p.p, 600, 40, 2, 4, 4, false);
    EXPECT_EQ(p.at(0, 0), 0.0f);
    // Four levels along X put the coarse samples 2^4 = 16 apart; three along Y put them 2^3 = 8
    // rows apart, hence 8 * 600 below.
    EXPECT_EQ(p.at(0, 1), 16.0f);
    EXPECT_EQ(p.at(1, 0), 8.0f * 600);
}

TEST(LiftSubbands, TwoDimensionalSplitAndRebuild) {
    for (auto [w, h] : {std::pair{8, 8}, {9, 7}, {16, 11}}) {
        LiftContext ctx;
        Prepare(ctx, w, h, 2, 2, 4);  // the one-level functions use the finest row
        OwnedPlane p(w, h), q(w, h);
        Fill(p, static_cast<unsigned>(w + 3 * h));
        const std::vector<float> input = p.Copy();
        float*** bands = DSFLWT2D(ctx, p.p, w, h, 2, 2);
        ASSERT_NE(bands, nullptr);
        // The coarse band is the even-even samples of one forward level.
        q.Set(input);
        LiftContext one;
        // Made for one level, so that the finest weights are in the row that a run limited to one
        // level will use.
        Prepare(one, w, h, 2, 2, 1);
        FLWT2D(one, q.p, w, h, 2, 2, 1, false);
        // The coarse half is rounded up: 9 columns give 5 coarse and 4 detail ones.
        const int cw = w - w / 2, ch = h - h / 2;
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c) ASSERT_EQ(bands[0][r][c], q.at(2 * r, 2 * c)) << w << "x" << h;
        // The last band holds the samples that are odd in both directions.
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) ASSERT_EQ(bands[3][r][c], q.at(2 * r + 1, 2 * c + 1));
        float** rebuilt = SFLWT2D(ctx, bands, w, h, 2, 2);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_LT(MaxDiff(std::vector<float>(rebuilt[0], rebuilt[0] + w * h), input), 1e-3f);
        // The plane itself was left in the one-level Mallat layout and comes back too.
        InverseMallatFLWT2D(ctx, p.p, w, h, 2, 2);
        EXPECT_LT(MaxDiff(p.Copy(), input), 1e-3f);
        // Both results belong to the caller, and the bands are released with their count.
        IMG_FreePlane(rebuilt);
        IMG_FreePlanes(bands, 4);
    }
}

TEST(LiftSubbands, OneDimensionalSplitAndRebuild) {
    for (int len : {16, 17, 40}) {
        LiftContext ctx;
        Prepare(ctx, len, 1, 2, 2, 3);
        std::vector<float> line(len);
        for (int i = 0; i < len; ++i) line[i] = static_cast<float>((i * 13) % 29);
        const std::vector<float> input = line;
        float** halves = DSFLWT1D(ctx, line.data(), len, 2, 2);
        ASSERT_NE(halves, nullptr);
        // Built from the two halves in a new vector with bounds 0 to len - 1, which free_vector
        // must be given again. The line itself was left in split order and is restored separately
        // below.
        float* rebuilt = ISFLWT1D(ctx, halves, len, 2, 2);
        EXPECT_LT(MaxDiff(std::vector<float>(rebuilt, rebuilt + len), input), 1e-4f) << len;
        free_vector(rebuilt, 0, len - 1);
        InverseMallatFLWT1D(ctx, line.data(), len, 2, 2);
        EXPECT_LT(MaxDiff(line, input), 1e-4f) << len;
        IMG_FreeVectors(halves, 2);
    }
}

// A real mammogram with the dialog's defaults: rebuilt to float rounding.
TEST(LiftTransform, MammogramRebuildsToFloatRounding) {
    const std::string path = std::string(DK_SHARED_DATA) + "/mias/mdb001.pgm";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample mammogram at " << path;
    dornakell::lifting::ScopedLiftImage img;
    testing::internal::CaptureStderr();
    ASSERT_EQ(ReadFile(path.c_str(), 2, img.get()), 1);
    testing::internal::GetCapturedStderr();
    const int w = img->width, h = img->height;
    LiftContext ctx;
    Prepare(ctx, w, h, 2, 4, 4);
    float** plane = img->planes[0];
    // Widening before the multiplication keeps the sample count from overflowing an int on a large
    // image.
    const std::vector<float> input(plane[0], plane[0] + static_cast<size_t>(w) * h);
    FLWT2D(ctx, plane, w, h, 2, 4, 4, false);
    FLWT2D(ctx, plane, w, h, 2, 4, 4, true);
    // Summed in double, since a float total would lose tiny squares over a whole image.
    double mse = 0;
    float worst = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const double d = plane[0][i] - input[i];
        mse += d * d;
        worst = std::max(worst, static_cast<float>(std::fabs(d)));
    }
    mse /= static_cast<double>(input.size());
    EXPECT_LT(worst, 1e-3f);
    // This is tighter than the bound on the worst sample: an error of 1e-3 everywhere would give
    // 1e-6, so large errors have to be rare.
    EXPECT_LT(mse, 1e-8);
}
