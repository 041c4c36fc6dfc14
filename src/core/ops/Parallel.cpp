#include "ops/Parallel.h"

#include <atomic>
#include <system_error>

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
    int threads = MaxThreads();
    if (minPerThread < 1) minPerThread = 1;
    threads = std::min(threads, n / minPerThread);
    if (threads <= 1) {
        body(0, n);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads - 1));
    const int chunk = n / threads, extra = n % threads;
    int begin = 0;
    for (int t = 0; t < threads; ++t) {
        const int end = begin + chunk + (t < extra ? 1 : 0);
        if (t == threads - 1) {
            body(begin, end);
        } else {
            try {
                pool.emplace_back(body, begin, end);
            } catch (...) {
                // No thread to be had: the rest runs here, in order.
                body(begin, n);
                break;
            }
        }
        begin = end;
    }
    for (auto& th : pool) th.join();
}

} // namespace dornakell::ops
