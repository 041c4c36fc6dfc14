#pragma once
// Runs a loop over independent lines on several threads. Every line is still
// computed by exactly the same code, so results do not depend on the split.
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace dornakell::ops {

// Calls body(begin, end) on consecutive ranges covering [0, n), on the
// program's threads (session/Threads: ThreadCount()). Work below
// minPerThread lines per thread stays on the calling thread.
void ParallelFor(int n, int minPerThread, const std::function<void(int, int)>& body);

} // namespace dornakell::ops
