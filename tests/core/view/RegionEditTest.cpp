#include "view/RegionEdit.h"

#include <gtest/gtest.h>

using namespace dornakell::view;

TEST(RegionEdit, HitsAreMeasuredOnScreenAtAnyZoom)
{
    const RectI r{10, 10, 200, 100};
    struct Case {
        double zoom;
        PointI scroll;
        PointD at;
        RegionHit hit;
    } cases[] = {
        {1, {0, 0}, {10, 10}, RegionHit::TopLeft},
        {1, {0, 0}, {200, 100}, RegionHit::BottomRight},
        {1, {0, 0}, {105, 10}, RegionHit::Top},
        {1, {0, 0}, {50, 50}, RegionHit::Inside},
        {1, {0, 0}, {300, 50}, RegionHit::Outside},
        {2, {0, 0}, {400, 200}, RegionHit::BottomRight},
        {2, {0, 0}, {20, 110}, RegionHit::Left},
        {2, {0, 0}, {300, 150}, RegionHit::Inside},
        {2, {100, 0}, {300, 20}, RegionHit::TopRight},
        {0.5, {0, 0}, {100, 50}, RegionHit::BottomRight},
        {0.5, {0, 0}, {150, 50}, RegionHit::Outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(HitRegion(r, c.at, c.scroll, c.zoom)), int(c.hit)) << c.zoom << " " << c.at.x << "," << c.at.y;
}

TEST(RegionEdit, DragsInPictureCoordinates)
{
    const SizeI pic{400, 300};
    const RectI r{10, 10, 200, 100};
    // At zoom 2 a drag of (60, 40) screen pixels is (30, 20) picture pixels.
    const double z = 2;
    const PointI scroll{0, 0};
    const PointD from = ViewportToPicture({100, 100}, scroll, z), to = ViewportToPicture({160, 140}, scroll, z);
    EXPECT_EQ(DragRegion(RegionHit::Inside, r, from, to, pic), (RectI{40, 30, 230, 120}));
    // Moving stops at the picture's sides and keeps the size.
    EXPECT_EQ(DragRegion(RegionHit::Inside, r, {0, 0}, {1000, -1000}, pic), (RectI{210, 0, 400, 90}));
    // Handles move their sides only.
    EXPECT_EQ(DragRegion(RegionHit::BottomRight, r, {200, 100}, {250, 130}, pic), (RectI{10, 10, 250, 130}));
    EXPECT_EQ(DragRegion(RegionHit::Left, r, {10, 50}, {-50, 80}, pic), (RectI{0, 10, 200, 100}));
    EXPECT_EQ(DragRegion(RegionHit::Top, r, {100, 10}, {100, 150}, pic), (RectI{10, 100, 200, 150}));
    // A handle dragged onto the other side leaves at least one pixel.
    EXPECT_EQ(DragRegion(RegionHit::Right, r, {200, 50}, {10, 50}, pic), (RectI{10, 10, 11, 100}));
    // Outside draws a new region spanning both pixels, whichever way.
    EXPECT_EQ(DragRegion(RegionHit::Outside, r, {300.5, 250.2}, {250.9, 200.9}, pic), (RectI{250, 200, 301, 251}));
    EXPECT_EQ(DragRegion(RegionHit::Outside, r, {390, 290}, {900, 900}, pic), (RectI{390, 290, 400, 300}));
    // A region larger than the picture moved: the picture.
    EXPECT_EQ(DragRegion(RegionHit::Inside, {0, 0, 1000, 1000}, {0, 0}, {5, 5}, pic), (RectI{0, 0, 400, 300}));
}

TEST(RegionEdit, ClipToPicture)
{
    RectI r{-5, 10, 500, 20};
    EXPECT_TRUE(ClipRegion(r, {400, 300}));
    EXPECT_EQ(r, (RectI{0, 10, 400, 20}));
    RectI out{500, 500, 600, 600};
    EXPECT_FALSE(ClipRegion(out, {400, 300}));
    EXPECT_EQ(out, (RectI{500, 500, 600, 600}));
}
