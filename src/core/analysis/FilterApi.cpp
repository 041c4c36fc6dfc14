#include "analysis/FilterApi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lifting/Levels.h"
#include "session/Texts.h"
#include "session/Threads.h"

namespace dornakell::analysis {

void FLWTFilter1DL(float* values, int n, int stride, int step, float factor) {
    if (step <= 0) return;
    for (long long k = step; k < n; k += 2LL * step) values[k * stride] *= factor;
}

namespace {
// FLWTFilter1DC's scaling, without its warning.
void CircularScale(float* values, int n, int stride, int step, float betaX, float betaY, int position,
                   int remaining) {
    if (step <= 0) return;
    const float fn = static_cast<float>(n);
    const float q = static_cast<float>(static_cast<float>(position) / fn - 0.5);
    const double power = static_cast<double>(remaining) + 1.0;
    for (long long k = step; k < n; k += 2LL * step) {
        const long long i = k - step;
        const float u = static_cast<float>(static_cast<float>(i) / fn - 0.5);
        const float t = static_cast<float>(static_cast<double>(fn * (u * u + q * q)) / 255.0);
        const float f = betaX + t * (betaY - betaX);
        float& v = values[k * stride];
        v = static_cast<float>(v * std::pow(static_cast<double>(f), power));
    }
}

void Warn1DC(Host& host, FilterWarnings& warnings) {
    ++warnings.occurrences;
    if (!warnings.count) host.ShowMessage(Filter1DCWarning(), texts::AppCaption(), MessageIcon::None);
}
} // namespace

void FLWTFilter1DC(float* values, int n, int stride, int step, float betaX, float betaY,
                   int position, int remaining, Host& host, FilterWarnings& warnings) {
    if (position > n) Warn1DC(host, warnings);
    CircularScale(values, n, stride, step, betaX, betaY, position, remaining);
}

std::string Filter1DCSummary(long long occurrences) {
    return std::string(Filter1DCWarning()) + "(" + std::to_string(occurrences) + " razy)";
}

namespace {
constexpr long long kRowsPerThread = 16;

// The column pass of one level: FLWTFilter1DL / FLWTFilter1DC on every
// column x = 0, step, 2 step ..., walked row by row instead of column by
// column so that the memory is read in order. Every element still gets the
// same single multiplication, so the result is the same to the bit.
void ScaleColumns(float* plane, int width, int height, int step, int kind, float factor, float betaX,
                  float betaY, int remaining, Host& host, FilterWarnings& warnings) {
    // The rows k = step, 3 step, ... are independent: on the threads.
    const int64_t rows = height > step ? (height - step + 2 * int64_t(step) - 1) / (2 * int64_t(step)) : 0;
    if (kind == 0) {
        ParallelFor(rows, kRowsPerThread, [&](long long r0, long long r1) {
            for (long long r = r0; r < r1; ++r) {
                float* row = plane + (step + r * 2 * int64_t(step)) * width;
                for (int64_t x = 0; x < width; x += step) row[x] *= factor;
            }
        });
        return;
    }
    // The warning of every column that lies beyond the column length.
    for (int64_t x = 0; x < width; x += step)
        if (x > height) Warn1DC(host, warnings);
    const float fn = static_cast<float>(height);
    std::vector<float> qq;
    for (int64_t x = 0; x < width; x += step) {
        const float q = static_cast<float>(static_cast<float>(x) / fn - 0.5);
        qq.push_back(q * q);
    }
    const double power = static_cast<double>(remaining) + 1.0;
    ParallelFor(rows, kRowsPerThread, [&](long long r0, long long r1) {
        for (long long r = r0; r < r1; ++r) {
            const int64_t k = step + r * 2 * int64_t(step);
            const float u = static_cast<float>(static_cast<float>(k - step) / fn - 0.5);
            const float uu = u * u;
            float* row = plane + k * width;
            size_t c = 0;
            for (int64_t x = 0; x < width; x += step, ++c) {
                const float t = static_cast<float>(static_cast<double>(fn * (uu + qq[c])) / 255.0);
                const float f = betaX + t * (betaY - betaX);
                row[x] = static_cast<float>(row[x] * std::pow(static_cast<double>(f), power));
            }
        }
    });
}
} // namespace

void FilterAPI(float* plane, int width, int height, int N, int Nt, int kind, int levels,
               float betaX, float betaY, Host& host, FilterWarnings& warnings) {
    if (kind != 0 && kind != 1) {
        host.ShowMessage("FilterAPI, Błąd krytyczny!", texts::AppCaption(), MessageIcon::Stop);
        return;
    }
    // The same level counts as the transform's.
    int lx = lifting::LiftLevelCount(width, N, Nt, levels);
    int ly = lifting::LiftLevelCount(height, N, Nt, levels);
    float sx = 1.0f, sy = 1.0f;
    for (int k = 0; k < lx; ++k) sx *= betaX;
    for (int k = 0; k < ly; ++k) sy *= betaY;
    // The loop bound is fixed from the counts before the loop, while the
    // counts themselves go down inside it: each pass scales one level per
    // axis, finest first, so the finest details get beta^L and the coarsest
    // beta itself, and an axis whose levels are used up is left alone.
    const int64_t bound = int64_t(1) << std::max(lx, ly);
    for (int64_t step = 1; step < bound; step *= 2) {
        const int st = static_cast<int>(step);
        int old = lx--;
        if (old > 0) {
            // The rows 0, step, 2 step, ...: their warnings in order, then
            // the scaling (each row on its own) on the threads.
            const int64_t rows = (height + step - 1) / step;
            if (kind != 0)
                for (int64_t y = 0; y < height; y += step)
                    if (y > width) Warn1DC(host, warnings);
            const int left = lx;
            ParallelFor(rows, kRowsPerThread, [&](long long r0, long long r1) {
                for (long long r = r0; r < r1; ++r) {
                    float* row = plane + r * step * width;
                    if (kind == 0) FLWTFilter1DL(row, width, 1, st, sx);
                    else CircularScale(row, width, 1, st, betaX, betaY, static_cast<int>(r * step), left);
                }
            });
            sx = sx / betaX;
        }
        old = ly--;
        if (old > 0) {
            ScaleColumns(plane, width, height, st, kind, sy, betaX, betaY, ly, host, warnings);
            sy = sy / betaY;
        }
    }
}

} // namespace dornakell::analysis
