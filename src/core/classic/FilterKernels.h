#pragma once
// The filter kernels of the classical transform on B lines side by side
// (cell k of lane c at buf[k·B + c]): the extension replayed on the padded
// lines, the forward step's correlations and the inverse step's gathered
// spreads. Every output sample is summed tap by tap in increasing tap order,
// each product formed in double and the sum rounded to a float after every
// tap, whatever the width: B = kLanes runs the wide kernels (cloned for
// AVX2, simd/Simd.h), B = 1 the plain loops for a single line.
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#include "classic/LinePlan.h"

namespace dornakell::classic {

constexpr int kLanes = 8;

// What the lanes hold the line in: the wide kernels read it widened to double
// once (each sample meets several taps); a single line stays in float and is
// widened tap by tap. Widening is exact, so either gives the same sums, and
// a long single line needs two thirds of the memory.
template <int B>
using LaneIn = std::conditional_t<B == 1, float, double>;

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
void Correlate(const LaneIn<B>* in, float* out, int pad, int count, const FirFilter& a);

// Output cell m (at pad + m) of the inverse step, m in [0, n): the low band's
// spread, then the high band's (th null: none). B is 1 or kLanes.
template <int B>
void GatherSpread(const LaneIn<B>* tl, const LaneIn<B>* th, float* u, int pad, int n, int lowFrom, int lowTo, int highFrom,
                  int highTo, const FirFilter& sl, const FirFilter& sh);

// A lane buffer of n cells. Large ones come straight from the system and go
// back to it when the pass ends: from malloc they would stay behind in the
// worker threads' arenas (glibc raises its mmap threshold after the first
// large free), and a picture with few long lines would keep its peak.
template <class T>
class WorkBuffer {
public:
    explicit WorkBuffer(size_t n) : m_bytes(n * sizeof(T)) {
        if (m_bytes >= kMapped) {
            void* p = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            m_data = static_cast<T*>(p);
        } else {
            m_small.resize(n);
            m_data = m_small.data();
        }
    }
    ~WorkBuffer() {
        if (m_bytes >= kMapped) munmap(m_data, m_bytes);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    T* data() { return m_data; }

private:
    static constexpr size_t kMapped = size_t{1} << 20;
    size_t m_bytes;
    std::vector<T> m_small;
    T* m_data = nullptr;
};

template <int B>
class Lanes {
public:
    using In = LaneIn<B>;

    // The buffers hold lines of length len (the pass at hand, never the
    // picture's longer side) and go with the Lanes: memory follows the
    // pixels whatever the shape, and nothing stays behind after a run.
    // Every cell a step reads is written first by the pass: the line, its
    // lanes past the block, the extension cells. The inverse step's two
    // halves share the one input buffer the forward step's line uses.
    Lanes(const Filters& f, int len)
        : m_f(f), m_floats(static_cast<size_t>(len + 2 * f.pad) * B),
          m_ins(std::max(static_cast<size_t>(len + 2 * f.pad), 2 * LowCells(f.pad, len)) * B) {
        const size_t lowCells = LowCells(f.pad, len);
        m_u = m_floats.data();
        m_in = m_ins.data();
        m_high = m_in + lowCells * B;
    }
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    // The bytes a Lanes for lines of length len holds.
    static size_t Bytes(int pad, int len) {
        const size_t cells = static_cast<size_t>(len + 2 * pad);
        return B * (cells * sizeof(float) + std::max(cells, 2 * LowCells(pad, len)) * sizeof(In));
    }

    // Where sample k of the line goes: the forward step's line at pad, the
    // inverse step's low half and high half each at pad of its own part.
    In* InRow(const ForwardPlan&, int k) { return m_in + static_cast<size_t>(m_f.pad + k) * B; }
    In* InRow(const InversePlan& p, int k) {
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
    static size_t LowCells(int pad, int len) { return static_cast<size_t>((len + 1) / 2 + 2 * pad); }
    Filters m_f;
    WorkBuffer<float> m_floats;
    WorkBuffer<In> m_ins;
    float* m_u;
    In* m_in;
    In* m_high;
};

} // namespace dornakell::classic
