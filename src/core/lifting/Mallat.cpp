// Reordering between the interleaved layout of the lifting transform (coarse
// samples at even positions, details at odd ones) and the Mallat layout.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/TransformParts.h"
#include "lifting/support/Mem.h"
#include "session/Threads.h"

namespace dornakell::lifting {

void Reorder1D(float* line, int n, int stride, bool merge) {
    if (!line || n <= 1) return;  // nothing moves
    float* temp = vector(0, n - 1);
    const int h = n - n / 2;
    const ptrdiff_t st = stride;
    if (!merge) {
        for (int i = 0; i < h; ++i) temp[i] = line[2 * i * st];
        for (int i = 0; i < n / 2; ++i) temp[h + i] = line[(2 * i + 1) * st];
    } else {
        for (int i = 0; i < h; ++i) temp[2 * i] = line[i * st];
        for (int i = 0; i < n / 2; ++i) temp[2 * i + 1] = line[(h + i) * st];
    }
    for (int k = 0; k < n; ++k) line[k * st] = temp[k];
    free_vector(temp, 0, n - 1);
}

namespace {

int HalveUp(int v, int times) {
    for (int i = 0; i < times; ++i) v = v - v / 2;
    return v;
}

} // namespace

namespace detail {

// Rows spread over the threads, each with a buffer of half a line: a split
// keeps the odd samples aside while the even ones close up in place, a
// merge keeps the back half aside while the front half spreads out (from the
// end, so nothing is overwritten before it is read).
void ReorderRows(float** plane, int n, int rows, bool merge) {
    if (n <= 1 || rows <= 0) return;
    ParallelFor(rows, std::max(1, (1 << 16) / n), [&](long long r0, long long r1) {
        const int h = n - n / 2;
        std::vector<float> temp(static_cast<size_t>(n / 2));
        for (long long r = r0; r < r1; ++r) {
            float* line = plane[r];
            if (!merge) {
                for (int i = 0; i < n / 2; ++i) temp[i] = line[2 * i + 1];
                for (int i = 1; i < h; ++i) line[i] = line[2 * i];
                std::memcpy(line + h, temp.data(), sizeof(float) * temp.size());
            } else {
                std::memcpy(temp.data(), line + h, sizeof(float) * temp.size());
                for (int i = h - 1; i >= 1; --i) line[2 * i] = line[i];
                for (int i = 0; i < n / 2; ++i) line[2 * i + 1] = temp[i];
            }
        }
    });
}

// Columns: the same as moving whole row pieces, so tiles of columns move
// row piece by row piece, the half that would be overwritten through a
// buffer, as ReorderRows moves samples.
void ReorderColumns(float** plane, int width, int n, int cols, bool merge) {
    if (n <= 1 || cols <= 0) return;
    constexpr int kTile = 64;  // columns per tile: a 256-byte piece of a row
    const int tiles = (cols + kTile - 1) / kTile;
    float* const base = plane[0];
    // A tile holds only the columns there are: one long column takes n / 2
    // floats, not kTile times as many.
    const size_t tw = static_cast<size_t>(std::min(kTile, cols));
    const int h = n - n / 2;
    ParallelFor(tiles, std::max(1LL, (1LL << 16) / (static_cast<long long>(n) * kTile)), [&](long long t0, long long t1) {
        std::vector<float> temp(static_cast<size_t>(n / 2) * tw);
        for (long long t = t0; t < t1; ++t) {
            const int c0 = static_cast<int>(t) * kTile;
            const size_t w = static_cast<size_t>(std::min(kTile, cols - c0));
            auto piece = [&](int row) { return base + static_cast<ptrdiff_t>(row) * width + c0; };
            auto kept = [&](int i) { return &temp[static_cast<size_t>(i) * tw]; };
            // One column (a picture one sample wide) moves sample by sample:
            // a call to copy four bytes would cost more than the move.
            const size_t bytes = sizeof(float) * w;
            auto move = [&](float* dst, const float* src) {
                if (w == 1) *dst = *src;
                else std::memcpy(dst, src, bytes);
            };
            if (!merge) {
                for (int i = 0; i < n / 2; ++i) move(kept(i), piece(2 * i + 1));
                for (int i = 1; i < h; ++i) move(piece(i), piece(2 * i));
                for (int i = 0; i < n / 2; ++i) move(piece(h + i), kept(i));
            } else {
                for (int i = 0; i < n / 2; ++i) move(kept(i), piece(h + i));
                for (int i = h - 1; i >= 1; --i) move(piece(2 * i), piece(i));
                for (int i = 0; i < n / 2; ++i) move(piece(2 * i + 1), kept(i));
            }
        }
    });
}

} // namespace detail

using detail::ReorderColumns;
using detail::ReorderRows;

void MallatReorder2D(float** plane, int width, int height, int N, int Nt, int maxLevels, bool merge) {
    if (!plane || width <= 0 || height <= 0) return;
    const bool haar = N == 1 || Nt == 1;
    const int levelsX = haar ? HaarLevelCount(width, maxLevels) : LiftLevelCount(width, N, Nt, maxLevels);
    const int levelsY = haar ? HaarLevelCount(height, maxLevels) : LiftLevelCount(height, N, Nt, maxLevels);
    const int L = std::max(levelsX, levelsY);
    if (!merge) {
        int nx = width, rowsLeft = height, ny = height, colsLeft = width;
        for (int level = 0; level < L; ++level) {
            if (level < levelsX) {
                ReorderRows(plane, nx, rowsLeft, false);
                nx -= nx / 2;
                rowsLeft -= rowsLeft / 2;
            }
            if (level < levelsY) {
                ReorderColumns(plane, width, ny, colsLeft, false);
                ny -= ny / 2;
                colsLeft -= colsLeft / 2;
            }
        }
        return;
    }
    for (int level = L - 1; level >= 0; --level) {
        if (level < levelsY) ReorderColumns(plane, width, HalveUp(height, level), HalveUp(width, level), true);
        if (level < levelsX) ReorderRows(plane, HalveUp(width, level), HalveUp(height, level), true);
    }
}

} // namespace dornakell::lifting
