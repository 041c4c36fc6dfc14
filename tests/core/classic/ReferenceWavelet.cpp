/*
 * Carries out a separable two-dimensional wavelet transform and its inverse with plain loops, to
 * serve as the yardstick for a faster implementation. Forward filters rows and then columns and
 * repeats this on the low-pass corner; Inverse starts at the deepest level and undoes columns
 * before rows. Each line is copied into a padded buffer, extended past both ends, filtered by
 * ForwardStep or InverseStep and copied back without its pads. Results are meant to be compared
 * bit for bit, so the order of the additions is part of the behaviour.
 */
#include "core/classic/ReferenceWavelet.h"

#include <algorithm>

namespace dktest {

using dornakell::FirFilter;

namespace {
// The product of two floats is exact in double, but the sum is rounded back to float after every
// tap. Changing the tap order, or keeping the sum in double, can therefore alter the last bits.
float Mac(float acc, float x, float a) {
    return static_cast<float>(static_cast<double>(acc) + static_cast<double>(x) * static_cast<double>(a));
}
} // namespace

// Only a reference to the bank is kept, so the bank must outlive this object. The pad is the
// longer analysis filter's tap count, for bank 12 max(9, 7) = 9 cells on each side.
ReferenceWavelet::ReferenceWavelet(const dornakell::FilterBank& bank)
    : m_bank(bank), m_pad(std::max(bank.analysisLow.Count(), bank.analysisHigh.Count())) {}

// Type 1 mirrors about the edge sample and type 2 repeats it. For a b c, type 1 at both ends
// continues to the right with b a b, type 2 with c b a. A sign of -1 negates the mirrored copies.
void ReferenceWavelet::SymmetricExtend(std::vector<float>& v, int n, int leftType, int rightType,
                                       int sign) const {
    const int pad = m_pad, last = n + 2 * pad - 1;
    // Unset cells are zero (a one-sample line mirrored at both ends).
    for (int k = 0; k < pad; ++k) v.at(k) = 0.0f;
    for (int k = pad + n; k <= last; ++k) v.at(k) = 0.0f;
    int lo = pad, hi = pad + n - 1;
    // Negated mirroring about a sample needs a zero at the centre, so for type 1 a zero is added
    // outside the line and becomes the new edge.
    if (sign == -1) {
        if (leftType == 1) { lo = lo - 1; v.at(lo) = 0; }
        if (rightType == 1) { hi = hi + 1; v.at(hi) = 0; }
    }
    const int L = lo, H = hi, m = H - L + 1;
    // This is twice the length less one for each type 1 end. Three samples repeat after 4 cells
    // with type 1 at both ends, after 5 with one of each, and after 6 with type 2 at both.
    const int period = 2 * (H - L) + 2 - (leftType == 1) - (rightType == 1);
    if (leftType == 2) { lo = lo - 1; v.at(lo) = sign == -1 ? -v.at(L) : v.at(L); }
    // Must be set before the left side is filled by period, since with type 2 at both ends that
    // loop reads this cell.
    if (rightType == 2) { hi = hi + 1; v.at(hi) = sign == -1 ? -v.at(H) : v.at(H); }
    const int leftCount = std::min(m - 2, lo);
    for (int k = 0; k < leftCount; ++k) {
        lo = lo - 1;
        v.at(lo) = sign == -1 ? -v.at(L + 1 + k) : v.at(L + 1 + k);
    }
    // Walks outwards so that each source cell is already filled. With one sample and type 1 at
    // both ends the period is 0, and each cell copies itself and keeps its zero.
    while (lo > 0) { lo = lo - 1; v.at(lo) = v.at(lo + period); }
    const int rightCount = std::min(m - 2, last - hi);
    for (int k = 0; k < rightCount; ++k) {
        hi = hi + 1;
        v.at(hi) = sign == -1 ? -v.at(H - 1 - k) : v.at(H - 1 - k);
    }
    while (hi < last) { hi = hi + 1; v.at(hi) = v.at(hi - period); }
}

void ReferenceWavelet::PeriodicExtend(std::vector<float>& v, int n) const {
    const int pad = m_pad;
    // Going down lets lines shorter than the pad wrap repeatedly: with n = 2 and pad = 4, cell 1
    // copies cell 3, which was filled two steps earlier.
    for (int k = pad - 1; k >= 0; --k) v.at(k) = v.at(k + n);
    for (int k = pad + n; k <= n + 2 * pad - 1; ++k) v.at(k) = v.at(k - n);
}

void ReferenceWavelet::ForwardStep(std::vector<float>& v, std::vector<float>& u, int n, bool symmetric) const {
    const FirFilter& aL = m_bank.analysisLow;
    const FirFilter& aH = m_bank.analysisHigh;
    const int pad = m_pad;
    if (symmetric) {
        // The parity of the low-pass length sets the mirroring for both filters, because they read
        // the same extended line.
        const int t = aL.Count() % 2 == 0 ? 2 : 1;
        SymmetricExtend(v, n, t, t, +1);
    } else {
        PeriodicExtend(v, n);
    }
    // The low half takes the extra sample of an odd line: n = 5 gives 3 low and 2 high values.
    const int nl = (n + 1) / 2;
    for (int i = 0; i < nl; ++i) {
        float s = 0;
        for (int j = 0; j < aL.Count(); ++j) s = Mac(s, v.at(pad + 2 * i + aL.first + j), aL[j]);
        u.at(pad + i) = s;
    }
    for (int i = nl; i < n; ++i) {
        float s = 0;
        for (int j = 0; j < aH.Count(); ++j) s = Mac(s, v.at(pad + 2 * (i - nl) + aH.first + j), aH[j]);
        u.at(pad + i) = s;
    }
}

void ReferenceWavelet::InverseStep(std::vector<float>& v, std::vector<float>& u, int n, bool symmetric) const {
    const FirFilter& sL = m_bank.synthesisLow;
    const FirFilter& sH = m_bank.synthesisHigh;
    const int cL = m_bank.analysisLow.Count();
    const int pad = m_pad, nl = (n + 1) / 2, nh = n / 2;
    std::vector<float> t(static_cast<size_t>(nl + 2 * pad));
    for (int k = 0; k < nl; ++k) t.at(pad + k) = v.at(pad + k);
    // The right end depends on the parity of n. With 9 taps and n = 6 the lows come from positions
    // 0, 2, 4; position 6 mirrors to 4, so the last low is repeated, type 2. With n = 5 it mirrors
    // to 2, type 1.
    if (symmetric) SymmetricExtend(t, nl, cL % 2 == 0 ? 2 : 1, n % 2 == 0 ? 2 : 1, +1);
    else PeriodicExtend(t, nl);
    for (int k = 0; k < n + 2 * pad; ++k) u.at(k) = 0;
    // Visits every shift whose taps touch outputs 0 to n - 1. For 7 taps from -3 and n = 8, i runs
    // from -1 to 5; the outer ones read extended cells, and their spill lands in the pads.
    for (int i = (-(sL.Count() - 1 + sL.first)) / 2; i <= (n - 1 - sL.first) / 2; ++i)
        for (int j = 0; j < sL.Count(); ++j) {
            float& d = u.at(pad + 2 * i + sL.first + j);
            d = Mac(d, t.at(pad + i), sL[j]);
        }
    if (nh == 0) return;  // no high-pass samples, no contribution
    for (int k = 0; k < nh; ++k) t.at(pad + k) = v.at(pad + nl + k);
    if (symmetric) {
        int type, sign;
        // An even-length bank has an antisymmetric high-pass, hence the sign -1. In the odd case
        // the highs sit at odd positions, so the left end always repeats its edge and the right
        // type is the reverse of the one used for the lows.
        if (cL % 2 == 0) { type = n % 2 == 0 ? 2 : 1; sign = -1; }
        else { type = n % 2 == 0 ? 1 : 2; sign = +1; }
        SymmetricExtend(t, nh, 2, type, sign);
    } else {
        PeriodicExtend(t, nh);
    }
    for (int i = (-(sH.Count() - 1 + sH.first)) / 2; i <= (n - 1 - sH.first) / 2; ++i)
        for (int j = 0; j < sH.Count(); ++j) {
            float& d = u.at(pad + 2 * i + sH.first + j);
            d = Mac(d, t.at(pad + i), sH[j]);
        }
}

void ReferenceWavelet::ForwardLine(const float* in, float* out, int n, int extension) {
    std::vector<float> v(static_cast<size_t>(n + 2 * m_pad)), u(v.size());
    for (int k = 0; k < n; ++k) v.at(m_pad + k) = in[k];
    // An extension of -1 follows the bank's kind, 0 forces periodic, and any other value forces
    // symmetric. InverseLine needs the same choice to undo the line.
    ForwardStep(v, u, n, (extension == -1 ? m_bank.kind : extension) != 0);
    for (int k = 0; k < n; ++k) out[k] = u.at(m_pad + k);
}

void ReferenceWavelet::InverseLine(const float* in, float* out, int n, int extension) {
    std::vector<float> v(static_cast<size_t>(n + 2 * m_pad)), u(v.size());
    for (int k = 0; k < n; ++k) v.at(m_pad + k) = in[k];
    InverseStep(v, u, n, (extension == -1 ? m_bank.kind : extension) != 0);
    for (int k = 0; k < n; ++k) out[k] = u.at(m_pad + k);
}

void ReferenceWavelet::Forward(const float* src, float* dst, int width, int height, int levels, int extension) {
    std::copy(src, src + width * height, dst);
    std::vector<float> a(static_cast<size_t>(std::max(width, height))), b(a.size());
    int w = width, h = height;
    for (int level = 0; level < levels; ++level) {
        for (int r = 0; r < h; ++r) {
            for (int x = 0; x < w; ++x) a[x] = dst[r * width + x];
            ForwardLine(a.data(), b.data(), w, extension);
            for (int x = 0; x < w; ++x) dst[r * width + x] = b[x];
        }
        for (int x = 0; x < w; ++x) {
            for (int r = 0; r < h; ++r) a[r] = dst[r * width + x];
            ForwardLine(a.data(), b.data(), h, extension);
            for (int r = 0; r < h; ++r) dst[r * width + x] = b[r];
        }
        // Halving rounds up, so a width of 7 goes to 4 and then 2, while the row stride stays the
        // full width.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

void ReferenceWavelet::Inverse(const float* src, float* dst, int width, int height, int levels, int extension) {
    std::copy(src, src + width * height, dst);
    // The sizes are recorded going down because they cannot be recovered going up: widths 7 and 8
    // both leave a low band of 4.
    std::vector<int> lowW, highW, lowH, highH;
    for (int k = 0; k < levels; ++k) {
        lowW.push_back(k == 0 ? (width + 1) / 2 : (lowW[k - 1] + 1) / 2);
        highW.push_back(k == 0 ? width / 2 : lowW[k - 1] / 2);
        lowH.push_back(k == 0 ? (height + 1) / 2 : (lowH[k - 1] + 1) / 2);
        highH.push_back(k == 0 ? height / 2 : lowH[k - 1] / 2);
    }
    std::vector<float> a(static_cast<size_t>(std::max(width, height))), b(a.size());
    for (int k = levels - 1; k >= 0; --k) {
        const int nW = lowW[k] + highW[k], nH = lowH[k] + highH[k];
        // Columns come first because Forward did them last. With rounding after every tap,
        // swapping the two passes can change the last bits.
        for (int x = 0; x < nW; ++x) {
            for (int r = 0; r < nH; ++r) a[r] = dst[r * width + x];
            InverseLine(a.data(), b.data(), nH, extension);
            for (int r = 0; r < nH; ++r) dst[r * width + x] = b[r];
        }
        for (int r = 0; r < nH; ++r) {
            for (int x = 0; x < nW; ++x) a[x] = dst[r * width + x];
            InverseLine(a.data(), b.data(), nW, extension);
            for (int x = 0; x < nW; ++x) dst[r * width + x] = b[x];
        }
    }
}

} // namespace dktest
