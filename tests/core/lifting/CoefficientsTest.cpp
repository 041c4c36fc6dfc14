// Prediction and update weights: the worked examples, the messages, the fatal
// sizes, and the double-precision construction on real image widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "LiftTestUtil.h"
#include "lifting/Coefficients.h"
#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Threads.h"

using namespace dornakell::lifting;
using dktest::RecordingHost;
using dornakell::FatalError;

namespace {


// Copies the first count values of a matrix row, so a test can look at part of it. The count must
// stay within the columns the matrix was made with.
std::vector<float> Row(float** m, int row, int count) { return std::vector<float>(m[row], m[row] + count); }

// The size check comes first because the loop indexes both vectors by the length of want. A failed
// ASSERT_EQ leaves this helper but not the test that called it, so the text in what has to tell
// the calls apart.
void ExpectNear(const std::vector<float>& got, const std::vector<double>& want, double tol, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

} // namespace

// For these sizes the vector holds N/2 + 1 rows of N weights, one after the other: 4 values for N
// = 2, 12 for N = 4, 24 for N = 6. The weights of a row add up to 1, as in 2.1875 - 2.1875 +
// 1.3125 - 0.3125, and the last row is the symmetric interior one.
TEST(LiftFilter, WorkedExamples) {
    struct Case { int N; std::vector<double> weights; };
    // With two samples at -0.5 and 0.5, the first row of N = 2 extends their line to -1, which
    // gives (0.5 + 1) / 1 = 1.5 and -0.5. The second row is the midpoint, 0.5 and 0.5.
    const Case cases[] = {
        {2, {1.5, -0.5, 0.5, 0.5}},
        {4, {2.1875, -2.1875, 1.3125, -0.3125, 0.3125, 0.9375, -0.3125, 0.0625, -0.0625, 0.5625, 0.5625, -0.0625}},
        {6, {693 / 256., -1155 / 256., 693 / 128., -495 / 128., 385 / 256., -63 / 256.,
             63 / 256., 315 / 256., -105 / 128., 63 / 128., -45 / 256., 7 / 256.,
             -7 / 256., 105 / 256., 105 / 128., -35 / 128., 21 / 256., -3 / 256.,
             3 / 256., -25 / 256., 75 / 128., 75 / 128., -25 / 256., 3 / 256.}},
    };
    for (const Case& c : cases) {
        float* f = MakeFilterVector(c.N, LiftTuning{});
        ASSERT_NE(f, nullptr);
        // Equality is possible because the weights are small fractions over powers of two, which a
        // float holds exactly: 693 / 256 is 2.70703125. The bound comes from the expected list,
        // since the returned pointer carries no length.
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_EQ(f[i], static_cast<float>(c.weights[i])) << "N=" << c.N << " [" << i << "]";  // exact
        // The bounds are inclusive, so 4 weights are released as 0 to 3.
        free_vector(f, 0, static_cast<int>(c.weights.size()) - 1);
    }
    // An odd N and an N of 0 give a null pointer instead of a vector, so callers must test for it
    // before reading.
    EXPECT_EQ(MakeFilterVector(3, LiftTuning{}), nullptr);
    EXPECT_EQ(MakeFilterVector(0, LiftTuning{}), nullptr);
}

TEST(LiftFilter, TuningValues) {
    LiftTuning doubled;
    doubled.filterValue = 2.0f;
    float* f = MakeFilterVector(4, doubled);
    float* g = MakeFilterVector(4, LiftTuning{});
    // filterValue multiplies the finished weights. Doubling a float loses no bits, so equality
    // holds without a tolerance.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], 2.0f * g[i]);
    free_vector(f, 0, 11);
    LiftTuning start0;
    start0.filterStart = 0.0f;  // positions 0, 1: the interior row predicts at t = 1
    // At t = 1 the predicted point falls on the second sample itself, so that sample gets the
    // whole weight and the first gets 0.
    f = MakeFilterVector(2, start0);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 1.0f);
    free_vector(f, 0, 3);
    free_vector(g, 0, 11);

