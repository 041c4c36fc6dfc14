#pragma once
// Level-dependent scaling of the detail coefficients in the interleaved
// layout ("Linear" / "Circular" with the beta factors).
#include <string>

#include "session/Host.h"

namespace dornakell::analysis {

// How "Błąd FLWTFilter1DC  " reaches the user. The warning can come once per
// row or column and level, thousands of times for a tall scan, so the
// desktop program counts them and reports once per run; the command line
// shows every occurrence.
struct FilterWarnings {
    bool count = false;   // true: only count; false: show each one
    long long occurrences = 0;
};

void FLWTFilter1DL(float* values, int n, int stride, int step, float factor);
void FLWTFilter1DC(float* values, int n, int stride, int step, float betaX, float betaY,
                   int position, int remaining, Host& host, FilterWarnings& warnings);

// kind 0 linear, 1 circular; any other kind is refused with a message.
void FilterAPI(float* plane, int width, int height, int N, int Nt, int kind, int levels,
               float betaX, float betaY, Host& host, FilterWarnings& warnings);

inline const char* Filter1DCWarning() { return "Błąd FLWTFilter1DC  "; }
// The once-per-run text: the warning followed by how often it occurred.
std::string Filter1DCSummary(long long occurrences);

} // namespace dornakell::analysis
