#include "ops/Parallel.h"

#include "session/Threads.h"

namespace dornakell::ops {

void ParallelFor(int n, int minPerThread, const std::function<void(int, int)>& body) {
    if (n <= 0) return;
    // The program's pool: kept threads, and an exception in a block (say, out
    // of memory) comes back to the caller instead of ending the program.
    dornakell::ParallelFor(
        n, minPerThread < 1 ? 1 : minPerThread,
        [&](long long b, long long e) { body(static_cast<int>(b), static_cast<int>(e)); });
}

} // namespace dornakell::ops
