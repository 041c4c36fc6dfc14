#include "session/FirstTouch.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "session/Threads.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels answer EINVAL
#endif

#if defined(__SANITIZE_ADDRESS__)
#define DK_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DK_PLAIN_HEAP 1
#endif
#endif

namespace dornakell {

namespace {

#ifndef DK_PLAIN_HEAP
size_t PageBytes() {
    static const size_t page = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<size_t>(n) : size_t{4096};
    }();
    return page;
}

[[maybe_unused]] size_t MappedBytes(size_t bytes) { return (bytes + PageBytes() - 1) / PageBytes() * PageBytes(); }

// At most this many freed buffers of at most this many bytes in all are kept.
constexpr int kKeptBuffers = 2;
constexpr size_t kKeptBytes = size_t{320} << 20;

struct Kept {
    void* p = nullptr;
    size_t bytes = 0;  // mapped bytes
};

std::mutex g_keptMutex;
Kept g_kept[kKeptBuffers];

// The kept buffer that fits a request of `bytes` (mapped size from bytes to
// an eighth more), taken out of the list; else null.
void* TakeKept(size_t bytes) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    for (Kept& k : g_kept) {
        if (k.p && k.bytes >= bytes && k.bytes - bytes <= bytes / 8) {
            void* p = k.p;
            k = Kept{};
            return p;
        }
    }
    return nullptr;
}

void Unmap(Kept& k) noexcept {
    if (k.p) ::munmap(k.p, k.bytes);
    k = Kept{};
}
#endif

} // namespace

void* TakeBuffer(size_t bytes) {
#ifdef DK_PLAIN_HEAP
    // Under the address sanitizer every buffer stays on its checked heap.
    return ::operator new(bytes == 0 ? 1 : bytes);
#else
    if (bytes < kFirstTouchBytes) return ::operator new(bytes == 0 ? 1 : bytes);
    const size_t mapped = MappedBytes(bytes);
    if (mapped < bytes) throw std::bad_alloc();
    if (void* p = TakeKept(mapped)) return p;
    // A request that none fits: what is kept is not what this program's
    // operations are making now, so it goes back before more is mapped.
    DropKeptBuffers();
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    PrefaultForWriting(p, mapped);
    return p;
#endif
}

void GiveBuffer(void* p, size_t bytes) noexcept {
    if (!p) return;
#ifdef DK_PLAIN_HEAP
    (void)bytes;
    ::operator delete(p);
#else
    if (bytes < kFirstTouchBytes) {
        ::operator delete(p);
        return;
    }
    Kept give{p, MappedBytes(bytes)};
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        size_t held = 0;
        Kept* slot = nullptr;
        for (Kept& k : g_kept) {
            held += k.bytes;
            if (!k.p && !slot) slot = &k;
        }
        if (slot && held + give.bytes <= kKeptBytes) {
            *slot = give;
            return;
        }
    }
    Unmap(give);
#endif
}

void DropKeptBuffers() noexcept {
#ifndef DK_PLAIN_HEAP
    Kept drop[kKeptBuffers];
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        for (int i = 0; i < kKeptBuffers; ++i) {
            drop[i] = g_kept[i];
            g_kept[i] = Kept{};
        }
    }
    for (Kept& k : drop) Unmap(k);
#endif
}

size_t KeptBufferBytes() noexcept {
    size_t held = 0;
#ifndef DK_PLAIN_HEAP
    std::lock_guard<std::mutex> lock(g_keptMutex);
    for (const Kept& k : g_kept) held += k.bytes;
#endif
    return held;
}

void KeepWorkingBuffersInHeap() noexcept {
#if defined(__GLIBC__) && !defined(DK_PLAIN_HEAP)
    // Larger buffers are mapped on their own (and the big ones kept by
    // TakeBuffer); a freed smaller one stays for the next request unless the
    // free space at a pool's top exceeds twice that.
    (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kFirstTouchBytes));
    (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kFirstTouchBytes));
    // A pool grows by that much address space at a time (its pages are
    // touched only when used): each growth of a thread's pool is an
    // mprotect that stops every other thread's page faults for a moment.
    (void)::mallopt(M_TOP_PAD, static_cast<int>(kFirstTouchBytes));
#endif
}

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
