#pragma once
// The classical transform written the plain way, one line at a time, step
// by step as described; the engine's fast form must match it bit for bit.
#include <vector>

#include "classic/FilterTable.h"

namespace dktest {

class ReferenceWavelet {
public:
    explicit ReferenceWavelet(const dornakell::FilterBank& bank);
    void Forward(const float* src, float* dst, int width, int height, int levels, int extension = -1);
    void Inverse(const float* src, float* dst, int width, int height, int levels, int extension = -1);
    // Plain lines (no pad cells).
    void ForwardLine(const float* in, float* out, int n, int extension = -1);
    void InverseLine(const float* in, float* out, int n, int extension = -1);

private:
    // Lines sit at pad … pad + n − 1 of buffers of n + 2·pad cells.
    void SymmetricExtend(std::vector<float>& v, int n, int leftType, int rightType, int sign) const;
    void PeriodicExtend(std::vector<float>& v, int n) const;
    void ForwardStep(std::vector<float>& v, std::vector<float>& u, int n, bool symmetric) const;
    void InverseStep(std::vector<float>& v, std::vector<float>& u, int n, bool symmetric) const;

    const dornakell::FilterBank& m_bank;
    int m_pad;
};

} // namespace dktest
