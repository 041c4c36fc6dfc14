#pragma once
// What the codecs share: the last error, whole-file reading, safe writing and
// the size budget that keeps a small hostile file from reserving gigabytes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"

namespace dornakell::imageload::detail {

void SetError(int code);

// Reads the whole file; false (and the error set) when it cannot be read.
// Read into a block's storage: a file in the block layout becomes the block.
bool ReadFile(const std::string& path, dib::Block& bytes);
// Writes bytes to a sibling file, then renames it over path, so a failed
// write never destroys what path held. False (and the error set) on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The same for a file made of pieces, written one after another.
bool WriteFileParts(const std::string& path, std::initializer_list<std::pair<const uint8_t*, size_t>> parts);

// Compressed pictures may be larger than their files, but only so much:
// a block is allowed when it is at most kFreeBudget bytes, or at most
// ratio x the file's size, and never beyond dib::kMaxBlockBytes. The
// ratios are the most a format's coding can expand one byte.
constexpr size_t kFreeBudget = size_t{64} << 20;
bool WithinBudget(size_t blockBytes, size_t fileBytes, size_t ratio);

// A block for the picture, after the size checks: BlockBytes must be
// non-zero (else kPicBadSize or kPicTooLarge), the budget must hold
// (kPicTooLarge) and memory must be there (kPicTooLarge). Empty on failure.
dib::Block NewBlock(int64_t width, int64_t height, int bits, size_t fileBytes,
                              size_t ratio);

// Bounded little-endian reads from a file image.
struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool Has(size_t offset, size_t n) const { return offset <= size && n <= size - offset; }
    uint8_t U8(size_t o) const { return data[o]; }
    uint16_t U16(size_t o) const { return static_cast<uint16_t>(data[o] | (data[o + 1] << 8)); }
    uint32_t U32(size_t o) const { return dib::Get32(data + o); }
};

// The block's pixel row y (0 = bottom row, as stored).
inline uint8_t* Row(dib::Block& block, const dib::BlockInfo& info, int y) {
    return block.data() + info.pixelOffset + static_cast<size_t>(y) * info.rowBytes;
}
inline const uint8_t* Row(const dib::Block& block, const dib::BlockInfo& info, int y) {
    return block.data() + info.pixelOffset + static_cast<size_t>(y) * info.rowBytes;
}
// Sets entry i of the block's colour table.
inline void SetColor(dib::Block& block, int i, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* e = block.data() + dib::kHeaderBytes + 4 * i;
    e[0] = b;
    e[1] = g;
    e[2] = r;
    e[3] = 0;
}
void SetGrayRamp(dib::Block& block, int count);

// Index of pixel x of a stored row of a 1-, 4- or 8-bit block.
inline int IndexAt(const uint8_t* row, int bits, int x) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
    }
}
inline void PutIndex(uint8_t* row, int bits, int x, int v) {
    switch (bits) {
    case 1: {
        const int shift = 7 - (x & 7);
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << shift)) | ((v & 1) << shift));
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | ((v & 15) << shift));
        break;
    }
    default: row[x] = static_cast<uint8_t>(v); break;
    }
}

// Red, green, blue of pixel x of a stored row of a 16-, 24- or 32-bit block
// (16 bits: the 5-bit fields times 8).
inline void RgbAt(const uint8_t* row, int bits, int x, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (bits == 16) {
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        r = static_cast<uint8_t>(((v >> 10) & 31) << 3);
        g = static_cast<uint8_t>(((v >> 5) & 31) << 3);
        b = static_cast<uint8_t>((v & 31) << 3);
    } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        b = p[0];
        g = p[1];
        r = p[2];
    }
}

// Stored row y of any depth as red, green, blue triples (width x 3 bytes).
void RowRgb(const dib::Block& block, const dib::BlockInfo& info, int y, uint8_t* rgb);

// A block that is valid for writing (the error set otherwise).
bool CheckBlock(const dib::Block& block, dib::BlockInfo& info);

// Runs a library-backed decoder (which returns 0 or an error code and
// fills block): the block on success, else empty (a half-decoded block is
// never handed out). The error is set to the decoder's code.
using DecodeInto = int (*)(const uint8_t* data, size_t size, dib::Block& block);
dib::Block DecodeWith(DecodeInto decode, const uint8_t* data, size_t size);

// Reads path whole and decodes its bytes (empty, the error set, on failure).
using Decoder = dib::Block (*)(const uint8_t* data, size_t size);
dib::Block LoadWith(const std::string& path, Decoder decode);

// A save's ending: when code is kPicNoError writes bytes over path and
// clears the error; otherwise writes nothing and code becomes the error.
bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, int code = kPicNoError);

// Checks block, encodes it (0 or an error code; bytes receive the file) and
// saves the bytes as SaveBytes does.
using EncodeInto = int (*)(const dib::Block& block, const dib::BlockInfo& info,
                           std::vector<uint8_t>& bytes);
bool SaveWith(const std::string& path, const dib::Block& block, EncodeInto encode);

} // namespace dornakell::imageload::detail
