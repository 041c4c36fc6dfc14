/*
 * Converts between zoom steps, zoom factors and picture or viewport coordinates, and draws a
 * scrolled, zoomed picture into a viewport buffer. Positions are related by viewport = picture x
 * zoom - scroll, which scrolling, pixel lookup and drawing all follow. MipChain keeps a full copy
 * of the picture and successively halved ones. It must be built before RenderViewport can show
 * anything but background; when smoothing, the renderer picks a level by zoom and mixes its
 * pixels, otherwise it takes the nearest pixels of the full copy.
 */
#include "view/Zoom.h"

#include <algorithm>
#include <cmath>

#include "session/Threads.h"

namespace dornakell::view {

// Two steps double the zoom. The exponent is step / 2 rounded down, also for negative steps, and
// an odd step adds a factor of sqrt(2): step 3 gives 2 x 1.414 = 2.83, step -1 gives 0.5 x 1.414 =
// 0.707.
double ZoomOfStep(int step)
{
    step = std::clamp(step, kMinZoomStep, kMaxZoomStep);
    // Even steps are exact powers of two, so 1:1, 2x, 1/4 ... are exact.
    const double base = std::ldexp(1.0, step >= 0 ? step / 2 : -((-step + 1) / 2));
    return (step % 2 == 0) ? base : base * std::sqrt(2.0);
}

namespace {
// The inverse of ZoomOfStep, with fractions for zooms between steps; zoom must be above 0.
double StepValue(double zoom) { return 2.0 * std::log2(zoom); }
constexpr double kEps = 1e-9;
} // namespace

int NearestStep(double zoom)
{
    // The negated test also catches NaN; step 0 is 1:1.
    if (!(zoom > 0)) return 0;
    return std::clamp(int(std::lround(StepValue(zoom))), kMinZoomStep, kMaxZoomStep);
}

int StepAbove(double zoom)
{
    if (!(zoom > 0)) return 0;
    // kEps is needed when zoom already sits on a step. If the logarithm of step 1's zoom came out
    // as 0.9999999999999998, a plain floor would lead back to step 1 and zooming in would stall. A
    // zoom of 1.2 has step value 0.53 and goes to 1.
    return std::clamp(int(std::floor(StepValue(zoom) + kEps)) + 1, kMinZoomStep, kMaxZoomStep);
}

int StepBelow(double zoom)
{
    if (!(zoom > 0)) return 0;
    // The mirror image of StepAbove: a zoom of 1.2 goes down to step 0, and a zoom on a step goes
    // to the one before it.
    return std::clamp(int(std::ceil(StepValue(zoom) - kEps)) - 1, kMinZoomStep, kMaxZoomStep);
}

SizeI ScaledSize(SizeI p, double zoom)
{
    auto side = [zoom](int n) {
        if (n <= 0) return 0;
        // A partly covered last pixel still counts, so 5 pixels at zoom 0.5 take 3. Subtracting
        // kEps stops rounding noise just above a whole number from adding a column.
        const double s = std::ceil(double(n) * zoom - kEps);
        // A picture side that exists never shrinks to nothing, and the upper limit keeps the
        // conversion to int in range.
        return int(std::clamp(s, 1.0, 1.0e9));
    };
    return {side(p.width), side(p.height)};
}

int FitStep(SizeI picture, SizeI area)
{
    if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= 0) return 0;
    // Starts at 1:1, so a small picture is not enlarged. A 1000 x 800 picture in a 600 x 600 area
    // fails at 1000 and 708 wide and fits at step -2 as 500 x 400. The smallest step is returned
    // even if the picture does not fit there.
    for (int k = 0; k > kMinZoomStep; --k) {
        const SizeI s = ScaledSize(picture, ZoomOfStep(k));
        if (s.width <= area.width && s.height <= area.height) return k;
    }
    return kMinZoomStep;
}

PointI MaxScroll(SizeI picture, double zoom, SizeI viewport)
{
    const SizeI s = ScaledSize(picture, zoom);
    return {std::max(0, s.width - viewport.width), std::max(0, s.height - viewport.height)};
}

