#pragma once
// Image memory of the lifting library: float planes as one contiguous block
// with a table of row pointers (so a column is walked with stride width), and
// the LiftImage record the readers fill and the analyses transform.
#include <cstddef>

namespace dornakell::lifting {

// plane[r] points at element r*width of one block; plane[0] is the block.
using Plane = float**;

struct LiftImage {
    float** planes[3] = {nullptr, nullptr, nullptr};  // absent ones are null
    int* layout = nullptr;        // subband layout of a W "packets" file (int_vector from 0)
    int layoutLength = 0;
    int width = 0;
    int height = 0;
    int bits = 0;                 // 1, 8 or 24
    int kind = 0;                 // 0 colour, 1 gray, 2 bitmap
    int planeCount = 0;           // 1 or 3
    int format = 0;               // 0 GIF, 1 raw PNM, 2 ASCII PNM, 3 BMP, 4 TXT, 6 W packets, 7 W wavelet
    char formatText[128] = {};
    char sizeText[128] = {};
    char* comments = nullptr;     // '#' lines of the header, tracked block, or null
};

// Largest number of floats one image block may hold (512 MiB); larger sizes
// fail like exhausted memory.
inline constexpr size_t kMaxImageFloats = size_t(1) << 27;

// Failures return null and print nothing; the caller reports.
float* IMG_AllocBlock(size_t n);
float** IMG_AllocPlane(int w, int h);
float** IMG_AllocVectors(int count, int n);
float*** IMG_AllocPlanes(int count, int w, int h);
void IMG_FreePlane(float** plane);                 // null is ignored
void IMG_FreeBlock(float* block);                  // null is ignored
void IMG_FreeVectors(float** table, int count);    // null is ignored
void IMG_FreePlanes(float*** table, int count);    // null is ignored
// Checks the plane count (Error 4, fatal) and the size (Error 2, fatal), then
// allocates the planes; a plane that cannot be allocated warns (Error 16) and
// gives false.
bool IMG_InitMem(LiftImage* image, int width, int height, int planeCount, int bits);
// Releases planes, layout and comments and sets them to null.
void FreeLiftImage(LiftImage* image);

// Owns a LiftImage and releases it when it goes out of scope.
struct ScopedLiftImage {
    LiftImage image;
    ScopedLiftImage() = default;
    ScopedLiftImage(const ScopedLiftImage&) = delete;
    ScopedLiftImage& operator=(const ScopedLiftImage&) = delete;
    ~ScopedLiftImage() { FreeLiftImage(&image); }
    LiftImage* operator->() { return &image; }
    LiftImage* get() { return &image; }
};

} // namespace dornakell::lifting
