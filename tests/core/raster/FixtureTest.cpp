// Pictures written by other programs (ImageMagick, netpbm), decoded here and
// compared pixel for pixel with that program's own decode (see
// tests/fixtures/raster/make-fixtures.sh for the command behind each file).
#include <gtest/gtest.h>

#include "core/raster/RasterTestUtil.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"

using namespace dornakell;

namespace {

const std::string kDir = std::string(DK_SOURCE_DIR) + "/tests/fixtures/raster/";

struct Fixture {
    const char* file;
    const char* reference;  // the other tool's decode
    int type;               // FileType
    int bits;               // depth of the block made
    int tolerance;          // largest channel difference allowed
};

const Fixture kFixtures[] = {
    {"bmp_v5_24.bmp", "bmp_v5_24.bmp.ppm", 1, 24, 0},
    {"bmp_rle8.bmp", "bmp_rle8.bmp.ppm", 1, 8, 0},
    // 5-6-5 becomes 5-5-5 (the memory format's 16 bits): a bit of green and
    // the low bits the other tool fills in are gone.
    {"bmp_565.bmp", "bmp_565.bmp.ppm", 1, 16, 12},
    {"bmp_32_bitfields.bmp", "bmp_32_bitfields.bmp.ppm", 1, 32, 0},
    {"bmp3_4bit.bmp", "bmp3_4bit.bmp.ppm", 1, 4, 0},
    {"bmp3_1bit.bmp", "bmp3_1bit.bmp.ppm", 1, 1, 0},
    {"nb_24.bmp", "nb_24.bmp.ppm", 1, 24, 0},
    {"nb_os2.bmp", "nb_os2.bmp.ppm", 1, 24, 0},
    {"nb_4bit.bmp", "nb_4bit.bmp.ppm", 1, 4, 0},
    {"gif_64.gif", "gif_64.gif.ppm", 2, 8, 0},
    {"gif_interlaced.gif", "gif_interlaced.gif.ppm", 2, 8, 0},
    {"gif_mono.gif", "gif_mono.gif.ppm", 2, 1, 0},
    {"nb_16.gif", "nb_16.gif.ppm", 2, 4, 0},
    {"pcx_24.pcx", "pcx_24.pcx.ppm", 3, 24, 0},
    {"pcx_8.pcx", "pcx_8.pcx.ppm", 3, 8, 0},
    {"pcx_1bit.pcx", "pcx_1bit.pcx.ppm", 3, 24, 0},  // ImageMagick writes three planes
    {"nb_16.pcx", "nb_16.pcx.ppm", 3, 4, 0},
    {"nb_24.pcx", "nb_24.pcx.ppm", 3, 24, 0},
    {"tga_24_rle.tga", "tga_24_rle.tga.ppm", 4, 24, 0},
    {"tga_cmap.tga", "tga_cmap.tga.ppm", 4, 8, 0},
    {"tga_gray.tga", "tga_gray.tga.ppm", 4, 8, 0},
    {"tga_32.tga", "tga_32.tga.ppm", 4, 32, 0},
    {"nb_24.tga", "nb_24.tga.ppm", 4, 24, 0},
    {"nb_24_rle.tga", "nb_24_rle.tga.ppm", 4, 24, 0},
    {"nb_cmap.tga", "nb_cmap.tga.ppm", 4, 8, 0},
    {"jpg_color.jpg", "jpg_color.jpg.ppm", 5, 24, 0},
    {"jpg_gray.jpg", "jpg_gray.jpg.pgm", 5, 8, 0},
    {"jpg_progressive.jpg", "jpg_progressive.jpg.ppm", 5, 24, 0},
    {"jpg_cmyk.jpg", "jpg_cmyk.jpg.ppm", 5, 24, 1},  // CMYK to RGB rounds differently
    {"nb_color.jpg", "nb_color.jpg.ppm", 5, 24, 0},
    {"tif_lzw_24.tif", "tif_lzw_24.tif.ppm", 6, 24, 0},
    {"tif_zip_palette.tif", "tif_zip_palette.tif.ppm", 6, 8, 1},  // 16-bit levels to 8: rounding
    {"tif_gray16.tif", "tif_gray16.tif.pgm", 6, 8, 1},
    {"tif_g4.tif", "tif_g4.tif.ppm", 6, 1, 0},
    {"tif_tiled.tif", "tif_tiled.tif.ppm", 6, 24, 0},
    {"tif_jpeg.tif", "tif_jpeg.tif.ppm", 6, 24, 0},
    {"tif_rgba.tif", "tif_rgba.tif.ppm", 6, 32, 0},
    {"nb_lzw.tif", "nb_lzw.tif.ppm", 6, 24, 0},
    {"nb_miniswhite.tif", "nb_miniswhite.tif.ppm", 6, 1, 0},
    {"tif_palette4.tif", "tif_palette4.tif.ppm", 6, 4, 1},
    {"tif_gray2.tif", "tif_gray2.tif.pgm", 6, 4, 0},
    {"tif_rgb16.tif", "tif_rgb16.tif.ppm", 6, 24, 1},
    {"tif_planar.tif", "tif_planar.tif.ppm", 6, 24, 0},
    {"tif_cmyk.tif", "tif_cmyk.tif.ppm", 6, 24, 1},
    {"bmp_v4_24.bmp", "bmp_v4_24.bmp.ppm", 1, 24, 0},
};

class FixtureDecode : public ::testing::TestWithParam<Fixture> {};

TEST_P(FixtureDecode, MatchesTheOtherToolsDecode) {
    const Fixture& f = GetParam();
    int w = 0, h = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(rastertest::ReadPnm(kDir + f.reference, w, h, expected)) << f.reference;
    EXPECT_EQ(imageload::FileType(kDir + f.file), f.type);
    CDibImage img;
    ASSERT_TRUE(img.LoadFile(kDir + f.file)) << f.file << ": " << img.LastError();
    EXPECT_EQ(img.BitsPerPixel(), f.bits);
    ASSERT_EQ(img.Width(), w);
    ASSERT_EQ(img.Height(), h);
    const auto got = rastertest::Pixels(img);
    int worst = 0;
    size_t where = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = rastertest::MaxChannelDiff(got[i], expected[i]);
        if (d > worst) {
            worst = d;
            where = i;
        }
    }
    EXPECT_LE(worst, f.tolerance) << f.file << " at x " << where % w << " y " << where / w << ": "
                                  << std::hex << got[where] << " vs " << expected[where];
}

