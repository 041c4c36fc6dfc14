// Prediction weights (Neville interpolation) and update weights (moment
// tracking and LU solves). The moments of a sample are kept about its own
// position and each system is solved about the position of its odd sample,
// in wide numbers (__float128): moments about the origin reach width^(Nt-1)
// and lose every digit at Nt >= 8 even in double. The moment conditions do
// not depend on the origin or the unit, so the weights are the same; only
// the stored weights are 32-bit floats, each rounded once.
#include "lifting/Coefficients.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "lifting/Levels.h"
#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Texts.h"

namespace dornakell::lifting {

namespace {

// Columns of a weight matrix, (len/2)*Nt, refused when absurd.
int WeightColumns(int len, int Nt) {
    const long long cols = static_cast<long long>(len / 2) * Nt;
    if (cols > INT_MAX / 8) Error("matrix", 15, kErrorFatal);
    return static_cast<int>(cols);
}

// Rows of at most this many weights are made whole (the coefficients command
// and the Python module read every row whole; their axes stay below it).
constexpr int kWholeRow = 1 << 19;

// A weight matrix for an axis of length len, all zero. A long axis's rows
// hold what their levels use (row k: the level of spacing 2^(levels-1-k)),
// so a long line's coarse levels take no address space beyond it.
float** ZeroWeights(int levels, int cols, int len, int Nt) {
    if (cols <= kWholeRow || levels <= 0) return NewWeights(levels, cols);
    std::vector<size_t> sizes(static_cast<size_t>(levels));
    for (int k = 0; k < levels; ++k) {
        const long long step = 1LL << std::min(levels - 1 - k, 62);
        const long long used = ((len + step - 1) / step / 2) * Nt;
        sizes[static_cast<size_t>(k)] = static_cast<size_t>(std::clamp<long long>(used, 1, cols));
    }
    return NewWeights(levels, cols, sizes.data());
}

} // namespace

double Neville(const double* x, const double* y, int n, double t) {
    if (n <= 0) return 0.0;
    double* w = dvector(0, n - 1);
    for (int i = 0; i < n; ++i) {
        w[i] = y[i];
        for (int j = i - 1; j >= 0; --j) {
            const double d = x[i] - x[j];
            if (IsNearZero(d)) Error("Neville", 7, kErrorWarning);
            w[j] = w[j + 1] + (t - x[i]) * (w[j + 1] - w[j]) / d;
        }
    }
    const double result = w[0];
    free_dvector(w, 0, n - 1);
    return result;
}

float* MakeFilterVector(int N, const LiftTuning& tuning) {
    if (N <= 0 || N % 2 != 0) return nullptr;
    const int b = N / 2 + 1;
    float* filter = vector(0, b * N - 1);
    double* x = dvector(0, N - 1);
    double* y = dvector(0, N - 1);
    x[0] = static_cast<double>(1 - N) * 0.5 * tuning.filterStart;
    for (int i = 1; i < N; ++i) x[i] = (x[i - 1] + 1.0) * tuning.filterSpacing;
    for (int k = 0; k < b; ++k) {
        for (int j = 0; j < N; ++j) {
            for (int i = 0; i < N; ++i) y[i] = 0.0;
            y[j] = tuning.filterValue * 1.0;
            filter[N * b - 1 - (k * N + j)] = static_cast<float>(Neville(x, y, N, k));
        }
    }
    free_dvector(y, 0, N - 1);
    free_dvector(x, 0, N - 1);
    return filter;
}

bool InitMoments(LiftContext& ctx, int Nt, int width, int height) {
    ctx.ReleaseMoments();
    if (Nt < 0 || Nt % 2 != 0) return false;
    auto table = [&](int rows) {
        if (static_cast<long long>(rows) * Nt > INT_MAX / 16) Error("matrix", 15, kErrorFatal);
        MomentTable t;
        t.cols = Nt;
        // A sample about its own position: 1, 0, 0, ...
        t.lone.assign(static_cast<size_t>(Nt), 0);
        if (Nt > 0) t.lone[0] = 1;
        // The even samples (the first level changes only those), all alike.
        t.spacing = 2;
        t.Push(t.lone.data(), (rows + 1) / 2);
        return t;
    };
    ctx.momentsX = table(width);
    ctx.momentsY = table(height);
    ctx.momentsXRows = width;
    ctx.momentsYRows = height;
    ctx.momentsCols = Nt;
    return true;
}

void GetDual(LiftContext& ctx, int width, int height, int N, int Nt, bool, int maxLevels) {
    // Refused before anything is made: no precision holds such weights.
    if (Nt > kMaxPreciseNt && Nt % 2 == 0) {
        const std::string text = TooManyMomentsText(Nt);
        std::fprintf(stderr, "%s\n", text.c_str());  // as the library's fatal errors are
        throw FatalError(1, text);
    }
    ctx.ReleaseFilter();
    ctx.filter = MakeFilterVector(N, ctx.tuning);
    if (ctx.filter) {
        ctx.filterN = N;
        ctx.filterLength = N * (N / 2 + 1);
    } else {
        Box(ctx.host, "Brak danych");
    }
    if (width / 2 >= 1) {
        const int levels = LiftLevelCount(width, N, Nt, maxLevels);
        const int cols = WeightColumns(width, Nt);
        ctx.ReleaseRowCoef();
        ctx.rowCoef = ZeroWeights(levels, cols, width, Nt);
        ctx.rowCoefRows = levels;
        ctx.rowCoefCols = cols;
    }
    if (height / 2 >= 1) {
        const int levels = LiftLevelCount(height, N, Nt, maxLevels);
        const int cols = WeightColumns(height, Nt);
        ctx.ReleaseColCoef();
        ctx.colCoef = ZeroWeights(levels, cols, height, Nt);
        ctx.colCoefRows = levels;
        ctx.colCoefCols = cols;
    }
    if (!InitMoments(ctx, Nt, width, height)) Box(ctx.host, "GetDual NOT_EVEN, RETURN, N");
}

void GetReal(LiftContext& ctx, int width, int height, int N, int Nt, bool, int maxLevels) {
    if (!ctx.filter || ctx.filterN != N) {
        Box(ctx.host, "GetReal!! NO FILTER VECTOR, ABORT");
        return;
    }
    int levelsX = LiftLevelCount(width, N, Nt, maxLevels);
    int levelsY = LiftLevelCount(height, N, Nt, maxLevels);
    const int L = std::max(levelsX, levelsY);
    if (!ctx.momentsX || !ctx.momentsY || ctx.momentsCols != Nt || ctx.momentsXRows < width ||
        ctx.momentsYRows < height)
        return;
    // A weight row is used only when the matrix was made for this size.
    const bool rowsFit = ctx.rowCoef && ctx.rowCoefRows >= levelsX && ctx.rowCoefCols >= (width / 2) * Nt;
    const bool colsFit = ctx.colCoef && ctx.colCoefRows >= levelsY && ctx.colCoefCols >= (height / 2) * Nt;
    for (long long step = 1; step < (1LL << L); step *= 2) {
        if (levelsX > 0) {
            --levelsX;
            GetLifting(ctx, rowsFit ? ctx.rowCoef[levelsX] : nullptr, ctx.filter, static_cast<int>(step), N, Nt,
                       width, Axis::X);
        }
        if (levelsY > 0) {
            --levelsY;
            GetLifting(ctx, colsFit ? ctx.colCoef[levelsY] : nullptr, ctx.filter, static_cast<int>(step), N, Nt,
                       height, Axis::Y);
        }
    }
    // The levels have changed the moments for good: they can serve no other
    // computation.
    ctx.ReleaseMoments();
}

void GetLifting(LiftContext& ctx, float* coefficientRow, const float* filter, int step, int N, int Nt, int length,
                Axis axis) {
    if (!coefficientRow) {
        Box(ctx.host, "GetLifting NO_LIFTING_MATRIX, ABORT");
        return;
    }
    MomentTable& moments = axis == Axis::X ? ctx.momentsX : ctx.momentsY;
    const int rows = axis == Axis::X ? ctx.momentsXRows : ctx.momentsYRows;
    if (!moments || rows < length || ctx.momentsCols < Nt || step <= 0) return;
    // The table keeps the samples of this level (spacing 2 holds the first
    // level's even ones; its odd ones are lone samples).
    if (!(step % moments.spacing == 0 || (step == 1 && moments.spacing == 2))) return;
    const int n = (length + step - 1) / step;
    const int step2 = 2 * step;
    const int nOdd = n / 2;
    // The next level's table: this level's even samples after the prediction.
    MomentTable evens = PredictedEvens(moments, filter, step2, nOdd, n, N, Nt);
    // A long line's interior weights are kept once (see SharedWeights).
    ctx.ExpandShared(coefficientRow);
    SharedWeights share;
    SolveLifting(ctx.host, coefficientRow, evens, moments, n, step2, nOdd, Nt, &share);
    if (share.row) ctx.shared.push_back(std::move(share));
    moments = std::move(evens);
}

namespace {

using Quad = __float128;

// The moments about `to` of a function whose moments about `from` are mu,
// in units of `unit` (positions divided by it, moment m by unit^m):
// sum over k of C(m, k) (from - to)^(m - k) mu[k].
void ShiftMoments(const Quad* mu, long long from, long long to, int unit, int Nt, Quad* out) {
    // GetDual refuses more moments than kMaxPreciseNt, so they fit here.
    constexpr int K = kMaxPreciseNt;
    static const auto binomials = [] {
        std::array<std::array<Quad, K>, K> c{};
        for (int m = 0; m < K; ++m) {
            c[m][0] = c[m][m] = 1;
            for (int k = 1; k < m; ++k) c[m][k] = c[m - 1][k - 1] + c[m - 1][k];
        }
        return c;
    }();
    if (Nt > K) Nt = K;
    Quad mus[K], powers[K];
    const Quad inverse = 1 / static_cast<Quad>(unit);  // a power of two: exact
    const Quad d = static_cast<Quad>(from - to) * inverse;
    Quad scale = 1, power = 1;
    for (int k = 0; k < Nt; ++k) {
        mus[k] = mu[k] * scale;
        powers[k] = power;
        scale *= inverse;
        power *= d;
    }
    for (int m = 0; m < Nt; ++m) {
        Quad sum = 0;
        for (int k = 0; k <= m; ++k) sum += binomials[m][k] * powers[m - k] * mus[k];
        out[m] = sum;
    }
}

// LUdmcp and LUbacksub for any number type, step for step.
// zeroRows, when given, counts the rows of zeros instead of showing a
// message for each (the caller shows them later, in order).
template <class T>
bool DecomposeLU(Host* host, T** a, int n, int* index, double* sign, int* zeroRows = nullptr) {
    std::vector<T> scale(static_cast<size_t>(n) + 1);
    *sign = 1.0;
    // Every row of zeros gets its own message; the matrix is then given up.
    bool singular = false;
    for (int i = 1; i <= n; ++i) {
        T big = 0;
        for (int j = 1; j <= n; ++j) {
            const T v = a[i][j] < 0 ? -a[i][j] : a[i][j];
            if (v > big) big = v;
        }
        if (big == 0) {
            if (zeroRows) ++*zeroRows;
            else Box(host, "LUdmcp SINGULAR_MATRIX, ABORT");
            singular = true;
            continue;
        }
        scale[static_cast<size_t>(i)] = 1 / big;
    }
    if (singular) return false;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            T sum = a[i][j];
            for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        T big = 0;
        int p = 0;
        for (int i = j; i <= n; ++i) {
            T sum = a[i][j];
            for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const T d = scale[static_cast<size_t>(i)] * (sum < 0 ? -sum : sum);
            if (d >= big) {
                big = d;
                p = i;
            }
        }
        if (p == 0) p = j;  // every candidate NaN: keep the row where it is
        if (p != j) {
            std::swap(a[p], a[j]);
            *sign = -*sign;
            scale[static_cast<size_t>(p)] = scale[static_cast<size_t>(j)];
        }
        index[j] = p;
        if (a[j][j] == 0) a[j][j] = static_cast<T>(1.0e-20);
        if (j < n) {
            const T f = 1 / a[j][j];
            for (int i = j + 1; i <= n; ++i) a[i][j] *= f;
        }
    }
    return true;
}

template <class T>
void BackSubstitute(T** a, int n, const int* index, T* b) {
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        const int p = index[i];
        T s = b[p];
        b[p] = b[i];
        if (first != 0) {
            for (int j = first; j < i; ++j) s -= a[i][j] * b[j];
        } else if (s != 0) {
            first = i;
        }
        b[i] = s;
    }
    for (int i = n; i >= 1; --i) {
        T s = b[i];
        for (int j = i + 1; j <= n; ++j) s -= a[i][j] * b[j];
        b[i] = s / a[i][i];
        if (IsNearZero(static_cast<double>(b[i]))) b[i] = 0;
    }
}

} // namespace

