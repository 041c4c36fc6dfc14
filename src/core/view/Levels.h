#pragma once
// Window/level of a deep picture's display, its pixel readout, and the
// difference of two shown pictures. The values never change: a window only
// remakes the 8-bit picture through dicom::RenderShown with an explicit
// (LINEAR) window on the modality values (stored value x slope + intercept).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dicom/DeepPicture.h"
#include "dicom/Voi.h"

namespace dornakell::view {

struct LevelWindow {
    double center = 0;
    double width = 1;
    bool operator==(const LevelWindow&) const = default;
};

// The lowest and highest modality value of the picture (nullopt when it has
// no grey values).
std::optional<std::pair<double, double>> ModalityRange(const dicom::DeepPicture& picture);

// The window that shows the whole range of the values: the lowest value
// black, the highest white.
std::optional<LevelWindow> FullRangeWindow(const dicom::DeepPicture& picture);
// The window from the 0.5 % to the 99.5 % point of the values ("Automatycznie"),
// so a few extreme pixels (labels, padding) do not take the contrast.
std::optional<LevelWindow> AutoWindow(const dicom::DeepPicture& picture, double lowFraction = 0.005,
                                      double highFraction = 0.995);
// The presets a window offers: the file's own windows, in order.
std::vector<LevelWindow> FileWindows(const dicom::DeepPicture& picture);

// A right-button drag of (dx, dy) viewport pixels from start: moving right
// widens the window, moving down raises the centre, by range / 1024 per
// pixel (range: the values' full width), as DICOM workstations do. The width
// stays at least 1.
LevelWindow DragWindow(LevelWindow start, int dx, int dy, double range);

// The shown picture for a window (width x height, top row first).
dicom::Shown RenderWithWindow(const dicom::DeepPicture& picture, LevelWindow window);

// What the status bar says about one picture pixel of a deep picture.
struct DeepReadout {
    int32_t stored = 0;     // the stored value (sign extended)
    double modality = 0;    // stored x slope + intercept
};
std::optional<DeepReadout> ReadDeep(const dicom::DeepPicture& picture, int x, int y);

// The status bar's text for one pixel: "x, y" (picture pixels, top-left
// origin), the shown value ("szary" for a grey picture, else "R G B"), and
// for a deep picture the stored and modality values.
std::string ReadoutText(int x, int y, uint32_t rgb, bool gray, const std::optional<DeepReadout>& deep);

// |a - b| of two shown pictures of one size, stretched so the largest
// difference becomes 255 (all zero when they are equal). Values are grey
// levels or the larger channel difference of RGB32 pixels.
struct Difference {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> gray;   // stretched |a - b|, top row first
    int largest = 0;             // the largest |a - b| before stretching
};
Difference DifferenceOf(const std::vector<uint32_t>& a, int aw, int ah, const std::vector<uint32_t>& b,
                        int bw, int bh);

} // namespace dornakell::view
