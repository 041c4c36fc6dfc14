#include "view/Zoom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "session/Threads.h"

using namespace dornakell::view;

TEST(Zoom, StepsArePowersOfRootTwoFromOneSixteenthToThirtyTwo)
{
    EXPECT_DOUBLE_EQ(ZoomOfStep(0), 1.0);
    EXPECT_DOUBLE_EQ(ZoomOfStep(kMinZoomStep), 1.0 / 16);
    EXPECT_DOUBLE_EQ(ZoomOfStep(kMaxZoomStep), 32.0);
    for (int k = kMinZoomStep; k < kMaxZoomStep; ++k) {
        EXPECT_NEAR(ZoomOfStep(k + 1) / ZoomOfStep(k), std::sqrt(2.0), 1e-12) << k;
        EXPECT_EQ(NearestStep(ZoomOfStep(k)), k);
        EXPECT_EQ(StepAbove(ZoomOfStep(k)), k + 1);
        EXPECT_EQ(StepBelow(ZoomOfStep(k + 1)), k);
    }
    // Beyond the ends the steps stay at the ends; between steps they go to the neighbours.
    EXPECT_EQ(StepAbove(32.0), kMaxZoomStep);
    EXPECT_EQ(StepBelow(1.0 / 16), kMinZoomStep);
    EXPECT_EQ(StepAbove(0.8), 0);
    EXPECT_EQ(StepBelow(0.8), -1);
    EXPECT_EQ(StepAbove(0.0), 0);
}

TEST(Zoom, FitIsTheLargestStepNotAboveOneToOneThatShowsTheWholePicture)
{
    struct Case {
        SizeI picture, area;
        int step;
    } cases[] = {
        {{4096, 5000}, {1200, 800}, -6},   // 1/8: 512 x 625; 2^-2.5 would be 725 x 884
        {{1024, 1024}, {1000, 960}, -1},   // 724 x 724
        {{1024, 1024}, {1024, 1024}, 0},   // fits exactly at 1:1
        {{300, 200}, {1200, 800}, 0},      // never enlarged
        {{100000, 10}, {100, 100}, kMinZoomStep},
        {{0, 0}, {100, 100}, 0},
        {{100, 100}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitStep(c.picture, c.area), c.step) << c.picture.width << "x" << c.picture.height;
        if (c.step > kMinZoomStep && c.step < 0 && c.area.width > 0) {
            const SizeI s = ScaledSize(c.picture, ZoomOfStep(c.step));
            EXPECT_LE(s.width, c.area.width);
            EXPECT_LE(s.height, c.area.height);
            const SizeI t = ScaledSize(c.picture, ZoomOfStep(c.step + 1));
            EXPECT_TRUE(t.width > c.area.width || t.height > c.area.height);
        }
    }
}

TEST(Zoom, ZoomAboutAPointKeepsThatPicturePoint)
{
    const SizeI pic{4096, 5000}, vp{1600, 1000};
    const PointD anchor{437, 611};
    PointI scroll{200, 300};
    double zoom = 1.0;
    for (int step : {1, 3, 6, 2, 0}) {
        const double nz = ZoomOfStep(step);
        const PointD before = ViewportToPicture(anchor, scroll, zoom);
        scroll = ScrollForZoomAbout(anchor, scroll, zoom, nz, pic, vp);
        const PointD after = ViewportToPicture(anchor, scroll, nz);
        // Whole scroll pixels: the point stays within one screen pixel.
        EXPECT_NEAR(after.x, before.x, 1.0 / nz) << step;
        EXPECT_NEAR(after.y, before.y, 1.0 / nz) << step;
        zoom = nz;
    }
    // Near the edge the scroll offset cannot go below zero or past the end.
    const PointI edge = ScrollForZoomAbout({10, 10}, {0, 0}, 1.0, 0.5, pic, vp);
    EXPECT_EQ(edge, (PointI{0, 0}));
    const PointI mx = MaxScroll(pic, 1.0, vp);
    EXPECT_EQ(mx, (PointI{4096 - 1600, 5000 - 1000}));
    EXPECT_EQ(ScrollForZoomAbout({1600, 1000}, mx, 1.0, 2.0, pic, vp), MaxScroll(pic, 2.0, vp));
}

