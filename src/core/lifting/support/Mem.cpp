// Tracked heap, vectors and matrices of the lifting library.
#include "lifting/support/Mem.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "lifting/support/Error.h"
#include "session/FatalError.h"
#include "session/FirstTouch.h"

namespace dornakell::lifting {

namespace {

constexpr size_t kHeader = sizeof(BlockHeader);

// Blocks whose user size does not fit the header's 32-bit field are refused.
bool SizeFits(size_t size) { return size <= size_t(INT32_MAX) - kHeader; }

// Storage for a block of `size` user bytes, null when there is none. A
// picture's plane (tens of megabytes) comes prefaulted on the threads, or as
// a large buffer the program freed before; the rest from the C heap.
void* RawAlloc(size_t size) {
    // The threshold is tested on size plus header, and RawFree repeats the same test, so a block
    // goes back to the allocator it came from.
    const size_t total = size + kHeader;
    if (total < kFirstTouchBytes) return std::malloc(total);
    try {
        return TakeBuffer(total);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// size must be the value given to RawAlloc, since it alone decides between free and GiveBuffer and
// tells GiveBuffer the length.
void RawFree(BlockHeader* h, size_t size) {
    const size_t total = size + kHeader;
    if (total < kFirstTouchBytes) std::free(h);
    else GiveBuffer(h, total);
}

void* Link(Heap& heap, void* raw, size_t size, int line, const char* file) {
    auto* h = static_cast<BlockHeader*>(raw);
    heap.bytesInUse += static_cast<long long>(size);
    if (heap.bytesInUse > heap.peakBytes) heap.peakBytes = heap.bytesInUse;
    h->guard = kBlockGuard;
    h->serial = heap.serial;
    h->file = file;
    // Keeps 16 bits of the line: 40000 is stored as -25536.
    h->line = static_cast<int16_t>(line);
    h->size = static_cast<int32_t>(size);
    // Free raises the counter too, so on a new heap Malloc, Free, Malloc gives the two blocks
    // serials 0 and 2.
    ++heap.serial;
    FillParallel(h + 1, kFreshFill, size);  // a large block: its pages faulted in on the threads
    h->prev = heap.tail;
    h->next = nullptr;
    if (heap.tail) heap.tail->next = h;
    else heap.head = h;
    heap.tail = h;
    return h + 1;
}

} // namespace

Heap& ProcessHeap() {
    static Heap heap;
    return heap;
}

void* Malloc(Heap& heap, size_t size, int line, const char* file) {
    if (size == 0) return nullptr;
    // The lock is recursive because Realloc holds it while calling Malloc and Free.
    std::lock_guard<std::recursive_mutex> guard(heap.lock);
    void* raw = SizeFits(size) ? RawAlloc(size) : nullptr;
    if (!raw) {
        std::string text = "Malloc(): allocating " + std::to_string(size) + " bytes: no memory!";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        throw FatalError(1, text);
    }
    return Link(heap, raw, size, line, file);
}

void* TryMalloc(size_t size, int line, const char* file) {
    if (size == 0 || !SizeFits(size)) return nullptr;
    Heap& heap = ProcessHeap();
    std::lock_guard<std::recursive_mutex> guard(heap.lock);
    void* raw = RawAlloc(size);
    if (!raw) return nullptr;
    return Link(heap, raw, size, line, file);
}

void Free(Heap& heap, void* p) {
    if (!p) {
        std::fprintf(stderr, "Free(%8lx): empty memory\n", 0ul);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(heap.lock);
    BlockHeader* h = HeaderOf(p);
    if (heap.guardCheck && h->guard != kBlockGuard)
        std::fprintf(stderr, "Free(%8lx): memory corrupted\n", reinterpret_cast<unsigned long>(p));
    // Copied out now because the fill below overwrites the header, and RawFree still needs the
    // size.
    const int32_t size = h->size;
    heap.bytesInUse -= size;
    if (heap.head) {
        if (h->prev) h->prev->next = h->next;
        if (h->next) h->next->prev = h->prev;
        if (heap.head == h) heap.head = h->next;
        if (heap.tail == h) heap.tail = h->prev;
        FillParallel(h, kReleasedFill, kHeader + static_cast<size_t>(size));
    }
    RawFree(h, static_cast<size_t>(size));
    ++heap.serial;
}

// Moves to a new block every time, never growing in place, so pointers into the old one go stale.
// Size 0 frees p and gives null; when Malloc throws, p is still intact.
void* Realloc(Heap& heap, void* p, size_t size, int line, const char* file) {
    std::lock_guard<std::recursive_mutex> guard(heap.lock);
    if (p && heap.guardCheck && HeaderOf(p)->guard != kBlockGuard)
        std::fprintf(stderr, "Realloc(%8lx): memory corrupted", reinterpret_cast<unsigned long>(p));
    void* fresh = Malloc(heap, size, line, file);
    if (p) {
        size_t old = static_cast<size_t>(HeaderOf(p)->size);
        // Copies the smaller size, 40 bytes when 100 shrink to 40, and must run before Free
        // overwrites the old contents.
        if (fresh) std::memcpy(fresh, p, old < size ? old : size);
        Free(heap, p);
    }
    return fresh;
}

void* Calloc(Heap& heap, size_t count, size_t elementSize, int line, const char* file) {
    // Dividing avoids the wrap of the product: with a 64-bit size_t, 2^62 elements of 8 bytes
    // would multiply to 0 and pass for an empty request.
    if (elementSize != 0 && count > SIZE_MAX / elementSize) {
        std::string text = "Malloc(): allocating " + std::to_string(SIZE_MAX) + " bytes: no memory!";
        std::fputs(text.c_str(), stderr);
        throw FatalError(1, text);
    }
    const size_t size = count * elementSize;
    void* p = Malloc(heap, size, line, file);
    if (p) FillParallel(p, 0, size);
    return p;
}

void FreeAll(Heap& heap) {
    std::lock_guard<std::recursive_mutex> guard(heap.lock);
    int count = 0;
    for (BlockHeader* h = heap.head; h; h = h->next)
        if (h->serial >= heap.releaseMark) ++count;
    if (count > 0) {
        BlockHeader* h = heap.head;
        while (h) {
            // Read before RawFree, after which h may no longer be touched.
            BlockHeader* next = h->next;
            if (h->serial >= heap.releaseMark) {
                heap.bytesInUse -= h->size;
                RawFree(h, static_cast<size_t>(h->size));
            }
            h = next;
        }
    }
    heap.head = heap.tail = nullptr;
}

int LiveBlocks(Heap& heap) {
    std::lock_guard<std::recursive_mutex> guard(heap.lock);
    int n = 0;
    for (BlockHeader* h = heap.head; h; h = h->next) ++n;
    return n;
}

void* Malloc(size_t size, int line, const char* file) { return Malloc(ProcessHeap(), size, line, file); }
void* Realloc(void* p, size_t size, int line, const char* file) { return Realloc(ProcessHeap(), p, size, line, file); }
void* Calloc(size_t count, size_t elementSize, int line, const char* file) {
    return Calloc(ProcessHeap(), count, elementSize, line, file);
}
void Free(void* p) { Free(ProcessHeap(), p); }
void FreeAll() { FreeAll(ProcessHeap()); }

namespace {

// Number of elements of the bounds (lo, hi), 0 when empty, in bytes.
size_t BoundsBytes(int lo, int hi, size_t element) {
    // Widened before subtracting, so extreme bounds do not overflow int. Bounds 1 ... 4 of doubles
    // give 32 bytes; 3 ... 2 gives 0, for which Malloc returns null.
    long long n = static_cast<long long>(hi) - lo + 1;
    return n <= 0 ? 0 : static_cast<size_t>(n) * element;
}

template <class T>
T* MakeVector(int nl, int nh, const char* where) {
    T* v = static_cast<T*>(Malloc(BoundsBytes(nl, nh, sizeof(T)), __LINE__, "Util/mem"));
    // Only empty bounds get here, since Malloc throws when memory runs out; the fatal Error throws
    // too, so v is not null below.
    if (!v) Error(where, 15, kErrorFatal);
    // Shifted so that index nl is the first element; the free functions add nl back to recover the
    // address Malloc returned.
    return v - nl;
}

template <class T>
T** MakeMatrix(int nrl, int nrh, int ncl, int nch) {
    T** m = static_cast<T**>(Malloc(BoundsBytes(nrl, nrh, sizeof(T*)), __LINE__, "Util/mem"));
    if (!m) Error("matrix", 16, kErrorFatal);
    m -= nrl;
    const size_t rowBytes = BoundsBytes(ncl, nch, sizeof(T));
    for (int i = nrl; i <= nrh; ++i) {
        T* row = nullptr;
        // If a row throws, rows nrl ... i - 1 and the row table are released before the exception
        // goes on, so a failed matrix leaves nothing on the heap.
        try {
            row = static_cast<T*>(Malloc(rowBytes, __LINE__, "Util/mem"));
        } catch (...) {
            for (int k = i - 1; k >= nrl; --k) Free(m[k] + ncl);
            Free(m + nrl);
            throw;
        }
        if (!row) {
            // The rows made so far belong to nobody once the error is thrown.
            for (int k = i - 1; k >= nrl; --k) Free(m[k] + ncl);
            Free(m + nrl);
            Error("matrix", 15, kErrorFatal);
        }
        m[i] = row - ncl;
    }
    return m;
}

// Needs the bounds the matrix was made with: nrl and ncl undo the pointer shifts and nrh sets how
// many rows are released. The column end is not needed because each header holds its block's size.
template <class T>
void ReleaseMatrix(T** m, int nrl, int nrh, int ncl) {
    if (!m) return;
    for (int i = nrh; i >= nrl; --i) Free(m[i] + ncl);
    Free(m + nrl);
}

} // namespace

float* vector(int nl, int nh) { return MakeVector<float>(nl, nh, "vector"); }
int* int_vector(int nl, int nh) { return MakeVector<int>(nl, nh, "vector"); }
double* dvector(int nl, int nh) { return MakeVector<double>(nl, nh, "vector"); }
// Null is tested before the shift, since null plus a nonzero nl would reach Free as an ordinary
// address.
void free_vector(float* v, int nl, int) { if (v) Free(v + nl); }
void free_vector(int* v, int nl, int) { if (v) Free(v + nl); }
void free_int_vector(int* v, int nl, int) { if (v) Free(v + nl); }
void free_dvector(double* v, int nl, int) { if (v) Free(v + nl); }
float** matrix(int nrl, int nrh, int ncl, int nch) { return MakeMatrix<float>(nrl, nrh, ncl, nch); }
double** dmatrix(int nrl, int nrh, int ncl, int nch) { return MakeMatrix<double>(nrl, nrh, ncl, nch); }
void free_matrix(float** m, int nrl, int nrh, int ncl, int) { ReleaseMatrix(m, nrl, nrh, ncl); }
void free_dmatrix(double** m, int nrl, int nrh, int ncl, int) { ReleaseMatrix(m, nrl, nrh, ncl); }

} // namespace dornakell::lifting
