// Level counts shared by the coefficients, the transforms and the reorderings.
#include "lifting/Levels.h"

#include <algorithm>
#include <cmath>

#include "lifting/support/Error.h"

namespace dornakell::lifting {

namespace {

// A logarithm's integer part as a count: 0 when not finite or negative.
int Clamp(double v, int maxLevels) {
    const int top = std::max(maxLevels, 0);
    if (!std::isfinite(v) || v < 0.0) return 0;
    if (v > static_cast<double>(top)) return top;
    return static_cast<int>(v);
}

} // namespace

int LiftLevelCount(int len, int N, int Nt, int maxLevels) {
    if (len == 1) return 0;
    const int L = std::max(N, Nt);
    const float q = static_cast<float>(len - 1) / static_cast<float>(L - 1);
    return Clamp(std::trunc(LogBase(q, 2.0f)), maxLevels);
}

int HaarLevelCount(int len, int maxLevels) {
    if (len == 1) return 0;
    return Clamp(std::ceil(LogBase(static_cast<float>(len), 2.0f)), maxLevels);
}

} // namespace dornakell::lifting
