#pragma once
// Geometry operations on the picture of a CDibImage: crop, nearest-neighbour
// resize, flips and rotation by 90, 180 or 270 degrees. Each returns true on success;
// on failure the picture is unchanged. Coordinates are picture coordinates,
// y counted from the top.
#include "raster/CDibImage.h"

namespace dornakell::ops {

// Result codes of the geometry routines beside those of CDibImage.
enum GeometryResult : int {
    kGeomNoMemory = -50,        // no memory for the new block
    kGeomUnsupportedAngle = -207,
    kGeomRotateFailed = -208,
};

// The region (normalised by ClampRegion, -1 = default edge) becomes the
// whole picture. A region covering the picture changes nothing. 1- and 4-bit
// pictures are cut at their real bit position, so the new left edge is the
// pixel at `left` (copying whole bytes from byte `left` would read past the
// row and shift the picture).
bool Crop(CDibImage& image, int left, int top, int right, int bottom, int* code = nullptr);

// Nearest-neighbour scaling to newWidth x newHeight (each at least 1): the
// new pixel (j, i) is the old pixel (j * W / newWidth, i * H / newHeight).
bool ResizeTo(CDibImage& image, int newWidth, int newHeight, int* code = nullptr);

// Mirrors every row. 1- and 4-bit rows are mirrored as whole bytes, so for a
// width that does not fill the last byte the spare bits move to the start
// and the picture shifts right by the spare pixels (as the program always
// did; two flips restore the picture only for full bytes).
bool FlipHorizontal(CDibImage& image);

// Turns the picture upside down in place, as CDibImage::FlipVertical does
// (whole rows with their padding), the rows shared out to the threads.
bool FlipVertical(CDibImage& image);

// 90 (clockwise), 180 or 270 degrees; any other angle: -207 and false.
bool Rotate(CDibImage& image, int degrees, int* code = nullptr);

} // namespace dornakell::ops