    LiftTuning spacing0;
    spacing0.filterSpacing = 0.0f;  // positions -1.5, 0, 0, 0
    testing::internal::CaptureStderr();
    // Equal positions make a divisor of Neville's scheme zero. It warns and carries on, so a
    // vector still comes back, with a first weight that is not finite, and it has to be freed like
    // the others.
    f = MakeFilterVector(4, spacing0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\nNeville(): Denominator near zero. Expect garbage.\n"),
              std::string::npos);
    EXPECT_FALSE(std::isfinite(f[0]));
    free_vector(f, 0, 11);
}

TEST(LiftCoefficients, SixteenAndSeventeenSamples) {
    LiftContext ctx;
    // GetDual builds the moments and zeroed matrices of the right shape, and GetReal then fills in
    // the weights. They must run in this order with the same arguments.
    GetDual(ctx, 16, 1, 2, 2, false, 1);
    GetReal(ctx, 16, 1, 2, 2, false, 1);
    ASSERT_EQ(ctx.rowCoefRows, 1);
    // Sixteen samples have 8 odd ones with Nt = 2 weights each, 16 in all. An even length ends on
    // an odd sample with no even neighbour to its right, which is why the two ends of the row are
    // not mirror images.
    ExpectNear(Row(ctx.rowCoef, 0, 16),
               {0.4, 0.2, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0, 2 / 3., 4 / 15., 0.2, -2 / 15., 0.4}, 1e-6,
               "16");
    EXPECT_EQ(ctx.colCoef, nullptr);  // an axis of length 1 has none

    GetDual(ctx, 17, 1, 2, 2, false, 2);
    GetReal(ctx, 17, 1, 2, 2, false, 2);
    ASSERT_EQ(ctx.rowCoefRows, 2);
    // Seventeen samples begin and end on an even one, so the row reads the same from both ends:
    // 0.4, 0.2, twelve times 0.25, then 0.2, 0.4.
    std::vector<double> fine = {0.4, 0.2};
    for (int i = 0; i < 12; ++i) fine.push_back(0.25);
    fine.push_back(0.2);
    fine.push_back(0.4);
    ExpectNear(Row(ctx.rowCoef, 1, 16), fine, 1e-6, "17 fine");
    // Row 0 is the coarser level. The 17 samples leave 9 for it, 4 of them odd, so 4 * 2 = 8
    // weights are used. Both rows are as wide as the finest level needs, and the remaining 8
    // entries stay 0.
    std::vector<double> coarse = {8 / 15., 1 / 6., 0.25, 0.25, 0.25, 0.25, 1 / 6., 8 / 15.};
    for (int i = 0; i < 8; ++i) coarse.push_back(0);  // beyond the nine samples' odd ones
    ExpectNear(Row(ctx.rowCoef, 0, 16), coarse, 1e-6, "17 coarse");
}

TEST(LiftCoefficients, MatrixShapes) {
    LiftContext ctx;
    // Only GetDual runs here, so these are the shapes before any weight exists: one row per level,
    // and half the axis length times Nt columns, which makes 150 * 4 = 600 for the width and 100 *
    // 4 = 400 for the height.
    GetDual(ctx, 300, 200, 2, 4, false, 4);
    EXPECT_EQ(ctx.rowCoefRows, 4);
    EXPECT_EQ(ctx.rowCoefCols, 150 * 4);
    EXPECT_EQ(ctx.colCoefRows, 4);
    EXPECT_EQ(ctx.colCoefCols, 100 * 4);
    EXPECT_EQ(ctx.momentsXRows, 300);
    EXPECT_EQ(ctx.momentsCols, 4);
    // Each sample about its own position: 1, 0, 0, 0.
    EXPECT_TRUE(ctx.momentsX.At(3)[0] == 1 && ctx.momentsX.At(3)[2] == 0);
    EXPECT_TRUE(ctx.momentsX.At(298)[0] == 1 && ctx.momentsX.At(299)[3] == 0);
    // This is the last entry of the finest row. GetReal has not run, so it must still be the 0 the
    // matrix was created with.
    EXPECT_EQ(ctx.rowCoef[3][599], 0.0f);
}

