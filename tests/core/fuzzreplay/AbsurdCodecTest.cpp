// Codec headers that claim pictures far beyond memory, in files of a few
// dozen bytes: every loader refuses before allocating, and a window that
// loads such a file keeps the picture it shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Scratch.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"

using namespace dornakell;

namespace {

// Small byte-by-byte builders produce files in six picture formats whose headers claim enormous
// sizes while only a few bytes of pixel data follow. The test hands each file first to the loader
// of its format, expecting an empty block and a size or truncation error, and then to a CDibImage
// that already holds a picture, expecting that picture to survive. The Put helpers append integers
// in the byte order of the format, since a swapped size would claim a different picture.
void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }
// JPEG stores its numbers high byte first, unlike the other formats built here.
void Put16BE(std::string& s, uint32_t v) { s += char((v >> 8) & 0xFF); s += char(v & 0xFF); }

std::string Bmp(int32_t w, int32_t h, int bits, int compression)
{
    std::string s = "BM";
    // The pixel offset 54 is the 14-byte file header plus the 40-byte info header.
    Put32(s, 0); Put32(s, 0); Put32(s, 54);
    // The cast keeps the bits of a negative height, which is how a BMP marks rows stored from the
    // top down.
    Put32(s, 40); Put32(s, uint32_t(w)); Put32(s, uint32_t(h)); Put16(s, 1); Put16(s, bits);
    Put32(s, compression); Put32(s, 0); Put32(s, 0); Put32(s, 0); Put32(s, 0); Put32(s, 0);
    if (bits == 8)
        s += std::string(1024, '\x10');
    // With RLE8 this is two runs of 255 pixels and the end-of-bitmap code. Compressed data may be
    // far shorter than the picture, so a short file alone does not disprove the claimed size.
    s += compression == 1 ? std::string("\xff\x01\xff\x02\x00\x01", 6) : std::string(16, '\x20');
    return s;
}

std::string Gif(uint16_t w, uint16_t h)
{
    std::string s = "GIF89a";
    Put16(s, w); Put16(s, h);
    // The top bit of 0x80 announces the table and the low three bits, 0, give 2^(0 + 1) = 2
    // colours, the six bytes that follow.
    s += '\x80'; s += '\0'; s += '\0';            // global table of 2 entries
    s += std::string("\0\0\0\xff\xff\xff", 6);
    s += ',';
    // The frame repeats the claim of the logical screen, so both sizes are huge.
    Put16(s, 0); Put16(s, 0); Put16(s, w); Put16(s, h);
    s += '\0';
    s += '\x02'; s += std::string("\x02\x44\x01\x00", 4);  // minimal LZW data
    s += ';';
    return s;
}

// Takes the last column and row, not the size: an xmax of 65533 means 65534 pixels.
std::string Pcx(uint16_t xmax, uint16_t ymax)
{
    std::string s;
    s += '\x0a'; s += '\x05'; s += '\x01'; s += '\x08';
    Put16(s, 0); Put16(s, 0); Put16(s, xmax); Put16(s, ymax); Put16(s, 72); Put16(s, 72);
    s += std::string(48, '\0');
    s += '\0'; s += '\x01';
    // Bytes per line are rounded up to an even number. An xmax of 65533 gives 65534; one more
    // would give 65536, which no longer fits in 16 bits and becomes 0.
    Put16(s, uint16_t(xmax + 1 + (xmax + 1) % 2)); Put16(s, 1);
    s += std::string(58, '\0');
    s += std::string("\xc5\x11\x22", 3);
    return s;
}

std::string Tga(uint16_t w, uint16_t h, int type)
{
    std::string s;
    s += '\0'; s += '\0'; s += char(type);
    s += std::string(5, '\0');
    Put16(s, 0); Put16(s, 0); Put16(s, w); Put16(s, h);
    s += '\x18'; s += '\0';
    // For type 10 this is one run packet of 128 pixels of a single colour; for type 2 the same
    // bytes are plain pixel data, a little over one pixel.
    s += std::string("\xff\x01\x02\x03", 4);
    return s;
}

std::string Jpeg(uint16_t w, uint16_t h)
{
    // SOI, a quantisation table, SOF0 with the claimed size, a Huffman table
    // pair would follow in a real file: the size is read before any of it.
    std::string s("\xff\xd8", 2);
    s += std::string("\xff\xdb\x00\x43\x00", 5) + std::string(64, '\x01');
    s += std::string("\xff\xc0\x00\x0b\x08", 5);
    // The frame header holds the height before the width.
    Put16BE(s, h); Put16BE(s, w);
    s += std::string("\x01\x01\x11\x00", 4);
    s += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);
    s += std::string("\x12\x34\xff\xd9", 4);
    return s;
}

