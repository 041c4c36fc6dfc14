// Releasing what a lifting context holds.
#include "lifting/LiftContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"

namespace dornakell::lifting {

// Clears the pointer and both sizes, so a second call does nothing.
void LiftContext::ReleaseFilter() {
    if (filter) free_vector(filter, 0, filterLength - 1);
    filter = nullptr;
    filterN = filterLength = 0;
}

// Finds the first run starting after i and steps back one: with starts 0, 3, 10, row 3 gives run
// 1. An empty table has no valid answer, as the subtraction would wrap.
size_t MomentTable::RunOf(long long i) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), i);
    return static_cast<size_t>(it - starts.begin()) - 1;
}

// Compares bytes, not values, so 0 and -0 begin separate runs. cols must be set beforehand, and
// row must not point into this table's values, which the insert may move.
void MomentTable::Push(const __float128* row, long long rows) {
    if (rows <= 0) return;
    const size_t c = static_cast<size_t>(cols);
    if (starts.empty() || (c > 0 && std::memcmp(values.data() + values.size() - c, row, c * sizeof(__float128)) != 0)) {
        starts.push_back(count);
        values.insert(values.end(), row, row + c);
    }
    count += rows;
}

float** NewWeights(int rows, int cols, const size_t* rowSizes) {
    // The codes matrix() gives: 16 for no rows, 15 for an empty row.
    if (rows <= 0) Error("matrix", 16, kErrorFatal);
    if (cols <= 0) Error("matrix", 15, kErrorFatal);
    auto** m = static_cast<float**>(std::calloc(static_cast<size_t>(rows), sizeof(float*)));
    if (!m) Error("matrix", 16, kErrorFatal);
    for (int k = 0; k < rows; ++k) {
        m[k] = static_cast<float*>(std::calloc(rowSizes ? rowSizes[k] : static_cast<size_t>(cols), sizeof(float)));
        if (!m[k]) {
            // Only the k rows made so far are released; Error then throws.
            FreeWeights(m, k);
            Error("matrix", 15, kErrorFatal);
        }
    }
    return m;
}

void FreeWeights(float** m, int rows) {
    if (!m) return;
    for (int k = 0; k < rows; ++k) std::free(m[k]);
    std::free(m);
}

// The pointer leads into the vector shared, so it is good only until an entry is added or erased.
const SharedWeights* LiftContext::SharedOf(const float* row) const {
    for (const SharedWeights& s : shared)
        if (s.row == row) return &s;
    return nullptr;
}

void LiftContext::ForgetShared(const float* row) const {
    std::erase_if(shared, [&](const SharedWeights& s) { return s.row == row; });
}

void LiftContext::ExpandShared(float* row) const {
    const SharedWeights* s = SharedOf(row);
    if (!s) return;
    const size_t nt = s->weights.size();
    // Odd sample q owns cells q * nt onwards: with 4 weights, a stretch 10 ... 11 fills cells 40
    // ... 47.
    for (long long q = s->a; q < s->b; ++q) std::copy(s->weights.begin(), s->weights.end(), row + q * static_cast<long long>(nt));
    ForgetShared(row);
}

// Ends because each ExpandShared erases the entry it was given.
void LiftContext::ExpandAllShared() const {
    while (!shared.empty()) ExpandShared(const_cast<float*>(shared.back().row));
}

void LiftContext::NegateStored(float* row, long long count) const {
    const SharedWeights* s = SharedOf(row);
    // Without a stretch both bounds stay at count, so the first loop covers the whole row and the
    // second none. With 4 weights, a stretch 5 ... 19 and count 100, cells 0 ... 19 and 80 ... 99
    // are negated.
    long long skipFrom = count, skipTo = count;
    if (s) {
        const long long nt = static_cast<long long>(s->weights.size());
        skipFrom = std::min(count, s->a * nt);
        skipTo = std::min(count, s->b * nt);
        for (float& w : shared[static_cast<size_t>(s - shared.data())].weights) w = -w;
    }
    for (long long i = 0; i < skipFrom; ++i) row[i] = -row[i];
    for (long long i = skipTo; i < count; ++i) row[i] = -row[i];
}

void LiftContext::ReleaseRowCoef() {
    // Stretches are found by row address, so they must go before the rows are freed: a later
    // allocation could get the same address and match a stale entry.
    for (int k = 0; k < rowCoefRows; ++k) ForgetShared(rowCoef[k]);
    FreeWeights(rowCoef, rowCoefRows);
    rowCoef = nullptr;
    rowCoefRows = rowCoefCols = 0;
}

void LiftContext::ReleaseColCoef() {
    for (int k = 0; k < colCoefRows; ++k) ForgetShared(colCoef[k]);
    FreeWeights(colCoef, colCoefRows);
    colCoef = nullptr;
    colCoefRows = colCoefCols = 0;
}

void LiftContext::ReleaseMoments() {
    momentsX = MomentTable{};
    momentsY = MomentTable{};
    momentsXRows = momentsYRows = momentsCols = 0;
}

void LiftContext::Release() {
    ReleaseFilter();
    ReleaseRowCoef();
    ReleaseColCoef();
    ReleaseMoments();
}

} // namespace dornakell::lifting
