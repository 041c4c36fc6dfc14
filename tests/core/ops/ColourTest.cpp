// Colour depth, palettes, brightness, tint, gray and inversion.
#include <gtest/gtest.h>

#include "ops/ColourOps.h"
#include "raster/ImageLoad.h"
#include "core/ops/OpsTestUtil.h"

using namespace opstest;
using namespace dornakell::ops;

namespace {

TEST(ChannelRules, BrightnessExamples) {
    // 200: 100 -> 200, 0 -> 254 (low 8 bits of 510), 200 -> 255.
    EXPECT_EQ(BrightnessChannel(100, 200), 200);
    EXPECT_EQ(BrightnessChannel(0, 200), 254);
    EXPECT_EQ(BrightnessChannel(200, 200), 255);
    // 150 on black: 126 (382 mod 256); darkening keeps black.
    EXPECT_EQ(BrightnessChannel(0, 150), 126);
    EXPECT_EQ(BrightnessChannel(0, 50), 0);
    // Darkening drops the fraction: 201 * 50 / 100 is 100.5 and gives 100.
    EXPECT_EQ(BrightnessChannel(201, 50), 100);
}

TEST(ChannelRules, TintExamples) {
    EXPECT_EQ(TintColour({255, 255, 255}, {255, 0, 0}), (Rgb8{255, 0, 0}));
    // Each channel is scaled by the tint's channel: 128 * 255 / 255 stays 128 for red, while a
    // tint channel of 0 clears green and blue.
    EXPECT_EQ(TintColour({128, 128, 128}, {255, 0, 0}), (Rgb8{128, 0, 0}));
}

TEST(Brightness, TwentyFourBitPixelAndHundred) {
    CDibImage img = Make(3, 3, 24);
    // One pixel carries the three cases of the channel rule: red 100 doubles, green 0 wraps to 254
    // and blue 200 stops at 255.
    Fill(img, [](int, int) { return Rgb(100, 0, 200); });
    const auto before = img.ImageHandle();
    EXPECT_TRUE(ChangeBrightness(img, 100));
    // At 100 the call succeeds without giving the picture a new handle, so a neutral setting
    // leaves the image object as it was.
    EXPECT_EQ(img.ImageHandle(), before);
    EXPECT_TRUE(ChangeBrightness(img, 200));
    EXPECT_EQ(Get(img, 1, 1), Rgb(200, 254, 255));
    // Values outside 0 ... 200 are clamped.
    CDibImage big = Make(1, 1, 24);
    Set(big, 0, 0, Rgb(10, 10, 10));
    // 900 acts as 200, so 10 becomes 20 and not 90.
    ChangeBrightness(big, 900);
    EXPECT_EQ(Get(big, 0, 0), Rgb(20, 20, 20));
}

// How the region operations reach the pixels, per depth. Region: the left
// half-column block 0..1 x 0..3 of a 4 x 4 picture (small), or the whole.
struct RegionCase {
    int bits;
    const char* op;
    bool whole;
    const char* expect;  // "table", "pixels", "bits", "none"
};

// The fixture holds nothing of its own; it only lets each RegionCase row run as a separate test.
class RegionRules : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionRules, ReachThePixelsByDepth) {
    const RegionCase c = GetParam();
    CDibImage img = Make(4, 4, c.bits);
    Randomise(img, 3);
    if (c.bits <= 8) {
        // A table where each colour's inverse or brightened colour is elsewhere.
        for (int i = 0; i < img.ColorCount(); ++i) {
            // An even gray ramp over the table: steps of 17 at 4 bits, single steps at 8 bits,
            // black and white at 1 bit. The inverse of entry i is then entry count - 1 - i, so a
            // region can be inverted by changing indices alone.
            const int v = i * 255 / (img.ColorCount() - 1);
            SetEntry(img, i, v, v, v);
        }
    }
    const auto pixels = Pixels(img);
    const auto table = TableBytes(img);
    // A right edge of -1 means the full width, while 1 limits the work to columns 0 and 1. The
    // bottom edge is -1 in both cases, so all four rows are covered.
    const int r = c.whole ? -1 : 1;
    const std::string op = c.op;
    if (op == "invert") Invert(img, 0, 0, r, -1);
    else if (op == "tint") Tint(img, {255, 0, 0}, 0, 0, r, -1);
    else ChangeBrightness(img, 150, 0, 0, r, -1);
    const auto after = Pixels(img);
    const std::string e = c.expect;
    // With "table" the indices must stay put, since only the colours behind them may change.
    if (e == "none" || e == "table") {
        EXPECT_EQ(after, pixels);
    }
    // The other outcomes must leave the table alone, or pixels outside the region would change
    // colour with it.
    if (e != "table") {
        EXPECT_EQ(TableBytes(img), table);
    }
    if (e == "table") {
        EXPECT_NE(TableBytes(img), table);
    }
    // Columns 2 and 3 lie outside the region and must be untouched. The last check then proves
    // that something inside did change, so an operation that does nothing cannot pass.
    if (e == "pixels" || e == "bits") {
        for (int y = 0; y < 4; ++y)
            for (int x = 2; x < 4; ++x) EXPECT_EQ(after[size_t(y * 4 + x)], pixels[size_t(y * 4 + x)]) << "outside";
        EXPECT_NE(after, pixels);
    }
    // At 1 bit, inverting means flipping the index itself, 0 to 1 and 1 to 0, for each pixel in
    // columns 0 and 1.
    if (e == "bits") {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(after[size_t(y * 4 + x)], pixels[size_t(y * 4 + x)] ^ 1u);
    }
}