PointI ScrollForZoomAbout(PointD anchor, PointI scroll, double oldZoom, double newZoom, SizeI picture,
                          SizeI viewport)
{
    if (!(oldZoom > 0) || !(newZoom > 0)) return scroll;
    // The picture point under the anchor is found at the old zoom, then the scroll that puts it
    // back there is solved for. With anchor 100, scroll 50 and zoom going from 1 to 2, the point
    // is 150 and the new scroll 300 - 100 = 200. At the picture's edges the clamp wins and the
    // point shifts.
    const PointD q = ViewportToPicture(anchor, scroll, oldZoom);
    const PointI mx = MaxScroll(picture, newZoom, viewport);
    const auto clampTo = [](double v, int hi) { return int(std::clamp(std::lround(v), 0L, long(hi))); };
    return {clampTo(q.x * newZoom - anchor.x, mx.x), clampTo(q.y * newZoom - anchor.y, mx.y)};
}

// Divides by zoom, so the caller must rule out zero first, as ScrollForZoomAbout and PixelUnder
// do.
PointD ViewportToPicture(PointD p, PointI scroll, double zoom)
{
    return {(p.x + scroll.x) / zoom, (p.y + scroll.y) / zoom};
}

PointD PictureToViewport(PointD q, PointI scroll, double zoom)
{
    return {q.x * zoom - scroll.x, q.y * zoom - scroll.y};
}

std::optional<PointI> PixelUnder(PointD p, PointI scroll, double zoom, SizeI picture)
{
    if (!(zoom > 0)) return std::nullopt;
    const PointD q = ViewportToPicture(p, scroll, zoom);
    // Floor, not a cast: -0.3 must become -1 and be rejected, where a cast would give pixel 0.
    const double fx = std::floor(q.x), fy = std::floor(q.y);
    if (fx < 0 || fy < 0 || fx >= picture.width || fy >= picture.height) return std::nullopt;
    return PointI{int(fx), int(fy)};
}

bool SmoothAtZoom(double zoom) { return zoom < 1.0 - kEps; }

void MipChain::Clear() { m_levels.clear(); }

void MipChain::Build(const std::vector<uint32_t>& pixels, int width, int height, int maxLevels)
{
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
        m_levels.clear();
        return;
    }
    Build(pixels.data(), size_t(width), width, height, maxLevels);
}

// Old levels are dropped before the source is read, so pixels must not point into this chain.
// Level 0 is made for valid input even if maxLevels is below 1.
void MipChain::Build(const uint32_t* pixels, size_t stride, int width, int height, int maxLevels)
{
    m_levels.clear();
    if (!pixels || width <= 0 || height <= 0 || stride < size_t(width)) return;
    Level first{{width, height}, {}};
    first.pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // The stride is in pixels; whatever lies beyond width in a row is not copied, so levels
        // are stored without gaps.
        const uint32_t* row = pixels + size_t(y) * stride;
        first.pixels.insert(first.pixels.end(), row, row + width);
    }
    m_levels.push_back(std::move(first));
    while (int(m_levels.size()) < maxLevels) {
        // This reference is valid only until the push_back at the end of the pass, which may move
        // the levels; each pass takes it afresh.
        const Level& src = m_levels.back();
        const int sw = src.size.width, sh = src.size.height;
        if (sw <= 1 && sh <= 1) break;
        // Halves are rounded up so that an odd last row or column is kept: a side of 5 goes to 3,
        // 2, then 1.
        const int w = std::max(1, (sw + 1) / 2), h = std::max(1, (sh + 1) / 2);
        Level dst{{w, h}, std::vector<uint32_t>(size_t(w) * size_t(h))};
        // Every output pixel is its own sum: rows of it on the threads.
        ParallelFor(h, 64, [&](long long yb, long long ye) {
            for (int y = int(yb); y < int(ye); ++y) {
                // On an odd height the last output row has no second source row and uses the last
                // one twice: with sh = 5 and y = 2 both indices are 4. Columns do the same.
                const int y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
                const uint32_t* r0 = src.pixels.data() + size_t(y0) * size_t(sw);
                const uint32_t* r1 = src.pixels.data() + size_t(y1) * size_t(sw);
                uint32_t* out = dst.pixels.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x) {
                    const int x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
                    const uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
                    uint32_t v = 0xff000000u;
                    for (int sh8 = 0; sh8 < 24; sh8 += 8) {
                        // The added 2 rounds the mean to nearest: 10, 10, 11 and 11 sum to 42, and
                        // 44 / 4 = 11. The largest result is 1022 / 4 = 255, so no channel spills
                        // into the next.
                        const uint32_t s = ((a >> sh8) & 0xff) + ((b >> sh8) & 0xff) + ((c >> sh8) & 0xff) +
                                           ((d >> sh8) & 0xff) + 2;
                        v |= (s / 4) << sh8;
                    }
                    out[x] = v;
                }
            }
        });
        m_levels.push_back(std::move(dst));
    }
}

