// One level of the lifting transform with separate subbands, and back.
#include <cstddef>
#include <cstring>

#include "lifting/Transform.h"
#include "lifting/TransformParts.h"
#include "lifting/support/Error.h"
#include "lifting/support/ImgMem.h"
#include "lifting/support/Mem.h"

namespace dornakell::lifting {

using namespace detail;

// For odd sizes the coarse part of a line is its first ceil(n/2) samples and
// the detail part its last n/2 (what Reorder1D produces). Every subband plane
// is ceil(width/2) x ceil(height/2); the detail planes use their first
// width/2 columns (planes 1, 3) and height/2 rows (planes 2, 3), the rest is 0.

namespace {

// Runs a single level in place on the interleaved layout. An odd N takes the Haar steps, which use
// neither Nt nor the context; an even N takes the lifting steps, with the finest weights read from
// the last coefficient row.
void OneLevel(LiftContext& ctx, float** plane, int width, int height, int N, int Nt, bool inverse) {
    if (N % 2 != 0) HaarFLWT2D(plane, width, height, 1, inverse);
    else Flwt2D(ctx, plane, width, height, N, Nt, 1, inverse, true);
}

// The columns are addressed from plane[0] with a pitch of width floats, so the rows must lie back
// to back in one block.
void SplitRowsColumns(float** plane, int width, int height, bool merge) {
    if (!merge) {
        ReorderRows(plane, width, height, false);
        ReorderColumns(plane, width, height, width, false);
    } else {
        ReorderColumns(plane, width, height, width, true);
        ReorderRows(plane, width, height, true);
    }
}

// Copies between the plane's quadrants and the four subband planes.
void Quadrants(float** plane, float*** table, int width, int height, bool toTable) {
    const int cw = width - width / 2, ch = height - height / 2;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // For a 5 x 4 plane cw is 3 and ch is 2, so the sample at row 3, column 4 belongs to
            // band 3, cell [1][1].
            const int band = (r >= ch ? 2 : 0) + (c >= cw ? 1 : 0);
            float& cell = table[band][r >= ch ? r - ch : r][c >= cw ? c - cw : c];
            if (toTable) cell = plane[r][c];
            else plane[r][c] = cell;
        }
    }
}

} // namespace

// The input plane is work space: on return it holds the Mallat layout, and the table holds a copy
// of its quadrants that the caller owns.
float*** DSFLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt) {
    if (!plane || width <= 0 || height <= 0) return nullptr;
    const int cw = width - width / 2, ch = height - height / 2;
    // Allocated before the transform, so a failure here leaves the caller's plane unchanged.
    float*** table = IMG_AllocPlanes(4, cw, ch);
    if (!table) {
        Box(ctx.host, "DSFLWT2D, MEMORY_MATRIX, ABORT");
        return nullptr;
    }
    // Flwt2D throws when the coefficients are missing or too small, and the table has no other
    // owner yet.
    try {
        OneLevel(ctx, plane, width, height, N, Nt, false);
    } catch (...) {
        IMG_FreePlanes(table, 4);
        throw;
    }
    SplitRowsColumns(plane, width, height, false);
    // Quadrants skips the padding cells of odd sizes, so they are zeroed first. One memset per
    // plane relies on its rows being contiguous.
    for (int i = 0; i < 4; ++i) std::memset(table[i][0], 0, sizeof(float) * static_cast<size_t>(cw) * ch);
    Quadrants(plane, table, width, height, true);
    return table;
}

void InverseMallatFLWT2D(LiftContext& ctx, float** plane, int width, int height, int N, int Nt) {
    if (!plane || width <= 0 || height <= 0) return;
    // The lifting steps expect coarse and detail samples interleaved, so the merge has to come
    // before the inverse.
    SplitRowsColumns(plane, width, height, true);
    OneLevel(ctx, plane, width, height, N, Nt, true);
}

// The table is only read and stays with the caller; the rebuilt samples go into a new plane.
float** SFLWT2D(LiftContext& ctx, float*** table, int width, int height, int N, int Nt) {
    if (!table || width <= 0 || height <= 0) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (!table[i]) return nullptr;
    float** plane = IMG_AllocPlane(width, height);
    if (!plane) Error("SFLWT2D", 16, kErrorFatal);
    Quadrants(plane, table, width, height, false);
    try {
        InverseMallatFLWT2D(ctx, plane, width, height, N, Nt);
    } catch (...) {
        IMG_FreePlane(plane);
        throw;
    }
    return plane;
}

namespace {
void OneLevel1D(LiftContext& ctx, float* line, int len, int N, int Nt, bool inverse) {
    Flwt1D(ctx, line, len, N, Nt, 1, inverse, true);
}
} // namespace

// Leaves line transformed and split in place, besides returning the two blocks.
float** DSFLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt) {
    if (!line || len <= 0) return nullptr;
    const int coarse = len - len / 2;
    float** table = IMG_AllocVectors(2, coarse);
    if (!table) Error("DSFLWT1D", 16, kErrorFatal);
    try {
        OneLevel1D(ctx, line, len, N, Nt, false);
    } catch (...) {
        IMG_FreeVectors(table, 2);
        throw;
    }
    Reorder1D(line, len, 1, false);
    for (int i = 0; i < coarse; ++i) table[0][i] = line[i];
    // With len 5 coarse is 3: the details are line[3] and line[4], and the third slot becomes 0
    // without line[5] being read.
    for (int i = 0; i < coarse; ++i) table[1][i] = i < len / 2 ? line[coarse + i] : 0.0f;
    return table;
}

float* ISFLWT1D(LiftContext& ctx, float** table, int len, int N, int Nt) {
    if (!table || !table[0] || !table[1] || len <= 0) return nullptr;
    const int coarse = len - len / 2;
    float* v = vector(0, len - 1);
    for (int i = 0; i < coarse; ++i) v[i] = table[0][i];
    // Only len / 2 details are taken, so the padding slot of an odd length is ignored.
    for (int i = 0; i < len / 2; ++i) v[coarse + i] = table[1][i];
    try {
        InverseMallatFLWT1D(ctx, v, len, N, Nt);
    } catch (...) {
        free_vector(v, 0, len - 1);
        throw;
    }
    return v;
}

void InverseMallatFLWT1D(LiftContext& ctx, float* line, int len, int N, int Nt) {
    if (!line || len <= 0) return;
    Reorder1D(line, len, 1, true);
    OneLevel1D(ctx, line, len, N, Nt, true);
}

} // namespace dornakell::lifting
