#pragma once
// The fast lifting wavelet transform on float planes and lines, in place and
// interleaved (coarse samples at even positions, details at odd ones), the
// Haar-like transform used for odd moment counts, the reorderings to and from
// the Mallat layout, and the one-level variants with separate subbands.
#include "lifting/LiftContext.h"

namespace dornakell::lifting {

// One lifting step on one line at the level of spacing `step`.
void Predict(const LiftContext& ctx, float* line, int len, int stride, int step, int N);
void Update(const LiftContext& ctx, float* line, int len, int stride, int step, int Nt, float* coefficientRow);

// Whole transforms (inverse = false: forward). FLWT2D uses rowCoef and
// colCoef, FLWT1D rowCoef. Without a filter vector for N they show their
// message and return; without the coefficients they need they show/write
// their message and throw FatalError(3).
void FLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt, int maxLevels, bool inverse);
void FLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt, int maxLevels, bool inverse);

void HaarForwardStep(float* line, int len, int stride, int step);
void HaarInverseStep(float* line, int len, int stride, int step);
void HaarFLWT2D(float** plane, int width, int height, int maxLevels, bool inverse);
void HaarFLWT1D(float* line, int len, int maxLevels, bool inverse);

// merge = false: evens to the front, odds behind; true undoes it.
void Reorder1D(float* line, int n, int stride, bool merge);
// Interleaved layout of a complete transform <-> Mallat layout. N or Nt of 1
// means the Haar level counts.
void MallatReorder2D(float** plane, int width, int height, int N, int Nt, int maxLevels, bool merge);

// One level, using the finest level's weights (the last coefficient row).
// Odd sizes: the coarse part of a line is its first ceil(n/2) samples, the
// detail part its last n/2 (as Reorder1D splits). Every subband plane (block)
// is ceil(width/2) x ceil(height/2) (ceil(len/2)); a detail band uses its first
// width/2 columns or height/2 rows (len/2 samples) and is 0 beyond them, so
// every sample has a place and nothing is read or written outside a plane.
// Table of 4 planes: 0 coarse, 1 detail X, 2 detail Y, 3 detail both.
// Free with IMG_FreePlanes(table, 4). Null after "DSFLWT2D, MEMORY_MATRIX, ABORT".
float*** DSFLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt);
void InverseMallatFLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt);
// New plane (IMG_FreePlane).
float** SFLWT2D(LiftContext& ctx, float*** table, int width, int height, int N, int Nt);
// Table of 2 blocks: coarse, detail. IMG_FreeVectors(t, 2).
float** DSFLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt);
// New vector(0, len-1) (free_vector(v, 0, len-1)).
float* ISFLWT1D(LiftContext& ctx, float** table, int len, int N, int Nt);
void InverseMallatFLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt);

} // namespace dornakell::lifting
