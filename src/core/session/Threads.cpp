#include "session/Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace dornakell {

namespace {

// More threads than this buys nothing on any machine we run on and would
// only multiply the per-thread buffers.
constexpr long kMostThreads = 256;

std::atomic<int> g_fixed{0};
std::atomic<const std::atomic<int>*> g_source{nullptr};

// The first line of a small file, empty when it cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// CPUs of the affinity mask (0 when it cannot be read).
int AffinityCpus() {
#if defined(__linux__) && defined(CPU_ALLOC)
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) return 0;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int error = errno;
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return count;
        if (error != EINVAL) return 0;  // EINVAL: the kernel's mask is larger than the set
    }
#endif
    return 0;
}

// The smallest CPU limit of the process's control group and its parents
// (cgroup v2), or of its cpu controller (v1); 0 when none is set.
int QuotaCpus() {
#if defined(__linux__)
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    int best = 0;
    auto take = [&](int cpus) {
        if (cpus > 0 && (best == 0 || cpus < best)) best = cpus;
    };
    while (std::getline(groups, line)) {
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos) continue;
        if (controllers.empty()) {
            // v2: every level from the group up to the root may set a limit.
            for (;;) {
                take(CpusFromCpuMax(FirstLine("/sys/fs/cgroup" + (path == "/" ? "" : path) + "/cpu.max").c_str()));
                if (path == "/") break;
                const size_t cut = path.find_last_of('/');
                path = cut == 0 ? "/" : path.substr(0, cut);
            }
            continue;
        }
        std::stringstream names(controllers);
        std::string name;
        bool cpu = false;
        while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
        if (!cpu) continue;
        // v1: the controller's mount; a container sees its own group at the root.
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
            for (const std::string& dir : {std::string(mount) + (path == "/" ? "" : path), std::string(mount)}) {
                const std::string quota = FirstLine(dir + "/cpu.cfs_quota_us");
                const std::string period = FirstLine(dir + "/cpu.cfs_period_us");
                if (quota.empty() || period.empty()) continue;
                take(CpusFromQuota(std::atoll(quota.c_str()), std::atoll(period.c_str())));
            }
    }
    return best;
#else
    return 0;
#endif
}

} // namespace

int CpusFromQuota(long long quotaMicros, long long periodMicros) {
    if (quotaMicros <= 0 || periodMicros <= 0) return 0;
    const long long cpus = quotaMicros / periodMicros + (quotaMicros % periodMicros != 0 ? 1 : 0);
    return static_cast<int>(std::min<long long>(cpus, kMostThreads));
}

int CpusFromCpuMax(const char* text) {
    if (!text) return 0;
    long long quota = 0, period = 0;
    char extra = 0;
    // "max 100000" (no limit) does not start with a number: 0.
    if (std::sscanf(text, "%lld %lld %c", &quota, &period, &extra) != 2) return 0;
    return CpusFromQuota(quota, period);
}

int AvailableCpus() {
    static const int cpus = [] {
        int n = AffinityCpus();
        if (n <= 0) {
            const unsigned hw = std::thread::hardware_concurrency();
            n = hw == 0 ? 1 : static_cast<int>(std::min<unsigned>(hw, kMostThreads));
        }
        const int quota = QuotaCpus();
        if (quota > 0) n = std::min(n, quota);
        return std::clamp(n, 1, static_cast<int>(kMostThreads));
    }();
    return cpus;
}

int ThreadCountFrom(const char* text) {
    if (!text) return AvailableCpus();
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return AvailableCpus();  // also rejects a sign
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (errno != 0 || *end != '\0' || v < 1 || v > kMostThreads) return AvailableCpus();
    return static_cast<int>(v);
}

int ThreadCount() {
    const int fixed = g_fixed.load();
    if (fixed > 0) return fixed;
    if (const std::atomic<int>* source = g_source.load(std::memory_order_acquire)) {
        const int n = source->load(std::memory_order_relaxed);
        if (n > 0) return static_cast<int>(std::min<long>(n, kMostThreads));
    }
    return ThreadCountFrom(std::getenv("DORNAKELL_THREADS"));
}

void SetThreadCountSource(const std::atomic<int>* source) { g_source.store(source, std::memory_order_release); }

void SetThreadCount(int n) { g_fixed = std::clamp(n, 0, static_cast<int>(kMostThreads)); }

ScopedThreadCount::ScopedThreadCount(int n) : m_before(g_fixed.load()) { SetThreadCount(n); }
ScopedThreadCount::~ScopedThreadCount() { SetThreadCount(m_before); }

namespace {

// Sleeping until a 32-bit word changes, and waking sleepers on it: the
// kernel's futex on Linux (a waker needs no lock, and one call wakes as many
// as asked), C++20's atomic wait elsewhere.
void SleepWhile(std::atomic<uint32_t>& word, uint32_t value) {
#if defined(__linux__)
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    while (word.load() == value)
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
    word.wait(value);
#endif
}

void Wake(std::atomic<uint32_t>& word, int sleepers) {
#if defined(__linux__)
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, sleepers, nullptr, nullptr, 0);
#else
    if (sleepers == 1) word.notify_one();
    else word.notify_all();
#endif
}

