#pragma once
// The result pictures of the lifting analysis: float plane -> gray bytes ->
// numbered gray bitmap file (WriteGrayBitmap) -> a window; the image arithmetic of input
// and reconstruction; and the quality figures MSE and PSNR.
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "gray/GrayBitmap.h"
#include "session/AppState.h"
#include "session/Host.h"

namespace dornakell::analysis {

// Each element: 255 above 255, 0 below 0 or NaN, else trunc(v + 0.5f).
std::vector<uint8_t> ToGrayBytes(const float* plane, int width, int height);
// The same into `storage`'s memory when it has the room (a buffer whose
// contents are no longer needed), else into fresh storage.
std::vector<uint8_t> ToGrayBytes(const float* plane, int width, int height, std::vector<uint8_t>&& storage);
// n values into n bytes, each as ToGrayBytes makes it.
void ToGrayRow(const float* values, size_t n, uint8_t* bytes);
// The gray bitmap of ToGrayBytes(plane, width, height), made row by row as
// it is written (nothing picture-sized in memory), into an AtomicFile left
// finished but not renamed (as WriteGrayBitmapUncommitted), or only written
// when finish is false.
bool WriteGrayResultUncommitted(safefile::AtomicFile& file, const std::string& path, const float* plane, int width,
                                int height, bool finish = true);

// write() on a thread of its own, or, when no thread can be had, when its
// result is awaited (a result file is then written at its wait).
template <class Write>
auto WriteInBackground(Write write) -> std::future<decltype(write())> {
    try {
        return std::async(std::launch::async, write);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(write));
    }
}

enum class ResultKind { Forward, Inverse, Or, And };
const char* ResultKindName(ResultKind k);  // "forward", "inverse", "or", "and"
// The specified file name of a result with that number (no folder).
std::string ResultFileName(ResultKind k, int number);
// The counter of AppState that numbers that kind.
int& ResultCounter(AppState& app, ResultKind k);

// A result is written as the program's gray bitmap (gray/GrayBitmap.h).

// The analysing window's side of "Pokaż Wszystko w jednym oknie".
class ResultWindow {
public:
    virtual ~ResultWindow() = default;
    // Puts the bytes (top row first) into the window's own picture and
    // repaints it. Returns false, changing nothing, when that picture is not
    // an 8-bit picture of exactly width x height.
    virtual bool PutResultInPlace(const std::vector<uint8_t>& bytes, int width, int height) = 0;
    // Repaint request of the analysing view (after "Max:"/"Min:" and MSE).
    virtual void Invalidate() {}
};

// Shows a written result: in the analysing window when sameWindow is set and
// the window can take it, otherwise as a new window opened from the file.
// Returns true when it went to the same window (the file then stays).
bool ShowResult(Host& host, ResultWindow* window, const std::string& path,
                const std::vector<uint8_t>& bytes, int width, int height, bool sameWindow);

enum class ArithOp { Or, And };
std::vector<uint8_t> ImageArithmetic(const std::vector<uint8_t>& input,
                                     const std::vector<uint8_t>& reconstruction, ArithOp op);

struct Quality {
    float mse = 0;
    float rmse = 0;
    std::string psnrText;  // "Nieskończone dB" or "%f dB"
};
Quality ComputeQuality(const float* reconstruction, const float* input, int width, int height);
// The same against an input of bytes (each converts to its float exactly).
Quality ComputeQuality(const float* reconstruction, const uint8_t* input, int width, int height);
// True when every sample of the plane is its byte exactly (an 8-bit
// picture read as floats), so the bytes stand for the plane.
bool BytesHoldPlane(const float* plane, const uint8_t* bytes, size_t n);

} // namespace dornakell::analysis
