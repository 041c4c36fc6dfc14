#pragma once
// The one thread setting of the program and the loop that uses it. Kernels
// split independent lines into blocks and hand the blocks to threads; a line
// is always computed whole by one thread with the same code, so results never
// depend on the thread count.
#include <atomic>
#include <functional>

namespace dornakell {

// Threads the kernels may use: the count given to SetThreadCount, else a
// positive value in the source given to SetThreadCountSource, else the
// environment variable DORNAKELL_THREADS (a whole number from 1 up), else
// AvailableCpus(). A missing, empty, non-numeric, zero, negative or absurdly
// large value means AvailableCpus(). Read at each call, so a test can change
// it between runs.
int ThreadCount();
// The environment rule on a given text (null = unset).
int ThreadCountFrom(const char* text);

// Fixes the setting for the whole program (a benchmark or a test choosing
// its count): n >= 1 threads (at most 256); 0 goes back to the environment
// rule. Results are the same for every count.
void SetThreadCount(int n);

// A count another process may change while this one runs (a batch handing
// idle CPUs to its last inputs): ThreadCount() reads it at each call, values
// from 1 up (at most 256) counting, 0 or less falling through to the
// environment rule. Null forgets it. The value must outlive its use.
void SetThreadCountSource(const std::atomic<int>* source);

// SetThreadCount(n) for the life of the object, then the count before.
class ScopedThreadCount {
public:
    explicit ScopedThreadCount(int n);
    ~ScopedThreadCount();
    ScopedThreadCount(const ScopedThreadCount&) = delete;
    ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

private:
    int m_before;
};

// The CPUs this process may run on: those of its affinity mask, fewer when
// its control group's CPU quota allows fewer (rounded up). Worked out once.
int AvailableCpus();
// CPUs a cgroup v2 "cpu.max" text ("QUOTA PERIOD" or "max PERIOD") allows,
// rounded up; 0 when it sets no limit or cannot be read.
int CpusFromCpuMax(const char* text);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (quota -1:
// no limit).
int CpusFromQuota(long long quotaMicros, long long periodMicros);

// Calls body(first, last) on consecutive ranges that cover [0, count), on up
// to `threads` threads (0 = ThreadCount()), giving each thread at least
// minPerThread items. Small work stays on the calling thread. The blocks
// depend only on count, minPerThread and the thread count, never on which
// thread runs them. The threads are kept between calls; a call made from
// inside a block, or while another thread's call runs, runs its blocks on
// its own thread. An exception thrown by a block is rethrown here after
// every block has finished.
void ParallelFor(long long count, long long minPerThread, const std::function<void(long long, long long)>& body,
                 int threads = 0);

} // namespace dornakell
