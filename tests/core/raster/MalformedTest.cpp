// Hostile and broken files, one table per format: every load answers false
// with a code, reads nothing outside the file and keeps the picture shown.
#include <gtest/gtest.h>

#include <functional>

#include "core/raster/RasterTestUtil.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"

using namespace dornakell;
using namespace dornakell::imageload;
using Bytes = std::vector<uint8_t>;

namespace {

struct Case {
    const char* name;
    std::function<void(Bytes&)> mutate;
    int expected;  // the error code; 1 means any failure code
};

// A write that would pass the end is skipped. This also covers TiffTag, which returns the file's
// size when it finds no tag.
void Put16(Bytes& b, size_t at, uint32_t v) {
    if (at + 2 <= b.size()) dib::Put16(b.data() + at, v);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    if (at + 4 <= b.size()) dib::Put32(b.data() + at, v);
}
void Cut(Bytes& b, size_t n) { b.resize(n < b.size() ? n : b.size()); }
// Subtracting without the test would wrap around for a file shorter than n.
void CutEnd(Bytes& b, size_t n) { b.resize(b.size() > n ? b.size() - n : 0); }

// A file written by this program's own writer: the base every case spoils.
Bytes Base(const char* ext, int bits, int w = 20, int h = 10) {
    CDibImage img = rastertest::MakeImage(w, h, bits, 9, std::string(ext) == ".jpg");
    const std::string path = rastertest::Scratch(std::string("base") + std::to_string(bits) + ext);
    EXPECT_TRUE(img.SaveFile(path));
    return rastertest::ReadBytes(path);
}

// Each case spoils its own copy of the base, so edits do not add up. The target already holds a 3
// x 2 picture, which catches a load that reports failure but has changed pixels or width on the
// way.
void Check(const char* ext, const Bytes& base, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Bytes bytes = base;
        c.mutate(bytes);
        const std::string path = rastertest::Scratch(std::string("bad_") + c.name + ext);
        rastertest::WriteBytes(path, bytes);
        CDibImage img = rastertest::MakeImage(3, 2, 24);
        const auto before = rastertest::Pixels(img);
        EXPECT_FALSE(img.LoadFile(path)) << c.name;
        if (c.expected == 1) EXPECT_NE(img.LastError(), 0) << c.name;
        else EXPECT_EQ(img.LastError(), c.expected) << c.name << ": " << PicErrorText(img.LastError());
        EXPECT_EQ(rastertest::Pixels(img), before) << c.name;
        EXPECT_EQ(img.Width(), 3) << c.name;
    }
}

// The offset of a tag's value in a little-endian TIFF's first directory.
size_t TiffTag(const Bytes& b, uint16_t tag) {
    // Bytes 4 to 7 point to the directory: a two-byte count, then twelve bytes per entry with the
    // tag first and the value at +8. Values needing more than four bytes, such as three 16-bit
    // sample depths, are stored elsewhere and the field holds their offset.
    const size_t ifd = dib::Get32(b.data() + 4);
    const size_t n = dib::Get16(b.data() + ifd);
    for (size_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        if (dib::Get16(b.data() + e) == tag) return e + 8;
    }
    ADD_FAILURE() << "no tag " << tag;
    return b.size();
}

size_t JpegSof(const Bytes& b) {
    // Starts behind the two-byte start marker and takes the first FF C0 pair. From there the
    // height is at +5, the width at +7 and the component count at +9.
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) return i;
    ADD_FAILURE() << "no SOF0";
    return b.size();
}

} // namespace

