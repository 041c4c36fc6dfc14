#include "session/FirstTouch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "session/Threads.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels answer EINVAL
#endif

namespace dornakell {

void PrefaultForWriting(void* p, size_t bytes) {
    if (!p || bytes < kFirstTouchBytes) return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const uintptr_t page = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (end <= begin) return;
    // Pieces of 2 MB: enough per call to keep the system call's share small,
    // enough pieces for every thread.
    constexpr uintptr_t kPiece = uintptr_t{2} << 20;
    const long long pieces = static_cast<long long>((end - begin + kPiece - 1) / kPiece);
    ParallelFor(pieces, 1, [&](long long first, long long last) {
        const uintptr_t from = begin + static_cast<uintptr_t>(first) * kPiece;
        const uintptr_t to = std::min(end, begin + static_cast<uintptr_t>(last) * kPiece);
        // A refusal (an old kernel) only means the pages fault in later.
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
}

void FillParallel(void* p, int byte, size_t n) {
    if (!p || n == 0) return;
    if (n < kFirstTouchBytes) {
        std::memset(p, byte, n);
        return;
    }
    constexpr size_t kPiece = size_t{1} << 20;
    auto* bytes = static_cast<unsigned char*>(p);
    ParallelFor(static_cast<long long>((n + kPiece - 1) / kPiece), 2, [&](long long first, long long last) {
        const size_t from = static_cast<size_t>(first) * kPiece;
        const size_t to = std::min(n, static_cast<size_t>(last) * kPiece);
        std::memset(bytes + from, byte, to - from);
    });
}

} // namespace dornakell
