#pragma once
// The lifting coefficients for an image size: the prediction weights (filter
// vector, by Neville interpolation) and the update weights of every level and
// axis (keeping Nt moments, by LU solves). The moments are kept about each
// sample's own position and every system is solved about its odd sample, in
// __float128, so the weights hold for any image width; they are stored as
// 32-bit floats, each rounded once. See LiftContext for where they live.
#include <string>

#include "lifting/LiftContext.h"

namespace dornakell::lifting {

enum class Axis { X, Y };

// The most update moments whose weights are computed precisely (within one
// float step of exact arithmetic); GetDual refuses a larger even Nt by
// throwing FatalError(1, TooManyMomentsText(Nt)) before anything is made.
inline constexpr int kMaxPreciseNt = 12;
std::string TooManyMomentsText(int Nt);

// Filter vector, level counts, zeroed weight matrices and moment tables.
// Releases what an earlier GetDual of this context allocated (an axis of
// length 1 keeps its matrix). Shows "Brak danych" for odd or zero N and
// "GetDual NOT_EVEN, RETURN, N" for odd Nt. A level count of 0 on an axis of
// length >= 2, or Nt = 0, throws FatalError (16 or 15) as matrix() does.
void GetDual(LiftContext& ctx, int width, int height, int N, int Nt, bool flag, int maxLevels);
// Fills rowCoef and colCoef, finest level first; consumes the moment tables.
void GetReal(LiftContext& ctx, int width, int height, int N, int Nt, bool flag, int maxLevels);
// One level of one axis.
void GetLifting(LiftContext& ctx, float* coefficientRow, const float* filter, int step, int N, int Nt,
                int length, Axis axis);
// One level's moment tracking: the moments of the level's even samples
// after its prediction (the odd samples' moments added to the even ones with
// the prediction weights), as the next level's table (spacing step2).
MomentTable PredictedEvens(const MomentTable& moments, const float* filter, int step2, int nOdd, int n, int N, int Nt);
// The level's solves: for each odd sample the Nt weights of its even
// neighbours that keep its Nt moments (even samples' moments from evens, odd
// ones' from odds; the one-table form reads both from one).
// share, when given, takes the first long stretch of equal weights instead of
// the row's cells (see SharedWeights).
void SolveLifting(Host* host, float* coefficientRow, const MomentTable& evens, const MomentTable& odds, int n,
                  int step2, int nOdd, int Nt, SharedWeights* share);
void SolveLifting(Host* host, float* coefficientRow, const MomentTable& moments, int n, int step2, int nOdd,
                  int Nt);
// Whether samples whose inputs lie in the same runs of the moment tables
// share one computation (the default), or every sample is computed on its
// own (the plain form the tests compare with).
void SetRunReuse(bool on);
// The fewest odd samples a shared stretch of weights has (tests make it small
// to share on small pictures); 0 restores the default.
void SetSharedStretchMin(long long oddSamples);
// N*(N/2+1) floats (free_vector(v, 0, len-1)), or null for odd or zero N.
float* MakeFilterVector(int N, const LiftTuning& tuning);
// Value at t of the polynomial through (x[i], y[i]), i < n.
double Neville(const double* x, const double* y, int n, double t);
// false (and no tables) for odd or negative Nt.
bool InitMoments(LiftContext& ctx, int Nt, int width, int height);
// Crout LU with implicit scaling and partial pivoting, indices 1 ... n.
// Returns false after "LUdmcp SINGULAR_MATRIX, ABORT" (a row of zeros).
bool LUdmcp(Host* host, double** a, int n, int* index, double* sign);
void LUbacksub(double** a, int n, const int* index, double* b);

} // namespace dornakell::lifting
