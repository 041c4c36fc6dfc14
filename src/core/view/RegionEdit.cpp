/*
 * Decides which part of a region a mouse press touches and computes the region that a drag
 * produces. Hit testing takes the region's edges to viewport coordinates, whereas dragging and
 * clipping stay in picture pixels. The hit found at the press is meant to be handed to DragRegion
 * together with the region as it was then, because each result is computed from that start and not
 * from the previous move.
 */
#include "view/RegionEdit.h"

#include <algorithm>
#include <cmath>

namespace dornakell::view {

RegionHit HitRegion(const RectI& r, PointD p, PointI scroll, double zoom, int handle)
{
    const PointD tl = PictureToViewport({double(r.left), double(r.top)}, scroll, zoom);
    const PointD br = PictureToViewport({double(r.right), double(r.bottom)}, scroll, zoom);
    // Half a handle to each side of its centre: a handle of 7 reaches 3.5 pixels both into and out
    // of the region.
    const double h = std::max(1, handle) / 2.0;
    const double mx = (tl.x + br.x) / 2, my = (tl.y + br.y) / 2;
    auto near = [&](double cx, double cy) { return std::abs(p.x - cx) <= h && std::abs(p.y - cy) <= h; };
    // The order decides overlaps. On a small region the handles cover each other, and corners win
    // over side middles, which win over the inside.
    if (near(tl.x, tl.y)) return RegionHit::TopLeft;
    if (near(br.x, tl.y)) return RegionHit::TopRight;
    if (near(tl.x, br.y)) return RegionHit::BottomLeft;
    if (near(br.x, br.y)) return RegionHit::BottomRight;
    if (near(mx, tl.y)) return RegionHit::Top;
    if (near(mx, br.y)) return RegionHit::Bottom;
    if (near(tl.x, my)) return RegionHit::Left;
    if (near(br.x, my)) return RegionHit::Right;
    if (p.x >= tl.x && p.x < br.x && p.y >= tl.y && p.y < br.y) return RegionHit::Inside;
    return RegionHit::Outside;
}

bool ClipRegion(RectI& r, SizeI pic)
{
    // The cut is made in a copy so that r is untouched when nothing remains. A region from -5 to
    // 10 across becomes 0 to 10.
    RectI c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, pic.width), std::min(r.bottom, pic.height)};
    if (c.right <= c.left || c.bottom <= c.top) return false;
    r = c;
    return true;
}

RectI DragRegion(RegionHit hit, const RectI& s, PointD from, PointD to, SizeI pic)
{
    // The clamps below need an upper bound that is not under the lower one, which an empty picture
    // could not give.
    if (pic.width <= 0 || pic.height <= 0) return s;
    const auto clampX = [&](double v) { return std::clamp(int(std::lround(v)), 0, pic.width); };
    const auto clampY = [&](double v) { return std::clamp(int(std::lround(v)), 0, pic.height); };
    RectI r = s;
    const int dx = int(std::lround(to.x - from.x)), dy = int(std::lround(to.y - from.y));
    switch (hit) {
    case RegionHit::Inside: {
        // A region larger than the picture is reduced first, so that the largest allowed left or
        // top is never negative.
        const int w = std::min(s.Width(), pic.width), h = std::min(s.Height(), pic.height);
        r.left = std::clamp(s.left + dx, 0, pic.width - w);
        r.top = std::clamp(s.top + dy, 0, pic.height - h);
        r.right = r.left + w;
        r.bottom = r.top + h;
        return r;
    }
    case RegionHit::Outside: {
        // Drawing works on the pixels that contain the two points, hence floor. Dragging from x =
        // 7.6 back to 3.2 covers pixels 3 to 7 and returns left 3, right 8; a press without
        // movement gives one pixel.
        const int x0 = std::clamp(int(std::floor(from.x)), 0, pic.width - 1);
        const int y0 = std::clamp(int(std::floor(from.y)), 0, pic.height - 1);
        const int x1 = std::clamp(int(std::floor(to.x)), 0, pic.width - 1);
        const int y1 = std::clamp(int(std::floor(to.y)), 0, pic.height - 1);
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    }
    default: break;
    }
    // A corner sets two of these flags, a side handle one, and only flagged sides move. The others
    // are taken from s unclamped, so s must already lie inside the picture.
    const bool left = hit == RegionHit::Left || hit == RegionHit::TopLeft || hit == RegionHit::BottomLeft;
    const bool right = hit == RegionHit::Right || hit == RegionHit::TopRight || hit == RegionHit::BottomRight;
    const bool top = hit == RegionHit::Top || hit == RegionHit::TopLeft || hit == RegionHit::TopRight;
    const bool bottom = hit == RegionHit::Bottom || hit == RegionHit::BottomLeft || hit == RegionHit::BottomRight;
    if (left) r.left = clampX(s.left + (to.x - from.x));
    if (right) r.right = clampX(s.right + (to.x - from.x));
    if (top) r.top = clampY(s.top + (to.y - from.y));
    if (bottom) r.bottom = clampY(s.bottom + (to.y - from.y));
    // A side dragged past the other one turns the region over.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // A region squeezed to nothing grows by one pixel to the right, or to the left at the
    // picture's edge: with width 100 and both sides at 100, left becomes 99.
    if (r.right == r.left) r.right < pic.width ? ++r.right : --r.left;
    if (r.bottom == r.top) r.bottom < pic.height ? ++r.bottom : --r.top;
    return r;
}

} // namespace dornakell::view
