/*
 * Checks the way from stored deep samples to shown grey levels: a window is taken from the value
 * range, from percentiles, from the header or from a mouse drag, and RenderWithWindow applies it.
 * Windows are in modality values, so the slope and intercept affect both the window and the
 * samples. The last tests cover the pixel readout text and the difference of two pictures.
 */
#include "view/Levels.h"

#include <gtest/gtest.h>

using namespace dornakell;
using namespace dornakell::view;

namespace {
// Sample i holds i modulo 2^bits, so a value equals its index until it wraps. 64 x 64 samples at
// 12 bits hold each of 0 ... 4095 once.
dicom::DeepPicture Ramp(int w, int h, int bits = 12)
{
    dicom::DeepPicture p;
    p.width = w;
    p.height = h;
    p.header.bitsStored = bits;
    p.header.maxval = (1u << bits) - 1;
    p.samples.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = uint16_t(i % (size_t(1) << bits));
    return p;
}
} // namespace

// The expected numbers fit the DICOM linear window. For 1000/1001 the bottom is 999.5 - 500 =
// 499.5 and the top 1499.5; the value 1000 gives (0.5 / 1000 + 0.5) * 255 = 127.6, cut to 127.
TEST(Levels, WindowMapsValuesToTheExpectedShownLevels)
{
    dicom::DeepPicture p = Ramp(64, 64);   // 0 ... 4095
    struct Case {
        LevelWindow w;
        uint16_t value;
        uint8_t shown;
    } cases[] = {
        {{1000, 1001}, 499, 0},     // at and below the bottom: black
        {{1000, 1001}, 500, 0},
        {{1000, 1001}, 1000, 127},  // the centre: mid grey
        {{1000, 1001}, 1500, 255},  // the top: white
        {{1000, 1001}, 4000, 255},
        {{2048, 4096}, 0, 0},
        {{2048, 4096}, 4095, 255},
        {{2048, 4096}, 2048, 127},
    };
    for (const Case& c : cases) {
        p.samples[0] = c.value;
        const dicom::Shown s = RenderWithWindow(p, c.w);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(int(s.gray[0]), int(c.shown)) << c.w.center << "/" << c.w.width << " at " << c.value;
    }
    // Display only: the values stay as they were.
    EXPECT_EQ(p.samples[1], 1);
}

TEST(Levels, FullRangeAndAutomaticWindowsFollowTheValuesAndTheRescale)
{
    dicom::DeepPicture p = Ramp(100, 10, 12);   // 0 ... 999, each value once
    p.samples[0] = 4000;                         // one bright label pixel
    const LevelWindow full = *FullRangeWindow(p);
    dicom::Shown s = RenderWithWindow(p, full);
    EXPECT_EQ(s.gray[1], 0);      // value 1 is the lowest now but for 0 ... value 0 was replaced
    EXPECT_EQ(s.gray[0], 255);
    // 0.5 % ... 99.5 %: the label pixel does not take the contrast.
    const LevelWindow aut = *AutoWindow(p);
    // 0.5 % of 1000 samples is 5 at each end, hence about 5 and 995. The tolerance leaves room for
    // how the percentile is counted.
    EXPECT_NEAR(aut.center - aut.width / 2, 5, 1.5);
    EXPECT_NEAR(aut.center + aut.width / 2, 995, 1.5);
    s = RenderWithWindow(p, aut);
    EXPECT_EQ(s.gray[999], 255);
    EXPECT_EQ(s.gray[3], 0);
    EXPECT_GT(s.gray[500], 100);
    EXPECT_LT(s.gray[500], 155);

    // Modality values: a rescale moves every window with it.
    p.header.rescaleSlope = 2;
    // Modality value = stored * 2 - 1000.
    p.header.rescaleIntercept = -1000;
    const auto range = *ModalityRange(p);
    EXPECT_DOUBLE_EQ(range.first, -998);   // value 1
    EXPECT_DOUBLE_EQ(range.second, 7000);  // value 4000
    // The ends stay black and white because window and samples go through the same rescale.
    s = RenderWithWindow(p, *FullRangeWindow(p));
    EXPECT_EQ(s.gray[1], 0);
    EXPECT_EQ(s.gray[0], 255);
    const auto r = ReadDeep(p, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stored, 4000);
    EXPECT_DOUBLE_EQ(r->modality, 7000);
    // Column 100 is the first one outside a width of 100.
    EXPECT_FALSE(ReadDeep(p, 100, 0));
    EXPECT_FALSE(ReadDeep(p, -1, 0));

    // No grey values: no window.
    dicom::DeepPicture colour;
    colour.header.samplesPerPixel = 3;
    EXPECT_FALSE(FullRangeWindow(colour));
    EXPECT_FALSE(AutoWindow(colour));
}

