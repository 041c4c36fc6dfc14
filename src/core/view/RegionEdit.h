#pragma once
// Editing the region of interest with the mouse. The region is kept in
// picture pixels (left, top inclusive; right, bottom exclusive), so zooming
// never changes it; the handles are measured on screen (a fixed number of
// viewport pixels whatever the zoom).
#include "view/Zoom.h"

namespace dornakell::view {

struct RectI {
    int left = 0, top = 0, right = 0, bottom = 0;   // right, bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const RectI&) const = default;
};

// What a press lands on: one of the eight handles (corners and side
// middles), the inside (move), or outside (draw a new region).
enum class RegionHit { Outside, Inside, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// handle: the side of a handle square in viewport pixels.
RegionHit HitRegion(const RectI& region, PointD viewportPoint, PointI scroll, double zoom, int handle = 7);

// The region after dragging from picture point `from` to `to` (picture
// coordinates, not rounded) with what the press hit. Moving keeps the size
// and stays inside the picture; resizing moves the sides hit; drawing spans
// the two points. The result is inside the picture, at least 1 x 1 pixel,
// its sides whole pixels.
RectI DragRegion(RegionHit hit, const RectI& start, PointD from, PointD to, SizeI picture);

// Cuts the region to the picture; false (region unchanged) when nothing of
// it is inside.
bool ClipRegion(RectI& region, SizeI picture);

} // namespace dornakell::view
