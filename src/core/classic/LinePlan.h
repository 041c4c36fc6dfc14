#pragma once
// What one pass of the classical transform needs for lines of length n: the
// line extension, a fixed sequence of assignments between cells of the padded
// buffer worked out once per pass and replayed on every line, and the ranges
// of the inverse step's sums. The filter reads are checked against the
// buffer here, once, so the kernels need no bounds of their own.
#include <vector>

#include "classic/FilterTable.h"

namespace dornakell::classic {

struct ExtOp {
    enum Mode : int { Copy, Negate, Zero };
    int dst;
    int src;
    Mode mode;
};
using ExtProgram = std::vector<ExtOp>;

// Symmetric extension of a line of n samples at pad … pad + n − 1 of a buffer
// of total cells. Types: 1 mirror about the end sample, 2 repeat it.
ExtProgram SymmetricProgram(int n, int pad, int total, int leftType, int rightType, int sign);
ExtProgram PeriodicProgram(int n, int pad, int total);

struct ForwardPlan {
    int n = 0, nl = 0;
    ExtProgram ext;
};

struct InversePlan {
    int n = 0, nl = 0, nh = 0;
    ExtProgram lowExt, highExt;
    int lowFrom = 0, lowTo = -1, highFrom = 0, highTo = -1;  // inclusive i ranges
};

struct Filters {
    const FirFilter* aL;
    const FirFilter* aH;
    const FirFilter* sL;
    const FirFilter* sH;
    int pad;
};

// Throw std::logic_error when a bank's filters would reach outside the buffer.
ForwardPlan MakeForwardPlan(const Filters& f, int n, bool symmetric);
InversePlan MakeInversePlan(const Filters& f, int n, bool symmetric);

} // namespace dornakell::classic
