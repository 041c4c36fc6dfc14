// Histogram counting, normalisation and the chart geometry.
#include <gtest/gtest.h>

#include "ops/Histogram.h"
#include "core/ops/OpsTestUtil.h"

using namespace opstest;
using namespace dornakell::ops;

namespace {

int Sum(const std::array<int32_t, 256>& a) {
    int s = 0;
    for (int32_t v : a) s += v;
    return s;
}

TEST(Histogram, AllBlackIsEmpty) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        CDibImage img = Make(8, 8, bits);
        HistogramBlock b;
        ASSERT_TRUE(ComputeHistogram(img, b)) << bits;
        for (int t = 0; t < 4; ++t) EXPECT_EQ(Sum(b.Tab(t)), 0) << bits;
    }
}

// One pure red pixel on black: "Red" a single bar at 255 of height 255,
// "Gray" one at 76, "Green" and "Blue" empty.
TEST(Histogram, OneRedPixel) {
    struct Case {
        int bits;
        uint32_t red;
    } cases[] = {{24, Rgb(255, 0, 0)}, {32, Rgb(255, 0, 0)}, {8, 1}, {4, 1}, {1, 1}};
    for (const Case& c : cases) {
        CDibImage img = Make(10, 10, c.bits);
        if (c.bits <= 8) SetEntry(img, 1, 255, 0, 0);
        Set(img, 3, 4, c.red);
        HistogramBlock b;
        ASSERT_TRUE(ComputeHistogram(img, b));
        EXPECT_EQ(b.red[255], 255) << c.bits;
        EXPECT_EQ(Sum(b.red), 255) << c.bits;
        EXPECT_EQ(b.gray[76], 255) << c.bits;
        EXPECT_EQ(Sum(b.gray), 255) << c.bits;
        EXPECT_EQ(Sum(b.green), 0) << c.bits;
        EXPECT_EQ(Sum(b.blue), 0) << c.bits;
    }
}

// 16 bits: fields times 8, gray from the 5-bit fields.
TEST(Histogram, SixteenBitFields) {
    CDibImage img = Make(2, 1, 16);
    Set(img, 0, 0, (31u << 10) | (31u << 5) | 31u);
    HistogramBlock b;
    ASSERT_TRUE(CountHistogram(img, b));
    EXPECT_EQ(b.red[248], 1);
    EXPECT_EQ(b.gray[248], 1);  // (100 * 31 * 8) / 100
    EXPECT_EQ(b.gray[0], 1);
}

// All four tabs share the largest count; large pictures do not overflow.
TEST(Histogram, OneMaximumForAllTabs) {
    HistogramBlock b;
    b.gray[0] = 1000;
    b.red[10] = 2000000000;
    b.green[20] = 1000000000;
    b.blue[30] = 7;
    NormaliseHistogram(b);
    EXPECT_EQ(b.gray[0], 0);
    EXPECT_EQ(b.red[10], 255);
    EXPECT_EQ(b.green[20], 127);
    EXPECT_EQ(b.blue[30], 0);
}

TEST(Histogram, ChartGeometryAndBars) {
    // W at (100, 50); G from (110, 90) to (400, 350).
    const ChartRect r = HistogramChartRect(100, 50, 110, 90, 400, 350);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 28);
    EXPECT_EQ(r.right, 294);
    EXPECT_EQ(r.bottom, 275);
    EXPECT_EQ(HistogramCentre(r), 152);
    std::array<int32_t, 256> h{};
    h[0] = 3;
    h[255] = 255;
    const auto bars = HistogramBars(h, r);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].x, 152 - 128);
    EXPECT_EQ(bars[0].y0, 274);
    EXPECT_EQ(bars[0].y1, 272);
    EXPECT_EQ(bars[1].x, 152 + 127);
    EXPECT_EQ(bars[1].y1, 20);
    EXPECT_EQ(HistogramPen(1), 0xFF0000u);
}

} // namespace
