#pragma once
// The one thread setting of the program and the loop that uses it. Kernels
// split independent lines into blocks and hand the blocks to threads; a line
// is always computed whole by one thread with the same code, so results never
// depend on the thread count.
#include <functional>

namespace dornakell {

// Threads the kernels may use: the environment variable DORNAKELL_THREADS
// (a whole number from 1 up), else every core. A missing, empty, non-numeric,
// zero, negative or absurdly large value means every core. Read at each call,
// so a test can change it between runs.
int ThreadCount();
// The same rule on a given text (null = unset).
int ThreadCountFrom(const char* text);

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
