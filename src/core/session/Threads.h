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
// minPerThread items. Small work stays on the calling thread. An exception
// thrown by a block is rethrown here after every thread has finished; when a
// thread cannot be started its share runs on the calling thread.
void ParallelFor(long long count, long long minPerThread, const std::function<void(long long, long long)>& body,
                 int threads = 0);

} // namespace dornakell
