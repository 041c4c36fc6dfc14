#pragma once
// Helpers for the memory block of CDibImage (layout in CDibImage.h), shared
// by the codecs and by every operation that builds a new block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "session/LittleEndian.h"

namespace dornakell::dib {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kHeaderBytes = 54;
// The largest block made: keeps every offset within a signed 32-bit int,
// which is what the pixel loops of the operations use.
constexpr size_t kMaxBlockBytes = 0x7FFFFFFF;

// Row bytes as size_t, without overflow (0 for a width <= 0 or a depth other
// than 1, 4, 8, 16, 24, 32).
size_t RowBytesOf(int bits, int width);
// Bytes of a block of that size and depth (headers, full 2^bits table for
// bits <= 8, rows), or 0 when a size is not positive, the depth is not one of
// 1, 4, 8, 16, 24, 32, or the block would exceed kMaxBlockBytes.
size_t BlockBytes(int width, int height, int bits);

// A zero-filled block with both headers written (planes 1, no compression,
// image size, colours used 2^bits or 0, pixel offset) and a black table.
// Empty when BlockBytes is 0 or memory runs out.
std::vector<uint8_t> MakeBlock(int width, int height, int bits);

// What the headers of a block say, checked against the block's size.
struct BlockInfo {
    int width = 0;
    int height = 0;
    int planes = 0;
    int bits = 0;
    int colorCount = 0;   // 2^bits for bits <= 8, else 0
    size_t rowBytes = 0;
    size_t pixelOffset = 0;  // 54 + 4 * colorCount
};
// False when the block is too small for its headers, the depth is not one of
// 1, 4, 8, 16, 24, 32, a size is not positive, planes is not 1, or the rows
// do not fit in the block.
bool Inspect(const std::vector<uint8_t>& block, BlockInfo& info);
bool Inspect(const uint8_t* block, size_t size, BlockInfo& info);

// Little-endian fields.
using dornakell::Get16;
using dornakell::Get32;
using dornakell::Put16;
using dornakell::Put32;

// Rewrites the file header's size and pixel offset and the information
// header's image size and colours used from the block's own size and depth
// (after an operation changed them).
void FixHeaders(std::vector<uint8_t>& block);
// The same fields in the 54 header bytes at head, for a file of fileBytes
// bytes holding a picture described by info.
void FixHeaderFields(uint8_t* head, const BlockInfo& info, size_t fileBytes);

// True when a table of count entries (blue, green, red, 0) is the gray ramp
// entry i = (i*255/(count-1)) in all three colours.
bool IsGrayRamp(const uint8_t* table, int count);

} // namespace dornakell::dib