INSTANTIATE_TEST_SUITE_P(OtherTools, FixtureDecode, ::testing::ValuesIn(kFixtures), [](const auto& info) {
    std::string n = info.param.file;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

} // namespace

// Variants no tool at hand writes, made byte by byte.
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) { dib::Put16(b.data() + at, v); }
void Put32(Bytes& b, size_t at, uint32_t v) { dib::Put32(b.data() + at, v); }

// A BMP with a 40-byte header, table entries of (i*10, i*20, i*30) and the
// given pixel data.
Bytes MakeBmp(int32_t w, int32_t h, int bits, uint32_t compression, int tableEntries, const Bytes& data,
              const std::vector<uint32_t>& masks = {}) {
    const size_t off = 54 + 4 * masks.size() + 4 * static_cast<size_t>(tableEntries);
    Bytes b(off, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, static_cast<uint32_t>(off));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 30, compression);
    Put32(b, 46, static_cast<uint32_t>(tableEntries));
    for (size_t i = 0; i < masks.size(); ++i) Put32(b, 54 + 4 * i, masks[i]);
    for (int i = 0; i < tableEntries; ++i) {
        uint8_t* e = b.data() + 54 + 4 * masks.size() + 4 * i;
        e[0] = static_cast<uint8_t>(i * 30);
        e[1] = static_cast<uint8_t>(i * 20);
        e[2] = static_cast<uint8_t>(i * 10);
    }
    b.insert(b.end(), data.begin(), data.end());
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