TEST(Zoom, PixelReadoutAtQuarterOneAndFour)
{
    const SizeI pic{400, 300};
    struct Case {
        double zoom;
        PointD at;
        PointI scroll;
        std::optional<PointI> pixel;
    } cases[] = {
        {0.25, {0, 0}, {0, 0}, PointI{0, 0}},
        {0.25, {3.9, 3.9}, {0, 0}, PointI{15, 15}},
        {0.25, {4, 7}, {0, 0}, PointI{16, 28}},
        {0.25, {99.9, 74.9}, {0, 0}, PointI{399, 299}},
        {0.25, {100, 10}, {0, 0}, std::nullopt},   // right of the picture
        {1.0, {10, 20}, {0, 0}, PointI{10, 20}},
        {1.0, {10, 20}, {5, 7}, PointI{15, 27}},
        {1.0, {-1, 0}, {0, 0}, std::nullopt},
        {4.0, {0, 0}, {0, 0}, PointI{0, 0}},
        {4.0, {3.9, 4.0}, {0, 0}, PointI{0, 1}},
        {4.0, {10, 10}, {100, 40}, PointI{27, 12}},
        {4.0, {0, 0}, {1600, 0}, std::nullopt},    // scrolled past the last column
    };
    for (const Case& c : cases) {
        const auto got = PixelUnder(c.at, c.scroll, c.zoom, pic);
        EXPECT_EQ(got.has_value(), c.pixel.has_value()) << c.zoom << " " << c.at.x << "," << c.at.y;
        if (got && c.pixel) {
            EXPECT_EQ(*got, *c.pixel) << c.zoom << " " << c.at.x << "," << c.at.y;
        }
    }
    // The drawing of a pixel lands where the readout says it is.
    const PointD p = PictureToViewport({27, 12}, {100, 40}, 4.0);
    EXPECT_EQ(*PixelUnder(p, {100, 40}, 4.0, pic), (PointI{27, 12}));
}

TEST(Zoom, SmoothBelowOneToOneNearestAtAndAbove)
{
    EXPECT_TRUE(SmoothAtZoom(ZoomOfStep(-1)));
    EXPECT_FALSE(SmoothAtZoom(1.0));
    EXPECT_FALSE(SmoothAtZoom(ZoomOfStep(1)));
}

TEST(MipChain, HalvesWithBoxAverageAndPicksTheLevelForTheZoom)
{
    // 5 x 3: odd sides repeat their last row and column.
    std::vector<uint32_t> px(15);
    for (int i = 0; i < 15; ++i) px[size_t(i)] = 0xff000000u | uint32_t(i * 10) << 16 | uint32_t(i * 10);
    MipChain chain;
    chain.Build(px, 5, 3, 6);
    ASSERT_EQ(chain.Levels(), 4);   // 5x3, 3x2, 2x1, 1x1
    EXPECT_EQ(chain.Size(1), (SizeI{3, 2}));
    EXPECT_EQ(chain.Size(3), (SizeI{1, 1}));
    // Top-left of level 1: pixels 0, 1, 5, 6 -> (0 + 10 + 50 + 60) / 4 = 30.
    EXPECT_EQ(chain.Pixels(1)[0] & 0xff, 30u);
    EXPECT_EQ((chain.Pixels(1)[0] >> 16) & 0xff, 30u);
    // Bottom-right of level 1: pixel 14 alone (edge repeated) -> 140.
    EXPECT_EQ(chain.Pixels(1)[5] & 0xff, 140u);
    EXPECT_EQ(chain.LevelFor(1.0), 0);
    EXPECT_EQ(chain.LevelFor(4.0), 0);
    EXPECT_EQ(chain.LevelFor(0.75), 0);
    EXPECT_EQ(chain.LevelFor(0.5), 1);
    EXPECT_EQ(chain.LevelFor(0.3), 1);
    EXPECT_EQ(chain.LevelFor(1.0 / 16), 3);  // no deeper level than built
    MipChain none;
    none.Build(px, 4, 4);  // wrong size: nothing
    EXPECT_EQ(none.Levels(), 0);
    EXPECT_EQ(none.LevelFor(0.25), 0);
}

