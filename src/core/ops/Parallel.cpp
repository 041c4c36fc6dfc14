#include "ops/Parallel.h"

#include <atomic>

#include "session/Threads.h"

namespace dornakell::ops {

namespace {
std::atomic<int> g_maxThreads{0};
}

void SetMaxThreads(int n) { g_maxThreads = n < 0 ? 0 : n; }

int MaxThreads() {
    const int set = g_maxThreads.load();
    if (set > 0) return set;
    return ThreadCount();  // the program's one setting (DORNAKELL_THREADS)
}

void ParallelFor(int n, int minPerThread, const std::function<void(int, int)>& body) {
    if (n <= 0) return;
    // The program's pool: kept threads, and an exception in a block (say, out
    // of memory) comes back to the caller instead of ending the program.
    dornakell::ParallelFor(
        n, minPerThread < 1 ? 1 : minPerThread,
        [&](long long b, long long e) { body(static_cast<int>(b), static_cast<int>(e)); },
        MaxThreads());
}

} // namespace dornakell::ops
