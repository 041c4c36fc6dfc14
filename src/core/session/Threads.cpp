#include "session/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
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

namespace {

// Worker threads kept for the life of the process: starting threads for
// every pass costs more than a small pass (milliseconds on a busy machine).
// One job at a time; its shares are taken by the caller and the workers
// through a counter, so a missing or late worker only means fewer helpers.
class Pool {
public:
    static Pool& Get() {
        static Pool* pool = new Pool;  // never destroyed: workers may still wait at exit
        return *pool;
    }

    // Runs share(t) for every t in [0, shares); false (nothing run) when
    // called from a worker or while another job runs: the caller then runs
    // the shares itself.
    bool Run(long long shares, const std::function<void(long long)>& share) {
        if (t_worker) return false;
        std::unique_lock<std::mutex> submit(m_submit, std::try_to_lock);
        if (!submit.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lk(m_lock);
            Grow(static_cast<int>(std::min<long long>(shares - 1, kMostThreads)));
            m_job = &share;
            m_shares = shares;
            m_next = 0;
            m_finished = 0;
            ++m_generation;
        }
        m_wake.notify_all();
        const long long mine = Take(share, shares);
        std::unique_lock<std::mutex> lk(m_lock);
        m_finished += mine;
        m_done.wait(lk, [&] { return m_finished == m_shares && m_active == 0; });
        m_job = nullptr;
        return true;
    }

private:
    long long Take(const std::function<void(long long)>& share, long long shares) {
        long long done = 0;
        for (long long t = m_next.fetch_add(1); t < shares; t = m_next.fetch_add(1)) {
            share(t);
            ++done;
        }
        return done;
    }

    void Grow(int workers) {
        while (static_cast<int>(m_threads.size()) < workers) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (...) {
                return;  // no more threads to be had: the others share the work
            }
        }
    }

    void Work() {
        t_worker = true;
        unsigned long long seen = 0;
        std::unique_lock<std::mutex> lk(m_lock);
        for (;;) {
            m_wake.wait(lk, [&] { return m_generation != seen; });
            seen = m_generation;
            if (!m_job) continue;
            const std::function<void(long long)>* job = m_job;
            const long long shares = m_shares;
            ++m_active;
            lk.unlock();
            const long long mine = Take(*job, shares);
            lk.lock();
            m_finished += mine;
            --m_active;
            if (m_finished == m_shares && m_active == 0) m_done.notify_all();
        }
    }

    static thread_local bool t_worker;
    std::mutex m_submit;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    const std::function<void(long long)>* m_job = nullptr;
    long long m_shares = 0;
    std::atomic<long long> m_next{0};
    long long m_finished = 0;
    int m_active = 0;
    unsigned long long m_generation = 0;
    std::vector<std::thread> m_threads;
};

thread_local bool Pool::t_worker = false;

} // namespace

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
    const std::function<void(long long)> share = [&](long long t) {
        try {
            body(count * t / nt, count * (t + 1) / nt);
        } catch (...) {
            errors[static_cast<size_t>(t)] = std::current_exception();
        }
    };
    if (!Pool::Get().Run(nt, share))
        for (long long t = 0; t < nt; ++t) share(t);  // nested or concurrent: here, in order
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

} // namespace dornakell