TEST(MipChain, RowsWithAStrideAndManyThreadsBuildTheSameLevels)
{
    // Rows padded to a longer stride (a screen image's) and the levels on
    // several threads give what the plain form gives, bit for bit.
    const int w = 1031, h = 517;
    const size_t stride = 1040;
    std::vector<uint32_t> plain(size_t(w) * h), padded(stride * h, 0xDEADBEEFu);
    uint32_t s = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            plain[size_t(y) * w + x] = padded[size_t(y) * stride + x] = 0xff000000u | (s >> 8);
        }
    MipChain one, many;
    {
        dornakell::ScopedThreadCount count(1);
        one.Build(plain, w, h);
    }
    {
        dornakell::ScopedThreadCount count(5);
        many.Build(padded.data(), stride, w, h);
    }
    ASSERT_EQ(one.Levels(), many.Levels());
    for (int l = 0; l < one.Levels(); ++l) {
        EXPECT_EQ(one.Size(l), many.Size(l)) << l;
        EXPECT_TRUE(one.Pixels(l) == many.Pixels(l)) << "level " << l;
    }
}

TEST(MipChain, ViewportRenderingFollowsZoomAndScroll)
{
    // 4 x 2: pixel value = its index.
    std::vector<uint32_t> px(8);
    for (int i = 0; i < 8; ++i) px[size_t(i)] = 0xff000000u | uint32_t(i * 30);
    MipChain chain;
    chain.Build(px, 4, 2);
    std::vector<uint32_t> out;
    // Zoom 2, nearest, scrolled by one screen pixel: each picture pixel is 2 x 2.
    RenderViewport(chain, 2.0, {1, 0}, {5, 5}, false, out, 0xff111111u);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out[0] & 0xff, 0u);        // right half of pixel 0
    EXPECT_EQ(out[1] & 0xff, 30u);
    EXPECT_EQ(out[2] & 0xff, 30u);
    EXPECT_EQ(out[3] & 0xff, 60u);
    EXPECT_EQ(out[2 * 5 + 0] & 0xff, 120u);  // row 2: picture row 1
    EXPECT_EQ(out[4 * 5 + 0], 0xff111111u);  // below the picture: background
    // Zoom 1/2, smooth: the 2 x 2 averages of the first level.
    RenderViewport(chain, 0.5, {0, 0}, {3, 2}, true, out, 0xff111111u);
    EXPECT_EQ(out[0] & 0xff, (0u + 30 + 120 + 150 + 2) / 4);
    EXPECT_EQ(out[1] & 0xff, (60u + 90 + 180 + 210 + 2) / 4);
    EXPECT_EQ(out[2], 0xff111111u);
    EXPECT_EQ(out[3], 0xff111111u);
}

