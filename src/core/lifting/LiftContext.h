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

// The moments of the samples of a line, in wide numbers: row i belongs to
// the sample at position i * spacing. A level of spacing s reads and changes
// only samples at multiples of s, so the table keeps those alone (half the
// line at first: the finest level's odd samples are never changed and keep
// the moments of a lone sample, `lone`). Away from the ends of a line the
// samples' moments are equal, bit for bit, so rows are kept in runs of
// equal rows: a table takes memory by the runs, not by the samples.
struct MomentTable {
    int cols = 0;
    long long spacing = 1;
    long long count = 0;              // rows
    std::vector<long long> starts;    // run r holds rows starts[r] ... starts[r + 1] - 1
    std::vector<__float128> values;   // run r's row at r * cols
    std::vector<__float128> lone;
    // The run holding row i (0 <= i < count).
    size_t RunOf(long long i) const;
    // The first row after run r.
    long long RunEnd(size_t r) const { return r + 1 < starts.size() ? starts[r + 1] : count; }
    const __float128* RunRow(size_t r) const { return values.data() + r * static_cast<size_t>(cols); }
    // Row i; writing through it changes every row of its run.
    __float128* operator[](long long i) { return values.data() + RunOf(i) * static_cast<size_t>(cols); }
    const __float128* operator[](long long i) const { return RunRow(RunOf(i)); }
    // The moments of the sample at position pos.
    const __float128* At(long long pos) const { return pos % spacing ? lone.data() : (*this)[pos / spacing]; }
    // Appends `rows` rows equal to row (cols values), joining the last run
    // when that holds the same values.
    void Push(const __float128* row, long long rows = 1);
    explicit operator bool() const { return count > 0 && cols > 0; }
};

// A long stretch of odd samples of one weight row that all use the same Nt
// weights (the interior of a long line): odd samples a ... b-1 use
// `weights`, and the row's own cells for them stay zero and untouched (never
// made resident), so a long line's weights take memory by its ends. Only
// the plain update step reads such a row; boosted weights and the wide
// kernels have the stretch written out first (LiftContext::ExpandShared).
struct SharedWeights {
    const float* row = nullptr;
    long long a = 0, b = 0;
    std::vector<float> weights;
};

struct LiftContext {
    Host* host = nullptr;        // message boxes; null shows nothing
    LiftTuning tuning;
    // N*(N/2+1) floats (vector from 0), row r weight j at r*N + j; null until GetDual.
    float* filter = nullptr;
    int filterN = 0;             // the N it was built for
    int filterLength = 0;

    // Update weights: row k = level with spacing 2^(rows-1-k), indices from 0.
    // Zero until GetReal fills them; a coarse level fills only the start of
    // its row, and a long axis's rows end there (see NewWeights).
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

    // The shared stretch of a weight row (null: every odd sample has its own
    // weights in the row).
    const SharedWeights* SharedOf(const float* row) const;
    // Writes a row's shared stretch into its cells and forgets it.
    void ExpandShared(float* row) const;
    void ExpandAllShared() const;
    // Negates the first count weights of a row as stored: its own cells and
    // its shared weights, leaving the cells of the stretch untouched.
    void NegateStored(float* row, long long count) const;
    void ForgetShared(const float* row) const;
    // Kept beside the rows they belong to; a stretch's expansion changes
    // only how the same weights are held.
    mutable std::vector<SharedWeights> shared;
};

// A zeroed rows x cols weight matrix (rows indexed from 0) and its release;
// with rowSizes, row k holds rowSizes[k] weights (at most cols): what its
// level uses. Rows come from calloc, so the part of a row a level never
// writes (a level of spacing s uses about 1/s of it) is never made
// resident: the weights take memory by the samples of each level, not
// levels times the longest side. Throws FatalError as matrix() does when it
// cannot be had.
float** NewWeights(int rows, int cols, const size_t* rowSizes = nullptr);
void FreeWeights(float** m, int rows);

} // namespace dornakell::lifting