int MipChain::LevelFor(double zoom) const
{
    if (m_levels.empty() || !(zoom > 0) || zoom >= 1.0) return 0;
    // Rounds down to a level no smaller than the shown picture, leaving a reduction of less than
    // two unless the chain ends earlier. Zoom 0.3 gives 1.74 and so level 1, which is then drawn
    // at about 0.6.
    int level = int(std::floor(-std::log2(zoom) + kEps));
    return std::clamp(level, 0, int(m_levels.size()) - 1);
}

} // namespace dornakell::view

namespace dornakell::view {

void RenderViewport(const MipChain& chain, double zoom, PointI scroll, SizeI vp, bool smooth,
                    std::vector<uint32_t>& out, uint32_t background)
{
    // Every pixel is written once: the picture's part by the drawing below,
    // the rest with the background (a repaint reuses out at the same size).
    out.resize(size_t(std::max(vp.width, 0)) * size_t(std::max(vp.height, 0)));
    if (chain.Levels() == 0 || !(zoom > 0) || vp.width <= 0 || vp.height <= 0) {
        std::fill(out.begin(), out.end(), background);
        return;
    }
    const SizeI full = chain.Size(0);
    const int level = smooth ? chain.LevelFor(zoom) : 0;
    const SizeI ls = chain.Size(level);
    const uint32_t* src = chain.Pixels(level).data();
    // Level pixels per screen pixel, from the full picture's scale.
    const double sx = double(ls.width) / double(full.width) / zoom;
    // The real size ratio is used because halving rounds up: a side of 5 with a level side of 3 at
    // zoom 0.5 gives 3 / 5 / 0.5 = 1.2 level pixels per screen pixel, not 1.
    const double sy = double(ls.height) / double(full.height) / zoom;
    const SizeI shown = ScaledSize(full, zoom);
    const int xEnd = std::min(vp.width, shown.width - scroll.x);
    const int yEnd = std::min(vp.height, shown.height - scroll.y);
    if (xEnd <= 0 || yEnd <= 0) {
        std::fill(out.begin(), out.end(), background);
        return;
    }
    // A negative scroll leaves a margin before the picture: scroll.x = -20 starts it at screen
    // column 20.
    const int xStart = std::max(0, -scroll.x), yStart = std::max(0, -scroll.y);
    {
        uint32_t* o = out.data();
        const size_t w = size_t(vp.width);
        std::fill(o, o + size_t(yStart) * w, background);
        std::fill(o + size_t(yEnd) * w, o + size_t(vp.height) * w, background);
        for (int y = yStart; y < yEnd; ++y) {
            std::fill(o + size_t(y) * w, o + size_t(y) * w + size_t(xStart), background);
            std::fill(o + size_t(y) * w + size_t(xEnd), o + size_t(y + 1) * w, background);
        }
    }
    const size_t span = size_t(xEnd - xStart);
    if (!smooth) {
        std::vector<int> col(static_cast<size_t>(xEnd));
        // Samples at the centre of the screen pixel. The limit is needed because the shown size is
        // rounded up: 5 pixels at zoom 1.414 take 8 columns, and the last centre maps to 5.3, past
        // the final index 4.
        for (int x = xStart; x < xEnd; ++x)
            col[size_t(x)] = std::min(ls.width - 1, int((x + scroll.x + 0.5) * sx));
        // One picture pixel per screen pixel across (1:1): rows are copied.
        const bool copy = col[size_t(xEnd - 1)] - col[size_t(xStart)] == xEnd - 1 - xStart;
        // No row has index -1, so the first drawn row never copies from a row above it. The reuse
        // also depends on drawing the rows from top to bottom.
        int last = -1;   // the picture row drawn into the screen row above
        for (int y = yStart; y < yEnd; ++y) {
            const int r = std::min(ls.height - 1, int((y + scroll.y + 0.5) * sy));
            const uint32_t* row = src + size_t(r) * size_t(ls.width);
            uint32_t* o = out.data() + size_t(y) * size_t(vp.width);
            if (r == last)   // zoomed in: the row above shows the same pixels
                std::copy(o - vp.width + xStart, o - vp.width + xEnd, o + xStart);
            else if (copy)
                std::copy(row + col[size_t(xStart)], row + col[size_t(xStart)] + span, o + xStart);
            else
                for (int x = xStart; x < xEnd; ++x) o[x] = row[col[size_t(x)]];
            last = r;
        }
        return;
    }
    // Bilinear: centres of screen pixels mapped to level coordinates.
    struct Tap {
        int i0, i1;
        uint32_t f;   // weight of i1, 0 ... 256
    };
    auto tap = [](double c, int n) {
        // Pixel i has its centre at i + 0.5, hence the shift. A coordinate of 3.25 becomes 2.75,
        // which mixes pixel 2 with pixel 3 at weight 192 of 256. Clamping repeats the edge pixel
        // instead of reading outside the level.
        c = std::clamp(c - 0.5, 0.0, double(n - 1));
        const int i0 = int(c);
        const int i1 = std::min(i0 + 1, n - 1);
        return Tap{i0, i1, uint32_t((c - i0) * 256.0)};
    };
    std::vector<Tap> cols(static_cast<size_t>(xEnd));
    for (int x = xStart; x < xEnd; ++x) cols[size_t(x)] = tap((x + scroll.x + 0.5) * sx, ls.width);
    // A mip level drawn at its own size (1/2, 1/4, ...): every tap falls on
    // one pixel with weight 0, so the mix is that pixel and rows are copied.
    bool whole = true;
    // Weight 0 alone is not enough; the columns must also follow each other without a gap for a
    // row to be taken as one run.
    for (int x = xStart; x < xEnd && whole; ++x)
        whole = cols[size_t(x)].f == 0 && cols[size_t(x)].i0 == cols[size_t(xStart)].i0 + (x - xStart);
    for (int y = yStart; y < yEnd; ++y) {
        const Tap t = tap((y + scroll.y + 0.5) * sy, ls.height);
        const uint32_t* r0 = src + size_t(t.i0) * size_t(ls.width);
        const uint32_t* r1 = src + size_t(t.i1) * size_t(ls.width);
        const uint32_t fy = t.f, gy = 256 - fy;
        uint32_t* o = out.data() + size_t(y) * size_t(vp.width);
        if (whole && fy == 0) {
            const uint32_t* from = r0 + cols[size_t(xStart)].i0;
            // The top byte is set here because level 0 keeps whatever the source had in it.
            for (size_t i = 0; i < span; ++i) o[size_t(xStart) + i] = 0xff000000u | from[i];
            continue;
        }
        for (int x = xStart; x < xEnd; ++x) {
            const Tap& c = cols[size_t(x)];
            const uint32_t fx = c.f, gx = 256 - fx;
            const uint32_t a = r0[c.i0], b = r0[c.i1], d = r1[c.i0], e = r1[c.i1];
            // Red and blue in one 64-bit word, 32 bits apart, so that the
            // 24-bit weighted sums of the two never run into each other (16
            // bits apart, as they once were, red's low bits spoilt blue);
            // green on its own.
            auto spread = [](uint32_t v) { return (uint64_t(v & 0x00ff0000u) << 16) | (v & 0xffu); };
            // Each pair of weights adds up to 256, so a channel sum is at most 255 x 65536 and
            // fits 24 bits. Blue's result therefore ends up at bits 16 to 23 and red's at 48 to
            // 55, where the last line picks them up.
            const uint64_t rb = (spread(a) * gx + spread(b) * fx) * gy + (spread(d) * gx + spread(e) * fx) * fy;
            auto green = [](uint32_t v) { return (v >> 8) & 0xffu; };
            // The shift divides by 65536, the total of the four weights, so a flat area keeps its
            // exact value; fractions are cut off.
            const uint32_t g = ((green(a) * gx + green(b) * fx) * gy + (green(d) * gx + green(e) * fx) * fy) >> 16;
            o[x] = 0xff000000u | (uint32_t(rb >> 48) & 0xffu) << 16 | g << 8 | (uint32_t(rb >> 16) & 0xffu);
        }
    }
}

} // namespace dornakell::view
