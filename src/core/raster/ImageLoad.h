#pragma once
// The codec layer: picture files to and from the memory block of CDibImage
// (a BMP file image with the 40-byte header, a full 2^bits colour table for
// 1, 4 and 8 bits, bottom-up rows padded to 4 bytes).
//
// Every reader takes hostile files: sizes are checked for overflow and
// against what the file can hold before anything is allocated, and nothing
// is read outside the file's bytes. A failure returns an empty block (or
// false) and leaves its code for GetLastPicLibError().
#include <cstdint>
#include <string>
#include <vector>

#include "raster/DibBlock.h"

namespace dornakell::imageload {

// FileType results (decided by the file's content, not its name).
enum PicType : int {
    kTypeNone = 0,
    kTypeBmp = 1,
    kTypeGif = 2,
    kTypePcx = 3,
    kTypeTga = 4,
    kTypeJpeg = 5,
    kTypeTiff = 6,
};

// GetLastPicLibError codes. All negative, apart from those of CDibImage.
enum PicError : int {
    kPicNoError = 0,
    kPicCannotOpen = -101,      // the file cannot be opened or read
    kPicNotThisFormat = -102,   // the content is not of the format asked for
    kPicTruncated = -103,       // the file ends before the picture does
    kPicCorrupt = -104,         // inconsistent header or compressed data
    kPicUnsupported = -105,     // a valid variant this layer does not read
    kPicBadSize = -106,         // zero, negative or overflowing dimensions
    kPicTooLarge = -107,        // the picture would not fit in memory
    kPicBadColorCount = -108,   // a colour table of more than 256 entries
    kPicBadBlock = -109,        // the block to write is not a valid picture
    kPicCannotWrite = -110,     // the file cannot be created or written
    kPicBadDepth = -111,        // the writer has no form for this depth
    kPicGifLibrary = -112,      // giflib reported an error
    kPicJpegLibrary = -113,     // libjpeg reported an error
    kPicTiffLibrary = -114,     // libtiff reported an error
};

// A short English description of a code (for logs and the CLI).
const char* PicErrorText(int code);

// 0 when the file is not a supported picture; else a PicType.
int FileType(const std::string& path);

// Each returns the new block, or an empty vector on failure.
dib::Block LoadBMP(const std::string& path);
dib::Block LoadGIF(const std::string& path);
dib::Block LoadPCX(const std::string& path);
dib::Block LoadTGA(const std::string& path);
dib::Block LoadJPG(const std::string& path);
dib::Block LoadTIF(const std::string& path);

// The code of the last failure of this thread (0 after a success).
int GetLastPicLibError();

// Each returns true on success; the block is only read. A failed write
// removes the partial file it created.
bool SaveBMP(const std::string& path, const dib::Block& block);
// More than 8 bits: quantised to the median-cut palette.
bool SaveGIF(const std::string& path, const dib::Block& block);
// 1, 4, 8 bits with palette; 16/32 bits are written as 24 bits.
bool SavePCX(const std::string& path, const dib::Block& block);
// Uncompressed, origin at the bottom left; 1 and 4 bits are written as
// colour-mapped 8 bits, 8 bits with a gray-ramp table as a gray TGA.
bool SaveTGA(const std::string& path, const dib::Block& block);
// quality 0..100 (clamped). A picture whose colour table is a gray ramp is
// written as a gray JPEG, anything else as 24-bit colour.
bool SaveJPG(const std::string& path, const dib::Block& block, int quality);
// At the picture's depth, LZW compressed: 1/4/8 bits as palette (or gray
// when the table is the gray ramp), 24 as RGB, 32 as RGB plus the fourth
// byte as an unspecified extra sample; 16 bits (5-5-5) as 24-bit RGB, which
// TIFF readers know.
bool SaveTIF(const std::string& path, const dib::Block& block);

// The gray formats, every depth through its luminance 0.299 R + 0.587 G +
// 0.114 B rounded (a gray picture's own values): binary PGM "P5\n<w> <h>\n255\n",
// binary PBM "P4\n<w> <h>\n" (a value below 128 is black, rows padded to
// whole bytes), RAW the bare gray bytes; rows top first.
bool SavePGM(const std::string& path, const dib::Block& block);
bool SavePBM(const std::string& path, const dib::Block& block);
bool SaveRAW(const std::string& path, const dib::Block& block);

// ---- Quantisers -----------------------------------------------------------
struct RgbTriple {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// pixels: height bottom-up rows of RowBytes(bitsPerPixel, width) bytes of a
// 16-, 24- or 32-bit picture. Fills table[0..255] with the 256 most frequent
// colours counted on 5-5-5 (each the mean of the pixels in its cell, most
// frequent first, unused entries black). False (table untouched) for another
// depth or an empty picture.
bool Popularity(const uint8_t* pixels, int bitsPerPixel, int width, int height, RgbTriple* table);

// histogram: 32768 counts indexed (blue >> 3) * 1024 + (green >> 3) * 32 +
// (red >> 3). Fills table[0..colors-1] by median cut (unused entries black);
// returns the number of colours made (at most colors, at most 256).
int MedianCut(const uint16_t* histogram, RgbTriple* table, int colors = 256);

// The 5-5-5 histogram of a 16-, 24- or 32-bit picture as MedianCut takes it
// (counts stop at 65535). False for another depth.
bool ColorHistogram555(const uint8_t* pixels, int bitsPerPixel, int width, int height,
                       std::vector<uint16_t>& histogram);

} // namespace dornakell::imageload
