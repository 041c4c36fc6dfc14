/*
 * Checks CDibImage and the RenderRgb32 functions on small pictures built in memory or saved to
 * scratch files. A picture is one block of headers, colour table and rows stored bottom up and
 * padded to four bytes, so tests reach pixels by adding PixelOffset to the start of the block.
 * Failing calls return false or null and leave a code in LastError. RecordingCanvas takes the
 * place of a screen for the painting tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"
#include "core/raster/RasterTestUtil.h"

using namespace dornakell;
using rastertest::MakeImage;
using rastertest::Pixels;
using rastertest::Scratch;

namespace {

// DrawDib answers how many rows it painted. A negative rowsToPaint claims the full height, which
// Paint takes as success; a smaller count, such as 3 of 4 rows, imitates a device that stopped
// early.
class RecordingCanvas : public DibCanvas {
public:
    int DrawDib(const CDibImage& image, int x, int y) override {
        ++calls;
        lastX = x;
        lastY = y;
        return rowsToPaint < 0 ? image.Height() : rowsToPaint;
    }
    void RealizePalette(const std::vector<PaletteEntry>& p) override { realized = p.size(); }
    int calls = 0, lastX = 0, lastY = 0, rowsToPaint = -1;
    size_t realized = 0;
};

} // namespace

TEST(DibImage, InitialValues) {
    CDibImage img;
    EXPECT_EQ(img.LastError(), 0);
    EXPECT_EQ(img.Width(), 0);
    EXPECT_EQ(img.BitsPerPixel(), 0);
    EXPECT_EQ(img.JpegQuality(), 50);
    EXPECT_EQ(img.PaletteMethod(), 2);
    EXPECT_FALSE(img.HasImage());
    EXPECT_EQ(img.LogicalPalette(), nullptr);
    EXPECT_TRUE(img.FileName().empty());
}

TEST(DibImage, RowBytesTable) {
    // Rows round up to four bytes: 33 pixels of 1 bit need 5 bytes and take 8. Five 2-bit pixels
    // would fit in 4, but counted as 8 bits each they need 5 and take 8.
    struct Case { int bits, width, expected; } cases[] = {
        {8, 13, 16}, {24, 5, 16}, {1, 33, 8}, {4, 3, 4},  // the documented examples
        {1, 1, 4},   {1, 32, 4},  {4, 8, 4},  {4, 9, 8},  {8, 4, 4},  {16, 3, 8},
        {16, 2, 4},  {32, 3, 12}, {24, 4, 12}, {24, 1, 4}, {2, 5, 8},  // 2 bits counts as 8
        {8, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDibImage::RowBytes(c.bits, c.width), c.expected) << c.bits << " bits, width " << c.width;
}

TEST(DibImage, ExtensionType) {
    // Letter case is ignored and the text from the last dot decides, so x.pgm.bmp is 4. The match
    // is exact: .jpeg and .tiff are not .jpg and .tif, and a bare bmp without a dot gives -1.
    struct Case { const char* path; int type; } cases[] = {
        {"a.pgm", 1}, {"a.PBM", 2}, {"scan.raw", 3}, {"x.Bmp", 4}, {"x.gif", 5}, {"x.pcx", 6},
        {"x.tga", 7}, {"x.JPG", 8}, {"dir/x.tif", 9}, {"x.jpeg", -1}, {"x.tiff", -1}, {"bmp", -1},
        {".tif", 9}, {"", -1}, {"x.pgm.bmp", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(CDibImage::ExtensionType(c.path), c.type) << c.path;
    EXPECT_STREQ(CDibImage::ExtensionOfType(8), ".JPG");
    EXPECT_STREQ(CDibImage::ExtensionOfType(0), "");
}

TEST(DibImage, ClampRegion) {
    CDibImage img = MakeImage(200, 100, 8);
    // Edges are inclusive, so 0 to 199 is the full width of 200. A right or bottom of -1 means the
    // far edge, and corners given as 10,20 to 0,0 come back swapped into order. Small means at
    // most half of the 20000 pixels: rows 0 to 49 make 10000 and count, rows 0 to 50 make 10200
    // and do not.
    struct Case {
        int l, t, r, b;
        int el, et, er, eb, whole, small;
    } cases[] = {
        {-1, -1, -1, -1, 0, 0, 199, 99, 1, 0},
        {250, 5, 240, 300, 199, 5, 199, 99, 0, 1},
        {10, 20, 0, 0, 0, 0, 10, 20, 0, 1},
        {0, 0, 199, 49, 0, 0, 199, 49, 0, 1},    // exactly half the area is small
        {0, 0, 199, 50, 0, 0, 199, 50, 0, 0},
        {-5, -5, 500, 500, 0, 0, 199, 99, 1, 0},
    };
    for (const auto& c : cases) {
        int l = c.l, t = c.t, r = c.r, b = c.b, whole = -7, small = -7;
        img.ClampRegion(l, t, r, b, &whole, &small);
        EXPECT_EQ(l, c.el);
        EXPECT_EQ(t, c.et);
        EXPECT_EQ(r, c.er);
        EXPECT_EQ(b, c.eb);
        EXPECT_EQ(whole, c.whole) << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(small, c.small) << c.l << "," << c.t << "," << c.r << "," << c.b;
    }
    int l = -1, t = -1, r = -1, b = -1;
    img.ClampRegion(l, t, r, b);  // flags omitted
    EXPECT_EQ(r, 199);
}

TEST(DibImage, NearestPaletteIndex) {
    uint8_t table[8 * 4] = {};
    auto set = [&](int i, int r, int g, int b) {
        table[4 * i] = static_cast<uint8_t>(b);
        table[4 * i + 1] = static_cast<uint8_t>(g);
        table[4 * i + 2] = static_cast<uint8_t>(r);
    };
    for (int i = 0; i < 8; ++i) set(i, 200, 200, 200);
    set(3, 10, 20, 30);
    set(7, 10, 20, 30);
    EXPECT_EQ(CDibImage::NearestPaletteIndex(10, 20, 30, table, 8), 3);      // first exact match
    EXPECT_EQ(CDibImage::NearestPaletteIndex(266, 20, 30, table, 8), 3);     // only the low 8 bits count
    set(1, 11, 20, 30);                                                     // distance 1 stops the search
    // Entry 3 still matches exactly, but the scan meets entry 1 first, and a squared distance of 1
    // is near enough to end it.
    EXPECT_EQ(CDibImage::NearestPaletteIndex(10, 20, 30, table, 8), 1);
    set(1, 200, 200, 200);
    set(2, 12, 20, 30);                                                     // equal distances: the first
    set(5, 8, 20, 30);
    set(3, 0, 0, 0);
    set(7, 0, 0, 0);
    EXPECT_EQ(CDibImage::NearestPaletteIndex(10, 20, 30, table, 8), 2);
    EXPECT_EQ(CDibImage::NearestPaletteIndex(10, 20, 30, table, 0), 0);
    uint8_t far[4] = {255, 255, 255, 0};                                    // 3 x 255^2 > 100000
    EXPECT_EQ(CDibImage::NearestPaletteIndex(0, 0, 0, far, 1), 0);
}

TEST(DibImage, EmptyImageReportsNoImage) {
    CDibImage img;
    RecordingCanvas canvas;
    EXPECT_FALSE(img.Paint(&canvas, 5, 6));
    EXPECT_EQ(img.LastError(), kDibNoImage);
    EXPECT_EQ(canvas.calls, 0);
    EXPECT_EQ(img.DrawX(), 5);
    EXPECT_FALSE(img.SelectAndRealizePalette(&canvas));
    EXPECT_EQ(img.LastError(), kDibNoImage);
    EXPECT_EQ(img.LockPixels(), nullptr);
    EXPECT_EQ(img.LastError(), kDibNoImage);
    EXPECT_FALSE(img.FlipVertical());
    EXPECT_FALSE(img.ReadHeader());
    EXPECT_FALSE(img.PrepareColorTable());
    uint8_t gray[4] = {};
    EXPECT_FALSE(img.PutGrayFlipped(gray, 2, 2));
    EXPECT_EQ(img.LastError(), kDibNoImage);
    EXPECT_FALSE(img.SaveFile(Scratch("empty.bmp")));
    EXPECT_FALSE(rastertest::Exists(Scratch("empty.bmp")));
}

TEST(DibImage, ColourCountsByDepth) {
    struct Case { int bits, count, tableBytes; } cases[] = {
        {1, 2, 8}, {4, 16, 64}, {8, 256, 1024}, {16, 0, 0}, {24, 0, 0}, {32, 0, 0}};
    for (const auto& c : cases) {
        CDibImage img = MakeImage(5, 3, c.bits);
        EXPECT_EQ(img.ColorCount(), c.count) << c.bits;
        EXPECT_EQ(img.ColorTableBytes(), c.tableBytes) << c.bits;
        EXPECT_EQ(img.PixelOffset(), 54 + c.tableBytes);
        int row = 0, row2 = 0;
        // LockPixels returns the start of the whole block, headers included, not the first pixel.
        // The extra arguments ask for the row size of another format: 24 bits at width 7 is 21
        // bytes, padded to 24.
        const uint8_t* p = img.LockPixels(&row, 24, &row2, 7);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(row, CDibImage::RowBytes(c.bits, 5));
        EXPECT_EQ(row2, 24);
        EXPECT_EQ(p, img.ImageHandle().data());
    }
}

TEST(DibImage, PaintDrawsAtPositionAndReportsShortPaint) {
    CDibImage img = MakeImage(7, 4, 24);
    RecordingCanvas canvas;
    EXPECT_TRUE(img.Paint(&canvas, 10, -1));
    EXPECT_EQ(canvas.lastX, 10);
    EXPECT_EQ(canvas.lastY, 0);
    canvas.rowsToPaint = 3;
    // Called without a position, Paint reuses the x of 10 from the call before.
    EXPECT_FALSE(img.Paint(&canvas));
    EXPECT_EQ(img.LastError(), kDibPaintIncomplete);
    EXPECT_EQ(canvas.lastX, 10);
}

TEST(DibImage, PaletteOnlyForPaletteScreens) {
    CDibImage img = MakeImage(4, 4, 8);
    EXPECT_TRUE(img.Palette().empty());  // true-colour screen by default
    // PrepareColorTable builds the palette according to the screen depth, so the depth has to be
    // set first.
    img.SetScreenDepth(1, 8);
    EXPECT_TRUE(img.PrepareColorTable());
    EXPECT_EQ(img.ScreenBits(), 8);
    ASSERT_EQ(img.Palette().size(), 256u);
    // Entry 9 starts at 54 + 36 = byte 90. The block stores blue first and PaletteEntry red first,
    // hence e[2], e[1], e[0].
    const uint8_t* e = img.ImageHandle().data() + 54 + 4 * 9;
    EXPECT_EQ(img.Palette()[9], (PaletteEntry{e[2], e[1], e[0], 0}));
    RecordingCanvas canvas;
    EXPECT_TRUE(img.SelectAndRealizePalette(&canvas));
    EXPECT_EQ(canvas.realized, 256u);
    CDibImage deep = MakeImage(4, 4, 24);
    deep.SetScreenDepth(1, 8);
    EXPECT_TRUE(deep.PrepareColorTable());
    EXPECT_TRUE(deep.Palette().empty());
}

TEST(DibImage, CopyIsIndependentAndCarriesLogicalPalette) {
    CDibImage src = MakeImage(9, 5, 24);
    src.SetJpegQuality(77);
    src.SetPaletteMethod(1);
    LogPalette lp;
    lp.entries = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    src.SetLogicalPalette(&lp);
    CDibImage copy;
    copy.CopyFrom(src);
    EXPECT_EQ(copy.ImageHandle(), src.ImageHandle());
    EXPECT_EQ(copy.JpegQuality(), 77);
    EXPECT_EQ(copy.PaletteMethod(), 1);
    ASSERT_NE(copy.LogicalPalette(), nullptr);
    EXPECT_EQ(*copy.LogicalPalette(), lp);
    EXPECT_EQ(copy.Palette().size(), 2u);
    const auto before = Pixels(src);
    copy.LockPixels()[copy.PixelOffset()] ^= 0xFF;
    EXPECT_EQ(Pixels(src), before);
    EXPECT_NE(Pixels(copy), before);
    CDibImage empty;
    copy.CopyFrom(empty);
    EXPECT_FALSE(copy.HasImage());
    EXPECT_EQ(copy.LogicalPalette(), nullptr);
}

TEST(DibImage, GenerationChangesOnlyWithThePicture) {
    CDibImage img = MakeImage(6, 6, 8);
    const uint64_t g0 = img.Generation();
    // The const reference picks the read-only LockPixels, which leaves the number alone. The
    // non-const one hands out a writable pointer and so counts as a change at once, whether or not
    // a byte is written.
    const CDibImage& view = img;
    view.LockPixels();
    int w = view.Width();
    (void)w;
    EXPECT_EQ(img.Generation(), g0);
    img.LockPixels();
    const uint64_t g1 = img.Generation();
    EXPECT_NE(g1, g0);
    img.FlipVertical();
    EXPECT_NE(img.Generation(), g1);
    CDibImage other;
    other.CopyFrom(img);
    EXPECT_NE(other.Generation(), img.Generation());  // numbers are never shared
}

TEST(DibImage, FlipVerticalAndPutGrayFlipped) {
    // One row has nothing to swap, four pair up fully and five leave a middle row in place. Width
    // 13 takes 16 bytes a row, so padding is in play.
    for (int h : {1, 4, 5}) {
        CDibImage img = MakeImage(13, h, 8);
        const auto before = Pixels(img);
        ASSERT_TRUE(img.FlipVertical());
        const auto after = Pixels(img);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 13; ++x) EXPECT_EQ(after[y * 13 + x], before[(h - 1 - y) * 13 + x]);
    }
    CDibImage img = MakeImage(13, 3, 8);
    std::vector<uint8_t> gray(13 * 3);
    // The largest value is 38 x 5 = 190, so no two of the 39 bytes are equal and a misplaced pixel
    // shows.
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 5);
    ASSERT_TRUE(img.PutGrayFlipped(gray.data(), 13, 3));
    const uint8_t* px = img.ImageHandle().data() + img.PixelOffset();
    EXPECT_EQ(px[0], gray[2 * 13]);          // bottom stored row = last input row
    EXPECT_EQ(px[16 * 2 + 12], gray[12]);    // top row, last column, behind two padded rows
    EXPECT_FALSE(img.PutGrayFlipped(gray.data(), 12, 3));
    EXPECT_EQ(img.LastError(), kDibBadArgument);
    CDibImage deep = MakeImage(13, 3, 24);
    EXPECT_FALSE(deep.PutGrayFlipped(gray.data(), 13, 3));
}

TEST(DibImage, ReadHeaderDropsABlockThatLiesAboutItsSize) {
    CDibImage img = MakeImage(8, 8, 24);
    dib::Block block = img.ImageHandle();
    // Byte 22 is the height field. Eight rows of 24 bytes make a block of 54 + 192 = 246 bytes,
    // while nine rows would need 270. ReadHeader has to compare the two, and on a mismatch it
    // empties the object.
    dib::Put32(block.data() + 22, 9);  // one row more than the block holds
    img.SetImageHandle(block);
    EXPECT_FALSE(img.ReadHeader());
    EXPECT_EQ(img.LastError(), kDibInvalidBlock);
    EXPECT_FALSE(img.HasImage());
    EXPECT_EQ(img.Width(), 0);
}

TEST(DibImage, LoadKeepsPreviousPictureOnFailure) {
    CDibImage img = MakeImage(5, 5, 24);
    ASSERT_TRUE(img.SaveFile(Scratch("keep.bmp")));
    const auto before = Pixels(img);
    rastertest::WriteBytes(Scratch("unknown.bin"), {1, 2, 3, 4, 5});
    EXPECT_FALSE(img.LoadFile(Scratch("unknown.bin")));
    EXPECT_EQ(img.LastError(), kDibUnknownType);
    EXPECT_EQ(img.FileType(), 0);
    EXPECT_EQ(Pixels(img), before);
    EXPECT_FALSE(img.LoadFile(Scratch("does-not-exist.bmp")));
    EXPECT_EQ(img.LastError(), kDibUnknownType);
    std::vector<uint8_t> cut = rastertest::ReadBytes(Scratch("keep.bmp"));
    // The whole file is 54 + 5 x 16 = 134 bytes. The first 60 hold the headers and 6 pixel bytes,
    // so the type is recognised but the rows run out.
    cut.resize(60);
    rastertest::WriteBytes(Scratch("cut.bmp"), cut);
    EXPECT_FALSE(img.LoadFile(Scratch("cut.bmp")));
    EXPECT_EQ(img.LastError(), imageload::kPicTruncated);
    // FileType describes the latest attempt, even a failed one, while the pixels and FileName
    // still belong to the picture that was kept.
    EXPECT_EQ(img.FileType(), 1);
    EXPECT_EQ(Pixels(img), before);
    EXPECT_EQ(img.FileName(), Scratch("keep.bmp"));
}

TEST(DibImage, ConstructorLoadsAndPaints) {
    CDibImage src = MakeImage(6, 3, 4);
    ASSERT_TRUE(src.SaveFile(Scratch("ctor.bmp")));
    RecordingCanvas canvas;
    CDibImage img(Scratch("ctor.bmp"), &canvas, 3, 4);
    EXPECT_TRUE(img.HasImage());
    EXPECT_EQ(canvas.calls, 1);
    EXPECT_EQ(canvas.lastY, 4);
    EXPECT_EQ(img.FileType(), 1);
    EXPECT_EQ(img.FileName(), Scratch("ctor.bmp"));
    CDibImage missing(Scratch("nothing-here.bmp"), nullptr, -1, -1);
    EXPECT_FALSE(missing.HasImage());
}

TEST(DibImage, SaveFileByExtension) {
    CDibImage img = MakeImage(6, 4, 8);
    for (const char* name : {"x.pgm", "x.PBM", "x.raw"}) {
        EXPECT_TRUE(img.SaveFile(Scratch(name))) << name;
        EXPECT_TRUE(rastertest::Exists(Scratch(name))) << name;
    }
    // After a save FileType holds the extension's number from ExtensionType, here 3 for .raw. A
    // loaded BMP reports 1, its number by content, although its extension number is 4.
    EXPECT_EQ(img.FileType(), 3);
    EXPECT_EQ(img.FileName(), Scratch("x.raw"));
    EXPECT_FALSE(img.SaveFile(Scratch("x.png")));
    EXPECT_EQ(img.FileType(), -1);
    struct Case { const char* name; int written; } cases[] = {
        {"s.BMP", 1}, {"s.gif", 2}, {"s.PCX", 3}, {"s.TGA", 4}, {"s.tif", 6}};
    for (const auto& c : cases) {
        ASSERT_TRUE(img.SaveFile(Scratch(c.name))) << c.name;
        // imageload::FileType looks at the file written, and its numbers differ from those of the
        // extensions: .gif is 5 by name but 2 by content.
        EXPECT_EQ(imageload::FileType(Scratch(c.name)), c.written) << c.name;
        EXPECT_EQ(img.FileName(), Scratch(c.name));
    }
    CDibImage rgb = MakeImage(6, 4, 24);
    ASSERT_TRUE(rgb.SaveFile(Scratch("s.jpg")));
    EXPECT_EQ(imageload::FileType(Scratch("s.jpg")), 5);
    // A folder that does not exist: false, nothing else changes.
    EXPECT_FALSE(rgb.SaveFile(Scratch("no/such/dir/s.bmp")));
    EXPECT_EQ(rgb.LastError(), imageload::kPicCannotWrite);
    EXPECT_EQ(rgb.FileName(), Scratch("s.jpg"));
}

// Colours come out as 0xFFRRGGBB. The 16-bit pixel 0x7C1F has red 31 and blue 31, each moved up
// three bits to 0xF8 with the low bits left 0. The fourth byte of the 32-bit pixel, 0x99, is
// dropped and the top byte is still FF.
TEST(DibImage, RenderMatchesEveryDepth) {
    // One pixel per depth, checked by hand.
    struct Case { int bits; std::vector<uint8_t> pixel; uint32_t expected; } cases[] = {
        {1, {0x80}, 0xFF000000u}, {4, {0x20}, 0xFF000000u}, {8, {0x03}, 0xFF000000u},
        {16, {0x1F, 0x7C}, 0xFFF800F8u}, {24, {0x11, 0x22, 0x33}, 0xFF332211u},
        {32, {0x11, 0x22, 0x33, 0x99}, 0xFF332211u}};
    for (auto& c : cases) {
        dib::Block block = dib::MakeBlock(1, 1, c.bits);
        dib::BlockInfo info;
        ASSERT_TRUE(dib::Inspect(block, info));
        if (c.bits <= 8) {
            // A pixel's index sits in the top bits of its byte: 0x80 is 1 at 1 bit, 0x20 is 2 at 4
            // bits. That table entry gets blue 44, green 55 and red 66, which then replace the
            // expected colour of the case.
            const int index = c.bits == 1 ? 1 : c.bits == 4 ? 2 : 3;
            uint8_t* e = block.data() + 54 + 4 * index;
            e[0] = 0x44;
            e[1] = 0x55;
            e[2] = 0x66;
            c.expected = 0xFF665544u;
        }
        std::memcpy(block.data() + info.pixelOffset, c.pixel.data(), c.pixel.size());
        std::vector<uint32_t> out;
        RenderRgb32(block, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected) << c.bits;
    }
}

TEST(DibImage, RenderingIntoAScreenImageGivesTheSameRows) {
    // Rows with a longer stride: the same values as the whole-picture form,
    // the padding untouched; refused for a stride below the width.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        CDibImage img = rastertest::MakeImage(37, 11, bits);
        uint8_t* p = img.LockPixels();
        // Multiplying by an odd number makes the pattern repeat just once in 256 bytes, so a pixel
        // read from a wrong place shows. Row padding is filled as well.
        for (size_t i = static_cast<size_t>(img.PixelOffset()); i < img.ImageHandle().size(); ++i)
            p[i] = uint8_t(i * 37 + 11);
        std::vector<uint32_t> whole;
        RenderRgb32(img, whole);
        std::vector<uint32_t> screen(40 * 11, 0x12345678u);
        ASSERT_TRUE(RenderRgb32Into(img, screen.data(), 40)) << bits;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(screen[size_t(y) * 40 + x], x < 37 ? whole[size_t(y) * 37 + x] : 0x12345678u)
                    << bits << " bits at " << x << ", " << y;
        EXPECT_FALSE(RenderRgb32Into(img, screen.data(), 36));
    }
    EXPECT_FALSE(RenderRgb32Into(CDibImage(), nullptr, 10));
}

TEST(DibImage, AMovedPictureKeepsItsBlockAndLeavesAnEmptyOne) {
    CDibImage a = rastertest::MakeImage(9, 5, 24);
    const dib::Block before = a.ImageHandle();
    // The address of the storage is noted before the move; finding it again in b shows that the
    // block itself changed hands.
    const uint8_t* storage = a.ImageHandle().data();
    const uint64_t generation = a.Generation();
    CDibImage b(std::move(a));
    EXPECT_EQ(b.ImageHandle().data(), storage);  // not copied
    EXPECT_TRUE(b.ImageHandle() == before);
    EXPECT_EQ(b.Width(), 9);
    EXPECT_EQ(b.BitsPerPixel(), 24);
    EXPECT_NE(b.Generation(), generation);
    EXPECT_FALSE(a.HasImage());
    EXPECT_EQ(a.Width(), 0);
    CDibImage c;
    c = std::move(b);
    EXPECT_TRUE(c.ImageHandle() == before);
    EXPECT_FALSE(b.HasImage());
}