TEST(Malformed, Bmp) {
    const Bytes base = Base(".bmp", 8);
    // The colour table fills bytes 54 to 1077, so a cut at 300 hits the table and 5 bytes off the
    // end hit the last row. A negative width is an error, but a negative height means top-down
    // rows. That is why 0x80000000, whose magnitude does not fit a signed 32-bit number, fails for
    // missing data and not for its size.
    Check(".bmp", base, {
        {"empty", [](Bytes& b) { b.clear(); }, kDibUnknownType},
        {"magic_only", [](Bytes& b) { Cut(b, 2); }, kPicTruncated},
        {"header_cut", [](Bytes& b) { Cut(b, 40); }, kPicTruncated},
        {"header_size_0", [](Bytes& b) { Put32(b, 14, 0); }, kPicCorrupt},
        {"header_size_99", [](Bytes& b) { Put32(b, 14, 99); }, kPicUnsupported},
        {"width_0", [](Bytes& b) { Put32(b, 18, 0); }, kPicBadSize},
        {"width_negative", [](Bytes& b) { Put32(b, 18, 0xFFFFFFF0u); }, kPicBadSize},
        {"height_0", [](Bytes& b) { Put32(b, 22, 0); }, kPicBadSize},
        {"huge", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); Put32(b, 22, 0x7FFFFFFF); }, kPicTruncated},
        {"height_min_int", [](Bytes& b) { Put32(b, 22, 0x80000000u); }, kPicTruncated},
        {"bits_2", [](Bytes& b) { Put16(b, 28, 2); }, kPicUnsupported},
        {"bits_7", [](Bytes& b) { Put16(b, 28, 7); }, kPicUnsupported},
        {"planes_3", [](Bytes& b) { Put16(b, 26, 3); }, kPicUnsupported},
        {"colours_1000", [](Bytes& b) { Put32(b, 46, 1000); }, kPicBadColorCount},
        {"rows_cut", [](Bytes& b) { CutEnd(b, 5); }, kPicTruncated},
        {"table_cut", [](Bytes& b) { Cut(b, 300); }, kPicTruncated},
        {"offset_past_end", [](Bytes& b) { Put32(b, 10, 0xFFFFFF00u); }, kPicTruncated},
        {"jpeg_inside", [](Bytes& b) { Put32(b, 30, 4); }, kPicUnsupported},
        {"rle8_on_24_bits", [](Bytes& b) { Put16(b, 28, 24); Put32(b, 30, 1); }, kPicCorrupt},
        {"compression_99", [](Bytes& b) { Put32(b, 30, 99); }, kPicCorrupt},
    });
    // RLE8 streams on a 4 x 2 picture (1078 bytes of headers and table).
    auto rle = [](Bytes data, int32_t w = 4, int32_t h = 2) {
        // The stream is captured by value because the returned function runs after rle has ended.
        // Compression 1 is RLE8, and the data offset is set to where the stream is appended.
        return [data, w, h](Bytes& b) {
            b.resize(1078);
            Put32(b, 10, 1078);
            Put32(b, 18, static_cast<uint32_t>(w));
            Put32(b, 22, static_cast<uint32_t>(h));
            Put32(b, 30, 1);
            b.insert(b.end(), data.begin(), data.end());
        };
    };
    // A pair is count and index; after a 0 comes an escape: 0 ends the row, 1 the picture, 2
    // moves, more gives that many literal pixels. So 9,1 overruns a row of 4, and 0,2,0,5 moves
    // five rows in a picture of two. The 60000 x 60000 case asks for 3.6 billion pixels from two
    // bytes.
    Check(".bmp", base, {
        {"rle_run_past_row", rle({9, 1, 0, 1}), kPicCorrupt},
        {"rle_absolute_past_row", rle({0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}), kPicCorrupt},
        {"rle_too_many_rows", rle({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1}), kPicCorrupt},
        {"rle_delta_past_end", rle({0, 2, 0, 5, 0, 1}), kPicCorrupt},
        {"rle_delta_cut", rle({0, 2, 1}), kPicTruncated},
        {"rle_absolute_cut", rle({0, 4, 1, 2}), kPicTruncated},
        {"rle_ends_early", rle({4, 1, 0, 0}), kPicTruncated},
        {"rle_huge_from_few_bytes", rle({0, 1}, 60000, 60000), kPicTooLarge},
    });
    Check(".bmp", Base(".bmp", 32), {
        {"bitfields_zero_mask", [](Bytes& b) {
            // The twelve inserted bytes make room for three masks and move the pixels from 54 to
            // 66. Red is then filled in while green and blue stay 0. Writing the mask before the
            // insert would push it along with the pixels.
            Put32(b, 30, 3);
            b.insert(b.begin() + 54, 12, 0);
            Put32(b, 10, 66);
            Put32(b, 54, 0xFF0000);
        }, kPicCorrupt},
        {"bitfields_masks_cut", [](Bytes& b) { Put32(b, 30, 3); Cut(b, 60); }, kPicTruncated},
    });
}