TEST(LiftCoefficients, Messages) {
    RecordingHost host;
    LiftContext ctx(&host);
    // An odd N has no filter vector, so the pair of calls ends in messages and not in a fatal
    // error.
    GetDual(ctx, 16, 16, 3, 2, false, 4);
    GetReal(ctx, 16, 16, 3, 2, false, 4);
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"Brak danych", "GetReal!! NO FILTER VECTOR, ABORT"}));

    // The host and the context are used again; without clearing, the texts of the odd N would be
    // compared with those of the odd Nt below.
    host.messages.clear();
    GetDual(ctx, 16, 16, 2, 3, false, 4);
    GetReal(ctx, 16, 16, 2, 3, false, 4);
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"GetDual NOT_EVEN, RETURN, N"}));
    // GetReal stays silent after the refusal of an odd Nt, and no entry the context still holds
    // may be anything but 0.
    for (int k = 0; k < ctx.rowCoefRows; ++k)
        for (int j = 0; j < ctx.rowCoefCols; ++j) ASSERT_EQ(ctx.rowCoef[k][j], 0.0f);
}

TEST(LiftCoefficients, ImpossibleSizesAreFatal) {
    struct Case { int w, h, N, Nt, levels, code; };
    const Case cases[] = {
        {6, 16, 2, 4, 4, 16},   // too narrow for the moments
        {16, 16, 2, 2, 0, 16},  // a level bound of 0
        {16, 16, 2, 0, 4, 15},  // rows without columns
    };
    // The heap is counted before the first case and again after the last, so a block left behind
    // by a construction that throws halfway shows up as a difference.
    const int before = LiveBlocks(ProcessHeap());
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int code = -1;
        {
            // The context lives in an inner block so that its destructor has run, even after the
            // exception, before the blocks are counted.
            LiftContext ctx;
            try {
                GetDual(ctx, c.w, c.h, c.N, c.Nt, false, c.levels);
            } catch (const FatalError& e) {
                code = e.Code();
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.w << "x" << c.h;
        // The code tells which allocation gave up: 16 goes with the matrix text and 15 with the
        // vector text.
        EXPECT_NE(err.find(c.code == 16 ? "matrix(): Error allocating memory for matrix.\n"
                                        : "matrix(): Error allocating memory for vector.\n"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(LiveBlocks(ProcessHeap()), before);
}

TEST(LiftCoefficients, RepeatedRunsReleaseAndLengthOneKeeps) {
    const int before = LiveBlocks(ProcessHeap());
    {
        LiftContext ctx;
        GetDual(ctx, 64, 32, 2, 4, false, 4);
        GetReal(ctx, 64, 32, 2, 4, false, 4);
        const int once = LiveBlocks(ProcessHeap());
        GetDual(ctx, 64, 32, 2, 4, false, 4);
        GetReal(ctx, 64, 32, 2, 4, false, 4);
        // A second run of the same size must replace the old tables and not add to them, so the
        // count stays where the first run left it.
        EXPECT_EQ(LiveBlocks(ProcessHeap()), once);
        float** rows = ctx.rowCoef;
        // The value is saved as well as the pointer: an equal address alone would not show that
        // the contents were left as they were.
        const float kept = rows[ctx.rowCoefRows - 1][0];
        GetDual(ctx, 1, 32, 2, 4, false, 4);
        EXPECT_EQ(ctx.rowCoef, rows);
        EXPECT_EQ(ctx.rowCoef[ctx.rowCoefRows - 1][0], kept);
    }
    EXPECT_EQ(LiveBlocks(ProcessHeap()), before);
}

// In 32 bits the moment tables break down on these widths (weights of 1e18);
// in double every weight stays a modest number.
TEST(LiftCoefficients, DoublePrecisionOnImageWidths) {
    for (int width : {1024, 4096}) {
        LiftContext ctx;
        GetDual(ctx, width, 1, 2, 4, false, 4);
        GetReal(ctx, width, 1, 2, 4, false, 4);
        ASSERT_EQ(ctx.rowCoefRows, 4);
        for (int k = 0; k < 4; ++k) {
            // This is the length of level k, the width divided by 2^(3 - k) and rounded up. For
            // 1024 it is 128 at k = 0 and 1024 at k = 3. Only the first (n / 2) * 4 entries of a
            // row belong to its level.
            const int n = (width + (1 << (3 - k)) - 1) >> (3 - k);
            for (int j = 0; j < (n / 2) * 4; ++j) {
                const float w = ctx.rowCoef[k][j];
                // Written as a "less than" test so that a NaN fails too, since any comparison with
                // it is false.
                ASSERT_TRUE(std::fabs(w) < 1.0f) << width << " row " << k << " [" << j << "] " << w;
            }
        }
        // Interior weights of the finest level: the classical (2, 4) update -3/64, 19/64, 19/64, -3/64.
        ExpectNear(std::vector<float>(ctx.rowCoef[3] + 400, ctx.rowCoef[3] + 404), {-3 / 64., 19 / 64., 19 / 64., -3 / 64.},
                   1e-6, "interior");
    }
}

// Samples whose moments lie in the same runs share one computation; the
// weights and the messages are those of every sample computed on its own,
// bit for bit: short and long axes, odd lengths, every order the dialog
// offers, tuned filters (a spacing of 0 makes every system singular).
TEST(LiftCoefficients, SharedRunsMatchEverySampleOnItsOwn) {
    struct Case { int w, h, N, Nt, levels; float start, spacing, value; };
    const Case cases[] = {
        {1, 1, 2, 4, 4, 1, 1, 1},        {3, 9, 2, 2, 4, 1, 1, 1},         {17, 16, 2, 4, 4, 1, 1, 1},
        {97, 33, 4, 6, 9, 1, 1, 1},      {1000, 13, 6, 2, 9, 1, 1, 1},     {4097, 1, 2, 12, 20, 1, 1, 1},
        {1, 3001, 8, 8, 9, 1, 1, 1},     {2049, 65, 2, 4, 4, 0, 1, 1},     {513, 511, 4, 4, 9, 1, 0.3f, 1},
        {300, 200, 6, 6, 5, 1.7f, 1, 2}, {257, 129, 4, 8, 9, 1, 0, 1},     {999, 21, 2, 10, 30, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " N " << c.N << " Nt " << c.Nt);
        // Builds the whole coefficient set with run sharing on or off and returns both matrices as
        // one flat vector, together with the messages.
        auto weights = [&](bool reuse, std::vector<std::string>& messages) {
            SetRunReuse(reuse);
            RecordingHost host;
            LiftContext ctx(&host);
            ctx.tuning.filterStart = c.start;
            ctx.tuning.filterSpacing = c.spacing;
            ctx.tuning.filterValue = c.value;
            GetDual(ctx, c.w, c.h, c.N, c.Nt, false, c.levels);
            GetReal(ctx, c.w, c.h, c.N, c.Nt, false, c.levels);
            // The switch outlives the call, so it is turned on again for whatever runs next.
            SetRunReuse(true);
            messages = host.Texts();
            std::vector<float> all;
            for (int k = 0; k < ctx.rowCoefRows; ++k) all.insert(all.end(), ctx.rowCoef[k], ctx.rowCoef[k] + ctx.rowCoefCols);
            for (int k = 0; k < ctx.colCoefRows; ++k) all.insert(all.end(), ctx.colCoef[k], ctx.colCoef[k] + ctx.colCoefCols);
            return all;
        };
        std::vector<std::string> shared, own;
        const std::vector<float> a = weights(true, shared), b = weights(false, own);
        ASSERT_EQ(a.size(), b.size());
        // Bytes are compared because == would accept 0 against -0 and reject a NaN against itself.
        // The empty check covers the 1 x 1 case, where neither axis has a matrix.
        EXPECT_TRUE(a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
        // Sharing must not swallow messages: a singular system solved once for many samples is
        // still reported as often as if each had been solved.
        EXPECT_EQ(shared, own);
    }
}

// A long stretch of equal weights kept once (made to happen on small
// pictures here) gives the transforms of whole rows, bit for bit: one line or
// a few (the plain steps read the stretch), many lines and bands of rows
// (the wide kernels have it written out first), boosted weights, the inverse
// (which negates the stretch once), and the rows once written out.
TEST(LiftCoefficients, SharedStretchesMatchWholeRows) {
    struct Case { int w, h, N, Nt, levels; float high, low; };
    const Case cases[] = {
        {4000, 1, 2, 4, 4, 0, 0},  {1, 3001, 4, 6, 9, 0, 0},   {2001, 13, 2, 2, 4, 0, 0},        {3000, 40, 2, 4, 4, 0, 0},
        {700, 300, 4, 4, 5, 0, 0}, {9, 5, 2, 2, 4, 0, 0},      {2000, 1, 2, 4, 4, 0.3f, 0.02f},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " N " << c.N << " Nt " << c.Nt << ", threads "
                                              << threads);
            dornakell::ScopedThreadCount scoped(threads);
            LiftContext shared, whole;
            for (LiftContext* ctx : {&shared, &whole}) {
                ctx->tuning.updateHigh = c.high;
                ctx->tuning.updateLow = c.low;
                // The threshold acts while the coefficients are built, so it is set before
                // GetDual: 1 for the shared context, 0 for the whole one.
                SetSharedStretchMin(ctx == &shared ? 1 : 0);
                GetDual(*ctx, c.w, c.h, c.N, c.Nt, false, c.levels);
                GetReal(*ctx, c.w, c.h, c.N, c.Nt, false, c.levels);
            }
            SetSharedStretchMin(0);
            // Without these two checks the test could pass by comparing two contexts of the same
            // form.
            EXPECT_FALSE(shared.shared.empty());
            EXPECT_TRUE(whole.shared.empty());
            std::vector<float> a(static_cast<size_t>(c.w) * c.h), b;
            // A repeatable pattern of whole numbers from -100 to 150; sample 1, for example, is
            // 7919 % 251 - 100 = 38.
            for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>((i * 7919) % 251) - 100.0f;
            b = a;
            // Both directions work in place on the same buffers, so the inverse starts from the
            // forward result. The assertion stops at the first difference, as later comparisons
            // would start from unequal data.
            for (bool inverse : {false, true}) {
                std::vector<float*> ra(static_cast<size_t>(c.h)), rb(static_cast<size_t>(c.h));
                for (int r = 0; r < c.h; ++r) {
                    ra[static_cast<size_t>(r)] = a.data() + static_cast<size_t>(r) * c.w;
                    rb[static_cast<size_t>(r)] = b.data() + static_cast<size_t>(r) * c.w;
                }
                FLWT2D(shared, ra.data(), c.w, c.h, c.N, c.Nt, c.levels, inverse);
                FLWT2D(whole, rb.data(), c.w, c.h, c.N, c.Nt, c.levels, inverse);
                ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << (inverse ? "inverse" : "forward");
            }
            if (c.h == 1) {
                FLWT1D(shared, a.data(), c.w, c.N, c.Nt, c.levels, false);
                FLWT1D(whole, b.data(), c.w, c.N, c.Nt, c.levels, false);
                ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "FLWT1D";
            }
            // The shared rows hold their stretch once, so they have to be written out before they
            // can be compared entry by entry.
            shared.ExpandAllShared();
            // The sizes are taken from the whole context for both sides. The second braced list
            // gets its type from the std::tuple named in the first.
            for (auto [x, y, rows, cols] : {std::tuple{shared.rowCoef, whole.rowCoef, whole.rowCoefRows, whole.rowCoefCols},
                                            {shared.colCoef, whole.colCoef, whole.colCoefRows, whole.colCoefCols}})
                for (int k = 0; k < rows; ++k)
                    EXPECT_EQ(std::memcmp(x[k], y[k], static_cast<size_t>(cols) * sizeof(float)), 0) << "row " << k;
        }
    }
}

TEST(LiftLU, SolvesAndReportsSingular) {
    RecordingHost host;
    // These routines count from 1, so the allocation bounds are 1 to 3 and the copy below shifts
    // each index by one.
    double** a = dmatrix(1, 3, 1, 3);
    const double values[3][3] = {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = values[i][j];
    int* index = int_vector(1, 3);
    double* b = dvector(1, 3);
    b[1] = 5;
    b[2] = -2;
    b[3] = 9;
    double sign = 0;
    ASSERT_TRUE(LUdmcp(&host, a, 3, index, &sign));
    // LUdmcp has replaced the matrix by its factors and noted the row order in index; both are
    // needed here. The solution overwrites b: 1, 1, 2, which fits the first equation, 2 + 1 + 2 =
    // 5.
    LUbacksub(a, 3, index, b);
    EXPECT_NEAR(b[1], 1, 1e-12);
    EXPECT_NEAR(b[2], 1, 1e-12);
    EXPECT_NEAR(b[3], 2, 1e-12);
    EXPECT_TRUE(host.Texts().empty());

    // The matrix now holds factors and not the original values, but a row of zeros makes it
    // singular whatever the other rows contain.
    for (int j = 1; j <= 3; ++j) a[2][j] = 0;
    EXPECT_FALSE(LUdmcp(&host, a, 3, index, &sign));
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"LUdmcp SINGULAR_MATRIX, ABORT"}));
    free_dvector(b, 1, 3);
    free_int_vector(index, 1, 3);
    free_dmatrix(a, 1, 3, 1, 3);
}

TEST(LiftLU, SingularMomentsGiveFiniteWeights) {
    // Moments of zero at the even samples: every system is singular.
    RecordingHost host;
    MomentTable M;
    M.cols = 2;
    const __float128 zero[2] = {0, 0}, one[2] = {1, 1};
    for (int i = 0; i < 16; ++i) M.Push(i % 2 ? one : zero);
    float row[16];
    // A start value of 7 shows that the solver itself writes the zeros, and that the row was not
    // just left untouched.
    for (float& w : row) w = 7.0f;
    // Sixteen samples give 8 systems, one per odd sample, with 2 weights each. That fills the 16
    // entries of the row and, with two zero rows per system, leads to the 16 messages.
    SolveLifting(&host, row, M, 16, 2, 8, 2);
    for (float w : row) EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(host.Texts().size(), 16u);  // one per row of zeros, two per system
}

TEST(LiftNeville, InterpolatesPolynomials) {
    const double x[4] = {-1.5, -0.5, 0.5, 1.5};
    double y[4];
    for (int i = 0; i < 4; ++i) y[i] = x[i] * x[i] * x[i] - 2 * x[i];
    // Four points fix a cubic, so the result is exact up to rounding: 8 - 4 = 4 at 2. That point
    // lies outside the samples, so extrapolation is covered along with the interpolation at 0.
    EXPECT_NEAR(Neville(x, y, 4, 2.0), 4.0, 1e-12);
    EXPECT_NEAR(Neville(x, y, 4, 0.0), 0.0, 1e-12);
}

// Every row of zeros is reported on its own (the scan of the rows goes on
// after the first one), and the system is then given up.
TEST(LiftLU, EveryZeroRowHasItsOwnMessage) {
    RecordingHost host;
    double** a = dmatrix(1, 3, 1, 3);
    const double values[3][3] = {{0, 0, 0}, {4, -6, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = values[i][j];
    int* index = int_vector(1, 3);
    double sign = 0;
    EXPECT_FALSE(LUdmcp(&host, a, 3, index, &sign));
    // The parentheses build two copies of the text, one each for rows 1 and 3 of the matrix.
    EXPECT_EQ(host.Texts(), (std::vector<std::string>(2, "LUdmcp SINGULAR_MATRIX, ABORT")));
    free_int_vector(index, 1, 3);
    free_dmatrix(a, 1, 3, 1, 3);
}
