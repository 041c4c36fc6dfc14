// Crop, resize, flips and rotations at every depth.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ops/Geometry.h"
#include "ops/ImageCommands.h"
#include "session/Threads.h"
#include "core/ops/OpsTestUtil.h"

using namespace opstest;
using namespace dornakell::ops;

namespace {

class EveryDepth : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Depths, EveryDepth, ::testing::ValuesIn(kAllDepths));

// The crop copies each kept pixel from its own column at every depth; 1- and
// 4-bit pictures are cut at the bit (the byte-offset copy would start at byte
// `left` and shift the picture or read past the row).
TEST_P(EveryDepth, CropKeepsEachPixelOfTheRegion) {
    CDibImage img = Make(37, 11, GetParam());
    Randomise(img, 7);
    const CDibImage before = img;
    const int l = 5, t = 2, r = 33, b = 9;
    int code = 1;
    ASSERT_TRUE(Crop(img, l, t, r, b, &code));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(img.Width(), r - l + 1);
    ASSERT_EQ(img.Height(), b - t + 1);
    EXPECT_EQ(TableBytes(img), TableBytes(before));
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) ASSERT_EQ(Get(img, x, y), Get(before, l + x, t + y)) << x << "," << y;
    // The bytes after the last pixel of each row are zero.
    const int rb = CDibImage::RowBytes(img.BitsPerPixel(), img.Width());
    const int used = (img.Width() * img.BitsPerPixel() + 7) / 8;
    for (int y = 0; y < img.Height(); ++y) {
        const uint8_t* row = Row(img, y);
        if (img.BitsPerPixel() < 8 && (img.Width() * img.BitsPerPixel()) % 8) {
            const int spare = 8 - (img.Width() * img.BitsPerPixel()) % 8;
            EXPECT_EQ(row[used - 1] & ((1 << spare) - 1), 0);
        }
        for (int i = used; i < rb; ++i) EXPECT_EQ(row[i], 0);
    }
}

TEST(Crop, WholeRegionChangesNothing) {
    CDibImage img = Make(20, 10, 24);
    Randomise(img, 1);
    const auto before = img.ImageHandle();
    EXPECT_TRUE(Crop(img, -1, -1, -1, -1));
    EXPECT_TRUE(Crop(img, 0, 0, 500, 500));
    EXPECT_EQ(img.ImageHandle(), before);
}

// 512 x 512 with the initial region 10,10,200,100: 191 x 91 and the region
// moves to 10,10,190,90; a second crop gives 181 x 81.
TEST(CropCommand, RegionAdjustsToTheNewSize) {
    CDibImage img = Make(512, 512, 8), undo;
    RegionOfInterest roi;
    roi.shown = true;
    ImageWindowRef w{img, undo, roi};
    EXPECT_EQ(CropCommand(w), Refresh::Refit);
    EXPECT_EQ(img.Width(), 191);
    EXPECT_EQ(img.Height(), 91);
    EXPECT_EQ(roi.rect, (TrackerRect{10, 10, 190, 90}));
    EXPECT_FALSE(roi.shown);
    EXPECT_EQ(undo.Width(), 512);
    CropCommand(w);
    EXPECT_EQ(img.Width(), 181);
    EXPECT_EQ(img.Height(), 81);
    // Undo restores the picture; a second undo shows the same one again.
    UndoCommand(w);
    EXPECT_EQ(img.Width(), 191);
    UndoCommand(w);
    EXPECT_EQ(img.Width(), 191);
}

TEST(TrackerAdjust, SmallPictureMovesTheCornerToZero) {
    TrackerRect r{100, 80, 300, 200};
    AdjustTrackerToSize(r, 30, 20);
    EXPECT_EQ(r, (TrackerRect{0, 0, 29, 19}));
    EXPECT_EQ(ClampToPicture({-5, 300, 700, -2}, 100, 50), (TrackerRect{0, 49, 99, 0}));
}

