// The temporary gray bitmap: header, gray ramp, top-first padded rows.
#include <gtest/gtest.h>

#include "core/gray/GrayTestSupport.h"
#include "gray/GrayBitmap.h"

using namespace dornakell;

namespace {

// Assembles the value byte by byte, lowest byte first, so the result doesn't depend on the byte
// order or alignment rules of the machine. The top byte is cast before its shift because a byte of
// 128 or more, promoted to int, would run into the sign bit at << 24.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

TEST(GrayBitmap, ThirteenByTwo) {
    std::vector<uint8_t> px(26);
    for (int i = 0; i < 26; ++i) px[i] = uint8_t(100 + i);
    auto b = MakeGrayBitmap(13, 2, px);
    // 13 pixels round up to a stored row of 16. The 1078 bytes before them are 54 of headers plus
    // 256 palette entries of 4 bytes.
    ASSERT_EQ(b.size(), 1110u);  // 1078 + 2 rows of 16
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    struct {
        size_t at;
        uint32_t value;
        // Chooses the reader for the field. The two-byte fields stand side by side, so reading
        // offset 26 with U32 would also take in the 8 at offset 28 and give 1 + 8 * 65536 =
        // 524289.
        bool wide;
    } fields[] = {{2, 1110, true}, {6, 0, false}, {8, 0, false},  {10, 1078, true}, {14, 40, true},
                  {18, 13, true},  {22, 2, true}, {26, 1, false}, {28, 8, false},   {30, 0, true},
                  {34, 32, true},  {38, 0, true}, {42, 0, true},  {46, 256, true},  {50, 0, true}};
    for (const auto& f : fields) EXPECT_EQ(f.wide ? U32(b, f.at) : U16(b, f.at), f.value) << "offset " << f.at;
    // Entry i starts at 54 + 4 * i and holds three equal colour bytes and a zero. Entry 255 ends
    // at byte 1077, right before the pixels.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(b[54 + 4 * i], i);
        EXPECT_EQ(b[55 + 4 * i], i);
        EXPECT_EQ(b[56 + 4 * i], i);
        EXPECT_EQ(b[57 + 4 * i], 0);
    }
    // The input advances 13 bytes a row but the file 16, so row 1 starts at 1094 and its last
    // pixel, 125, is at 1106.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 13; ++x) EXPECT_EQ(b[1078 + 16 * y + x], 100 + 13 * y + x);  // top row first
        for (int x = 13; x < 16; ++x) EXPECT_EQ(b[1078 + 16 * y + x], 0);
    }
}

TEST(GrayBitmap, WritesTheSameBytes) {
    dktest::Scratch dir;
    std::vector<uint8_t> px = {1, 2, 3, 4, 5};
    ASSERT_TRUE(WriteGrayBitmap(dir.Path("g.bmp"), 5, 1, px));
    auto expect = MakeGrayBitmap(5, 1, px);
    EXPECT_EQ(dktest::Scratch::Read(dir.Path("g.bmp")), std::string(expect.begin(), expect.end()));
    EXPECT_FALSE(WriteGrayBitmap(dir.Path("none/g.bmp"), 5, 1, px));
    // A negative width gives an empty vector.
    EXPECT_TRUE(MakeGrayBitmap(-1, 3, px).empty());
    // Missing pixels are zero.
    auto padded = MakeGrayBitmap(2, 2, {9});
    // Only one of four pixels is supplied. Rows of 2 are stored as 4 bytes, so the second row
    // begins at 1078 + 4 = 1082.
    EXPECT_EQ(padded[1078], 9);
    EXPECT_EQ(padded[1079], 0);
    EXPECT_EQ(padded[1082], 0);
}

TEST(GrayBitmap, ResultPicturesStreamRowZeroFirst) {
    // Width 3 pads to 4, giving 1078 + 2 * 4 = 1086; width 4 needs no padding, and width 1 pads to
    // the same 1082.
    struct Case { int w, h; uint64_t size; } cases[] = {{3, 2, 1086}, {512, 512, 263222}, {4, 1, 1082}, {1, 1, 1082}};
    dktest::Scratch dir;
    for (const Case& c : cases) {
        std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h);
        // In the 3 x 2 case the rows are 1, 8, 15 and 22, 29, 36, so a swapped row order would
        // show.
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + 1);
        const std::string path = dir.Path("res_test.sxx");
        // The path is the same in each round, so writing must replace the old content: the 4 x 1
        // picture has to leave 1082 bytes where 263222 stood.
        ASSERT_TRUE(WriteGrayBitmap(path, px.data(), c.w, c.h));
        const std::string file = dktest::Scratch::Read(path);
        const std::vector<uint8_t> b(file.begin(), file.end());
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(b, MakeGrayBitmap(c.w, c.h, px));
        EXPECT_EQ(GrayBitmapSize(c.w, c.h), c.size);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), c.size);
        EXPECT_EQ(U32(b, 10), 1078u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(U32(b, 18), uint32_t(c.w));
        EXPECT_EQ(U32(b, 22), uint32_t(c.h));
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, 8);
        EXPECT_EQ(U32(b, 30), 0u);
        EXPECT_EQ(U32(b, 34), c.size - 1078);
        EXPECT_EQ(U32(b, 46), 256u);
        EXPECT_EQ(U32(b, 50), 0u);
        EXPECT_EQ(U32(b, 54 + 4 * 128), 0x00808080u);
        // Row 0 first, each row padded with zeros.
        const size_t row = (c.w + 3) / 4 * 4;
        // For x at or past the width the expected value is 0 and px isn't indexed, since that
        // index would fall in the next row or past the end.
        for (int y = 0; y < c.h; ++y)
            for (size_t x = 0; x < row; ++x)
                EXPECT_EQ(b[1078 + y * row + x], x < size_t(c.w) ? px[y * c.w + x] : 0) << y << "," << x;
    }
    EXPECT_FALSE(WriteGrayBitmap("/nonexistent-dir/x.sxx", nullptr, 0, 0));
}

} // namespace
