#include "classic/Microcalcifications.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dornakell {
namespace {

float T(float v) { return std::fabs(std::trunc(v)); }

// Sum of the block rows r0 … r1 − 1, columns c0 … c1 − 1, in row order.
float BlockSum(const float* p, int w, int r0, int r1, int c0, int c1) {
    float s = 0;
    for (int r = r0; r < r1; ++r)
        for (int x = c0; x < c1; ++x) s += p[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    return s;
}

// v = v·0 where −m ≤ v < m, over the block.
void ClearBelow(float* p, int w, int r0, int r1, int c0, int c1, float m) {
    for (int r = r0; r < r1; ++r)
        for (int x = c0; x < c1; ++x) {
            float& v = p[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            if (-m <= v && v < m) v = v * 0;
        }
}

// Rows (or columns) i with i < n / 2^k, the quotient real-valued.
int CountBelow(int n, int k) {
    const double bound = static_cast<double>(n) / std::pow(2.0, k);
    return static_cast<int>(std::min(static_cast<double>(n), std::ceil(bound)));
}

} // namespace

float RemapCoefficient(float v) {
    if (T(v) < 10) v = 0;
    if (T(v) >= 10 && T(v) <= 19) v = 20 - 2 * T(v);
    if (T(v) >= 10) v = static_cast<float>(v * 1.1);
    return v;
}

void EnhanceMicrocalcifications(float* plane, int w, int h, int L, int K, float& runningMax,
                                float& runningMin) {
    if (w <= 0 || h <= 0) return;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // 1. Weak, middling and strong coefficients.
    for (size_t i = 0; i < n; ++i) plane[i] = RemapCoefficient(plane[i]);

    // 2. Band means; the divisors are integer quotients except the last.
    const long long area = static_cast<long long>(w) * h;
    const int w2 = w / 2, h2 = h / 2, w4 = w / 4, h4 = h / 4;
    const float quarter = static_cast<float>(area / 4);
    const float mTR = BlockSum(plane, w, 0, h2, w2, w) / quarter;
    const float mBR = BlockSum(plane, w, h2, h, w2, w) / quarter;
    const float mBL = BlockSum(plane, w, h2, h, 0, w2) / quarter;
    const int rK = CountBelow(h, K), cK = CountBelow(w, K);
    const float mLL = static_cast<float>(BlockSum(plane, w, 0, rK, 0, cK) /
                                         (static_cast<double>(area) / std::pow(2.0, K)));

    // 3. First-level detail bands.
    ClearBelow(plane, w, 0, h2, w2, w, mTR);
    ClearBelow(plane, w, h2, h, w2, w, mBR);
    ClearBelow(plane, w, h2, h, 0, w2, mBL);

    // 4. Second-level detail bands.
    const float T2 = static_cast<float>(6.0125 * mLL);
    ClearBelow(plane, w, h4, h2, w4, w2, T2);
    ClearBelow(plane, w, 0, h4, w4, w2, T2);
    ClearBelow(plane, w, h4, h2, 0, w4, T2);

    // 5. The top-left quarter-size block as a list; its first w·h/4^L values
    // widen the running extremes (never reading past the end of the list).
    std::vector<float> list;
    list.reserve(static_cast<size_t>(h4) * static_cast<size_t>(w4));
    for (int r = 0; r < h4; ++r)
        for (int x = 0; x < w4; ++x) list.push_back(plane[static_cast<size_t>(r) * w + x]);
    const double take = static_cast<double>(area) / (std::pow(2.0, L) * std::pow(2.0, L));
    for (size_t l = 0; l < list.size() && static_cast<double>(l) < take; ++l) {
        if (list[l] > runningMax) runningMax = list[l];
        if (list[l] < runningMin) runningMin = list[l];
    }

    // 6. Low band: the brightest raised by about a fifth, the rest lowered.
    const float R = runningMax - T(runningMin);
    const int rL = CountBelow(h, L), cL = CountBelow(w, L);
    for (int r = 0; r < rL; ++r)
        for (int x = 0; x < cL; ++x) {
            float& v = plane[static_cast<size_t>(r) * w + x];
            v = v > R ? static_cast<float>(v * 1.201) : static_cast<float>(v * 0.85);
        }
}

} // namespace dornakell