TEST(Malformed, Gif) {
    const Bytes base = Base(".gif", 8);
    // Thirteen header bytes and 256 x 3 of colour table put the image descriptor at 781, with the
    // width at +5, height at +7 and LZW code size at +10. The garbage starts at +12, behind the
    // first block's length byte. A code size of 15 cannot work, as GIF codes stop at 12 bits.
    Check(".gif", base, {
        {"screen_cut", [](Bytes& b) { Cut(b, 8); }, 1},
        {"table_cut", [](Bytes& b) { Cut(b, 100); }, kPicTruncated},
        {"data_cut", [](Bytes& b) { Cut(b, b.size() / 2 + 400); }, kPicTruncated},
        {"no_image", [](Bytes& b) { Cut(b, 13 + 768); b.push_back(0x3B); }, kPicCorrupt},
        {"image_width_0", [](Bytes& b) { Put16(b, 13 + 768 + 5, 0); }, 1},
        {"image_huge", [](Bytes& b) { Put16(b, 13 + 768 + 5, 65535); Put16(b, 13 + 768 + 7, 65535); }, kPicTooLarge},
        {"lzw_garbage", [](Bytes& b) {
            for (size_t i = 13 + 768 + 12; i < b.size() - 1; ++i) b[i] = static_cast<uint8_t>(i * 37);
        }, 1},
        {"bad_min_code_size", [](Bytes& b) { b[13 + 768 + 10] = 15; }, 1},
    });
}

TEST(Malformed, Pcx) {
    const Bytes base = Base(".pcx", 8);
    // Corners are inclusive, so an xmin of 30 lies beyond a 20-pixel picture. A wrong bit depth or
    // encoding makes the type itself unknown, while 5 planes get as far as the decoder. 0xC5
    // announces a run of five whose value byte is missing.
    Check(".pcx", base, {
        {"header_cut", [](Bytes& b) { Cut(b, 100); }, kPicTruncated},
        {"xmax_before_xmin", [](Bytes& b) { Put16(b, 4, 30); }, kPicBadSize},
        {"ymax_before_ymin", [](Bytes& b) { Put16(b, 6, 30); }, kPicBadSize},
        {"bytes_per_line_0", [](Bytes& b) { Put16(b, 66, 0); }, kPicCorrupt},
        {"bytes_per_line_short", [](Bytes& b) { Put16(b, 66, 4); }, kPicCorrupt},
        {"planes_5", [](Bytes& b) { b[65] = 5; }, kPicUnsupported},
        {"bits_3", [](Bytes& b) { b[3] = 3; }, kDibUnknownType},
        {"bits_4_three_planes", [](Bytes& b) { b[3] = 4; b[65] = 3; }, kPicUnsupported},
        {"encoding_7", [](Bytes& b) { b[2] = 7; }, kDibUnknownType},
        {"data_cut", [](Bytes& b) { Cut(b, 140); }, kPicTruncated},
        {"run_at_the_end", [](Bytes& b) { Cut(b, 128); b.push_back(0xC5); }, kPicTruncated},
        {"huge", [](Bytes& b) { Put16(b, 8, 40000); Put16(b, 10, 65535); Put16(b, 66, 40002); }, kPicTooLarge},
    });
}

TEST(Malformed, Tga) {
    const Bytes base = Base(".tga", 24);
    // 0xFF is a run of 128 pixels, so the second one passes the picture's 200; 0x85 and 0x05
    // announce six pixels, as a run and raw. A huge raw picture counts as truncated, but for
    // run-length data the file's length sets no such bound, so the size itself is refused.
    Check(".tga", base, {
        {"header_cut", [](Bytes& b) { Cut(b, 17); }, kDibUnknownType},
        {"pixels_cut", [](Bytes& b) { CutEnd(b, 7); }, kPicTruncated},
        {"huge", [](Bytes& b) { Put16(b, 12, 65535); Put16(b, 14, 65535); }, kPicTruncated},
        {"depth_20", [](Bytes& b) { b[16] = 20; }, kDibUnknownType},
        {"rle_run_past_end", [](Bytes& b) { b[2] = 10; Cut(b, 18); for (int i = 0; i < 3; ++i) { b.push_back(0xFF); b.insert(b.end(), {1, 2, 3}); } }, kPicCorrupt},
        {"rle_ends_early", [](Bytes& b) { b[2] = 10; Cut(b, 18); b.insert(b.end(), {0x85, 1, 2, 3}); }, kPicTruncated},
        {"rle_raw_packet_cut", [](Bytes& b) { b[2] = 10; Cut(b, 18); b.insert(b.end(), {0x05, 1, 2}); }, kPicTruncated},
        {"rle_huge_from_few_bytes", [](Bytes& b) { b[2] = 10; Put16(b, 12, 65535); Put16(b, 14, 65535); Cut(b, 22); }, kPicTooLarge},
    });
    // Byte 3 is the index of the map's first entry: 256 entries starting at 100 would end at 355.
    Check(".tga", Base(".tga", 8), {
        {"map_past_256", [](Bytes& b) { Put16(b, 3, 100); }, kPicBadColorCount},
        {"map_cut", [](Bytes& b) { Cut(b, 300); }, kDibUnknownType},  // no TGA without its map
        {"map_entry_bits_7", [](Bytes& b) { b[7] = 7; }, kDibUnknownType},
    });
}