std::string TooManyMomentsText(int Nt) {
    return "Nt = " + std::to_string(Nt) + ": the update weights cannot be computed precisely for more than " +
           std::to_string(kMaxPreciseNt) + " vanishing moments (Nt from 0 to " + std::to_string(kMaxPreciseNt) +
           ")";
}

namespace {

// The moments of the sample at position p(k) = p0 + k * dp (dp a multiple of
// the table's spacing), and the last k, from k on, whose sample lies in the
// same run: its moments are the same, bit for bit.
struct Look {
    const Quad* row;
    long long lastK;
};

bool g_reuseRuns = true;
// Stretches of at least this many odd samples are shared: more than any
// axis the coefficients command and the Python module accept has, so the
// rows they read are always written out in full.
constexpr long long kSharedMin = 1 << 15;
long long g_sharedMin = kSharedMin;

Look LookUp(const MomentTable& M, long long p0, long long dp, long long k) {
    const long long pos = p0 + k * dp;
    if (!g_reuseRuns) return {M.At(pos), k};
    if (pos % M.spacing) return {M.lone.data(), LLONG_MAX};  // lone at every k
    const size_t r = M.RunOf(pos / M.spacing);
    const long long end = M.RunEnd(r) * M.spacing;  // the first position after the run
    return {M.RunRow(r), k + (end - 1 - pos) / dp};
}

} // namespace

