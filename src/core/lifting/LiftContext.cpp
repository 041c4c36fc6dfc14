// Releasing what a lifting context holds.
#include "lifting/LiftContext.h"

#include "lifting/support/Mem.h"

namespace dornakell::lifting {

void LiftContext::ReleaseFilter() {
    if (filter) free_vector(filter, 0, filterLength - 1);
    filter = nullptr;
    filterN = filterLength = 0;
}

void LiftContext::ReleaseRowCoef() {
    if (rowCoef) free_matrix(rowCoef, 0, rowCoefRows - 1, 0, rowCoefCols - 1);
    rowCoef = nullptr;
    rowCoefRows = rowCoefCols = 0;
}

void LiftContext::ReleaseColCoef() {
    if (colCoef) free_matrix(colCoef, 0, colCoefRows - 1, 0, colCoefCols - 1);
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
