#pragma once
// The zoom of an image window and the mapping between its viewport and the
// picture. Zoom steps are powers of the square root of two, step k meaning
// 2^(k/2), from 1/16 (k = -8) to 32 (k = 10); 1:1 is step 0. The picture
// is drawn at the top-left corner of the scrolled content, so a viewport
// point p with scroll offset s shows picture point (p + s) / zoom.
#include <cstdint>
#include <optional>
#include <vector>

namespace dornakell::view {

constexpr int kMinZoomStep = -8;   // 1/16
constexpr int kMaxZoomStep = 10;   // 32

// The zoom of step k (clamped to the range).
double ZoomOfStep(int step);
// The step nearest to zoom (clamped to the range).
int NearestStep(double zoom);
// The next step above or below a zoom that may lie between steps.
int StepAbove(double zoom);
int StepBelow(double zoom);

struct SizeI {
    int width = 0;
    int height = 0;
    bool operator==(const SizeI&) const = default;
};
struct PointD {
    double x = 0;
    double y = 0;
};
struct PointI {
    int x = 0;
    int y = 0;
    bool operator==(const PointI&) const = default;
};

// The size the picture takes on screen at zoom: each side rounded up, at
// least one pixel for a picture that has any.
SizeI ScaledSize(SizeI picture, double zoom);

// The step a window opens at: the largest step not above 1:1 at which the
// whole picture fits into area; the smallest step when even that is too big.
// An empty picture or area opens at 1:1.
int FitStep(SizeI picture, SizeI area);

// The scroll offset after a zoom change that keeps the picture point under
// anchor (viewport pixels) where it is, clamped to the new scroll range.
PointI ScrollForZoomAbout(PointD anchor, PointI scroll, double oldZoom, double newZoom,
                          SizeI picture, SizeI viewport);
// The largest scroll offset for a picture at zoom in a viewport.
PointI MaxScroll(SizeI picture, double zoom, SizeI viewport);

// The picture point shown at viewport point p (not rounded).
PointD ViewportToPicture(PointD p, PointI scroll, double zoom);
// The viewport point where picture point q is drawn.
PointD PictureToViewport(PointD q, PointI scroll, double zoom);
// The picture pixel under viewport point p, or nullopt when no pixel of the
// picture is there.
std::optional<PointI> PixelUnder(PointD p, PointI scroll, double zoom, SizeI picture);

// Smooth drawing below 1:1 (a reduced film must not alias), nearest pixels at
// and above it (the pixels stay visible as squares).
bool SmoothAtZoom(double zoom);

// A cached chain of pre-scaled copies of an RGB32 picture, each half the size
// of the one before (2 x 2 box average), down to a side of 1 pixel or
// levels. A zoomed repaint draws from the smallest copy still at least as
// large as the picture on screen, so a reduced 4096 x 5000 film is never
// scaled down from its full size.
class MipChain {
public:
    // pixels: width x height RGB32 values, top row first.
    void Build(const std::vector<uint32_t>& pixels, int width, int height, int maxLevels = 6);
    // The same from rows in the caller's memory, row y at pixels + y * stride.
    void Build(const uint32_t* pixels, size_t stride, int width, int height, int maxLevels = 6);
    void Clear();
    int Levels() const { return int(m_levels.size()); }
    // Level 0 is the picture itself.
    const std::vector<uint32_t>& Pixels(int level) const { return m_levels[size_t(level)].pixels; }
    SizeI Size(int level) const { return m_levels[size_t(level)].size; }
    // The level to draw from at zoom: the smallest one whose scale 2^-level
    // is still at least zoom (level 0 at 1:1 and above).
    int LevelFor(double zoom) const;

private:
    struct Level {
        SizeI size;
        std::vector<uint32_t> pixels;
    };
    std::vector<Level> m_levels;
};

} // namespace dornakell::view

namespace dornakell::view {

// The viewport's pixels (viewport.width x viewport.height RGB32, top row
// first) of the picture in chain at zoom, scrolled by scroll; what lies
// beyond the picture is background. Smooth (bilinear from the mip level
// for the zoom) or nearest pixels. This is the whole work of a repaint.
void RenderViewport(const MipChain& chain, double zoom, PointI scroll, SizeI viewport, bool smooth,
                    std::vector<uint32_t>& out, uint32_t background = 0xff808080u);

} // namespace dornakell::view