std::string Tiff(uint32_t w, uint32_t h)
{
    std::string s("II*\0", 4);
    Put32(s, 8);
    // Ten entries in ascending tag order. The strip offset is 8 (header) + 2 (count) + 10 * 12
    // (entries) + 4 (next directory) = 134, so adding an entry means changing the 10 there too.
    const struct { uint16_t tag, type; uint32_t count, value; } entries[] = {
        {256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
        {273, 4, 1, 8 + 2 + 10 * 12 + 4}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, 16},
        {284, 3, 1, 1}};
    Put16(s, sizeof entries / sizeof entries[0]);
    for (const auto& e : entries) {
        Put16(s, e.tag); Put16(s, e.type); Put32(s, e.count);
        // A 16-bit value (type 3) fills the first two bytes of the four-byte field and the rest is
        // padding, keeping each entry at 12 bytes.
        if (e.type == 3) { Put16(s, e.value); Put16(s, 0); } else { Put32(s, e.value); }
    }
    Put32(s, 0);
    s += std::string(16, '\x55');
    return s;
}

struct AbsurdFile {
    const char* name;
    // One of the imageload type constants; it selects the loader in the switch below.
    int type;
    std::string bytes;
};

} // namespace

TEST(AbsurdCodecSize, HeadersClaimingHugePicturesAreRefusedAndTheWindowKeepsItsPicture)
{
    // 100000 x 100000 pixels of 3 bytes are 3e10 bytes, past any 32-bit count. The overflow case
    // goes further: (2^31 - 1)^2 pixels of 4 bytes exceed even a signed 64-bit number.
    const AbsurdFile files[] = {
        {"huge24.bmp", imageload::kTypeBmp, Bmp(100000, 100000, 24, 0)},
        {"huge-topdown.bmp", imageload::kTypeBmp, Bmp(100000, -100000, 24, 0)},
        {"huge-rle8.bmp", imageload::kTypeBmp, Bmp(100000, 100000, 8, 1)},
        {"overflow.bmp", imageload::kTypeBmp, Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 0)},
        {"huge.gif", imageload::kTypeGif, Gif(65535, 65535)},
        {"huge.pcx", imageload::kTypePcx, Pcx(65533, 65533)},
        {"huge.tga", imageload::kTypeTga, Tga(65535, 65535, 2)},
        {"huge-rle.tga", imageload::kTypeTga, Tga(65535, 65535, 10)},
        {"huge.jpg", imageload::kTypeJpeg, Jpeg(65500, 65500)},
        {"huge.tif", imageload::kTypeTiff, Tiff(100000, 100000)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const dktest::Scratch scratch;
        const std::string file = scratch.Write(f.name, f.bytes);
        dib::Block block;
        switch (f.type) {
        case imageload::kTypeBmp: block = imageload::LoadBMP(file); break;
        case imageload::kTypeGif: block = imageload::LoadGIF(file); break;
        case imageload::kTypePcx: block = imageload::LoadPCX(file); break;
        case imageload::kTypeTga: block = imageload::LoadTGA(file); break;
        case imageload::kTypeJpeg: block = imageload::LoadJPG(file); break;
        case imageload::kTypeTiff: block = imageload::LoadTIF(file); break;
        }
        EXPECT_TRUE(block.empty());
        // Read before the window loads the same file, because the call reports only the latest
        // error.
        const int error = imageload::GetLastPicLibError();
        // Too large for memory, or (uncompressed forms) more than the file holds.
        EXPECT_TRUE(error == imageload::kPicTooLarge || error == imageload::kPicTruncated) << error;

        CDibImage window;
        // The window needs a picture of its own first, or keeping it would prove nothing.
        window.SetImageHandle(dib::MakeBlock(3, 2, 24));
        ASSERT_TRUE(window.ReadHeader());
        const dib::Block before = window.ImageHandle();
        EXPECT_FALSE(window.LoadFile(file));
        EXPECT_NE(window.LastError(), 0);
        EXPECT_EQ(window.ImageHandle(), before);
        // Checked apart from the handle: a load that took the size from the bad header before
        // failing would show up here.
        EXPECT_EQ(window.Width(), 3);
    }
}
