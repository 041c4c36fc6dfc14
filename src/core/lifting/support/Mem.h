#pragma once
// The lifting library's tracked heap: every block carries a header and sits on
// one list, so leaks can be listed and everything released at once, plus the
// vectors and matrices with arbitrary index bounds built on it.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace dornakell::lifting {

// Written in front of every block handed out by Malloc (fields in this order).
struct BlockHeader {
    uint32_t guard;        // kBlockGuard
    int32_t serial;        // serial counter when the block was made
    BlockHeader* prev;     // next older live block
    BlockHeader* next;     // next newer live block
    const char* file;      // caller's source module
    int32_t line;          // caller's source line (from a 16-bit value)
    int32_t size;          // user bytes
};
inline constexpr uint32_t kBlockGuard = 0xF9A42BB1u;
inline constexpr unsigned char kFreshFill = 0x02;
inline constexpr unsigned char kReleasedFill = 0x03;

// The tracker: one list of live blocks with its counters. The library uses
// ProcessHeap(); a separate Heap lets FreeAll be exercised without touching
// blocks that others own.
struct Heap {
    BlockHeader* head = nullptr;   // oldest live block
    BlockHeader* tail = nullptr;   // newest live block
    int32_t serial = 0;            // +1 per Malloc and per Free
    long long bytesInUse = 0;
    long long peakBytes = 0;
    bool guardCheck = false;       // never switched on by the program
    int32_t releaseMark = 0;       // FreeAll releases blocks with serial >= this
    std::recursive_mutex lock;
};
Heap& ProcessHeap();

// Size 0 gives null and no message. Out of memory writes
// "Malloc(): allocating %u bytes: no memory!" and throws FatalError(1).
void* Malloc(size_t size, int line, const char* file);
void* Realloc(void* p, size_t size, int line, const char* file);
void* Calloc(size_t count, size_t elementSize, int line, const char* file);
void Free(void* p);
void FreeAll();
// The same on a given tracker.
void* Malloc(Heap& heap, size_t size, int line, const char* file);
void* Realloc(Heap& heap, void* p, size_t size, int line, const char* file);
void* Calloc(Heap& heap, size_t count, size_t elementSize, int line, const char* file);
void Free(Heap& heap, void* p);
void FreeAll(Heap& heap);
// Like Malloc but returns null, silently, when the memory is not there (or the
// size does not fit the header's 32-bit field): for image memory, whose
// callers report the failure themselves.
void* TryMalloc(size_t size, int line, const char* file);
// Number of live blocks on a tracker's list.
int LiveBlocks(Heap& heap);
inline BlockHeader* HeaderOf(void* p) { return static_cast<BlockHeader*>(p) - 1; }

// v[nl] ... v[nh] valid; failure -> Error("vector", 15, 1).
float* vector(int nl, int nh);
int* int_vector(int nl, int nh);
void free_vector(float* v, int nl, int nh);
void free_vector(int* v, int nl, int nh);
void free_int_vector(int* v, int nl, int nh);
// m[i][j] valid for nrl <= i <= nrh, ncl <= j <= nch; rows are separate blocks.
// No rows -> Error("matrix", 16, 1); no columns -> Error("matrix", 15, 1).
float** matrix(int nrl, int nrh, int ncl, int nch);
void free_matrix(float** m, int nrl, int nrh, int ncl, int nch);
// Double-precision forms, for the coefficient construction.
double* dvector(int nl, int nh);
void free_dvector(double* v, int nl, int nh);
double** dmatrix(int nrl, int nrh, int ncl, int nch);
void free_dmatrix(double** m, int nrl, int nrh, int ncl, int nch);

} // namespace dornakell::lifting