void SetRunReuse(bool on) { g_reuseRuns = on; }
void SetSharedStretchMin(long long oddSamples) { g_sharedMin = oddSamples > 0 ? oddSamples : kSharedMin; }

MomentTable PredictedEvens(const MomentTable& M, const float* filter, int step2, int nOdd, int n, int N, int Nt) {
    MomentTable out;
    out.cols = M.cols;
    out.lone = M.lone;
    out.spacing = std::max<long long>(step2, M.spacing);
    const long long ratio = out.spacing / M.spacing;
    const long long kept = (M.count + ratio - 1) / ratio;
    const long long e2 = out.spacing;  // kept sample i lies at i * e2
    const int nL = N / 2 - 1;
    const int nR = N / 2 - n % 2;
    const int nI = nOdd - nL - nR;
    // Too short for N (the level counts never ask for this): the even
    // samples keep their moments.
    const bool predicts = nI >= 1 && N >= 2 && e2 == step2;
    const long long targets = predicts ? std::min<long long>(kept, static_cast<long long>(nI) + N - 1) : 0;
    const long long step = step2 / 2;
    std::vector<Quad> value(static_cast<size_t>(M.cols)), shifted(static_cast<size_t>(Nt));
    // Odd sample q: its filter row, its first even sample, mirrored weights.
    auto caseOf = [&](long long q, const float*& row, long long& first, bool& reversed) {
        if (q < nL) {
            row = filter + (q + 1) * N;
            first = 0;
            reversed = false;
        } else if (q < nL + nI) {
            row = filter + (N / 2) * N;
            first = q - nL;
            reversed = false;
        } else {
            row = filter + (N / 2 - (q - nL - nI + 1)) * N;
            first = nI - 1;
            reversed = true;
        }
    };
    // Even sample i is read by N interior odd samples and no others: the
    // next ones whose inputs are in the same runs get the same moments.
    auto interior = [&](long long i) {
        return i >= N - 1 && i <= nI - 1 && (nL == 0 || i >= N) && (nR == 0 || i < nI - 1);
    };
    const long long lastInterior = nR == 0 ? nI - 1 : static_cast<long long>(nI) - 2;
    long long i = 0;
    while (i < kept) {
        const Look self = LookUp(M, 0, e2, i);
        if (i >= targets) {
            // No prediction reads it: the moments it had, a run at a time.
            const long long last = std::min(self.lastK, kept - 1);
            out.Push(self.row, last - i + 1);
            i = last + 1;
            continue;
        }
        std::copy(self.row, self.row + M.cols, value.begin());
        long long last = interior(i) ? std::min(self.lastK, lastInterior) : i;
        // The odd samples reading it, in their order: each adds its weight
        // times its moments about the even sample's position.
        const long long e = i * e2;
        for (long long q = i < N ? 0 : i + nL - N + 1; q < nOdd; ++q) {
            const float* row;
            long long first;
            bool reversed;
            caseOf(q, row, first, reversed);
            if (first > i) break;  // first grows with q
            const long long j = i - first;
            if (j >= N) continue;
            const long long o = step + q * step2;
            // The next even samples read the next odd ones with the same tap.
            const Look odd = LookUp(M, o - i * step2, step2, i);
            if (last > i) last = std::min(last, odd.lastK);
            const Quad w = row[reversed ? N - 1 - j : j];
            ShiftMoments(odd.row, o, e, 1, Nt, shifted.data());
            for (int m = 0; m < Nt; ++m) value[static_cast<size_t>(m)] += w * shifted[static_cast<size_t>(m)];
        }
        out.Push(value.data(), last - i + 1);
        i = last + 1;
    }
    return out;
}

