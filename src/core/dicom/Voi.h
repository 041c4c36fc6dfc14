#pragma once
// The display step of a deep picture: values to the 8-bit picture a window
// shows. For each value x, in double: rescale (x * slope + intercept), then
// the VOI step - window N with the file's VOI LUT function (LINEAR,
// LINEAR_EXACT, SIGMOID as DICOM PS3.3 C.11.2.1.2 defines them, output
// 0 ... 255), or VOI LUT Sequence item N when the file has one (it takes the
// place of the window; output scaled by 255 / (2^bits - 1)), or an explicit
// window (LINEAR) instead of either; with none of them (x - min) * 255 /
// (max - min) over the rescaled values - then MONOCHROME1 gives 255 - y,
// then y is rounded down to 0 ... 255; padding pixels are 0.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dicom/DeepPicture.h"

namespace dornakell::dicom {

struct VoiChoice {
    int index = 1;                            // 1-based window or LUT item
    std::optional<VoiWindow> window;          // --window C,W: LINEAR, wins
};

enum class VoiFunction { Linear, LinearExact, Sigmoid };

// y in 0 ... 255 (not rounded) for one rescaled value.
double ApplyWindow(double x, double center, double width, VoiFunction f);

struct Shown {
    bool ok = false;
    std::string error;            // a window number the file does not have ...
    std::vector<uint8_t> gray;    // width x height
};

// The shown picture of a grey deep picture.
Shown RenderShown(const DeepPicture& picture, const VoiChoice& choice = {});

// How many VOI choices the file offers (LUT items when it has any, else
// windows).
int VoiChoiceCount(const DeepHeader& header);

} // namespace dornakell::dicom
