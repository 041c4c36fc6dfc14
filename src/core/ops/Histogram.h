#pragma once
// The histogram command: gray, red, green and blue counts of a picture,
// scaled to bar heights, and the chart geometry of its dialog.
#include <array>
#include <cstdint>
#include <vector>

#include "raster/CDibImage.h"

namespace dornakell::ops {

// Four arrays of 256 counts, in this order: gray, red, green, blue.
struct HistogramBlock {
    std::array<int32_t, 256> gray{};
    std::array<int32_t, 256> red{};
    std::array<int32_t, 256> green{};
    std::array<int32_t, 256> blue{};
    const std::array<int32_t, 256>& Tab(int i) const { return i == 0 ? gray : i == 1 ? red : i == 2 ? green : blue; }
};

// The tab texts, in tab order.
inline constexpr const char* kHistogramTabs[4] = {"Gray", "Red", "Green", "Blue"};

// Counts every pixel of the picture: red, green and blue from the colour
// table (1, 4 and 8 bits: 1- and 4-bit pictures are counted through their
// table as 8-bit ones are), the 5-5-5 fields times 8 (16 bits), bytes blue,
// green, red (24 bits, and the low three bytes of 32 bits); gray
// (30 r + 59 g + 11 b) / 100, for 16 bits ((30 R5 + 59 G5 + 11 B5) * 8) / 100.
// False (block all zero) without a picture.
bool CountHistogram(const CDibImage& image, HistogramBlock& block);

// Clears bin 0 of each array, then scales every count n to n * 255 / m, m
// the largest of all 1024 counts (all bars 0 when m is 0).
void NormaliseHistogram(HistogramBlock& block);

// CountHistogram then NormaliseHistogram: what the dialog shows.
bool ComputeHistogram(const CDibImage& image, HistogramBlock& block);

// Chart geometry in dialog-window coordinates, from the dialog's window
// rectangle W and the group box's window rectangle G (both in screen
// coordinates).
struct ChartRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
ChartRect HistogramChartRect(int wLeft, int wTop, int gLeft, int gTop, int gRight, int gBottom);
// The chart's centre column.
inline int HistogramCentre(const ChartRect& r) { return (r.right - r.left) / 2 + r.left; }

// One bar: a vertical line from (x, y0) to (y1) (the end point, as a line
// is drawn up to but not including it).
struct HistogramBar {
    int x = 0, y0 = 0, y1 = 0;
};
// The bars of one histogram (only values that are not 0): x = cx + i - 128,
// from bottom - 1 to bottom - h(i).
std::vector<HistogramBar> HistogramBars(const std::array<int32_t, 256>& h, const ChartRect& r);

// Pen colour of a tab as 0xRRGGBB: black, red, green, blue.
inline uint32_t HistogramPen(int tab) {
    return tab == 1 ? 0xFF0000u : tab == 2 ? 0x00FF00u : tab == 3 ? 0x0000FFu : 0x000000u;
}

} // namespace dornakell::ops
