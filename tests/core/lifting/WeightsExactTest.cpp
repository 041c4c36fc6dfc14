// The update weights against exact arithmetic: the moments about the origin
// and every solve done in big integers and fractions (GMP), from the same
// float prediction weights. Each stored weight must be within one float step
// of the exact value, for every N and Nt up to 12 at widths up to 16384;
// beyond 12 moments GetDual refuses before making anything.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lifting/Coefficients.h"
#include "lifting/Levels.h"
#include "session/FatalError.h"

using namespace dornakell::lifting;

namespace {

// A float as an exact multiple of 2^-kFloatShift.
constexpr int kFloatShift = 80;
mpz_class ScaledFloat(float f) {
    int e = 0;
    const float fraction = std::frexp(f, &e);
    const long mantissa = static_cast<long>(std::ldexp(fraction, 24));
    const int shift = e - 24 + kFloatShift;
    EXPECT_GE(shift, 0) << "a prediction weight below 2^-80: " << f;
    return mpz_class(mantissa) << static_cast<unsigned long>(shift < 0 ? 0 : shift);
}

// The exact solution of a x = b (n x n), or empty when singular.
std::vector<mpq_class> SolveExact(std::vector<std::vector<mpz_class>> a, std::vector<mpz_class> b) {
    const int n = static_cast<int>(b.size());
    mpz_class prev = 1;
    for (int k = 0; k < n; ++k) {  // fraction-free (Bareiss) elimination
        int p = k;
        while (p < n && a[p][k] == 0) ++p;
        if (p == n) return {};
        std::swap(a[p], a[k]);
        std::swap(b[p], b[k]);
        for (int i = k + 1; i < n; ++i) {
            for (int j = k + 1; j < n; ++j) {
                mpz_class v = a[k][k] * a[i][j] - a[i][k] * a[k][j];
                mpz_divexact(v.get_mpz_t(), v.get_mpz_t(), prev.get_mpz_t());
                a[i][j] = v;
            }
            mpz_class v = a[k][k] * b[i] - a[i][k] * b[k];
            mpz_divexact(v.get_mpz_t(), v.get_mpz_t(), prev.get_mpz_t());
            b[i] = v;
            a[i][k] = 0;
        }
        prev = a[k][k];
    }
    std::vector<mpq_class> x(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        mpq_class s(b[i]);
        for (int j = i + 1; j < n; ++j) s -= mpq_class(a[i][j]) * x[static_cast<size_t>(j)];
        x[static_cast<size_t>(i)] = s / mpq_class(a[i][i]);
        x[static_cast<size_t>(i)].canonicalize();
    }
    return x;
}

// Whether w is within one float step of the exact value.
bool WithinOneStep(float w, const mpq_class& exact) {
    const double e = exact.get_d();
    if (std::fabs(e) < 1e-13) return std::fabs(w - e) < 1e-13;  // the solver zeroes what is this small
    const float near = static_cast<float>(e);
    const float step = std::nextafter(std::fabs(near), INFINITY) - std::fabs(near);
    return std::fabs(static_cast<double>(w) - e) <= step;
}

struct Case {
    int N, Nt, width, levels;
};

// The weights GetReal stores against the exact construction, level by level.
void CheckAgainstExact(const Case& c) {
    SCOPED_TRACE("N " + std::to_string(c.N) + " Nt " + std::to_string(c.Nt) + " width " + std::to_string(c.width));
    LiftContext ctx;
    GetDual(ctx, c.width, 1, c.N, c.Nt, false, c.levels);
    GetReal(ctx, c.width, 1, c.N, c.Nt, false, c.levels);
    const int levels = LiftLevelCount(c.width, c.N, c.Nt, c.levels);
    ASSERT_GT(levels, 0);
    ASSERT_EQ(ctx.rowCoefRows, levels);
    const int N = c.N, Nt = c.Nt;
    std::vector<mpz_class> filter(static_cast<size_t>(N * (N / 2 + 1)));
    for (size_t i = 0; i < filter.size(); ++i) filter[i] = ScaledFloat(ctx.filter[i]);

    // Moments about the origin, exact, all scaled by 2^(kFloatShift x levels done).
    std::vector<std::vector<mpz_class>> M(static_cast<size_t>(c.width), std::vector<mpz_class>(static_cast<size_t>(Nt)));
    for (int i = 0; i < c.width; ++i) {
        mpz_class p = 1;
        for (int m = 0; m < Nt; ++m, p *= i) M[static_cast<size_t>(i)][static_cast<size_t>(m)] = p;
    }
    int checked = 0;
    for (int level = 0, step = 1; level < levels; ++level, step *= 2) {
        const int n = (c.width + step - 1) / step, step2 = 2 * step, nOdd = n / 2;
        for (int i = 0; i < c.width; i += step)
            for (auto& v : M[static_cast<size_t>(i)]) v <<= kFloatShift;
        // The prediction's moment tracking, as UpdateMoments does it.
        const int nL = N / 2 - 1, nR = N / 2 - n % 2, nI = nOdd - nL - nR;
        ASSERT_GE(nI, 1);
        auto pass = [&](int q, const mpz_class* row, int firstEven, bool reversed) {
            const int o = step + q * step2;
            for (int j = 0; j < N; ++j) {
                const mpz_class& w = row[reversed ? N - 1 - j : j];
                auto& target = M[static_cast<size_t>((firstEven + j) * step2)];
                // Exact: M[o] carries this level's extra 2^kFloatShift already.
                for (int m = 0; m < Nt; ++m)
                    target[static_cast<size_t>(m)] += (w * M[static_cast<size_t>(o)][static_cast<size_t>(m)]) >> kFloatShift;
            }
        };
        int q = 0;
        for (int k = 1; k <= nL; ++k, ++q) pass(q, &filter[static_cast<size_t>(k * N)], 0, false);
        for (int i = 0; i < nI; ++i, ++q) pass(q, &filter[static_cast<size_t>((N / 2) * N)], i, false);
        for (int k = 1; k <= nR; ++k, ++q) pass(q, &filter[static_cast<size_t>((N / 2 - k) * N)], nI - 1, true);

        // The solves of the boundary odd samples and a few inner ones.
        const int tL = Nt / 2 - 1, tR = Nt / 2 - n % 2, tI = nOdd - tL - tR;
        ASSERT_GE(tI, 1);
        std::vector<int> odds;
        for (int k = 0; k < nOdd; ++k)
            if (k <= tL + 1 || k >= nOdd - tR - 2 || k == nOdd / 2 || k == nOdd / 3) odds.push_back(k);
        const float* stored = ctx.rowCoef[levels - 1 - level];
        for (int k : odds) {
            const int o = step + k * step2;
            const int base = k < tL ? 0 : (k < tL + tI ? k - tL : tI - 1);
            std::vector<std::vector<mpz_class>> A(static_cast<size_t>(Nt), std::vector<mpz_class>(static_cast<size_t>(Nt)));
            std::vector<mpz_class> b(static_cast<size_t>(Nt));
            for (int r = 0; r < Nt; ++r) {
                for (int col = 0; col < Nt; ++col)
                    A[static_cast<size_t>(r)][static_cast<size_t>(col)] =
                        M[static_cast<size_t>((base + col) * step2)][static_cast<size_t>(r)];
                b[static_cast<size_t>(r)] = M[static_cast<size_t>(o)][static_cast<size_t>(r)];
            }
            const auto x = SolveExact(A, b);
            ASSERT_FALSE(x.empty()) << "level " << level << " odd " << k;
            for (int r = 0; r < Nt; ++r) {
                const float w = stored[k * Nt + r];
                EXPECT_TRUE(WithinOneStep(w, x[static_cast<size_t>(r)]))
                    << "level " << level << " odd " << k << " weight " << r << ": " << w << " exact "
                    << x[static_cast<size_t>(r)].get_d();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(LiftWeights, WithinOneFloatStepOfExactArithmetic) {
    const Case cases[] = {
        {2, 4, 1024, 4},  {2, 8, 1024, 4},   {4, 8, 4096, 3},  {2, 10, 2048, 4},  {8, 2, 300, 4},
        {6, 6, 777, 4},   {10, 12, 1024, 3}, {2, 12, 16384, 2}, {12, 12, 16384, 1},
    };
    for (const Case& c : cases) CheckAgainstExact(c);
}

// The published CDF(2,8) update in the interior of a film-wide line.
TEST(LiftWeights, InteriorWeightsOfTheClassicalPairs) {
    LiftContext ctx;
    GetDual(ctx, 1024, 1, 2, 8, false, 4);
    GetReal(ctx, 1024, 1, 2, 8, false, 4);
    const double cdf28[8] = {-35, 335, -1563, 5359, 5359, -1563, 335, -35};
    const float* fine = ctx.rowCoef[3] + 200 * 8;
    for (int r = 0; r < 8; ++r) EXPECT_FLOAT_EQ(fine[r], static_cast<float>(cdf28[r] / 16384)) << r;
}

TEST(LiftWeights, MoreMomentsThanPrecisionHoldsAreRefusedFirst) {
    for (int Nt : {14, 20, 100}) {
        LiftContext ctx;
        try {
            GetDual(ctx, 1024, 1024, 2, Nt, false, 4);
            ADD_FAILURE() << Nt << " accepted";
        } catch (const dornakell::FatalError& e) {
            EXPECT_EQ(std::string(e.what()), TooManyMomentsText(Nt));
            EXPECT_NE(std::string(e.what()).find("12"), std::string::npos);
        }
        EXPECT_EQ(ctx.filter, nullptr);  // nothing made
        EXPECT_EQ(ctx.rowCoef, nullptr);
    }
    LiftContext ctx;
    EXPECT_NO_THROW(GetDual(ctx, 1024, 1024, 2, 12, false, 4));
}

} // namespace