// 4 x 2 to 8 x 4 doubles every pixel; to 2 x 1 keeps (0, 0) and (2, 0).
TEST_P(EveryDepth, ResizeDoublesAndHalves) {
    CDibImage img = Make(4, 2, GetParam());
    Randomise(img, 3);
    const CDibImage src = img;
    ASSERT_TRUE(ResizeTo(img, 8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Get(img, x, y), Get(src, x / 2, y / 2));
    img = src;
    ASSERT_TRUE(ResizeTo(img, 2, 1));
    EXPECT_EQ(Get(img, 0, 0), Get(src, 0, 0));
    EXPECT_EQ(Get(img, 1, 0), Get(src, 2, 0));
    EXPECT_FALSE(ResizeTo(img, 0, 5));
}

// 3 x 2 by 90 degrees: 2 x 3 with the old top-left pixel at the top right;
// by 270 it goes to the bottom left. Every pixel is checked.
TEST_P(EveryDepth, QuarterTurns) {
    CDibImage img = Make(3, 2, GetParam());
    Randomise(img, 11);
    const CDibImage src = img;
    ASSERT_TRUE(Rotate(img, 90));
    ASSERT_EQ(img.Width(), 2);
    ASSERT_EQ(img.Height(), 3);
    EXPECT_EQ(Get(img, 1, 0), Get(src, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(img, 2 - 1 - y, x), Get(src, x, y));
    img = src;
    ASSERT_TRUE(Rotate(img, 270));
    EXPECT_EQ(Get(img, 0, 2), Get(src, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(img, y, 3 - 1 - x), Get(src, x, y));
}

TEST(Rotate, LargePictureMatchesThePlainRule) {
    // Crosses the tile and block edges of the fast forms (16 x 16 byte tiles
    // in 64 x 64 blocks at 8 bits), both ways, on one and several threads.
    struct Size {
        int w, h;
    } sizes[] = {{77, 45}, {130, 67}, {16, 64}, {15, 17}};
    for (int bits : {8, 16, 24, 32})
        for (const Size& z : sizes)
            for (int threads : {1, 3}) {
                dornakell::ScopedThreadCount count(threads);
                CDibImage img = Make(z.w, z.h, bits);
                Randomise(img, 5);
                const CDibImage src = img;
                ASSERT_TRUE(Rotate(img, 90));
                for (int y = 0; y < z.h; ++y)
                    for (int x = 0; x < z.w; ++x)
                        ASSERT_EQ(Get(img, z.h - 1 - y, x), Get(src, x, y)) << bits << " " << z.w << "x" << z.h;
                img = src;
                ASSERT_TRUE(Rotate(img, 270));
                for (int y = 0; y < z.h; ++y)
                    for (int x = 0; x < z.w; ++x)
                        ASSERT_EQ(Get(img, y, z.w - 1 - x), Get(src, x, y)) << bits << " " << z.w << "x" << z.h;
            }
}

TEST(Rotate, OtherAnglesAreRefused) {
    CDibImage img = Make(3, 2, 8);
    int code = 0;
    EXPECT_FALSE(Rotate(img, 45, &code));
    EXPECT_EQ(code, kGeomUnsupportedAngle);
    CDibImage empty;
    EXPECT_FALSE(Rotate(empty, 90, &code));
    EXPECT_EQ(code, dornakell::kDibNoImage);
}

TEST_P(EveryDepth, FlipsTwiceRestore) {
    // Widths that fill whole bytes restore at every depth; 180 degrees is
    // both flips.
    CDibImage img = Make(16, 5, GetParam());
    Randomise(img, 13);
    const auto before = Pixels(img);
    ASSERT_TRUE(img.FlipVertical());
    ASSERT_TRUE(img.FlipVertical());
    EXPECT_EQ(Pixels(img), before);
    ASSERT_TRUE(FlipHorizontal(img));
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Get(img, x, 0), before[size_t(15 - x)]);
    ASSERT_TRUE(FlipHorizontal(img));
    EXPECT_EQ(Pixels(img), before);
    ASSERT_TRUE(Rotate(img, 180));
    EXPECT_EQ(Get(img, 15, 4), before[0]);
}

// The plain forms of the flips and the half turn: whole rows exchanged as
// CDibImage::FlipVertical does, pixels mirrored one at a time.
CDibImage RefMirror(const CDibImage& src) {
    CDibImage out = src;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) Set(out, x, y, Get(src, src.Width() - 1 - x, y));
    return out;
}
CDibImage RefUpsideDown(const CDibImage& src) {
    CDibImage out = src;
    out.FlipVertical();
    return out;
}

// Random bytes after the last pixel of every row, which the row exchanges
// carry along.
void FillPadding(CDibImage& img, uint32_t seed) {
    std::mt19937 rng(seed);
    const int rb = CDibImage::RowBytes(img.BitsPerPixel(), img.Width());
    const int used = img.Width() * img.BitsPerPixel() / 8;
    for (int y = 0; y < img.Height(); ++y)
        for (int i = used; i < rb; ++i) Row(img, y)[i] = uint8_t(rng());
}

// Flips and the half turn of 8- to 32-bit pictures go a vector of pixels at
// a time from both ends of a row, the middle pixel by pixel, the row pairs
// on the threads: widths around the vector widths (32, 16 and 8 pixels),
// odd and even heights, padding bytes, 1 and 3 threads.
TEST(Flips, FastFormsMatchThePlainForms) {
    for (int bits : {8, 16, 24, 32})
        for (int w : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100})
            for (int h : {1, 2, 5, 70})
                for (int threads : {1, 3}) {
                    dornakell::ScopedThreadCount count(threads);
                    CDibImage src = Make(w, h, bits);
                    Randomise(src, uint32_t(w * 131 + h));
                    FillPadding(src, uint32_t(w + h));
                    const std::string at =
                        std::to_string(bits) + " bits " + std::to_string(w) + "x" + std::to_string(h);
                    CDibImage img = src;
                    ASSERT_TRUE(FlipHorizontal(img));
                    EXPECT_EQ(img.ImageHandle(), RefMirror(src).ImageHandle()) << "flip h " << at;
                    img = src;
                    ASSERT_TRUE(FlipVertical(img));
                    EXPECT_EQ(img.ImageHandle(), RefUpsideDown(src).ImageHandle()) << "flip v " << at;
                    img = src;
                    int code = 1;
                    ASSERT_TRUE(Rotate(img, 180, &code));
                    EXPECT_EQ(code, 0);
                    EXPECT_EQ(img.ImageHandle(), RefMirror(RefUpsideDown(src)).ImageHandle()) << "180 " << at;
                }
    CDibImage empty;
    EXPECT_FALSE(FlipVertical(empty));
    EXPECT_EQ(empty.LastError(), dornakell::kDibNoImage);
}

