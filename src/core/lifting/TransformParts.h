#pragma once
// What the files of the lifting transform share inside the library: the
// cases of a level's odd samples, the per-axis pass of the wide kernels
// (LiftLanes.cpp), the drivers the one-level variants reuse (Transform.cpp)
// and the row and column reorderings (Mallat.cpp).
#include "lifting/LiftContext.h"

namespace dornakell::lifting::detail {

// The cases of the odd samples of a level of n samples for order K.
struct Cases {
    int nOdd, nL, nR, nI;
    Cases(int n, int K) : nOdd(n / 2), nL(K / 2 - 1), nR(K / 2 - n % 2), nI(nOdd - nL - nR) {}
    // Filter row (predict), first even sample, mirrored weights.
    void Of(int q, int K, int& row, int& first, bool& mirrored) const {
        if (q < nL) {
            row = q + 1; first = 0; mirrored = false;
        } else if (q < nL + nI) {
            row = K / 2; first = q - nL; mirrored = false;
        } else {
            row = K / 2 - (q - nL - nI + 1); first = nI - 1; mirrored = true;
        }
    }
    int First(int q) const { return q < nL ? 0 : (q < nL + nI ? q - nL : nI - 1); }
};

inline int LevelSamples(int len, int step) {
    return static_cast<int>((static_cast<long long>(len) + step - 1) / step);
}

// Whether no update weight lies in the boosted band (the weights stay fixed).
inline bool BandEmpty(const LiftTuning& t) { return !(-t.updateLow < t.updateHigh); }

// One axis of one level: every line at a multiple of step, forward (predict,
// update) or inverse (update, predict), many lines side by side.
void Pass(LiftContext& ctx, float** plane, int width, int height, bool columns, int step, int N, int Nt,
          float* coefRow, bool inverse);

// Both axes of one level in one sweep down the rows (rows in bands, the
// column steps following): forward rows then columns, inverse columns then
// rows, exactly as the two passes. Whether it applies to the level of the
// given spacing: not to boosted weights, too few rows, levels wider than it
// takes.
bool BandsApply(const LiftContext& ctx, int width, int height, int step, int N, int Nt);
// A level of a run of band levels: its spacing and weight rows.
struct BandStep {
    int step;
    float* rowCoef;
    float* colCoef;
};
// Consecutive levels (each one BandsApply takes) in the order given, on one
// hand-out to the threads.
void LevelsInBands(LiftContext& ctx, float** plane, int width, int height, const BandStep* levels, int count, int N,
                   int Nt, bool inverse);
// Samples a thread's slab of rows gets at least (tests make it small to
// split small planes into many slabs); 0 restores the default.
void SetBandSlabSamples(long long samples);

// FLWT2D / FLWT1D; finestRows: the weight rows of the finest level come last
// in the context (the one-level variants), else row levels-1 is the finest.
void Flwt2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt, int maxLevels, bool inverse,
            bool finestRows);
void Flwt1D(LiftContext& ctx, float* line, int len, int N, int Nt, int maxLevels, bool inverse, bool finestRow);

// Reorder1D on the first n samples of rows [0, rows), and of columns
// [0, cols) of a plane of the given width, spread over the threads.
void ReorderRows(float** plane, int n, int rows, bool merge);
void ReorderColumns(float** plane, int width, int n, int cols, bool merge);

} // namespace dornakell::lifting::detail