void SolveLifting(Host* host, float* row, const MomentTable& evens, const MomentTable& odds, int n, int step2,
                  int nOdd, int Nt, SharedWeights* share) {
    const int nL = Nt / 2 - 1;
    const int nR = Nt / 2 - n % 2;
    const int nI = nOdd - nL - nR;
    if (nI < 1 || Nt < 2) return;  // too short for Nt: the level counts never ask for this
    const long long step = step2 / 2;
    const size_t side = static_cast<size_t>(Nt) + 1;
    // The messages of singular systems follow the solving.
    long long zeroRows = 0;
    std::vector<int> index(side);
    std::vector<Quad> cells(side * side), b(side), column(side);
    std::vector<Quad*> A(side);
    for (long long q = 0; q < nOdd;) {
        const long long o = step + q * step2;
        const long long base = q < nL ? 0 : (q < nL + nI ? q - nL : nI - 1);
        // Away from the ends the systems repeat: the same moments at the
        // same offsets. The next odd samples whose inputs lie in the same
        // runs as this one's have its solution.
        const bool interior = q >= nL && q < nL + nI;
        long long last = interior ? nL + nI - 1 : q;
        for (size_t r = 0; r < side; ++r) A[r] = cells.data() + r * side;
        // Every moment about the odd sample's position, in units of the level's spacing.
        for (int col = 1; col <= Nt; ++col) {
            const long long e = (base + col - 1) * step2;
            const Look even = LookUp(evens, e - q * step2, step2, q);
            if (interior) last = std::min(last, even.lastK);
            ShiftMoments(even.row, e, o, step2, Nt, column.data());
            for (int r = 1; r <= Nt; ++r) A[static_cast<size_t>(r)][col] = column[static_cast<size_t>(r - 1)];
        }
        const Look odd = LookUp(odds, step, step2, q);
        if (interior) last = std::min(last, odd.lastK);
        ShiftMoments(odd.row, o, o, step2, Nt, column.data());
        for (int r = 1; r <= Nt; ++r) b[static_cast<size_t>(r)] = column[static_cast<size_t>(r - 1)];
        double sign = 1.0;
        int zeros = 0;
        float* out = row + q * Nt;
        if (DecomposeLU(host, A.data(), Nt, index.data(), &sign, &zeros)) {
            BackSubstitute(A.data(), Nt, index.data(), b.data());
            for (int r = 1; r <= Nt; ++r) out[r - 1] = static_cast<float>(b[static_cast<size_t>(r)]);
        } else {
            // No solution: this odd sample updates nothing, which the inverse undoes exactly.
            for (int r = 1; r <= Nt; ++r) out[r - 1] = 0.0f;
        }
        if (share && !share->row && last - q >= g_sharedMin) {
            // The first long stretch is kept once, its cells left untouched.
            share->row = row;
            share->a = q + 1;
            share->b = last + 1;
            share->weights.assign(out, out + Nt);
        } else {
            for (long long k = q + 1; k <= last; ++k) std::copy(out, out + Nt, row + k * Nt);
        }
        zeroRows += static_cast<long long>(zeros) * (last - q + 1);
        q = last + 1;
    }
    for (long long k = 0; k < zeroRows; ++k) Box(host, "LUdmcp SINGULAR_MATRIX, ABORT");
}

void SolveLifting(Host* host, float* row, const MomentTable& M, int n, int step2, int nOdd, int Nt) {
    SolveLifting(host, row, M, M, n, step2, nOdd, Nt, nullptr);
}

bool LUdmcp(Host* host, double** a, int n, int* index, double* sign) { return DecomposeLU(host, a, n, index, sign); }

void LUbacksub(double** a, int n, const int* index, double* b) { BackSubstitute(a, n, index, b); }

} // namespace dornakell::lifting
