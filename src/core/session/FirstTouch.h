#pragma once
// Large buffers whose pages the program's threads fault in together. A
// fresh block of tens of megabytes costs more to fault in, page by page on
// one thread, than to fill; the kernel does it several times faster when the
// threads each populate their own part first.
#include <cstddef>
#include <vector>

namespace dornakell {

// Below this a buffer is left to fault in as it is filled.
constexpr size_t kFirstTouchBytes = size_t{4} << 20;

// Faults in the whole pages of [p, p + bytes) for writing, parts of it on
// the threads (the kernel fills them with zeros, as a fresh page would be).
// Nothing happens for small ranges or where the kernel cannot do it; the
// pages then fault in when they are first written, as before.
void PrefaultForWriting(void* p, size_t bytes);

// memset(p, byte, n), large ranges in parts on the threads (so their fresh
// pages fault in on every thread).
void FillParallel(void* p, int byte, size_t n);

// v's storage made ready for n elements: the same vector when it already
// has the room, else fresh storage prefaulted on the threads. The contents
// are left as they were (v is then resized or assigned by the caller).
template <class T>
void ReserveFaulted(std::vector<T>& v, size_t n) {
    if (v.capacity() >= n) return;
    std::vector<T>().swap(v);
    v.reserve(n);
    PrefaultForWriting(v.data(), n * sizeof(T));
}

// Storage for large buffers that are filled whole once they are made (the
// pictures' blocks). Freeing such a buffer and faulting in a fresh one for
// the next operation costs more than the operation itself, so the last few
// freed large buffers are kept and handed out again for a request of about
// their size; anything else gets fresh pages faulted in on the threads. The
// contents of a buffer handed out are undefined (a kept one holds what it
// held). Small requests go to the ordinary heap. TakeBuffer throws
// std::bad_alloc when memory runs out.
void* TakeBuffer(size_t bytes);
void GiveBuffer(void* p, size_t bytes) noexcept;
// Gives the kept buffers back to the system (before a phase that needs the
// memory for something else).
void DropKeptBuffers() noexcept;
// Bytes held in kept buffers (for the tests).
size_t KeptBufferBytes() noexcept;

// Makes the C heap keep working buffers below kFirstTouchBytes (a thread's
// lane and ring buffers, a writer's row buffer) in its own pool when they are
// freed, instead of mapping each one fresh and unmapping it again: a process
// that analyses one picture then faults in a few megabytes less. For a
// program's start (it changes the whole process's heap); a no-op where the C
// heap has no such settings.
void KeepWorkingBuffersInHeap() noexcept;

// v = [src, src + n), into prefaulted storage.
template <class T>
void AssignFaulted(std::vector<T>& v, const T* src, size_t n) {
    ReserveFaulted(v, n);
    v.assign(src, src + n);
}

} // namespace dornakell