// The 4-bit and 8-bit rows show the main split. An operation on the whole picture can rewrite the
// table and leave the indices, but one on a region has to pick new indices, because the table is
// shared with the pixels outside.
INSTANTIATE_TEST_SUITE_P(Depths, RegionRules,
                         ::testing::Values(RegionCase{1, "invert", false, "bits"}, RegionCase{1, "tint", true, "none"},
                                           RegionCase{1, "brightness", true, "none"},
                                           RegionCase{4, "invert", true, "table"}, RegionCase{4, "invert", false, "pixels"},
                                           RegionCase{8, "invert", true, "table"}, RegionCase{8, "tint", true, "table"},
                                           RegionCase{8, "invert", false, "pixels"},
                                           RegionCase{8, "brightness", false, "pixels"},
                                           RegionCase{16, "invert", true, "none"},
                                           RegionCase{16, "brightness", false, "pixels"},
                                           RegionCase{16, "tint", false, "pixels"},
                                           RegionCase{24, "invert", false, "pixels"},
                                           RegionCase{32, "invert", false, "pixels"},
                                           RegionCase{32, "brightness", false, "pixels"},
                                           RegionCase{32, "tint", false, "pixels"}));

TEST(Invert, ThirtyTwoBitsInvertsAllFourBytesTintKeepsTheTop) {
    CDibImage img = Make(1, 1, 32);
    Set(img, 0, 0, 0x12345678u);
    Invert(img);
    // The top byte is inverted along with the colour: 0x12 becomes 0xED. Tint, checked next,
    // leaves the 0xAB there alone.
    EXPECT_EQ(Get(img, 0, 0), ~0x12345678u);
    Set(img, 0, 0, 0xAB000000u | Rgb(255, 255, 255));
    Tint(img, {0, 0, 255});
    EXPECT_EQ(Get(img, 0, 0), 0xAB000000u | Rgb(0, 0, 255));
}

TEST(Gray, EveryDepth) {
    // 32 bits: blue 200 gives 22 in the three colour bytes.
    CDibImage t = Make(1, 1, 32);
    // 0xC8 is blue 200. Blue counts for 11 parts in 100, so the level is 200 * 11 / 100 = 22.
    Set(t, 0, 0, 0x000000C8u);
    MakeGray(t);
    EXPECT_EQ(Get(t, 0, 0), Rgb(22, 22, 22));
    // 24 bits.
    CDibImage d = Make(1, 1, 24);
    // Red counts for 30 parts in 100: 255 * 30 / 100 is 76.5, cut to 76.
    Set(d, 0, 0, Rgb(255, 0, 0));
    MakeGray(d);
    EXPECT_EQ(Get(d, 0, 0), Rgb(76, 76, 76));
    // 16 bits: the 5-bit level repeated (value * 1057).
    CDibImage s = Make(1, 1, 16);
    Set(s, 0, 0, 31u << 10);  // red 31: (31 * 30) / 100 = 9
    MakeGray(s);
    // 1057 is 1 + 32 + 1024, so the product puts level 9 into each of the three 5-bit fields.
    EXPECT_EQ(Get(s, 0, 0), 9u * 1057u);
    // 8 bits: pixels through the map, table the ramp.
    CDibImage e = Make(2, 1, 8);
    // Index 5 is pure red, whose level is 76. The pixel must become index 76, because the new
    // table is a ramp in which entry n is gray n; keeping index 5 would show a nearly black pixel.
    SetEntry(e, 5, 255, 0, 0);
    Set(e, 0, 0, 5);
    MakeGray(e);
    EXPECT_EQ(Get(e, 0, 0), 76u);
    EXPECT_EQ(Colour(e, 0, 0).g, 76);
    EXPECT_EQ(px::TableRgb(Table(e), 200).r, 200);
    // 4 bits: the table entries.
    CDibImage f = Make(2, 1, 4);
    // Unlike at 8 bits, the index stays 3 and its entry turns from blue 200 into gray 22.
    SetEntry(f, 3, 0, 0, 200);
    Set(f, 0, 0, 3);
    MakeGray(f);
    EXPECT_EQ(Get(f, 0, 0), 3u);
    EXPECT_EQ(Colour(f, 0, 0).r, 22);
}

