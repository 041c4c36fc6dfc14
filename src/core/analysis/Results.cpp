/*
 * Converts float planes to 8-bit gray, in memory or straight into a bitmap file, and both routes
 * end in ToGrayRow, so they give the same bytes. Around that it names and numbers results, shows
 * them, combines them bitwise with the input and measures the reconstruction error. Work that is
 * independent per value is split over threads, while the error sum runs sequentially. Nothing is
 * kept here between calls: counters live in the AppState passed in, and a caller must have the
 * file written before ShowResult falls back to opening its path.
 */
#include "analysis/Results.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "session/FirstTouch.h"
#include "session/SafeFile.h"
#include "session/Threads.h"

namespace dornakell::analysis {

namespace {
// One value: 255 above 255, 0 below 0 or NaN, else trunc(v + 0.5f). Clamping
// first is the same: 255 + 0.5 still truncates to 255, and the sum is
// non-negative, so the conversion truncates as trunc() would.
inline uint8_t GrayByte(float v) {
    // A NaN fails this comparison and passes through unchanged, and the next line then turns it
    // into 0. Both bounds must be applied before the cast, because converting an out-of-range
    // float to int is undefined.
    v = v > 255.0f ? 255.0f : v;
    v = v >= 0.0f ? v : 0.0f;
    return static_cast<uint8_t>(static_cast<int>(v + 0.5f));
}
} // namespace

void ToGrayRow(const float* values, size_t n, uint8_t* bytes) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time with the same steps: max(v, 0) gives 0 for NaN (the
    // second operand wins), min(., 255), + 0.5, truncating conversion.
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    auto convert = [&](const float* p) {
        __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), top);
        return _mm_cvttps_epi32(_mm_add_ps(v, half));
    };
    for (; i + 16 <= n; i += 16) {
        // The two packing steps narrow 32 to 16 to 8 bits with saturation and keep the order of
        // the values. Since convert already limits them to 0 to 255, saturation changes nothing.
        const __m128i a = _mm_packs_epi32(convert(values + i), convert(values + i + 4));
        const __m128i b = _mm_packs_epi32(convert(values + i + 8), convert(values + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(a, b));
    }
#endif
    // Takes the up to 15 values left over, or the whole row when SSE2 is not available.
    for (; i < n; ++i) bytes[i] = GrayByte(values[i]);
}

std::vector<uint8_t> ToGrayBytes(const float* plane, int width, int height) {
    return ToGrayBytes(plane, width, height, std::vector<uint8_t>());
}

std::vector<uint8_t> ToGrayBytes(const float* plane, int width, int height, std::vector<uint8_t>&& storage) {
    // Negative sizes count as 0 before the cast, which would otherwise turn them into huge values.
    const size_t n = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    std::vector<uint8_t> out = std::move(storage);
    // Clearing keeps the capacity, so a large enough buffer is reused, and a buffer that must grow
    // has no old values to carry over.
    out.clear();
    ReserveFaulted(out, n);
    out.resize(n);
    // Every value on its own: blocks of 2^16 values on the program's threads.
    constexpr size_t kBlock = 1 << 16;
    // The block count is rounded up and the end clipped to n: 100000 values make two blocks, the
    // second covering 65536 to 99999. An empty plane makes no blocks.
    ParallelFor(static_cast<long long>((n + kBlock - 1) / kBlock), 1, [&](long long b0, long long b1) {
        const size_t from = static_cast<size_t>(b0) * kBlock;
        ToGrayRow(plane + from, std::min(n, static_cast<size_t>(b1) * kBlock) - from, out.data() + from);
    });
    return out;
}

bool WriteGrayResultUncommitted(safefile::AtomicFile& file, const std::string& path, const float* plane, int width,
                                int height, bool finish) {
    const size_t w = static_cast<size_t>(width > 0 ? width : 0);
    // The source row is counted from the top of the plane (first + k), the target row from the
    // start of the piece (k). Rows are w apart in the plane but stride apart in the output.
    return WriteGrayBitmapUncommitted(file, path, width, height,
                                      [&](int first, int count, uint8_t* lines, size_t stride) {
        // A piece's rows on a few of the program's threads, each converted whole.
        ParallelFor(count, 64, [&](long long a, long long b) {
            for (long long k = a; k < b; ++k)
                ToGrayRow(plane + (static_cast<size_t>(first) + static_cast<size_t>(k)) * w, w,
                          lines + static_cast<size_t>(k) * stride);
        });
    }, finish);
}

const char* ResultKindName(ResultKind k) {
    switch (k) {
    case ResultKind::Forward: return "forward";
    case ResultKind::Inverse: return "inverse";
    case ResultKind::Or: return "or";
    case ResultKind::And: return "and";
    }
    return "";
}

