#pragma once
// The filter kernels of the classical transform on B lines side by side
// (cell k of lane c at buf[k·B + c]): the extension replayed on the padded
// lines, the forward step's correlations and the inverse step's gathered
// spreads. Every output sample is summed tap by tap in increasing tap order,
// each product formed in double and the sum rounded to a float after every
// tap, whatever the width: B = kLanes runs the wide kernels (cloned for
// AVX2, simd/Simd.h), B = 1 the plain loops for a single line.
#include <cstddef>
#include <vector>

#include "classic/LinePlan.h"

namespace dornakell::classic {

constexpr int kLanes = 8;

template <int B, class T>
void Replay(T* buf, const ExtProgram& prog) {
    for (const ExtOp& op : prog) {
        T* d = buf + static_cast<size_t>(op.dst) * B;
        const T* s = buf + static_cast<size_t>(op.src) * B;
        switch (op.mode) {
        case ExtOp::Copy:   for (int c = 0; c < B; ++c) d[c] = s[c]; break;
        case ExtOp::Negate: for (int c = 0; c < B; ++c) d[c] = -s[c]; break;
        case ExtOp::Zero:   for (int c = 0; c < B; ++c) d[c] = T(0); break;
        }
    }
}

// out(i) = Σ_j in(2i + first + j)·a[j] for i in [0, count), written at out + i.
// B is 1 or kLanes.
template <int B>
void Correlate(const double* in, float* out, int pad, int count, const FirFilter& a);

// Output cell m (at pad + m) of the inverse step, m in [0, n): the low band's
// spread, then the high band's (th null: none). B is 1 or kLanes.
template <int B>
void GatherSpread(const double* tl, const double* th, float* u, int pad, int n, int lowFrom, int lowTo, int highFrom,
                  int highTo, const FirFilter& sl, const FirFilter& sh);

template <int B>
class Lanes {
public:
    // The buffers hold lines of length len (the pass at hand, never the
    // picture's longer side) and go with the Lanes: memory follows the
    // pixels whatever the shape, and nothing stays behind after a run.
    // Every cell a step reads is written first by the pass: the line, its
    // lanes past the block, the extension cells.
    Lanes(const Filters& f, int len) : m_f(f) {
        const size_t cells = Cells(len);
        m_floats.resize(cells);
        m_doubles.resize(2 * cells);
        m_u = m_floats.data();
        m_in = m_doubles.data();
        m_high = m_in + cells;
    }
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    // Where sample k of the line goes, widened (exactly) to double once, as
    // each sample meets several taps: the forward step's line at pad, the
    // inverse step's low half and high half each at pad of its own buffer.
    double* InRow(const ForwardPlan&, int k) { return m_in + static_cast<size_t>(m_f.pad + k) * B; }
    double* InRow(const InversePlan& p, int k) {
        return k < p.nl ? m_in + static_cast<size_t>(m_f.pad + k) * B
                        : m_high + static_cast<size_t>(m_f.pad + k - p.nl) * B;
    }
    const float* Out() const { return m_u; }

    // line → u (low half then high half at pad).
    void Forward(const ForwardPlan& p) {
        const int pad = m_f.pad;
        Replay<B>(m_in, p.ext);
        Correlate<B>(m_in, m_u + static_cast<size_t>(pad) * B, pad, p.nl, *m_f.aL);
        // The high sums start at sample 2(i − nl) + first.
        Correlate<B>(m_in, m_u + static_cast<size_t>(pad + p.nl) * B, pad, p.n / 2, *m_f.aH);
    }

    void Inverse(const InversePlan& p) {
        Replay<B>(m_in, p.lowExt);
        if (p.nh > 0) Replay<B>(m_high, p.highExt);
        GatherSpread<B>(m_in, p.nh > 0 ? m_high : nullptr, m_u, m_f.pad, p.n, p.lowFrom, p.lowTo, p.highFrom,
                        p.highTo, *m_f.sL, *m_f.sH);
    }

private:
    size_t Cells(int len) const { return static_cast<size_t>(len + 2 * m_f.pad) * B; }
    Filters m_f;
    std::vector<float> m_floats;
    std::vector<double> m_doubles;
    float* m_u;
    double* m_in;
    double* m_high;
};

} // namespace dornakell::classic