// 3-byte pixels go 16 at a time (48 bytes) from both ends of a row, the
// middle and the rest pixel by pixel: every width up to past four such runs,
// a few large odd ones, heights that give the threads several pieces of rows,
// random padding (the flip keeps it, the half turn carries it along), 1, 3
// and 5 threads.
TEST(Flips, ThreeBytePixelsMatchThePlainFormsAtEveryWidth) {
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    for (int w : {1001, 2047, 4095}) widths.push_back(w);
    for (int w : widths)
        for (int threads : {1, 3, 5}) {
            dornakell::ScopedThreadCount count(threads);
            const int h = w <= 70 ? 131 : 67;
            CDibImage src = Make(w, h, 24);
            Randomise(src, uint32_t(w * 7 + threads));
            FillPadding(src, uint32_t(w * 3 + threads));
            const std::string at = std::to_string(w) + "x" + std::to_string(h) + " threads " + std::to_string(threads);
            CDibImage img = src;
            ASSERT_TRUE(FlipHorizontal(img));
            EXPECT_EQ(img.ImageHandle(), RefMirror(src).ImageHandle()) << "flip h " << at;
            img = src;
            ASSERT_TRUE(Rotate(img, 180));
            EXPECT_EQ(img.ImageHandle(), RefMirror(RefUpsideDown(src)).ImageHandle()) << "180 " << at;
        }
}

// A square true-colour picture turns in its own block: the block it ends
// with is the one the two-block form makes (a new block, zero padding),
// pixel for pixel and byte for byte, for sides that fill the 32-pixel
// regions of the corner quarter or not, odd sides (a centre that stays),
// both ways, on 1 and 3 threads.
TEST(Rotate, SquareInItsOwnBlockMatchesTheNewBlock) {
    for (int bits : {16, 24, 32})
        for (int n : {1, 2, 3, 5, 31, 32, 33, 64, 65, 97, 130})
            for (int degrees : {90, 270})
                for (int threads : {1, 3}) {
                    dornakell::ScopedThreadCount count(threads);
                    CDibImage src = Make(n, n, bits);
                    Randomise(src, uint32_t(n * 7 + bits));
                    FillPadding(src, uint32_t(n));
                    CDibImage want = Make(n, n, bits);
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < n; ++x)
                            Set(want, degrees == 90 ? n - 1 - y : y, degrees == 90 ? x : n - 1 - x, Get(src, x, y));
                    CDibImage img = src;
                    int code = 1;
                    ASSERT_TRUE(Rotate(img, degrees, &code));
                    EXPECT_EQ(code, 0);
                    EXPECT_EQ(img.ImageHandle(), want.ImageHandle())
                        << bits << " bits " << n << " by " << degrees << " threads " << threads;
                }
}

TEST(FlipHorizontal, OddWidthsMirrorWholeBytes) {
    // 8 bits and up mirror pixels for any width.
    CDibImage img = Make(5, 1, 24);
    Fill(img, [](int x, int) { return uint32_t(x + 1); });
    FlipHorizontal(img);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Get(img, x, 0), uint32_t(5 - x));
    // 4 bits, width 3: bytes [1 2][3 _] become [_ 3][2 1]: the spare half
    // byte moves to the start and the picture shifts right by one pixel.
    CDibImage n = Make(3, 1, 4);
    Fill(n, [](int x, int) { return uint32_t(x + 1); });
    FlipHorizontal(n);
    EXPECT_EQ(Row(n, 0)[0], 0x03);
    EXPECT_EQ(Row(n, 0)[1], 0x21);
    // 1 bit, width 3: 101_____ becomes _____101.
    CDibImage b = Make(3, 1, 1);
    Fill(b, [](int x, int) { return uint32_t(x != 1); });
    FlipHorizontal(b);
    EXPECT_EQ(Row(b, 0)[0], 0x05);
}

} // namespace