// The indices of a loaded palette picture, top row first.
std::vector<int> Indices(const CDibImage& img) {
    std::vector<int> out;
    if (!img.HasImage()) return out;
    int row = 0;
    const uint8_t* p = img.LockPixels(&row) + img.PixelOffset();
    for (int y = img.Height() - 1; y >= 0; --y)
        for (int x = 0; x < img.Width(); ++x) {
            const uint8_t* r = p + static_cast<size_t>(y) * row;
            const int bits = img.BitsPerPixel();
            out.push_back(bits == 8 ? r[x] : bits == 4 ? (r[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                       : (r[x / 8] >> (7 - x % 8)) & 1);
        }
    return out;
}

CDibImage LoadBytes(const Bytes& b, const std::string& name) {
    rastertest::WriteBytes(rastertest::Scratch(name), b);
    CDibImage img;
    EXPECT_TRUE(img.LoadFile(rastertest::Scratch(name))) << name << ": " << img.LastError();
    return img;
}

} // namespace

TEST(HandMade, BmpRle4AndRle8) {
    // RLE4, 5 x 2: bottom row a run of alternating 1, 2; top row three
    // absolute pixels 3, 4, 5 and a run of two 6s.
    const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1};
    CDibImage a = LoadBytes(MakeBmp(5, 2, 4, 2, 16, rle4), "rle4.bmp");
    EXPECT_EQ(a.BitsPerPixel(), 4);
    EXPECT_EQ(Indices(a), (std::vector<int>{3, 4, 5, 6, 6, 1, 2, 1, 2, 1}));
    // RLE8, 4 x 3 with a delta: untouched pixels stay 0.
    const Bytes rle8 = {2, 7, 0, 2, 1, 1, 1, 9, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1};
    CDibImage b = LoadBytes(MakeBmp(4, 3, 8, 1, 256, rle8), "rle8.bmp");
    EXPECT_EQ(Indices(b), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 9, 7, 7, 0, 0}));
    // The table is copied: entry 9 is (90, 180, 270 & 255).
    ASSERT_TRUE(b.HasImage());
    EXPECT_EQ(rastertest::Pixels(b)[7], 0xFF5AB40Eu);
}

TEST(HandMade, BmpTopDownAndBitfields) {
    CDibImage src = rastertest::MakeImage(7, 5, 24, 3);
    ASSERT_TRUE(src.SaveFile(rastertest::Scratch("up.bmp")));
    Bytes file = rastertest::ReadBytes(rastertest::Scratch("up.bmp"));
    Bytes flipped(file.begin(), file.begin() + 54);
    Put32(flipped, 22, static_cast<uint32_t>(-5));
    const size_t row = 24;
    for (int y = 4; y >= 0; --y)
        flipped.insert(flipped.end(), file.begin() + 54 + y * row, file.begin() + 54 + (y + 1) * row);
    CDibImage down = LoadBytes(flipped, "down.bmp");
    EXPECT_EQ(rastertest::Pixels(down), rastertest::Pixels(src));
    EXPECT_GT(down.Height(), 0);

    // 16 bits with explicit 5-5-5 masks, and 32 bits with red in the low byte.
    const Bytes px16 = {0x1F, 0x7C, 0xE0, 0x03};
    CDibImage a = LoadBytes(MakeBmp(2, 1, 16, 3, 0, px16, {0x7C00, 0x3E0, 0x1F}), "bf16.bmp");
    EXPECT_EQ(rastertest::Pixels(a), (std::vector<uint32_t>{0xFFF800F8u, 0xFF00F800u}));
    const Bytes px32 = {0x11, 0x22, 0x33, 0x44};
    CDibImage b = LoadBytes(MakeBmp(1, 1, 32, 3, 0, px32, {0xFF, 0xFF00, 0xFF0000}), "bf32.bmp");
    ASSERT_TRUE(b.HasImage());
    EXPECT_EQ(rastertest::Pixels(b)[0], 0xFF112233u);
    EXPECT_EQ(b.ImageHandle()[b.PixelOffset() + 3], 0);  // 0x00RRGGBB
    // 5-6-5 becomes 5-5-5.
    const Bytes px565 = {0xFF, 0xFF, 0, 0};
    CDibImage c = LoadBytes(MakeBmp(1, 1, 16, 3, 0, px565, {0xF800, 0x7E0, 0x1F}), "bf565.bmp");
    ASSERT_TRUE(c.HasImage());
    EXPECT_EQ(c.ImageHandle()[c.PixelOffset()] | (c.ImageHandle()[c.PixelOffset() + 1] << 8), 0x7FFF);
}