namespace {
// The repaint written plainly: every screen pixel from its own formula, the
// background first. The drawing copies whole rows where the scale is one
// picture pixel per screen pixel; the result must not change.
std::vector<uint32_t> PlainViewport(const MipChain& chain, double zoom, PointI scroll, SizeI vp, bool smooth,
                                    uint32_t background)
{
    std::vector<uint32_t> out(size_t(vp.width) * size_t(vp.height), background);
    const SizeI full = chain.Size(0);
    const int level = smooth ? chain.LevelFor(zoom) : 0;
    const SizeI ls = chain.Size(level);
    const std::vector<uint32_t>& src = chain.Pixels(level);
    const double sx = double(ls.width) / double(full.width) / zoom;
    const double sy = double(ls.height) / double(full.height) / zoom;
    const SizeI shown = ScaledSize(full, zoom);
    for (int y = 0; y < vp.height; ++y)
        for (int x = 0; x < vp.width; ++x) {
            const int px = x + scroll.x, py = y + scroll.y;
            if (px < 0 || py < 0 || px >= shown.width || py >= shown.height) continue;
            uint32_t& o = out[size_t(y) * size_t(vp.width) + size_t(x)];
            if (!smooth) {
                const int c = std::min(ls.width - 1, int((px + 0.5) * sx));
                const int r = std::min(ls.height - 1, int((py + 0.5) * sy));
                o = src[size_t(r) * size_t(ls.width) + size_t(c)];
                continue;
            }
            auto tap = [](double c, int n, int& i0, int& i1) {
                c = std::clamp(c - 0.5, 0.0, double(n - 1));
                i0 = int(c);
                i1 = std::min(i0 + 1, n - 1);
                return uint32_t((c - i0) * 256.0);
            };
            int c0, c1, r0, r1;
            const uint32_t fx = tap((px + 0.5) * sx, ls.width, c0, c1), fy = tap((py + 0.5) * sy, ls.height, r0, r1);
            const uint32_t a = src[size_t(r0) * size_t(ls.width) + size_t(c0)], b = src[size_t(r0) * size_t(ls.width) + size_t(c1)];
            const uint32_t d = src[size_t(r1) * size_t(ls.width) + size_t(c0)], e = src[size_t(r1) * size_t(ls.width) + size_t(c1)];
            uint32_t v = 0xff000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                const uint32_t top = ((a >> sh) & 0xff) * (256 - fx) + ((b >> sh) & 0xff) * fx;
                const uint32_t bot = ((d >> sh) & 0xff) * (256 - fx) + ((e >> sh) & 0xff) * fx;
                v |= (((top * (256 - fy) + bot * fy) >> 16) & 0xff) << sh;
            }
            o = v;
        }
    return out;
}
} // namespace

TEST(MipChain, RowCopiesDrawWhatThePixelFormulasDraw)
{
    const int w = 37, h = 29;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    uint32_t s = 7;
    for (auto& p : px) {
        s = s * 1103515245u + 12345u;
        p = (s >> 8) | 0xff000000u;
    }
    MipChain chain;
    chain.Build(px, w, h);
    struct Case {
        double zoom;
        PointI scroll;
        bool smooth;
    };
    // 1:1 and the mip levels' own sizes (whole rows), and their neighbours
    // (per pixel); scrolled inside, before and past the picture.
    const Case cases[] = {
        {1.0, {0, 0}, false},  {1.0, {5, 3}, false},   {1.0, {-4, -2}, false}, {1.0, {30, 20}, true},
        {0.5, {0, 0}, true},   {0.5, {3, 1}, true},    {0.5, {-3, -5}, true},  {0.25, {2, 2}, true},
        {0.125, {0, 0}, true}, {0.5, {1, 1}, false},   {2.0, {7, 9}, false},   {ZoomOfStep(-1), {2, 3}, true},
        {ZoomOfStep(1), {4, 1}, false},
    };
    std::vector<uint32_t> out(5, 0u);  // reused at another size, as a repaint does
    for (const Case& c : cases) {
        for (SizeI vp : {SizeI{16, 12}, SizeI{64, 40}}) {
            RenderViewport(chain, c.zoom, c.scroll, vp, c.smooth, out, 0xff123456u);
            EXPECT_EQ(out, PlainViewport(chain, c.zoom, c.scroll, vp, c.smooth, 0xff123456u))
                << "zoom " << c.zoom << " scroll " << c.scroll.x << "," << c.scroll.y << " smooth " << c.smooth
                << " viewport " << vp.width;
        }
    }
}
