#pragma once
// The neighbourhood filters of the image menu, on the brightness of the
// pixels: a pixel's brightness is filtered and its colour moved so that it
// gets the new brightness (palette pictures through their colour table and
// the nearest entry). Regions are picture coordinates, -1 standing for the
// picture's edge (normalised by ClampRegion). 1-bit pictures are refused.
//
// Convolve3x3, HighlightEdges and Median3x3 filter only the working area
// (x from max(left, 2) to min(right, W - 2), y from max(top, 2) to
// min(bottom, H - 2)), read the picture as it was before and write into a
// new block; 8, 16, 24 and 32 bits are filtered, a 4-bit picture stays as it
// is. The 3 x 3 neighbourhood P0 ... P8 is read from the row below (y + 1),
// then row y, then the row above, each from left to right.
#include <cstdint>
#include <vector>

#include "raster/CDibImage.h"

namespace dornakell::ops {

// Nine weights in the order P0 ... P8 and their divisor.
struct Kernel3x3 {
    unsigned weights[9];
    unsigned divisor;
};
inline constexpr Kernel3x3 kLowPassKernel{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9};
inline constexpr Kernel3x3 kHighPassKernel{{1, 1, 1, 1, 16, 1, 1, 1, 1}, 24};

// Element indices of the ContrastHistogram array.
enum ContrastHistogramIndex : int {
    kHistBrightness = 0,   // 256 bins
    kHistRed = 256,
    kHistBlue = 512,
    kHistGreen = 768,
    kHistPeak = 1024,      // the largest bin after scaling (255)
    kHistThreshold = 1025, // peak / 25
    kHistLow = 1026,       // first brightness bin >= threshold, 255 if none
    kHistHigh = 1027,      // last brightness bin >= threshold, 0 if none
    kHistSize = 1028,
};

class CImageFilter {
public:
    explicit CImageFilter(CDibImage* image = nullptr) : m_image(image) {}

    // Weighted mean of the brightness; kernel null = low-pass.
    bool Convolve3x3(int left = -1, int top = -1, int right = -1, int bottom = -1,
                     const Kernel3x3* kernel = nullptr, CDibImage* image = nullptr);
    // Brightens by a fifth the pixels whose largest directional difference
    // of three-pixel means exceeds 20.
    bool HighlightEdges(int left = -1, int top = -1, int right = -1, int bottom = -1, CDibImage* image = nullptr);
    // The fifth pixel of the neighbourhood stably sorted by brightness.
    bool Median3x3(int left = -1, int top = -1, int right = -1, int bottom = -1, CDibImage* image = nullptr);
    // Contrast equalisation from ContrastHistogram, changing pixels in place
    // (palette pictures: their table, and for a part of the picture the
    // pixels' indices).
    bool StretchContrast(int left = -1, int top = -1, int right = -1, int bottom = -1, CDibImage* image = nullptr);

    // The 1028-element histogram of the region's columns over all rows
    // (bins scaled to 0 ... 255 by the largest, bin 0 of each cleared), with
    // its four results. pixels: the first storage row; table: the colour
    // table (bits <= 8). Empty when memory fails or there is no picture.
    std::vector<int32_t> ContrastHistogram(int left, int top, int right, int bottom, const uint8_t* pixels,
                                           const uint8_t* table, int rowBytes) const;

    CDibImage* Image() const { return m_image; }

private:
    bool Bind(CDibImage* image);
    CDibImage* m_image;
};

} // namespace dornakell::ops
