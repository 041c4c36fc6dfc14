// Line extension programs and the plans of the forward and inverse steps.
#include "classic/LinePlan.h"

#include <algorithm>
#include <stdexcept>

namespace dornakell::classic {

ExtProgram SymmetricProgram(int n, int pad, int total, int leftType, int rightType, int sign) {
    ExtProgram p;
    const ExtOp::Mode signMode = sign < 0 ? ExtOp::Negate : ExtOp::Copy;
    auto put = [&](int dst, int src, ExtOp::Mode mode) {
        // Every source lies inside the buffer by construction; anything else
        // would be an unset cell, which is zero here.
        if (mode != ExtOp::Zero && (src < 0 || src >= total || src == dst)) mode = ExtOp::Zero;
        p.push_back({dst, src, mode});
    };
    int lo = pad, hi = pad + n - 1;
    if (sign == -1) {
        if (leftType == 1) { --lo; put(lo, 0, ExtOp::Zero); }
        if (rightType == 1) { ++hi; put(hi, 0, ExtOp::Zero); }
    }
    const int L = lo, H = hi, m = H - L + 1;
    const int period = 2 * (H - L) + 2 - (leftType == 1 ? 1 : 0) - (rightType == 1 ? 1 : 0);
    if (leftType == 2) { --lo; put(lo, L, signMode); }
    if (rightType == 2) { ++hi; put(hi, H, signMode); }
    for (int k = 0, c = std::min(m - 2, lo); k < c; ++k) { --lo; put(lo, L + 1 + k, signMode); }
    // A one-sample line mirrored at both ends has period 0: its pads are zero.
    while (lo > 0) { --lo; put(lo, lo + period, period > 0 ? ExtOp::Copy : ExtOp::Zero); }
    for (int k = 0, c = std::min(m - 2, total - 1 - hi); k < c; ++k) { ++hi; put(hi, H - 1 - k, signMode); }
    while (hi < total - 1) { ++hi; put(hi, hi - period, period > 0 ? ExtOp::Copy : ExtOp::Zero); }
    return p;
}

ExtProgram PeriodicProgram(int n, int pad, int total) {
    ExtProgram p;
    for (int k = pad - 1; k >= 0; --k) p.push_back({k, k + n, ExtOp::Copy});
    for (int k = pad + n; k <= total - 1; ++k) p.push_back({k, k - n, ExtOp::Copy});
    return p;
}

namespace {

// Types of the inverse step's high-half right end and its sign, by the
// parities of the analysis low-pass count and the line length.
void HighRightType(int cL, int n, int& type, int& sign) {
    const bool cEven = cL % 2 == 0, nEven = n % 2 == 0;
    if (cEven) { type = nEven ? 2 : 1; sign = -1; }
    else       { type = nEven ? 1 : 2; sign = +1; }
}

void Require(bool ok) {
    if (!ok) throw std::logic_error("filter bank reaches outside the line buffer");
}

} // namespace

ForwardPlan MakeForwardPlan(const Filters& f, int n, bool symmetric) {
    ForwardPlan p;
    p.n = n;
    p.nl = (n + 1) / 2;
    const int total = n + 2 * f.pad;
    if (symmetric) {
        const int t = f.aL->Count() % 2 == 0 ? 2 : 1;
        p.ext = SymmetricProgram(n, f.pad, total, t, t, +1);
    } else {
        p.ext = PeriodicProgram(n, f.pad, total);
    }
    // Reads of the low and high sums stay inside the buffer.
    if (p.nl > 0) Require(f.aL->first >= -f.pad && 2 * (p.nl - 1) + f.aL->Last() <= n + f.pad - 1);
    if (n / 2 > 0) Require(f.aH->first >= -f.pad && 2 * (n / 2 - 1) + f.aH->Last() <= n + f.pad - 1);
    return p;
}

InversePlan MakeInversePlan(const Filters& f, int n, bool symmetric) {
    InversePlan p;
    p.n = n;
    p.nl = (n + 1) / 2;
    p.nh = n / 2;
    const int pad = f.pad, cL = f.aL->Count();
    if (symmetric) {
        p.lowExt = SymmetricProgram(p.nl, pad, p.nl + 2 * pad, cL % 2 == 0 ? 2 : 1, n % 2 == 0 ? 2 : 1, +1);
        int type = 0, sign = 0;
        HighRightType(cL, n, type, sign);
        if (p.nh > 0) p.highExt = SymmetricProgram(p.nh, pad, p.nh + 2 * pad, 2, type, sign);
    } else {
        p.lowExt = PeriodicProgram(p.nl, pad, p.nl + 2 * pad);
        if (p.nh > 0) p.highExt = PeriodicProgram(p.nh, pad, p.nh + 2 * pad);
    }
    p.lowFrom = (-(f.sL->Count() - 1 + f.sL->first)) / 2;
    p.lowTo = (n - 1 - f.sL->first) / 2;
    // Without high-pass samples there is nothing to add.
    if (p.nh > 0) {
        p.highFrom = (-(f.sH->Count() - 1 + f.sH->first)) / 2;
        p.highTo = (n - 1 - f.sH->first) / 2;
    }
    auto check = [&](int from, int to, const FirFilter& s) {
        if (from > to) return;
        Require(pad + from >= 0 && pad + to <= p.nl + 2 * pad - 1);
        Require(pad + 2 * from + s.first >= 0 && pad + 2 * to + s.Last() <= n + 2 * pad - 1);
    };
    check(p.lowFrom, p.lowTo, *f.sL);
    check(p.highFrom, p.highTo, *f.sH);
    return p;
}

} // namespace dornakell::classic