TEST(FixedPalette, BaseColoursFadeByGroup) {
    // Entries come in groups of 16 that repeat the base colours, each group darker than the one
    // before. With 256 entries there are 16 groups, and group g keeps (16 - g) / 16 of the
    // brightness.
    const auto p = FixedPalette(256);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(p[0], (Rgb8{255, 255, 255}));
    EXPECT_EQ(p[15], (Rgb8{90, 90, 90}));
    EXPECT_EQ(p[16], (Rgb8{239, 239, 239}));  // 255 * 15 / 16
    // Red in the last group keeps one sixteenth: 255 / 16 gives 15. In the same way the base gray
    // 90 at entry 15 ends as 5 at entry 255.
    EXPECT_EQ(p[16 * 15 + 2], (Rgb8{15, 0, 0}));
    EXPECT_EQ(p[255], (Rgb8{5, 5, 5}));
    EXPECT_EQ(FixedPalette(20).size(), 20u);
    // Twenty entries make two groups, the second one incomplete, so entry 16 is white at half
    // brightness: 255 / 2 gives 127.
    EXPECT_EQ(FixedPalette(20)[16], (Rgb8{127, 127, 127}));  // g = 2
}

// Every depth to every other: each pixel keeps its colour as far as the
// target can hold it.
TEST(ChangeDepth, TrueColourRoundTrips) {
    // At 24 bits a row of 13 pixels takes 39 bytes, which a DIB pads to 40, so a conversion that
    // ignores row padding would show up here.
    CDibImage img = Make(13, 7, 24);
    Randomise(img, 9);
    // Collects the colours as seen through Colour, row by row, so that pictures of different
    // depths can be compared despite their different storage.
    const auto colours = [](const CDibImage& i) {
        std::vector<uint32_t> c;
        for (int y = 0; y < i.Height(); ++y)
            for (int x = 0; x < i.Width(); ++x) {
                const auto k = Colour(i, x, y);
                c.push_back(Rgb(k.r, k.g, k.b));
            }
        return c;
    };
    const auto original = colours(img);
    ASSERT_TRUE(ChangeDepth(img, 32));
    EXPECT_EQ(img.BitsPerPixel(), 32);
    EXPECT_EQ(colours(img), original);
    ASSERT_TRUE(ChangeDepth(img, 24));
    EXPECT_EQ(colours(img), original);
    ASSERT_TRUE(ChangeDepth(img, 16));
    const auto c16 = colours(img);
    // Each channel keeps its top five bits and reads back with the low three as zero: 255 comes
    // back as 248.
    for (size_t i = 0; i < c16.size(); ++i) EXPECT_EQ(c16[i], original[i] & 0xF8F8F8u);
    // An unsupported depth is refused and the picture stays at the 16 bits it had.
    EXPECT_FALSE(ChangeDepth(img, 12));
    EXPECT_EQ(img.BitsPerPixel(), 16);
}

TEST(ChangeDepth, ToEightBitsByPaletteMethod) {
    CDibImage img = Make(16, 16, 24);
    Randomise(img, 4);
    // Fixed (the default method).
    CDibImage a = img;
    ASSERT_TRUE(ChangeDepth(a, 8));
    const auto fixed = FixedPalette(256);
    for (int i = 0; i < 256; ++i) {
        const auto c = px::TableRgb(Table(a), i);
        // Every entry must match, not just the ones in use, since the pixel check below searches
        // all 256.
        ASSERT_EQ((Rgb8{uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)}), fixed[size_t(i)]);
    }
    ASSERT_NE(a.LogicalPalette(), nullptr);
    EXPECT_EQ(a.LogicalPalette()->entries.size(), 256u);
    // Every pixel is the nearest fixed colour of its old colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const auto c = Colour(img, x, y);
            // Get returns the index stored in the 8-bit copy. The colour to search for comes from
            // img, which was never converted and still holds the 24-bit original.
            ASSERT_EQ(Get(a, x, y), uint32_t(CDibImage::NearestPaletteIndex(c.r, c.g, c.b, Table(a), 256)));
        }
    // Median cut: the quantiser's palette from the 5-5-5 histogram.
    CDibImage b = img;
    // The method belongs to the picture and must be set before ChangeDepth, which reads it when
    // building the table.
    b.SetPaletteMethod(kPaletteMedianCut);
    std::vector<uint16_t> hist;
    // The expected palette is built from the unconverted img; a palette picture would be refused
    // by MedianCutHistogram.
    ASSERT_TRUE(MedianCutHistogram(img, hist));
    std::vector<dornakell::imageload::RgbTriple> t(256);
    dornakell::imageload::MedianCut(hist.data(), t.data(), 256);
    ASSERT_TRUE(ChangeDepth(b, 8));
    for (int i = 0; i < 256; ++i) {
        const auto c = px::TableRgb(Table(b), i);
        ASSERT_EQ(c.r, t[size_t(i)].red);
        ASSERT_EQ(c.g, t[size_t(i)].green);
        ASSERT_EQ(c.b, t[size_t(i)].blue);
    }
}