TEST(Levels, RightDragWidensRightAndRaisesTheCentreDown)
{
    const LevelWindow start{1000, 500};
    EXPECT_EQ(DragWindow(start, 0, 0, 4096), start);
    // The drag counts 4 per pixel here: 250 * 4 widens 500 to 1500, and -125 * 4 lowers the centre
    // from 1000 to 500.
    const LevelWindow w = DragWindow(start, 250, -125, 4096);
    EXPECT_DOUBLE_EQ(w.width, 1500);
    EXPECT_DOUBLE_EQ(w.center, 500);
    // The width stops at 1 instead of going negative.
    EXPECT_DOUBLE_EQ(DragWindow(start, -10000, 0, 4096).width, 1);
}

TEST(Levels, FileWindowsArePresetsAndBadOnesAreLeftOut)
{
    dicom::DeepPicture p = Ramp(4, 4);
    p.header.windows = {{2000, 4000, "NORMAL"}, {0, 0, "BAD"}, {1500, 800, "HARD"}};
    const auto w = FileWindows(p);
    // The zero-width entry is dropped and the order kept, so HARD moves up to index 1.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1], (LevelWindow{1500, 800}));
}

TEST(Levels, ReadoutText)
{
    EXPECT_EQ(ReadoutText(3, 4, 0xff808080u, true, std::nullopt), "3, 4  wartość 128");
    // Pixels are 0xAARRGGBB: 10, 20 and 30 hex are 16, 32 and 48. The flag chooses one grey value
    // or three channels.
    EXPECT_EQ(ReadoutText(0, 0, 0xff102030u, false, std::nullopt), "0, 0  RGB 16 32 48");
    EXPECT_EQ(ReadoutText(5, 6, 0xff000000u, true, DeepReadout{-12, -1024.5}),
              "5, 6  wartość 0  zapisana -12  modalność -1024.5");
}

TEST(Levels, DifferenceIsStretchedAbsoluteDifference)
{
    const std::vector<uint32_t> a = {0xff000000u, 0xff0a0a0au, 0xff141414u, 0xff646464u};
    const std::vector<uint32_t> b = {0xff000000u, 0xff141414u, 0xff0a0a0au, 0xff505050u};
    const Difference d = DifferenceOf(a, 2, 2, b, 2, 2);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.largest, 20);
    // The differences 0, 10, 10, 20 are scaled by 255 / 20, so 10 becomes 127.5, rounded up to
    // 128.
    EXPECT_EQ(d.gray, (std::vector<uint8_t>{0, 128, 128, 255}));
    // Equal pictures: all black, largest 0.
    const Difference same = DifferenceOf(a, 2, 2, a, 2, 2);
    // A largest difference of 0 cannot serve as a divisor; the result has to be black.
    EXPECT_EQ(same.largest, 0);
    EXPECT_EQ(same.gray, (std::vector<uint8_t>(4, 0)));
    // Colour: the largest channel difference.
    const Difference c = DifferenceOf({0xff0000ffu}, 1, 1, {0xff000000u}, 1, 1);
    EXPECT_EQ(c.largest, 255);
    // Both hold four pixels, but 2 x 2 and 4 x 1 do not match: the sides are compared, not the
    // count.
    EXPECT_FALSE(DifferenceOf(a, 2, 2, a, 4, 1).ok);
    EXPECT_FALSE(DifferenceOf(a, 2, 2, {}, 0, 0).ok);
}