// A short wait on a value another thread is about to change: spins for up
// to `micros` (passes follow each other within tens of microseconds, and a
// sleep and a wake-up through the kernel cost more than that), then gives up.
template <class Ready>
bool SpinFor(int micros, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

// Worker threads kept for the life of the process: starting threads for
// every pass costs more than a small pass (milliseconds on a busy machine).
// One job at a time. A job asks for as many helpers as it has shares beyond
// the caller's own, and only that many workers take part: each claims one of
// the job's tickets, then takes shares through a counter with the caller, so
// a missing or late worker only means fewer helpers. Workers wait a moment
// for the next job before they sleep, and a sleeping worker or caller is
// woken only when there is one.
class Pool {
public:
    static Pool& Get() {
        static Pool* pool = new Pool;  // never destroyed: workers may still wait at exit
        return *pool;
    }

    // Runs share(t) for every t in [0, shares); false (nothing run) when
    // called from inside a job or while another job runs: the caller then
    // runs the shares itself.
    bool Run(long long shares, const std::function<void(long long)>& share) {
        if (t_inside) return false;
        std::unique_lock<std::mutex> submit(m_submit, std::try_to_lock);
        if (!submit.owns_lock()) return false;
        t_inside = true;
        Grow(static_cast<int>(std::min<long long>(shares - 1, kMostThreads)));
        const uint32_t helpers = static_cast<uint32_t>(std::min<long long>(shares - 1, static_cast<long long>(m_threads.size())));
        m_job = &share;
        m_shares = shares;
        m_next.store(0);
        m_returned.store(0);
        const uint32_t generation = m_generation.load() + 1;
        m_slot.store(uint64_t{generation} << 32 | helpers);
        m_generation.store(generation);
        if (helpers > 0 && m_sleepers.load() > 0) Wake(m_generation, static_cast<int>(helpers));
        Take(share, shares);
        // No worker joins from here on; wait for those that did.
        const uint32_t claimed = helpers - Tickets(m_slot.exchange(uint64_t{generation} << 32));
        if (!SpinFor(kCallerSpinMicros, [&] { return m_returned.load() == claimed; })) {
            m_callerAsleep.store(true);
            for (uint32_t back = m_returned.load(); back != claimed; back = m_returned.load()) SleepWhile(m_returned, back);
            m_callerAsleep.store(false);
        }
        m_job = nullptr;
        t_inside = false;
        return true;
    }

private:
    static constexpr int kWorkerSpinMicros = 30;
    static constexpr int kCallerSpinMicros = 100;

    static uint32_t Generation(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
    static uint32_t Tickets(uint64_t slot) { return static_cast<uint32_t>(slot); }

    void Take(const std::function<void(long long)>& share, long long shares) {
        for (long long t = m_next.fetch_add(1); t < shares; t = m_next.fetch_add(1)) share(t);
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
        t_inside = true;
        // Any job still wanting helpers is the current one, also when this
        // thread started while it was being handed out.
        uint32_t seen = m_generation.load() - 1;
        for (;;) {
            uint64_t slot = m_slot.load();
            if (Generation(slot) == seen || Tickets(slot) == 0) {
                seen = Generation(slot);  // a job wanting no more helpers is left to the others
                if (!SpinFor(kWorkerSpinMicros, [&] { return m_generation.load() != seen; })) {
                    m_sleepers.fetch_add(1);
                    SleepWhile(m_generation, seen);
                    m_sleepers.fetch_sub(1);
                }
                continue;
            }
            if (!m_slot.compare_exchange_weak(slot, slot - 1)) continue;
            seen = Generation(slot);
            Take(*m_job, m_shares);
            m_returned.fetch_add(1);
            if (m_callerAsleep.load()) Wake(m_returned, 1);
        }
    }

    static thread_local bool t_inside;  // a worker, or a caller running its job
    std::mutex m_submit;                // one job at a time
    // The job: written before its slot is published, read by the workers
    // holding one of its tickets.
    const std::function<void(long long)>* m_job = nullptr;
    long long m_shares = 0;
    std::atomic<uint64_t> m_slot{0};          // the job's generation (high half), helpers still wanted (low half)
    std::atomic<uint32_t> m_generation{0};    // the latest job's generation: sleeping workers wait on it
    std::atomic<long long> m_next{0};         // next share to take
    std::atomic<uint32_t> m_returned{0};      // helpers done with the job: a sleeping caller waits on it
    std::atomic<int> m_sleepers{0};           // workers asleep (or about to be) on m_generation
    std::atomic<bool> m_callerAsleep{false};
    std::vector<std::thread> m_threads;
};

thread_local bool Pool::t_inside = false;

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
