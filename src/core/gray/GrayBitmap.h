#pragma once
// The program's 8-bit gray bitmap file: the temporary picture of an opened
// PGM/PBM/RAW file and the analyses' result pictures are written here.
//
//   0     "BM", file size 1078 + S, 0, 0, pixel offset 1078
//   14    information header: 40, width, height (positive), 1 plane, 8 bits,
//         no compression, S, resolutions 0, 256 colours used, 0 important
//   54    256 palette entries i, i, i, 0: a gray ramp
//   1078  the rows, TOP row first, each padded with zeros to a multiple of 4
//
// S = padded row length x height. Although the height is positive the top
// row comes first, so the bitmap is upside down as such; the window that
// opens it flips it (the name rules of FirstPaint.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dornakell {
namespace safefile { class AtomicFile; }

// Bytes of the file for a picture of that size (1078 + padded rows).
uint64_t GrayBitmapSize(int width, int height);

// The whole file in memory; pixels holds height rows of width bytes, top row
// first (missing bytes, if pixels is shorter, are 0). Empty for negative
// sizes or more than kMaxGrayPixels.
std::vector<uint8_t> MakeGrayBitmap(int width, int height, const std::vector<uint8_t>& pixels);
// Creates or truncates path and writes what MakeGrayBitmap makes; false when
// that is empty or the file cannot be created or written completely.
bool WriteGrayBitmap(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& pixels);
// The same file from width x height bytes at pixels (row 0 first), a row at
// a time, for any size the header's 32-bit fields can hold. False when a
// size is negative, the file would pass 4 GiB or cannot be written.
bool WriteGrayBitmap(const std::string& path, const uint8_t* pixels, int width, int height);
// Both writers remove a partly written file.

// The second form into an AtomicFile left finished (written and flushed to
// the disk) but not yet renamed over path: the caller commits it, or
// abandons it (the file's destructor removes the part).
bool WriteGrayBitmapUncommitted(safefile::AtomicFile& file, const std::string& path, const uint8_t* pixels,
                                int width, int height);
// The same file with its rows made as it is written, a piece of rows at a
// time: rows(first, count, lines, stride) puts rows first ... first + count - 1
// (width bytes each, row k at lines + k * stride; the padding stays zero). For
// a picture that is never held as bytes. finish = false leaves the part
// written but not yet finished: the caller calls its Finish (which waits for
// the disk), e.g. on another thread.
using GrayRowsFill = std::function<void(int first, int count, uint8_t* lines, size_t stride)>;
bool WriteGrayBitmapUncommitted(safefile::AtomicFile& file, const std::string& path, int width, int height,
                                const GrayRowsFill& rows, bool finish = true);

} // namespace dornakell
