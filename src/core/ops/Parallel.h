#pragma once
// Runs a loop over independent lines on several threads. Every line is still
// computed by exactly the same code, so results do not depend on the split.
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace dornakell::ops {

// Upper bound of worker threads for the pixel loops (0 = one per core). A
// tuning knob only: results are identical for every value.
void SetMaxThreads(int n);
int MaxThreads();

// Calls body(begin, end) on consecutive ranges covering [0, n). Work below
// minPerThread lines per thread stays on the calling thread.
void ParallelFor(int n, int minPerThread, const std::function<void(int, int)>& body);

} // namespace dornakell::ops
