/*
 * Computes the size of a picture block, creates blocks with their headers filled in, and checks
 * the headers of existing ones. A block is a whole BMP file image in memory: 54 header bytes, a
 * full colour table for depths up to 8 bits, then rows padded to 4 bytes. Sizes flow from
 * RowBytesOf through BlockBytes into NewBlock, which must store width, height, planes and depth
 * first, because FixHeaders derives the remaining fields by running Inspect on them. Failure shows
 * as 0, false or an empty block.
 */
#include "raster/DibBlock.h"

#include <cstring>
#include <new>

#include "session/FirstTouch.h"

namespace dornakell::dib {

static bool KnownDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

size_t RowBytesOf(int bits, int width) {
    if (width <= 0 || !KnownDepth(bits)) return 0;
    const size_t w = static_cast<size_t>(width);
    size_t bytes = 0;
    switch (bits) {
    case 1: bytes = (w + 7) / 8; break;
    case 4: bytes = (w + 1) / 2; break;
    case 8: bytes = w; break;
    default: bytes = w * static_cast<size_t>(bits / 8); break;
    }
    // 24 bits at width 5 gives 15 packed bytes, stored as 16; 1 bit at width 33 gives 5, stored as
    // 8.
    return (bytes + 3) / 4 * 4;
}

size_t BlockBytes(int width, int height, int bits) {
    if (width <= 0 || height <= 0 || !KnownDepth(bits)) return 0;
    const size_t row = RowBytesOf(bits, width);
    // 2^bits entries of 4 bytes: 8 bytes for 1 bit, 64 for 4 bits, 1024 for 8 bits.
    const size_t table = bits <= 8 ? (size_t{4} << bits) : 0;
    const size_t head = kHeaderBytes + table;
    // Dividing the room left after the headers avoids forming row * height before it is known to
    // fit, since that product could wrap where size_t has 32 bits.
    if (row > (kMaxBlockBytes - head) / static_cast<size_t>(height)) return 0;
    return head + row * static_cast<size_t>(height);
}

namespace {

Block NewBlock(int width, int height, int bits, bool overwrite) {
    const size_t total = BlockBytes(width, height, bits);
    Block block;
    if (total == 0) return block;
    try {
        block.resize(total);  // undefined bytes (see BlockAllocator)
    } catch (const std::bad_alloc&) {
        return {};
    }
    uint8_t* p = block.data();
    const size_t head = kHeaderBytes + (bits <= 8 ? (size_t{4} << bits) : 0);
    if (overwrite && bits >= 8) {
        std::memset(p, 0, head);
        ZeroRowPadding(p + head, width, height, bits);
    } else {
        FillParallel(p, 0, total);
    }
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 14, kInfoHeaderBytes);
    Put32(p + 18, static_cast<uint32_t>(width));
    Put32(p + 22, static_cast<uint32_t>(height));
    Put16(p + 26, 1);
    Put16(p + 28, static_cast<uint32_t>(bits));
    Put32(p + 38, 2835);  // 72 dpi
    Put32(p + 42, 2835);
    FixHeaders(block);
    return block;
}

} // namespace

Block MakeBlock(int width, int height, int bits) { return NewBlock(width, height, bits, false); }

Block MakeBlockForOverwrite(int width, int height, int bits) { return NewBlock(width, height, bits, true); }

void ZeroRowPadding(uint8_t* pixels, int width, int height, int bits) {
    const size_t rowBytes = RowBytesOf(bits, width);
    if (rowBytes == 0 || height <= 0) return;
    // The last byte holding a pixel and everything after it: for 1 and 4
    // bits that byte's unused low bits become zero too.
    const size_t used = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
    // Below 8 bits the pixels in that last byte are cleared with it, so this must run before they
    // are written: ten 1-bit pixels use 2 bytes, and clearing from byte 1 takes pixels 8 and 9
    // too.
    const size_t from = bits < 8 ? used - 1 : used;
    if (from >= rowBytes) return;
    for (int y = 0; y < height; ++y) std::memset(pixels + static_cast<size_t>(y) * rowBytes + from, 0, rowBytes - from);
}

// Writes info only after every check has passed. The stored pixel offset, compression and colour
// count are not consulted: the layout follows from width, height and depth, so 8 bits puts the
// pixels at 54 + 1024 = 1078.
bool Inspect(const uint8_t* p, size_t size, BlockInfo& info) {
    if (!p || size < static_cast<size_t>(kHeaderBytes)) return false;
    const int32_t width = static_cast<int32_t>(Get32(p + 18));
    const int32_t height = static_cast<int32_t>(Get32(p + 22));
    const int planes = Get16(p + 26);
    const int bits = Get16(p + 28);
    if (width <= 0 || height <= 0 || planes != 1 || !KnownDepth(bits)) return false;
    const size_t rows = RowBytesOf(bits, width);
    const size_t table = bits <= 8 ? (size_t{4} << bits) : 0;
    const size_t offset = kHeaderBytes + table;
    // The offset test comes first, as size - offset would wrap on a block shorter than its table.
    // Bytes after the last row are accepted.
    if (offset > size || rows > (size - offset) / static_cast<size_t>(height)) return false;
    info.width = width;
    info.height = height;
    info.planes = planes;
    info.bits = bits;
    info.colorCount = bits <= 8 ? (1 << bits) : 0;
    info.rowBytes = rows;
    info.pixelOffset = offset;
    return true;
}

bool Inspect(const Block& block, BlockInfo& info) { return Inspect(block.data(), block.size(), info); }

bool Inspect(const std::vector<uint8_t>& block, BlockInfo& info) {
    return Inspect(block.data(), block.size(), info);
}

void FixHeaders(uint8_t* block, size_t size) {
    BlockInfo info;
    // A block that Inspect refuses keeps its headers unchanged, and the caller is not told.
    if (!Inspect(block, size, info)) return;
    FixHeaderFields(block, info, size);
}

void FixHeaderFields(uint8_t* p, const BlockInfo& info, size_t fileBytes) {
    Put32(p + 2, static_cast<uint32_t>(fileBytes));
    Put32(p + 6, 0);
    Put32(p + 10, static_cast<uint32_t>(info.pixelOffset));
    Put32(p + 14, kInfoHeaderBytes);
    Put32(p + 30, 0);  // no compression
    Put32(p + 34, static_cast<uint32_t>(info.rowBytes * static_cast<size_t>(info.height)));
    Put32(p + 46, static_cast<uint32_t>(info.colorCount));
    Put32(p + 50, 0);
}

bool IsGrayRamp(const uint8_t* table, int count) {
    if (!table || count < 2) return false;
    for (int i = 0; i < count; ++i) {
        // Truncating division: 16 entries step by 17, 256 entries give i itself. The count of at
        // least 2 keeps the divisor above zero. The fourth byte of an entry is not compared.
        const int v = i * 255 / (count - 1);
        const uint8_t* e = table + 4 * i;
        if (e[0] != v || e[1] != v || e[2] != v) return false;
    }
    return true;
}

} // namespace dornakell::dib
