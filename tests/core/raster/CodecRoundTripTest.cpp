// Every writer through its reader, at every depth it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "core/raster/RasterTestUtil.h"
#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"

using namespace dornakell;
using rastertest::MakeImage;
using rastertest::Pixels;
using rastertest::Scratch;

namespace {

// One row drives a whole case: it picks the writer by extension, sets the depth of the source
// picture and selects the check. Tolerance 0 demands equal pixels, a positive value bounds the
// worst and the mean difference, and a negative one takes the palette check.
struct RoundTrip {
    const char* ext;
    int bits;      // depth written
    int readBits;  // depth the reader makes of it
    int tolerance; // largest channel difference allowed; -1: palette-quantised
};

// Skipping the dot turns {".bmp", 24} into "bmp24", because a gtest parameter name may hold only
// letters, digits and underscores. Names must also be unique, so an extension and depth pair can
// stand only once in the table.
std::string Name(const RoundTrip& c) {
    return std::string(c.ext + 1) + std::to_string(c.bits);
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, WriterThroughReader) {
    const RoundTrip c = GetParam();
    // Odd sizes exercise the row padding; 1 x 1 the smallest picture.
    for (auto [w, h] : {std::pair{37, 11}, std::pair{1, 1}, std::pair{64, 3}}) {
        const bool smooth = c.tolerance > 0;
        CDibImage img = MakeImage(w, h, c.bits, static_cast<uint32_t>(w + c.bits), smooth);
        // The 256 table entries start at byte 54, four bytes each, so entry 200 sits at 854 and
        // gets 200 in its three colour bytes. The edit is made on a copy of the block, which then
        // has to be handed back and its header read again.
        if (c.tolerance > 0 && c.bits == 8) {  // a gray ramp picture: a gray JPEG
            dib::Block block = img.ImageHandle();
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k) block[54 + 4 * i + k] = static_cast<uint8_t>(i);
            img.SetImageHandle(block);
            img.ReadHeader();
            img.PrepareColorTable();
        }
        // The width in the name keeps the three sizes of a case in separate files, for example
        // rt_bmp24_37.bmp.
        const std::string path = Scratch("rt_" + Name(c) + "_" + std::to_string(w) + c.ext);
        img.SetJpegQuality(95);
        ASSERT_TRUE(img.SaveFile(path)) << path << " error " << imageload::GetLastPicLibError();
        CDibImage back;
        ASSERT_TRUE(back.LoadFile(path)) << path << " error " << back.LastError();
        EXPECT_EQ(back.Width(), w);
        EXPECT_EQ(back.Height(), h);
        EXPECT_EQ(back.BitsPerPixel(), c.readBits) << path;
        const auto a = Pixels(img), b = Pixels(back);
        // The loops below index b by the positions of a, so a size mismatch has to stop the test
        // here.
        ASSERT_EQ(a.size(), b.size());
        if (c.tolerance == 0) {
            EXPECT_EQ(a, b) << path;
            // Raw bytes can match only when the depth is unchanged; a 16-bit PCX that returns as
            // 24 bits is compared by pixel alone. The range runs from the first pixel byte to the
            // end of the block, row padding included, and differing lengths also fail.
            if (c.bits == c.readBits) {  // every stored byte survives, the fourth of 32 bits too
                const auto& x = img.ImageHandle();
                const auto& y = back.ImageHandle();
                EXPECT_TRUE(std::equal(x.begin() + img.PixelOffset(), x.end(), y.begin() + back.PixelOffset(),
                                       y.end())) << path;
            }
        } else if (c.tolerance > 0) {
            // The mean catches a broad drift that the worst-pixel limit would let through. At 1 x
            // 1 the mean is the single difference, so there the limit is in effect 4, not 40.
            long total = 0;
            int worst = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                const int d = rastertest::MaxChannelDiff(a[i], b[i]);
                total += d;
                worst = std::max(worst, d);
            }
            EXPECT_LE(worst, c.tolerance) << path;
            EXPECT_LE(static_cast<double>(total) / a.size(), 4.0) << path;
        } else {
            // Quantised to 256 colours: close, and no more colours than that.
            std::set<uint32_t> colours(b.begin(), b.end());
            // Only the 37 x 11 picture, with 407 pixels, can exceed this limit; 64 x 3 has just
            // 192.
            EXPECT_LE(colours.size(), 256u);
            for (size_t i = 0; i < a.size(); ++i) EXPECT_LE(rastertest::MaxChannelDiff(a[i], b[i]), 64) << i;
        }
    }
}