TEST(HandMade, TgaOriginsSixteenBitsAndRunsAcrossRows) {
    // 3 x 2, 24 bits, origin top right: file order is the top row from the
    // right. Pixel values are (n, n, n) for file position n.
    Bytes t(18, 0);
    t[2] = 2;
    t[12] = 3;
    t[14] = 2;
    t[16] = 24;
    t[17] = 0x30;
    for (uint8_t n = 1; n <= 6; ++n) t.insert(t.end(), {n, n, n});
    CDibImage a = LoadBytes(t, "rtl.tga");
    auto g = [](uint32_t v) { return static_cast<int>(v & 0xFF); };
    const auto pa = rastertest::Pixels(a);
    ASSERT_EQ(pa.size(), 6u);
    EXPECT_EQ((std::vector<int>{g(pa[0]), g(pa[1]), g(pa[2]), g(pa[3]), g(pa[4]), g(pa[5])}),
              (std::vector<int>{3, 2, 1, 6, 5, 4}));
    // 16 bits: the attribute bit is dropped.
    Bytes s(18, 0);
    s[2] = 2;
    s[12] = 2;
    s[14] = 1;
    s[16] = 16;
    s.insert(s.end(), {0x00, 0x7C, 0x1F, 0x80});
    CDibImage b = LoadBytes(s, "16.tga");
    EXPECT_EQ(b.BitsPerPixel(), 16);
    EXPECT_EQ(rastertest::Pixels(b), (std::vector<uint32_t>{0xFFF80000u, 0xFF0000F8u}));
    // Gray RLE, 3 x 2: one run packet covers both rows.
    Bytes r(18, 0);
    r[2] = 11;
    r[12] = 3;
    r[14] = 2;
    r[16] = 8;
    r.insert(r.end(), {0x85, 9});
    CDibImage c = LoadBytes(r, "run.tga");
    EXPECT_EQ(Indices(c), (std::vector<int>(6, 9)));
}

TEST(HandMade, PcxFourBitsInOnePlane) {
    Bytes p(128, 0);
    p[0] = 0x0A;
    p[1] = 5;
    p[2] = 1;
    p[3] = 4;
    p[8] = 2;  // xmax 2: three pixels
    p[65] = 1;
    p[66] = 2;  // bytes per line
    for (int i = 0; i < 16; ++i) p[16 + 3 * i] = static_cast<uint8_t>(i * 16);
    p.insert(p.end(), {0x12, 0xC1, 0xF0});  // pixels 1, 2, 15 (0xF0 as a run of one)
    CDibImage img = LoadBytes(p, "4bit.pcx");
    EXPECT_EQ(img.BitsPerPixel(), 4);
    EXPECT_EQ(Indices(img), (std::vector<int>{1, 2, 15}));
    ASSERT_TRUE(img.HasImage());
    EXPECT_EQ(rastertest::Pixels(img)[2], 0xFFF00000u);
}
