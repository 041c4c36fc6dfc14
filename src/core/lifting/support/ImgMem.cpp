// Float planes, block tables and the LiftImage record of the lifting library.
#include "lifting/support/ImgMem.h"

#include "lifting/support/Error.h"
#include "lifting/support/Mem.h"

namespace dornakell::lifting {

// Sizes over kMaxImageFloats (2^27 floats, 512 MiB) fail before n * sizeof(float) is formed, so
// the product cannot wrap.
float* IMG_AllocBlock(size_t n) {
    if (n == 0 || n > kMaxImageFloats) return nullptr;
    return static_cast<float*>(TryMalloc(n * sizeof(float), __LINE__, "Util/imgmem"));
}

float** IMG_AllocPlane(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (n > kMaxImageFloats) return nullptr;
    // The row table comes first; if the pixel block then fails, the table is released, so a null
    // result leaves nothing allocated.
    auto** rows = static_cast<float**>(TryMalloc(static_cast<size_t>(h) * sizeof(float*), __LINE__, "Util/imgmem"));
    if (!rows) return nullptr;
    float* block = IMG_AllocBlock(n);
    if (!block) {
        Free(rows);
        return nullptr;
    }
    rows[0] = block;
    // With w = 640, rows[2] points at element 1280; rows[0] stays the block's start, which
    // IMG_FreePlane hands to Free.
    for (int r = 1; r < h; ++r) rows[r] = rows[r - 1] + w;
    return rows;
}

float** IMG_AllocVectors(int count, int n) {
    if (count <= 0) return nullptr;
    auto** table = static_cast<float**>(TryMalloc(static_cast<size_t>(count) * sizeof(float*), __LINE__, "Util/imgmem"));
    if (!table) return nullptr;
    // Cleared before any block is made, so that on a failure halfway IMG_FreeVectors can walk all
    // count entries and skip those not reached.
    for (int i = 0; i < count; ++i) table[i] = nullptr;
    if (n == 0) return table;  // empty halves of a line of length 1
    for (int i = 0; i < count; ++i) {
        table[i] = n > 0 ? IMG_AllocBlock(static_cast<size_t>(n)) : nullptr;
        if (!table[i]) {
            IMG_FreeVectors(table, count);
            return nullptr;
        }
    }
    return table;
}

float*** IMG_AllocPlanes(int count, int w, int h) {
    if (count <= 0) return nullptr;
    auto*** table = static_cast<float***>(TryMalloc(static_cast<size_t>(count) * sizeof(float**), __LINE__, "Util/imgmem"));
    if (!table) return nullptr;
    for (int i = 0; i < count; ++i) table[i] = nullptr;
    // Only a size of exactly zero gives a table of null planes; a negative one fails in
    // IMG_AllocPlane.
    if (w == 0 || h == 0) return table;  // empty subbands of an axis of length 1
    for (int i = 0; i < count; ++i) {
        table[i] = IMG_AllocPlane(w, h);
        if (!table[i]) {
            IMG_FreePlanes(table, count);
            return nullptr;
        }
    }
    return table;
}

// Releases the block through plane[0] before the row table that holds its address.
void IMG_FreePlane(float** plane) {
    if (!plane) return;
    Free(plane[0]);
    Free(plane);
}

void IMG_FreeBlock(float* block) {
    // Free reports a null pointer on standard error, so empty entries are skipped here.
    if (block) Free(block);
}

void IMG_FreeVectors(float** table, int count) {
    if (!table) return;
    for (int i = 0; i < count; ++i) IMG_FreeBlock(table[i]);
    Free(table);
}

void IMG_FreePlanes(float*** table, int count) {
    if (!table) return;
    for (int i = 0; i < count; ++i) IMG_FreePlane(table[i]);
    Free(table);
}

bool IMG_InitMem(LiftImage* image, int width, int height, int planeCount, int bits) {
    // Both checks are fatal and throw before the record is changed.
    if (planeCount > 3 || planeCount <= 0) Error("IMG_InitMem", 4, kErrorFatal, "color planes", 1, 3);
    if (width == 0 || height == 0) Error("IMG_Initmem", 2, kErrorFatal, "Dimensions", ">", 0);
    image->width = width;
    image->height = height;
    image->bits = bits;
    image->planeCount = planeCount;
    for (int i = 0; i < planeCount; ++i) {
        // Overwrites the pointers without releasing old ones, so the image must hold no planes on
        // entry.
        image->planes[i] = IMG_AllocPlane(width, height);
        if (!image->planes[i]) {
            Error("IMG_InitMem", 16, kErrorWarning);
            // Planes made so far stay in the image for FreeLiftImage to release.
            return false;
        }
    }
    return true;
}

// Nulls what it releases, so a second call finds nothing to free.
void FreeLiftImage(LiftImage* image) {
    if (!image) return;
    for (auto& p : image->planes) {
        IMG_FreePlane(p);
        p = nullptr;
    }
    if (image->layout) free_int_vector(image->layout, 0, image->layoutLength - 1);
    image->layout = nullptr;
    image->layoutLength = 0;
    if (image->comments) Free(image->comments);
    image->comments = nullptr;
}

} // namespace dornakell::lifting
