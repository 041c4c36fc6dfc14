// The Haar-like transform the pipeline uses for odd moment counts: the
// per-line steps and the 2-D transform, whose column passes run across many
// columns at once with the same operations per column.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/TransformParts.h"
#include "session/Threads.h"

namespace dornakell::lifting {

using detail::LevelSamples;

namespace {
constexpr double kSqrt2 = 1.4142135623730950488;
}

// Each pair of an even sample s and its odd neighbour d becomes s + sqrt 2 * (d - s) and d - s.
// With an odd sample count the last even sample has no partner, so it gets the value that makes
// the mean of the evens equal the mean of the whole level beforehand. Example: 1, 3, 5 has mean 3;
// the pair gives 3.83 and 2, and the last becomes 2 * 3 - 3.83 = 2.17.
void HaarForwardStep(float* line, int len, int stride, int step) {
    if (!line || len <= 0 || step <= 0) return;
    const int n = LevelSamples(len, step);
    const int pairs = n / 2;
    const int evens = n - pairs;
    // Distance in floats between neighbouring samples of the level, widened before multiplying so
    // that the product is not formed in int.
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * stride;
    const ptrdiff_t jump = 2 * half;
    float mean = 0.0f;
    // Has to be summed before the loop below changes a sample: the last even sample survives the
    // step only through this mean.
    if (n % 2 != 0) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += line[i * half];
        mean = sum / static_cast<float>(n);
    }
    float total = 0.0f;
    for (int e = 0; e < pairs; ++e) {
        float& s = line[e * jump];
        float& d = line[e * jump + half];
        d = d - s;
        // Takes the new d and rounds to float once, from double; HaarColumns has to repeat this
        // expression exactly to give equal results.
        s = static_cast<float>(static_cast<double>(s) + kSqrt2 * static_cast<double>(d));
        total += s;
    }
    if (n % 2 != 0) line[(evens - 1) * jump] = static_cast<float>(evens) * mean - total;
}

// Undoes HaarForwardStep up to float rounding. With an odd count the evens' mean is the mean of
// the original level, so the unpaired sample is n times that mean minus the restored pairs. From
// 3.83, 2, 2.17: the mean is 6 / 2 = 3, the pair returns to 1 and 3, and the last is 3 * 3 - 4 =
// 5.
void HaarInverseStep(float* line, int len, int stride, int step) {
    if (!line || len <= 0 || step <= 0) return;
    const int n = LevelSamples(len, step);
    const int pairs = n / 2;
    const int evens = n - pairs;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * stride;
    const ptrdiff_t jump = 2 * half;
    float mean = 0.0f;
    if (n % 2 != 0) {
        float sum = 0.0f;
        for (int e = 0; e < evens; ++e) sum += line[e * jump];
        mean = sum / static_cast<float>(evens);
    }
    float total = 0.0f;
    for (int e = 0; e < pairs; ++e) {
        float& s = line[e * jump];
        float& d = line[e * jump + half];
        // s comes first, because the odd sample is rebuilt from the restored s, not the stored
        // one.
        s = static_cast<float>(static_cast<double>(s) - kSqrt2 * static_cast<double>(d));
        total += s;
        d = d + s;
        total += d;
    }
    if (n % 2 != 0) line[(evens - 1) * jump] = static_cast<float>(n) * mean - total;
}

