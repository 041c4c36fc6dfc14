#pragma once
// Runs a loop over independent lines on several threads. Every line is still
// computed by exactly the same code, so results do not depend on the split.
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace dornakell::ops {

// Calls body(begin, end) on consecutive ranges covering [0, n), on the
// program's threads (session/Threads: ThreadCount()). Work below
// minPerThread lines per thread stays on the calling thread.
void ParallelFor(int n, int minPerThread, const std::function<void(int, int)>& body);

// Calls body(begin, end) on consecutive pieces of at most `piece` lines
// covering [0, n), handed to the threads one at a time as they come free:
// a thread the machine holds back then delays one piece, not a fixed share
// of the work (short memory-bound passes, where that share is most of it).
template <class Body>
void ForEachPiece(int n, int piece, Body body) {
    if (n <= 0) return;
    piece = std::max(piece, 1);
    const int count = (n + piece - 1) / piece;
    std::atomic<int> next{0};
    ParallelFor(count, 1, [&](int, int) {
        for (int k = next++; k < count; k = next++) body(k * piece, std::min(n, (k + 1) * piece));
    });
}

} // namespace dornakell::ops
