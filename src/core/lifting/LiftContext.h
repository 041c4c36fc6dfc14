#pragma once
// Everything the lifting coefficients and transforms keep between calls for
// one view: the filter vector, the update weights of both axes, the moment
// tables and the dialog's tuning values. One object per view (or per run);
// it releases what it holds.
#include <vector>

#include "session/Host.h"

namespace dornakell::lifting {

// Tuning values of the parameter dialog (trackbar positions / 10 or / 100).
struct LiftTuning {
    float filterStart = 1.0f;    // s1, scale of the first interpolation position
    float filterSpacing = 1.0f;  // s2, scale of the interpolation spacing
    float filterValue = 1.0f;    // s3, scale of the interpolated values
    float predictScale = 1.0f;   // multiplier of every prediction
    float updateHigh = 0.0f;     // update weights u with -updateLow <= u < updateHigh
    float updateLow = 0.0f;      //   are boosted by 1.1 each time they are used
};

// A table of wide numbers, row i at [i]; empty until made.
struct MomentTable {
    std::vector<__float128> values;
    int cols = 0;
    __float128* operator[](int i) { return values.data() + static_cast<size_t>(i) * cols; }
    const __float128* operator[](int i) const { return values.data() + static_cast<size_t>(i) * cols; }
    explicit operator bool() const { return !values.empty(); }
};

struct LiftContext {
    Host* host = nullptr;        // message boxes; null shows nothing
    LiftTuning tuning;
    // N*(N/2+1) floats (vector from 0), row r weight j at r*N + j; null until GetDual.
    float* filter = nullptr;
    int filterN = 0;             // the N it was built for
    int filterLength = 0;

    // Update weights: row k = level with spacing 2^(rows-1-k), indices from 0.
    float** rowCoef = nullptr;
    int rowCoefRows = 0, rowCoefCols = 0;
    float** colCoef = nullptr;
    int colCoefRows = 0, colCoefCols = 0;

    // Moments of every full-resolution sample about its own position, rows x
    // Nt, from 0, in wide numbers (see Coefficients.h).
    MomentTable momentsX;
    int momentsXRows = 0;
    MomentTable momentsY;
    int momentsYRows = 0;
    int momentsCols = 0;

    LiftContext() = default;
    explicit LiftContext(Host* h) : host(h) {}
    LiftContext(const LiftContext&) = delete;
    LiftContext& operator=(const LiftContext&) = delete;
    ~LiftContext() { Release(); }

    void ReleaseFilter();
    void ReleaseRowCoef();
    void ReleaseColCoef();
    void ReleaseMoments();
    void Release();              // all of the above
};

} // namespace dornakell::lifting
