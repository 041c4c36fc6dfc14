#pragma once
// The separable filter-bank (Mallat) wavelet transform of the classical
// analysis. Each level filters the rows, then the columns of the top-left
// block and keeps every second sample; the low half of a line (the extra
// sample of an odd length included) comes first.
//
// Every output sample is summed tap by tap in increasing tap order, each
// product formed in double and the sum rounded to a float after every tap.
// Many lines are filtered side by side (and blocks of lines on the program's
// threads, session/Threads), but each line sees exactly that order of
// operations. Parts: LinePlan (extension and plans), FilterKernels (the
// kernels), this engine (passes over a plane).
#include <cstddef>
#include <memory>
#include <mutex>

#include "classic/FilterTable.h"

namespace dornakell {

class Host;

class ClassicWavelet {
public:
    // Refers to the bank's filters (the bank must outlive the engine). The
    // small-band warning's standard-output part goes to host->ConsoleOut
    // (standard output when host is null).
    explicit ClassicWavelet(const FilterBank& bank, Host* host = nullptr);
    ~ClassicWavelet();
    ClassicWavelet(const ClassicWavelet&) = delete;
    ClassicWavelet& operator=(const ClassicWavelet&) = delete;

    // extension: −1 the bank's own kind, 0 periodic, anything else symmetric.
    // levels ≥ 0; 0 copies. dst receives width·height values; src is unchanged
    // (src == dst is allowed).
    void Forward(const float* src, float* dst, int width, int height, int levels,
                 int extension = -1) const;
    void Inverse(const float* src, float* dst, int width, int height, int levels,
                 int extension = -1) const;

    // One line step on n plain samples (no pad cells): forward gives the low
    // half then the high half; inverse takes that layout back.
    void ForwardLine(const float* in, float* out, int n, int extension = -1) const;
    void InverseLine(const float* in, float* out, int n, int extension = -1) const;

    int Kind() const { return m_kind; }

    // The texts of the too-small low band warning.
    static const char* WarnReduce() { return "Reduce # of transform steps or increase signal size"; }
    static const char* WarnPeriodic() { return "  or switch to periodic extension"; }
    static const char* WarnTooSmall() { return "Low pass subband is too small"; }

private:
    int Extension(int extension) const { return extension == -1 ? m_kind : extension; }
    void Warn() const;

    const FirFilter& m_aLow;
    const FirFilter& m_aHigh;
    const FirFilter& m_sLow;
    const FirFilter& m_sHigh;
    int m_kind;
    int m_pad;
    Host* m_host;

    // The plane a level's rows go to before its columns come back (pictures
    // of ordinary shape), kept for the engine's next call: a forward and an
    // inverse transform share one. A call made while another holds it gets
    // one of its own.
    class Scratch;
    struct ScratchHold {
        std::unique_lock<std::mutex> lock;
        std::unique_ptr<Scratch> own;
    };
    float* ScratchPlane(size_t floats, ScratchHold& hold) const;
    mutable std::mutex m_scratchLock;
    mutable std::unique_ptr<Scratch> m_scratch;
};

} // namespace dornakell