const RoundTrip kCases[] = {
    {".bmp", 1, 1, 0},  {".bmp", 4, 4, 0},  {".bmp", 8, 8, 0},  {".bmp", 16, 16, 0},
    {".bmp", 24, 24, 0}, {".bmp", 32, 32, 0},
    {".gif", 1, 1, 0},  {".gif", 4, 4, 0},  {".gif", 8, 8, 0},  {".gif", 16, 8, -1},
    {".gif", 24, 8, -1}, {".gif", 32, 8, -1},
    {".pcx", 1, 1, 0},  {".pcx", 4, 4, 0},  {".pcx", 8, 8, 0},  {".pcx", 16, 24, 0},
    {".pcx", 24, 24, 0}, {".pcx", 32, 24, 0},
    {".tga", 1, 8, 0},  {".tga", 4, 8, 0},  {".tga", 8, 8, 0},  {".tga", 16, 16, 0},
    {".tga", 24, 24, 0}, {".tga", 32, 32, 0},
    {".tif", 1, 1, 0},  {".tif", 4, 4, 0},  {".tif", 8, 8, 0},  {".tif", 16, 24, 0},
    {".tif", 24, 24, 0}, {".tif", 32, 32, 0},
    {".jpg", 24, 24, 40}, {".jpg", 8, 8, 40}, {".jpg", 16, 24, 40},
};

INSTANTIATE_TEST_SUITE_P(AllFormats, CodecRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return Name(info.param); });

} // namespace

// With entry i set to (i, i, i) the picture is gray, and byte 2 of the file, the TGA image type,
// must say so. The whole block is compared, so the reader has to give back the same ramp table and
// header too.
TEST(CodecRoundTrip, GrayTgaStaysGray) {
    CDibImage img = MakeImage(10, 4, 8);
    dib::Block block = img.ImageHandle();
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) block[54 + 4 * i + k] = static_cast<uint8_t>(i);
    img.SetImageHandle(block);
    img.ReadHeader();
    ASSERT_TRUE(img.SaveFile(Scratch("gray.tga")));
    EXPECT_EQ(rastertest::ReadBytes(Scratch("gray.tga"))[2], 3);  // TGA gray type
    CDibImage back;
    ASSERT_TRUE(back.LoadFile(Scratch("gray.tga")));
    EXPECT_EQ(back.ImageHandle(), img.ImageHandle());
}

TEST(CodecRoundTrip, BmpIsWrittenInTheFortyByteForm) {
    CDibImage img = MakeImage(5, 3, 8);
    ASSERT_TRUE(img.SaveFile(Scratch("form.bmp")));
    const auto bytes = rastertest::ReadBytes(Scratch("form.bmp"));
    // Five 8-bit pixels pad to 8 bytes a row: 54 + 1024 + 24 = 1102 bytes. The fields checked next
    // are the file size at 2, the pixel offset at 10 (1078) and the info header size at 14.
    ASSERT_EQ(bytes.size(), 54u + 1024u + 8u * 3u);
    EXPECT_EQ(dib::Get32(&bytes[2]), bytes.size());
    EXPECT_EQ(dib::Get32(&bytes[10]), 54u + 1024u);
    EXPECT_EQ(dib::Get32(&bytes[14]), 40u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()),
              std::vector<uint8_t>(img.ImageHandle().begin() + 54, img.ImageHandle().end()));
}

TEST(CodecRoundTrip, FailedWriteKeepsTheOldFile) {
    CDibImage img = MakeImage(5, 3, 24);
    const std::string path = Scratch("keep-old.bmp");
    rastertest::WriteBytes(path, {'o', 'l', 'd'});
    dib::Block bad = img.ImageHandle();
    // The header still describes 5 x 3 at 24 bits, which needs 54 + 3 * 16 = 102 bytes. The writer
    // must refuse the block without having truncated the existing file.
    bad.resize(60);  // not a picture any more
    EXPECT_FALSE(imageload::SaveBMP(path, bad));
    EXPECT_EQ(imageload::GetLastPicLibError(), imageload::kPicBadBlock);
    EXPECT_EQ(rastertest::ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST(CodecRoundTrip, SavingOverAFileKeepsItsLinkAndPermissions) {
    CDibImage img = MakeImage(5, 3, 24);
    const std::string real = Scratch("linked-real.bmp");
    const std::string link = Scratch("linked.bmp");
    rastertest::WriteBytes(real, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // A link left by an earlier run would make symlink fail.
    std::remove(link.c_str());
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(imageload::SaveBMP(link, img.ImageHandle()));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A writer that renamed a new file
    // over the path would leave a regular file here.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays a link
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file it names keeps its mode
    const auto bytes = rastertest::ReadBytes(real);
    // More than the three old bytes shows that the save reached the target, and it guards the two
    // reads below.
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
}
