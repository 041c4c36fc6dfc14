// Prediction weights (Neville interpolation) and update weights (moment
// tracking and LU solves). All of it runs in double: in 32 bits the moment
// tables (i^3 reaches 1e9 on a 1024-wide image) lose their precision and the
// weights blow up. Only the stored weights are 32-bit floats, each rounded once.
#include "lifting/Coefficients.h"

#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "lifting/Levels.h"
#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"
#include "session/Texts.h"

namespace dornakell::lifting {

namespace {

// Columns of a weight matrix, (len/2)*Nt, refused when absurd.
int WeightColumns(int len, int Nt) {
    const long long cols = static_cast<long long>(len / 2) * Nt;
    if (cols > INT_MAX / 8) Error("matrix", 15, kErrorFatal);
    return static_cast<int>(cols);
}

// A weight matrix of the given size, all zero.
float** ZeroWeights(int levels, int cols) {
    float** m = matrix(0, levels - 1, 0, cols - 1);
    for (int k = 0; k < levels; ++k)
        for (int j = 0; j < cols; ++j) m[k][j] = 0.0f;
    return m;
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
    double** mx = dmatrix(0, width - 1, 0, Nt - 1);
    double** my = nullptr;
    try {
        my = dmatrix(0, height - 1, 0, Nt - 1);
    } catch (...) {
        free_dmatrix(mx, 0, width - 1, 0, Nt - 1);
        throw;
    }
    for (int i = 0; i < width; ++i)
        for (int m = 0; m < Nt; ++m) mx[i][m] = std::pow(static_cast<double>(i), static_cast<double>(m));
    for (int i = 0; i < height; ++i)
        for (int m = 0; m < Nt; ++m) my[i][m] = std::pow(static_cast<double>(i), static_cast<double>(m));
    ctx.momentsX = mx;
    ctx.momentsY = my;
    ctx.momentsXRows = width;
    ctx.momentsYRows = height;
    ctx.momentsCols = Nt;
    return true;
}

void GetDual(LiftContext& ctx, int width, int height, int N, int Nt, bool, int maxLevels) {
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
        ctx.rowCoef = ZeroWeights(levels, cols);
        ctx.rowCoefRows = levels;
        ctx.rowCoefCols = cols;
    }
    if (height / 2 >= 1) {
        const int levels = LiftLevelCount(height, N, Nt, maxLevels);
        const int cols = WeightColumns(height, Nt);
        ctx.ReleaseColCoef();
        ctx.colCoef = ZeroWeights(levels, cols);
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
}

void GetLifting(LiftContext& ctx, float* coefficientRow, const float* filter, int step, int N, int Nt, int length,
                Axis axis) {
    if (!coefficientRow) {
        Box(ctx.host, "GetLifting NO_LIFTING_MATRIX, ABORT");
        return;
    }
    double** moments = axis == Axis::X ? ctx.momentsX : ctx.momentsY;
    const int rows = axis == Axis::X ? ctx.momentsXRows : ctx.momentsYRows;
    if (!moments || rows < length || ctx.momentsCols < Nt || step <= 0) return;
    const int n = (length + step - 1) / step;
    const int step2 = 2 * step;
    const int nOdd = n / 2;
    UpdateMoments(moments, filter, step2, nOdd, n, N, Nt);
    SolveLifting(ctx.host, coefficientRow, moments, n, step2, nOdd, Nt);
}

void UpdateMoments(double** M, const float* filter, int step2, int nOdd, int n, int N, int Nt) {
    const int nL = N / 2 - 1;
    const int nR = N / 2 - n % 2;
    const int nI = nOdd - nL - nR;
    if (nI < 1 || N < 2) return;  // too short for N: the level counts never ask for this
    const int step = step2 / 2;
    auto pass = [&](int q, const float* row, int firstEven, bool reversed) {
        const int o = step + q * step2;
        for (int j = 0; j < N; ++j) {
            const double w = row[reversed ? N - 1 - j : j];
            double* target = M[(firstEven + j) * step2];
            for (int m = 0; m < Nt; ++m) target[m] += w * M[o][m];
        }
    };
    int q = 0;
    for (int k = 1; k <= nL; ++k, ++q) pass(q, filter + k * N, 0, false);
    for (int i = 0; i < nI; ++i, ++q) pass(q, filter + (N / 2) * N, i, false);
    for (int k = 1; k <= nR; ++k, ++q) pass(q, filter + (N / 2 - k) * N, nI - 1, true);
}

void SolveLifting(Host* host, float* row, double** M, int n, int step2, int nOdd, int Nt) {
    const int nL = Nt / 2 - 1;
    const int nR = Nt / 2 - n % 2;
    const int nI = nOdd - nL - nR;
    if (nI < 1 || Nt < 2) return;  // too short for Nt: the level counts never ask for this
    const int step = step2 / 2;
    int* index = int_vector(1, Nt);
    double** A = dmatrix(1, Nt, 1, Nt);
    double* b = dvector(1, Nt);
    int p = 0;
    for (int q = 0; q < nOdd; ++q) {
        const int o = step + q * step2;
        const int base = q < nL ? 0 : (q < nL + nI ? q - nL : nI - 1);
        for (int r = 1; r <= Nt; ++r) {
            for (int col = 1; col <= Nt; ++col) A[r][col] = M[(base + col - 1) * step2][r - 1];
            b[r] = M[o][r - 1];
        }
        double sign = 1.0;
        if (LUdmcp(host, A, Nt, index, &sign)) {
            LUbacksub(A, Nt, index, b);
            for (int r = 1; r <= Nt; ++r) row[p + r - 1] = static_cast<float>(b[r]);
        } else {
            // No solution: this odd sample updates nothing, which the inverse undoes exactly.
            for (int r = 1; r <= Nt; ++r) row[p + r - 1] = 0.0f;
        }
        p += Nt;
    }
    free_dvector(b, 1, Nt);
    free_dmatrix(A, 1, Nt, 1, Nt);
    free_int_vector(index, 1, Nt);
}

bool LUdmcp(Host* host, double** a, int n, int* index, double* sign) {
    double* scale = dvector(1, n);
    *sign = 1.0;
    // Every row of zeros gets its own message; the matrix is then given up.
    bool singular = false;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double v = std::fabs(a[i][j]);
            if (v > big) big = v;
        }
        if (big == 0.0) {
            Box(host, "LUdmcp SINGULAR_MATRIX, ABORT");
            singular = true;
            continue;
        }
        scale[i] = 1.0 / big;
    }
    if (singular) {
        free_dvector(scale, 1, n);
        return false;
    }
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int p = 0;
        for (int i = j; i <= n; ++i) {
            double sum = a[i][j];
            for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double d = scale[i] * std::fabs(sum);
            if (d >= big) {
                big = d;
                p = i;
            }
        }
        if (p == 0) p = j;  // every candidate NaN: keep the row where it is
        if (p != j) {
            std::swap(a[p], a[j]);
            *sign = -*sign;
            scale[p] = scale[j];
        }
        index[j] = p;
        if (a[j][j] == 0.0) a[j][j] = 1.0e-20;
        if (j < n) {
            const double f = 1.0 / a[j][j];
            for (int i = j + 1; i <= n; ++i) a[i][j] *= f;
        }
    }
    free_dvector(scale, 1, n);
    return true;
}

void LUbacksub(double** a, int n, const int* index, double* b) {
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        const int p = index[i];
        double s = b[p];
        b[p] = b[i];
        if (first != 0) {
            for (int j = first; j < i; ++j) s -= a[i][j] * b[j];
        } else if (s != 0.0) {
            first = i;
        }
        b[i] = s;
    }
    for (int i = n; i >= 1; --i) {
        double s = b[i];
        for (int j = i + 1; j <= n; ++j) s -= a[i][j] * b[j];
        b[i] = s / a[i][i];
        if (IsNearZero(b[i])) b[i] = 0.0;
    }
}

} // namespace dornakell::lifting
