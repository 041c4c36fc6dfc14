/*
 * Checks two palette builders, Popularity and MedianCut, and the histogram that counts pixels per
 * 5-5-5 cell. Popularity takes pixel rows and reports whether it could use them; MedianCut takes
 * 32768 cell counts and returns how many entries it made. The expected colours are worked out by
 * hand, so a change in rounding, tie order or box order shows up as a wrong entry. The histogram
 * is tested by itself on one large single-coloured picture.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "core/raster/RasterTestUtil.h"
#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"

using namespace dornakell;
using namespace dornakell::imageload;

namespace {

// A 24-bit picture of the given colours, one pixel each, in one row per 64.
std::vector<uint8_t> Pixels24(const std::vector<std::array<uint8_t, 3>>& rgb, int& w, int& h) {
    // The row count is rounded up: 65 colours need (65 + 63) / 64 = 2 rows, the second ending in
    // 63 padding pixels.
    w = 64;
    h = static_cast<int>((rgb.size() + 63) / 64);
    const int row = CDibImage::RowBytes(24, w);
    std::vector<uint8_t> px(static_cast<size_t>(row) * h, 0);
    // Padding pixels are black: callers count them in.
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Pixels are stored blue, green, red, so each triple is written in reverse.
        uint8_t* p = px.data() + (i / 64) * row + (i % 64) * 3;
        p[0] = rgb[i][2];
        p[1] = rgb[i][1];
        p[2] = rgb[i][0];
    }
    return px;
}

bool Same(const RgbTriple& t, int r, int g, int b) { return t.red == r && t.green == g && t.blue == b; }

} // namespace

TEST(Popularity, MostFrequentFirstAveragedPerCell) {
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 20; ++i) colours.push_back({200, 0, 0});
    for (int i = 0; i < 10; ++i) colours.push_back({0, 200, 0});
    for (int i = 0; i < 10; ++i) colours.push_back({0, 0, 200});  // ties green: green's cell is lower
    colours.push_back({100, 100, 100});
    colours.push_back({103, 100, 100});                           // same 5-5-5 cell
    colours.push_back({103, 100, 100});
    while (colours.size() < 64) colours.push_back({255, 255, 255});  // 21 whites
    int w, h;
    auto px = Pixels24(colours, w, h);
    RgbTriple table[256];
    ASSERT_TRUE(Popularity(px.data(), 24, w, h, table));
    // White leads with 64 - 43 = 21 pixels, one more than red's 20, so the first two places do not
    // rest on a tie.
    EXPECT_TRUE(Same(table[0], 255, 255, 255));
    EXPECT_TRUE(Same(table[1], 200, 0, 0));
    EXPECT_TRUE(Same(table[2], 0, 200, 0));
    EXPECT_TRUE(Same(table[3], 0, 0, 200));
    // 100 / 8 and 103 / 8 both give level 12, hence one cell. The entry is the mean of the real
    // colours, not the cell's lower corner, 96.
    EXPECT_TRUE(Same(table[4], 102, 100, 100));  // (100 + 103 + 103) / 3 rounded
    for (int i = 5; i < 256; ++i) EXPECT_TRUE(Same(table[i], 0, 0, 0)) << i;
}

TEST(Popularity, KeepsOnlyThe256MostFrequent) {
    std::vector<std::array<uint8_t, 3>> colours;
    for (int c = 0; c < 300; ++c)  // colour c appears 1 + (c < 256) times: the first 256 win
        for (int k = 0; k < (c < 256 ? 2 : 1); ++k)
            colours.push_back({static_cast<uint8_t>((c % 32) * 8), static_cast<uint8_t>((c / 32) * 8), 64});
    // The 556 colours take 9 rows of 64, so 576 - 556 = 20 pixels are padding and black outnumbers
    // each of the others.
    int w, h;
    auto px = Pixels24(colours, w, h);
    // 64-wide rows: the padding pixels form one more colour (black).
    RgbTriple table[256];
    ASSERT_TRUE(Popularity(px.data(), 24, w, h, table));
    std::set<int> seen;
    for (const auto& t : table) seen.insert(t.red << 16 | t.green << 8 | t.blue);
    // Black is itself a kept colour, so an entry left at zero would repeat it and bring the set
    // below 256.
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_FALSE(seen.count((20 * 8) << 16 | (9 * 8) << 8 | 64));  // colour 298, seen once
}

TEST(Popularity, SixteenBitsAndOtherDepths) {
    const uint8_t px[4] = {0x1F, 0x7C, 0x1F, 0x7C};  // two 5-5-5 magentas
    RgbTriple table[256];
    ASSERT_TRUE(Popularity(px, 16, 2, 1, table));
    // The bytes form 0x7C1F, low byte first: red 31, green 0, blue 31. A level is multiplied by 8
    // here, so 31 gives 248 and not 255.
    EXPECT_TRUE(Same(table[0], 248, 0, 248));
    table[0] = RgbTriple{1, 2, 3};
    EXPECT_FALSE(Popularity(px, 8, 4, 1, table));
    EXPECT_TRUE(Same(table[0], 1, 2, 3));  // untouched
    EXPECT_FALSE(Popularity(px, 24, 0, 1, table));
}

TEST(MedianCut, ExactColoursWhenFewCells) {
    // A cell's index is red + 32 * green + 1024 * blue, with levels from 0 to 31.
    std::vector<uint16_t> hist(32768, 0);
    hist[31] = 5;                  // red (31, 0, 0)
    hist[31 * 1024 + 31 * 32] = 3; // cyan (0, 31, 31)
    hist[16 * 32] = 1;             // green half (0, 16, 0)
    RgbTriple table[256];
    EXPECT_EQ(MedianCut(hist.data(), table, 256), 3);
    std::set<int> got;
    for (int i = 0; i < 3; ++i) got.insert(table[i].red << 16 | table[i].green << 8 | table[i].blue);
    // Unlike Popularity, MedianCut stretches levels to the full range: 31 becomes 255, and 16
    // becomes 16 * 8 + 16 / 4 = 132 (0x84). Comparing sets leaves the order of entries open.
    EXPECT_EQ(got, (std::set<int>{0xFF0000, 0x00FFFF, 0x008400}));
    for (int i = 3; i < 256; ++i) EXPECT_TRUE(Same(table[i], 0, 0, 0));
}

TEST(MedianCut, SplitsAtTheWeightedMedian) {
    std::vector<uint16_t> hist(32768, 0);
    // Red levels 0..3 with counts 1, 1, 1, 100: two boxes split off 3.
    for (int r = 0; r < 4; ++r) hist[r] = r == 3 ? 100 : 1;
    RgbTriple table[2];
    // Levels 0 to 2 hold only 3 of the 103 pixels, so half the weight is not reached before level
    // 3 and the cut falls just below it.
    EXPECT_EQ(MedianCut(hist.data(), table, 2), 2);
    // The first box holds 0, 1, 2 (mean of 0, 8, 16 = 8), the second 3 alone (24).
    EXPECT_TRUE(Same(table[0], 8, 0, 0));
    EXPECT_TRUE(Same(table[1], 24, 0, 0));
}

TEST(MedianCut, ManyColoursFill256AndEmptyGivesNone) {
    std::vector<uint16_t> hist(32768, 0);
    // 4682 cells are filled, with counts from 1 to 13, far more than the 256 boxes asked for.
    for (int c = 0; c < 32768; c += 7) hist[c] = static_cast<uint16_t>(1 + c % 13);
    RgbTriple table[256];
    EXPECT_EQ(MedianCut(hist.data(), table, 256), 256);
    std::set<int> distinct;
    for (const auto& t : table) distinct.insert(t.red << 16 | t.green << 8 | t.blue);
    EXPECT_GT(distinct.size(), 200u);
    std::vector<uint16_t> empty(32768, 0);
    // The table is reused from the full run, so an empty histogram has to blank it as well as
    // return 0.
    EXPECT_EQ(MedianCut(empty.data(), table, 256), 0);
    EXPECT_TRUE(Same(table[17], 0, 0, 0));
}

TEST(ColorHistogram555, CountsStopAt65535) {
    CDibImage img = rastertest::MakeImage(300, 300, 24);
    dib::Block block = img.ImageHandle();
    for (size_t i = static_cast<size_t>(img.PixelOffset()); i < block.size(); ++i) block[i] = 0x80;
    img.SetImageHandle(block);
    std::vector<uint16_t> hist;
    ASSERT_TRUE(ColorHistogram555(img.ImageHandle().data() + img.PixelOffset(), 24, 300, 300, hist));
    // 0x80 is level 16 in each channel, so all 90000 pixels land in one cell; a 16-bit count that
    // wrapped would read 24464.
    EXPECT_EQ(hist[16 * 1024 + 16 * 32 + 16], 65535);
    EXPECT_FALSE(ColorHistogram555(img.ImageHandle().data(), 8, 300, 300, hist));
}