std::string ResultFileName(ResultKind k, int number) {
    const std::string n = std::to_string(number);
    switch (k) {
    case ResultKind::Forward: return "Obraz po Transformacie " + n + ".sxx";
    case ResultKind::Inverse: return "Obraz po Transformacie Odwrotnej " + n + ".syy";
    case ResultKind::Or: return "Obraz po operacji OR obr.We z Otrzymanym " + n + ".syy";
    case ResultKind::And: return "Obraz po operacji AND obr.We z Otrzymanym " + n + ".syy";
    }
    return {};
}

// Or and And share one counter. The reference lets the caller advance the number in place.
int& ResultCounter(AppState& app, ResultKind k) {
    switch (k) {
    case ResultKind::Forward: return app.forwardResultCounter;
    case ResultKind::Inverse: return app.inverseResultCounter;
    default: return app.arithmeticResultCounter;
    }
}

bool ShowResult(Host& host, ResultWindow* window, const std::string& path,
                const std::vector<uint8_t>& bytes, int width, int height, bool sameWindow) {
    // The window's own picture can take the result only when it has the
    // analysed size and depth; otherwise the result gets a window of its own
    // rather than being written past the picture's pixels.
    if (sameWindow && window && window->PutResultInPlace(bytes, width, height)) return true;
    // Also reached when the window refused the bytes.
    host.OpenResult(path);
    return false;
}

std::vector<uint8_t> ImageArithmetic(const std::vector<uint8_t>& input,
                                     const std::vector<uint8_t>& reconstruction, ArithOp op) {
    // Inputs of unequal length are combined over the shorter one, so neither is read past its end.
    const size_t n = std::min(input.size(), reconstruction.size());
    std::vector<uint8_t> out(n);
    // With 200 and 100, Or gives 236 and And gives 64.
    for (size_t i = 0; i < n; ++i)
        out[i] = op == ArithOp::Or ? uint8_t(input[i] | reconstruction[i]) : uint8_t(input[i] & reconstruction[i]);
    return out;
}

namespace {
// The sum of squared differences in index order; the input's samples as
// floats (a byte converts exactly).
template <class T>
float SquaredError(const float* reconstruction, const T* input, size_t n) {
    // Float addition rounds at each step, so splitting this loop or reordering it could change the
    // reported figures.
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const float d = reconstruction[i] - static_cast<float>(input[i]);
        sum += d * d;
    }
    return sum;
}

// For a sum of 400 over 4 samples, mse is 100, rmse is 10 and the text is about 28.13 dB. A zero
// rmse takes the text branch, which avoids dividing by it.
Quality QualityOf(float sum, size_t n) {
    Quality q;
    const double count = static_cast<double>(n);
    q.mse = static_cast<float>(static_cast<double>(sum) / count);
    q.rmse = static_cast<float>(std::sqrt(static_cast<double>(sum) / count));
    if (q.rmse == 0.0f) {
        q.psnrText = "Nieskończone";
    } else {
        const double psnr = 20.0 * std::log(255.0 / static_cast<double>(q.rmse)) / std::log(10.0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%f", psnr);
        q.psnrText = buf;
    }
    q.psnrText += " dB";
    return q;
}

size_t Samples(int width, int height) {
    // Widening before the multiplication matters: 50000 x 50000 does not fit a 32-bit int.
    return static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
}
} // namespace

Quality ComputeQuality(const float* reconstruction, const float* input, int width, int height) {
    const size_t n = Samples(width, height);
    return QualityOf(SquaredError(reconstruction, input, n), n);
}

Quality ComputeQuality(const float* reconstruction, const uint8_t* input, int width, int height) {
    const size_t n = Samples(width, height);
    return QualityOf(SquaredError(reconstruction, input, n), n);
}

bool BytesHoldPlane(const float* plane, const uint8_t* bytes, size_t n) {
    // Starts true and blocks can only lower it, so the order of their stores does not matter. An
    // empty plane therefore counts as held.
    std::atomic<bool> same{true};
    constexpr size_t kBlock = 1 << 16;
    ParallelFor(static_cast<long long>((n + kBlock - 1) / kBlock), 1, [&](long long b0, long long b1) {
        const size_t end = std::min(n, static_cast<size_t>(b1) * kBlock);
        bool here = true;
        // A NaN sample never equals its byte, while -0 matches a byte of 0.
        for (size_t i = static_cast<size_t>(b0) * kBlock; i < end; ++i) here &= plane[i] == static_cast<float>(bytes[i]);
        if (!here) same.store(false, std::memory_order_relaxed);
    });
    return same.load();
}

} // namespace dornakell::analysis
