#include "session/Threads.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace dornakell {

namespace {

// More threads than this buys nothing on any machine we run on and would
// only multiply the per-thread buffers.
constexpr long kMostThreads = 256;

int Cores() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : static_cast<int>(std::min<unsigned>(hw, kMostThreads));
}

} // namespace

int ThreadCountFrom(const char* text) {
    if (!text) return Cores();
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return Cores();  // also rejects a sign
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (errno != 0 || *end != '\0' || v < 1 || v > kMostThreads) return Cores();
    return static_cast<int>(v);
}

int ThreadCount() { return ThreadCountFrom(std::getenv("DORNAKELL_THREADS")); }

void ParallelFor(long long count, long long minPerThread, const std::function<void(long long, long long)>& body,
                 int threads) {
    if (count <= 0) return;
    long long nt = threads > 0 ? threads : ThreadCount();
    nt = std::min(nt, count / std::max(minPerThread, 1LL));
    if (nt <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(nt));
    auto share = [&](long long t) {
        try {
            body(count * t / nt, count * (t + 1) / nt);
        } catch (...) {
            errors[static_cast<size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(nt - 1));
    for (long long t = 1; t < nt; ++t) {
        try {
            pool.emplace_back(share, t);
        } catch (...) {
            share(t);  // no thread to be had: that share runs here
        }
    }
    share(0);
    for (auto& th : pool) th.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

} // namespace dornakell