// 8 bits to 24 and back with the fixed palette: every pixel becomes the
// nearest fixed colour of its table colour.
TEST(ChangeDepth, EightToTwentyFourAndBack) {
    CDibImage img = Make(9, 9, 8);
    Randomise(img, 21);
    // Both conversions below overwrite img, so this copy keeps the indices and table from which
    // the expected result is worked out.
    const CDibImage src = img;
    ASSERT_TRUE(ChangeDepth(img, 24));
    ASSERT_TRUE(ChangeDepth(img, 8));
    // The expected table has 256 entries of four bytes in the order blue, green, red and a fourth
    // byte left at zero.
    std::vector<uint8_t> fixed(1024, 0);
    const auto f = FixedPalette(256);
    for (int i = 0; i < 256; ++i) {
        fixed[size_t(4 * i)] = f[size_t(i)].blue;
        fixed[size_t(4 * i + 1)] = f[size_t(i)].green;
        fixed[size_t(4 * i + 2)] = f[size_t(i)].red;
    }
    EXPECT_EQ(TableBytes(img), fixed);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const auto c = Colour(src, x, y);
            // The original index need not come back. What must match is the fixed entry nearest to
            // the colour it stood for.
            EXPECT_EQ(Get(img, x, y), uint32_t(CDibImage::NearestPaletteIndex(c.r, c.g, c.b, fixed.data(), 256)));
        }
}

// 4 bits to 8: the 16 colours stay entries 0 ... 15, the rest are black, and
// every pixel keeps its index. 1 bit reads as black and white.
TEST(ChangeDepth, PalettePicturesToEightBits) {
    CDibImage img = Make(5, 3, 4);
    Randomise(img, 8);
    SetEntry(img, 0, 10, 20, 30);  // no black entry to tie with the new ones
    const auto pixels = Pixels(img);
    const auto table = TableBytes(img);
    ASSERT_TRUE(ChangeDepth(img, 8));
    EXPECT_EQ(Pixels(img), pixels);
    const auto t8 = TableBytes(img);
    // The 16 old entries take 64 bytes and must open the new table unchanged; bytes 64 to 1023 are
    // the 240 added black entries.
    EXPECT_TRUE(std::equal(table.begin(), table.end(), t8.begin()));
    for (size_t i = 64; i < 1024; ++i) ASSERT_EQ(t8[i], 0);
    CDibImage mono = Make(3, 1, 1);
    Set(mono, 1, 0, 1);
    ASSERT_TRUE(ChangeDepth(mono, 24));
    EXPECT_EQ(Get(mono, 0, 0), 0u);
    EXPECT_EQ(Get(mono, 1, 0), Rgb(255, 255, 255));
}

TEST(MedianCutHistogram, CountsFiveBitCellsAndSaturates) {
    CDibImage img = Make(300, 300, 24);
    Fill(img, [](int x, int) { return x == 0 ? Rgb(8, 16, 255) : 0u; });
    std::vector<uint16_t> h;
    ASSERT_TRUE(MedianCutHistogram(img, h));
    // A cell index is blue * 1024 + green * 32 + red, each channel divided by 8. Here 255, 16 and
    // 8 give 31, 2 and 1, that is cell 31809, hit once per row by column 0.
    EXPECT_EQ(h[31 * 1024 + 2 * 32 + 1], 300);
    EXPECT_EQ(h[0], 65535);  // 89700 black pixels
    CDibImage p = Make(2, 2, 8);
    // Pictures with a palette are refused, even though h still holds the earlier counts.
    EXPECT_FALSE(MedianCutHistogram(p, h));
}

} // namespace