TEST(Malformed, Jpeg) {
    const Bytes base = Base(".jpg", 24, 64, 48);
    // FF DC is 65500, the largest side libjpeg accepts, so that case reaches the program's own
    // size limit. 65535 is turned down by the library and gives a different code.
    Check(".jpg", base, {
        {"soi_only", [](Bytes& b) { Cut(b, 3); }, 1},
        {"half", [](Bytes& b) { Cut(b, b.size() / 2); }, kPicTruncated},
        {"no_eoi", [](Bytes& b) { CutEnd(b, 2); }, 1},
        {"sof_width_0", [](Bytes& b) { const size_t s = JpegSof(b); b[s + 7] = 0; b[s + 8] = 0; }, 1},
        {"sof_huge", [](Bytes& b) { const size_t s = JpegSof(b); for (int i = 5; i < 9; i += 2) { b[s + i] = 0xFF; b[s + i + 1] = 0xDC; } }, kPicTooLarge},
        {"sof_past_the_limit", [](Bytes& b) { const size_t s = JpegSof(b); for (int i = 5; i < 9; ++i) b[s + i] = 0xFF; }, kPicJpegLibrary},
        {"sof_components_9", [](Bytes& b) { b[JpegSof(b) + 9] = 9; }, 1},
        {"scan_garbage", [](Bytes& b) { for (size_t i = b.size() / 2; i < b.size() - 2; ++i) b[i] = 0xFF; }, 1},
    });
}

TEST(Malformed, Tiff) {
    const Bytes base = Base(".tif", 24);
    // Tags 256 and 257 are width and height, 258 bits per sample, 273 strip offsets. The last case
    // removes ifd - 108 bytes from position 8 on, so the directory lands at 108 wherever it was.
    // The header is set to match, while offsets stored in the directory keep their old values.
    Check(".tif", base, {
        {"header_only", [](Bytes& b) { Cut(b, 8); }, 1},
        {"ifd_past_end", [](Bytes& b) { Put32(b, 4, 0x7FFFFFF0u); }, 1},
        {"width_0", [](Bytes& b) { Put32(b, TiffTag(b, 256), 0); }, 1},
        {"huge", [](Bytes& b) { Put32(b, TiffTag(b, 256), 0x7FFFFFFF); Put32(b, TiffTag(b, 257), 0x7FFFFFFF); }, kPicTooLarge},
        {"strips_past_end", [](Bytes& b) { Put32(b, TiffTag(b, 273), 0x7FFFFF00u); }, 1},
        {"bits_3", [](Bytes& b) { Put32(b, TiffTag(b, 258), 3); }, 1},
        {"data_cut", [](Bytes& b) { const size_t ifd = dib::Get32(b.data() + 4); b.erase(b.begin() + 8, b.begin() + static_cast<std::ptrdiff_t>(ifd) - 100); Put32(b, 4, static_cast<uint32_t>(ifd - (ifd - 108))); }, 1},
    });
    Check(".tif", Base(".tif", 8), {
        {"palette_16_bits", [](Bytes& b) { Put16(b, TiffTag(b, 258), 16); }, 1},
    });
}

TEST(Malformed, WritersRefuseInvalidBlocks) {
    CDibImage img = rastertest::MakeImage(4, 4, 8);
    dib::Block bad = img.ImageHandle();
    dib::Put16(bad.data() + 28, 7);
    const std::string path = rastertest::Scratch("never-written");
    // These five share one signature and fit one loop; SaveJPG also takes a quality. All use the
    // same path, so the final check covers them together.
    for (auto save : {SaveBMP, SaveGIF, SavePCX, SaveTGA, SaveTIF}) {
        EXPECT_FALSE(save(path, bad));
        EXPECT_EQ(GetLastPicLibError(), kPicBadBlock);
    }
    EXPECT_FALSE(SaveJPG(path, bad, 50));
    EXPECT_FALSE(rastertest::Exists(path));
}