namespace {

// The Haar steps of HaarForwardStep / HaarInverseStep on the columns c*step,
// c in [c0, c1), of a plane of the given width: the same operations as one
// step per column, done row by row across the columns (each column keeps
// its own sum and running total, in its own order), so the rows are read
// whole instead of one sample per row and column.
void HaarColumns(float* base, int width, int height, int step, int c0, int c1, bool inverse) {
    const int n = LevelSamples(height, step);
    const int pairs = n / 2;
    const int evens = n - pairs;
    const int lanes = c1 - c0;
    if (lanes <= 0) return;
    const ptrdiff_t half = static_cast<ptrdiff_t>(step) * width;
    const ptrdiff_t jump = 2 * half;
    // Every row is reached from this one pointer, so the plane's rows must lie width floats apart
    // in one block. c0 counts columns of the level, hence the factor step.
    float* first = base + static_cast<ptrdiff_t>(c0) * step;
    auto at = [&](float* row, int b) -> float& { return row[static_cast<ptrdiff_t>(b) * step]; };
    std::vector<float> mean(static_cast<size_t>(lanes), 0.0f), total(static_cast<size_t>(lanes), 0.0f);
    if (n % 2 != 0) {
        std::vector<float> sum(static_cast<size_t>(lanes), 0.0f);
        if (!inverse) {
            // Rows are added from top to bottom as in the single-line step, since a float sum
            // depends on its order.
            for (int i = 0; i < n; ++i)
                for (int b = 0; b < lanes; ++b) sum[b] += at(first + i * half, b);
        } else {
            for (int e = 0; e < evens; ++e)
                for (int b = 0; b < lanes; ++b) sum[b] += at(first + e * jump, b);
        }
        const float count = static_cast<float>(inverse ? evens : n);
        for (int b = 0; b < lanes; ++b) mean[b] = sum[b] / count;
    }
    for (int e = 0; e < pairs; ++e) {
        float* srow = first + e * jump;
        float* drow = srow + half;
        for (int b = 0; b < lanes; ++b) {
            float& s = at(srow, b);
            float& d = at(drow, b);
            if (!inverse) {
                d = d - s;
                s = static_cast<float>(static_cast<double>(s) + kSqrt2 * static_cast<double>(d));
                total[b] += s;
            } else {
                s = static_cast<float>(static_cast<double>(s) - kSqrt2 * static_cast<double>(d));
                total[b] += s;
                d = d + s;
                total[b] += d;
            }
        }
    }
    if (n % 2 != 0) {
        const float times = static_cast<float>(inverse ? n : evens);
        float* last = first + (evens - 1) * jump;
        for (int b = 0; b < lanes; ++b) at(last, b) = times * mean[b] - total[b];
    }
}

// One axis of one Haar level: lines independent, blocks of them on the threads.
void HaarPass(float** plane, int width, int height, bool columns, int step, bool inverse) {
    if (!columns) {
        const long long rows = (height + step - 1) / step;
        // Sizes a piece at about 65536 samples: 64 rows of 1024, or one row when rows are longer
        // than that.
        ParallelFor(rows, std::max(1, (1 << 16) / std::max(1, width / step)), [&](long long r0, long long r1) {
            for (long long r = r0; r < r1; ++r) {
                if (!inverse) HaarForwardStep(plane[r * step], width, 1, step);
                else HaarInverseStep(plane[r * step], width, 1, step);
            }
        });
        return;
    }
    constexpr int kBlock = 256;  // columns per block
    const int lines = (width + step - 1) / step;
    const long long blocks = (lines + kBlock - 1) / kBlock;
    const long long perBlock = static_cast<long long>(kBlock) * std::max(1, height / step);
    // The same measure in blocks: 64 level rows make 16384 samples a block, so four blocks; at 256
    // rows, one.
    ParallelFor(blocks, std::max<long long>(1, (1 << 16) / perBlock), [&](long long b0, long long b1) {
        for (long long blk = b0; blk < b1; ++blk) {
            const int c0 = static_cast<int>(blk) * kBlock;
            HaarColumns(plane[0], width, height, step, c0, std::min(lines, c0 + kBlock), inverse);
        }
    });
}

} // namespace

// Each axis has its own level count, and the longer one goes on alone once the other is used up.
// For 5 x 3 samples (3 and 2 levels, if maxLevels allows) the forward order is rows and columns at
// spacing 1, the same at 2, then rows at 4. The inverse must run exactly backwards, columns before
// rows, because each pass works on the output of the one before.
void HaarFLWT2D(float** plane, int width, int height, int maxLevels, bool inverse) {
    if (!plane || width <= 0 || height <= 0) return;
    const int levelsX = HaarLevelCount(width, maxLevels);
    const int levelsY = HaarLevelCount(height, maxLevels);
    const int L = std::max(levelsX, levelsY);
    if (!inverse) {
        for (int k = 0; k < L; ++k) {
            const int step = 1 << k;
            if (k < levelsX) HaarPass(plane, width, height, false, step, false);
            if (k < levelsY) HaarPass(plane, width, height, true, step, false);
        }
        return;
    }
    for (int k = L; k >= 1; --k) {
        const int step = 1 << (k - 1);
        if (k <= levelsY) HaarPass(plane, width, height, true, step, true);
        if (k <= levelsX) HaarPass(plane, width, height, false, step, true);
    }
}

void HaarFLWT1D(float* line, int len, int maxLevels, bool inverse) {
    if (!line || len <= 0) return;
    const int levels = HaarLevelCount(len, maxLevels);
    if (!inverse) {
        for (int k = 0; k < levels; ++k) HaarForwardStep(line, len, 1, 1 << k);
    } else {
        for (int k = levels - 1; k >= 0; --k) HaarInverseStep(line, len, 1, 1 << k);
    }
}

} // namespace dornakell::lifting
