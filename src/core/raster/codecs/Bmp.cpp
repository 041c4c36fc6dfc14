// BMP: every common variant read into the 40-byte memory layout; the
// memory layout itself is what is written.
#include <algorithm>
#include <climits>
#include <cstring>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

namespace {

// An RLE code can skip to the end of the picture, so an RLE file justifies
// more than its own size; this bound still keeps a 50-byte file from
// reserving gigabytes.
constexpr size_t kRleRatio = 1024;

// One colour channel's bit mask, split into the position of its lowest set bit and the number of
// set bits that run on from there without a gap. Get may be used only after Set returned true,
// because with bits at 0 its divisor would be zero.
struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    bool Set(uint32_t m) {
        mask = m;
        // A zero mask has no lowest set bit, and the search below would shift past bit 31, so it
        // is turned away first.
        if (!m) return false;
        shift = 0;
        while (!((m >> shift) & 1)) ++shift;
        bits = 0;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
        return true;
    }
    // The field scaled to 8 bits.
    uint8_t Get(uint32_t v) const {
        // For mask 0x7E0 shift is 5, bits 6 and top 63, so v = 0x400 gives field 32 and 32 * 255 /
        // 63 = 129. The 64-bit type also holds the product and top for a mask of all 32 bits.
        const uint64_t field = (v & mask) >> shift;
        const uint64_t top = (uint64_t{1} << bits) - 1;
        return static_cast<uint8_t>(field * 255 / top);
    }
};

// Where the decoder writes. RowOf turns a row number in file order into the block's bottom-up one:
// in a top-down picture of 10 rows, file row 0 is block row 9. It does no range check, so y must
// be below the height.
struct RleTarget {
    dib::Block& block;
    const dib::BlockInfo& info;
    bool topDown;
    uint8_t* RowOf(int y) { return Row(block, info, topDown ? info.height - 1 - y : y); }
};

// Decodes RLE8 (bits 8) or RLE4 (bits 4) data into the block.
int DecodeRle(const Bytes& f, size_t p, int bits, RleTarget& t) {
    const int w = t.info.width, h = t.info.height;
    // Encoders code the padded row (ImageMagick does): a run may reach into
    // the row's padding, whose pixels are dropped, but not beyond it.
    const int limit = static_cast<int>(t.info.rowBytes * 8 / static_cast<size_t>(bits));
    // The write position, with y in file order. y may equal h after the last end-of-line code,
    // which is why each run tests it before asking for a row.
    int x = 0, y = 0;
    for (;;) {
        if (!f.Has(p, 2)) {
            // Data may end without an end-of-bitmap code once every row is there.
            if (y >= h || (y == h - 1 && x >= w)) return kPicNoError;
            return kPicTruncated;
        }
        // Codes are byte pairs: a first byte above 0 repeats the second that many times, a first
        // byte of 0 makes the second an escape.
        const int n = f.U8(p), c = f.U8(p + 1);
        p += 2;
        if (n > 0) {
            // At 8 bits and width 5 a stored row has 8 bytes, so limit is 8: a run of 5 from x = 3
            // passes, its first 2 pixels are written and the other 3 dropped.
            if (y >= h || x + n > limit) return kPicCorrupt;
            uint8_t* row = t.RowOf(y);
            // At 4 bits the two halves of c alternate, high half first: n = 5 with c = 0x12 writes
            // 1 2 1 2 1.
            for (int i = 0; i < n && x + i < w; ++i)
                PutIndex(row, bits, x + i, bits == 8 ? c : ((i & 1) ? (c & 15) : (c >> 4)));
            // Dropped pixels count too, so the next code is checked against limit from the
            // position the encoder had.
            x += n;
            continue;
        }
        switch (c) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return kPicNoError;
        case 2: {  // delta
            if (!f.Has(p, 2)) return kPicTruncated;
            x += f.U8(p);
            y += f.U8(p + 1);
            p += 2;
            // y == h passes, as it does after a last end-of-line code; a run that follows there is
            // still refused by its own test.
            if (x > limit || y > h) return kPicCorrupt;
            break;
        }
        default: {  // absolute run of c pixels
            // At 4 bits two pixels share a byte: c = 5 takes 3 bytes, and the low half of the
            // third is unused.
            const size_t bytes = bits == 8 ? static_cast<size_t>(c) : static_cast<size_t>(c + 1) / 2;
            if (!f.Has(p, bytes)) return kPicTruncated;
            if (y >= h || x + c > limit) return kPicCorrupt;
            uint8_t* row = t.RowOf(y);
            for (int i = 0; i < c && x + i < w; ++i) {
                const int v = bits == 8 ? f.U8(p + i)
                                        : ((i & 1) ? (f.U8(p + i / 2) & 15) : (f.U8(p + i / 2) >> 4));
                PutIndex(row, bits, x + i, v);
            }
            x += c;
            // Absolute runs are padded to an even length in the file, so 3 data bytes move p by 4.
            p += (bytes + 1) & ~size_t{1};
            // The pad byte may be absent at the end of the file; p is then pulled back to the end
            // instead of pointing past it.
            if (p > f.size) p = f.size;
            break;
        }
        }
    }
}

} // namespace

// Walks the headers in file order and makes the block only after they have been accepted. tableAt,
// tableEntries and pixelsAt build on one another, so a change to one step shifts where the later
// ones read.
dib::Block DecodeBmp(const uint8_t* data, size_t size) {
    const Bytes f{data, size};
    if (size < 2 || data[0] != 'B' || data[1] != 'M') {
        SetError(kPicNotThisFormat);
        return {};
    }
    // 18 bytes cover the 14-byte file header and the header size field read next.
    if (!f.Has(0, 18)) {
        SetError(kPicTruncated);
        return {};
    }
    const uint32_t hdr = f.U32(14);
    const bool core = hdr == 12;
    if (!(core || hdr == 16 || hdr == 40 || hdr == 52 || hdr == 56 || hdr == 64 || hdr == 108 ||
          hdr == 124)) {
        SetError(hdr < 12 ? kPicCorrupt : kPicUnsupported);
        return {};
    }
    if (!f.Has(14, hdr)) {
        SetError(kPicTruncated);
        return {};
    }
    // A field of the information header; 0 when the header is shorter.
    auto field32 = [&](uint32_t at) { return at + 4 <= hdr ? f.U32(14 + at) : 0u; };
    int64_t width, height;
    int planes, bits;
    uint32_t compression = 0, colorsUsed = 0;
    if (core) {
        width = f.U16(18);
        height = f.U16(20);
        planes = f.U16(22);
        bits = f.U16(24);
    } else {
        // Even the shortest header accepted here, 16 bytes, reaches offset 30 and so holds these
        // four fields. Compression and colour count lie beyond it and go through field32. The
        // signed cast keeps a negative height negative when widened.
        width = static_cast<int32_t>(f.U32(18));
        height = static_cast<int32_t>(f.U32(22));
        planes = f.U16(26);
        bits = f.U16(28);
        compression = field32(16);
        colorsUsed = field32(32);
    }
    if (planes != 1) {
        SetError(kPicUnsupported);
        return {};
    }
    if (width <= 0 || height == 0) {
        SetError(kPicBadSize);
        return {};
    }
    const bool topDown = height < 0;
    // height has 64 bits, so negating even the smallest 32-bit value does not overflow.
    if (topDown) height = -height;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        SetError(kPicUnsupported);
        return {};
    }
    const bool rle8 = compression == 1, rle4 = compression == 2;
    const bool fields = compression == 3 || compression == 6;
    // Under a 64-byte header code 3 does not mean bit masks, so this has to return before the
    // masks are read.
    if (hdr == 64 && compression >= 3) {  // OS/2 Huffman and RLE24
        SetError(kPicUnsupported);
        return {};
    }
    if (compression == 4 || compression == 5) {  // embedded JPEG or PNG
        SetError(kPicUnsupported);
        return {};
    }
    if (compression > 6 || (rle8 && bits != 8) || (rle4 && bits != 4) ||
        (fields && bits != 16 && bits != 32)) {
        SetError(kPicCorrupt);
        return {};
    }
    size_t tableAt = 14 + static_cast<size_t>(hdr);
    Mask red, green, blue;
    if (fields) {
        uint32_t mr, mg, mb;
        // Masks inside a longer header and masks right behind a 40-byte one both begin at offset
        // 54. Only in the second case does the end of the headers move.
        if (hdr >= 52) {
            mr = f.U32(54);
            mg = f.U32(58);
            mb = f.U32(62);
        } else {
            // Compression 6 has a fourth mask, for alpha, which is stepped over without being
            // read.
            const size_t maskBytes = compression == 6 ? 16 : 12;
            if (!f.Has(tableAt, maskBytes)) {
                SetError(kPicTruncated);
                return {};
            }
            mr = f.U32(tableAt);
            mg = f.U32(tableAt + 4);
            mb = f.U32(tableAt + 8);
            tableAt += maskBytes;
        }
        // The masks of a 16-bit picture must lie within the low 16 bits, the only ones a pixel can
        // set.
        const uint32_t limit = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        if (!red.Set(mr) || !green.Set(mg) || !blue.Set(mb) || (mr | mg | mb) > limit) {
            SetError(kPicCorrupt);
            return {};
        }
    }
    // The 12-byte header goes with 3-byte colour entries, which lack the fourth byte.
    const int entrySize = core ? 3 : 4;
    size_t tableEntries = 0;
    if (bits <= 8) {
        if (colorsUsed > 256) {
            SetError(kPicBadColorCount);
            return {};
        }
        // A colour count of 0 stands for the full table of 2^bits entries.
        tableEntries = colorsUsed ? colorsUsed : (size_t{1} << bits);
        if (!f.Has(tableAt, tableEntries * entrySize)) {
            SetError(kPicTruncated);
            return {};
        }
    }
    size_t pixelsAt = f.U32(10);
    const size_t headersEnd = tableAt + tableEntries * entrySize;
    // An offset that points into the headers is moved to their end; a larger one is kept, which
    // permits a gap before the pixels.
    if (pixelsAt < headersEnd) pixelsAt = headersEnd;
    // This also keeps size - pixelsAt from wrapping in the row check below.
    if (pixelsAt >= size) {
        SetError(kPicTruncated);
        return {};
    }
    const size_t srcRow = dib::RowBytesOf(bits, width > INT_MAX ? 0 : static_cast<int>(width));
    if (!rle8 && !rle4) {
        // Uncompressed rows must all be in the file before anything is made.
        if (srcRow == 0 || srcRow > (size - pixelsAt) / static_cast<size_t>(height)) {
            SetError(srcRow == 0 ? kPicTooLarge : kPicTruncated);
            return {};
        }
    }
    dib::Block block = NewBlock(width, height, bits, size, rle8 || rle4 ? kRleRatio : 1);
    if (block.empty()) return {};
    dib::BlockInfo info;
    dib::Inspect(block, info);
    if (bits <= 8) {
        // A file may list fewer or more colours than the depth can index: 20 colours at 4 bits
        // occupy 80 bytes in the file, but only 16 are copied.
        const size_t n = tableEntries < (size_t{1} << bits) ? tableEntries : (size_t{1} << bits);
        for (size_t i = 0; i < n; ++i) {
            const size_t e = tableAt + i * entrySize;
            SetColor(block, static_cast<int>(i), f.U8(e + 2), f.U8(e + 1), f.U8(e));
        }
    }
    if (rle8 || rle4) {
        RleTarget t{block, info, topDown};
        const int code = DecodeRle(f, pixelsAt, bits, t);
        // Rows already decoded are given up on an error, so the caller gets no partial picture.
        if (code != kPicNoError) {
            SetError(code);
            return {};
        }
        SetError(kPicNoError);
        return block;
    }
    // These masks are the 5-5-5 layout the block itself uses, so such rows need no conversion.
    const bool std555 = red.mask == 0x7C00 && green.mask == 0x3E0 && blue.mask == 0x1F;
    for (int y = 0; y < info.height; ++y) {
        // y counts the block's bottom-up rows: in a top-down file of 10 rows, block row 0 comes
        // from file row 9.
        const uint8_t* src = data + pixelsAt + static_cast<size_t>(topDown ? info.height - 1 - y : y) * srcRow;
        uint8_t* dst = Row(block, info, y);
        // File rows have the block's depth and the same 4-byte padding, so they can be copied
        // whole.
        if (!fields || (bits == 16 && std555)) {
            std::memcpy(dst, src, srcRow);
        } else if (bits == 16) {
            for (int x = 0; x < info.width; ++x) {
                const uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
                // Each channel is scaled to 8 bits and its top five kept: a 6-bit green of 63
                // becomes 255, then 31.
                const uint32_t p = (uint32_t{red.Get(v)} >> 3 << 10) | (uint32_t{green.Get(v)} >> 3 << 5) |
                                   (uint32_t{blue.Get(v)} >> 3);
                dst[2 * x] = static_cast<uint8_t>(p);
                dst[2 * x + 1] = static_cast<uint8_t>(p >> 8);
            }
        } else {
            for (int x = 0; x < info.width; ++x) {
                // Whatever order the masks describe, the block stores blue, green, red and a zero
                // byte.
                const uint32_t v = dib::Get32(src + 4 * x);
                dst[4 * x] = blue.Get(v);
                dst[4 * x + 1] = green.Get(v);
                dst[4 * x + 2] = red.Get(v);
                dst[4 * x + 3] = 0;
            }
        }
    }
    SetError(kPicNoError);
    return block;
}

} // namespace detail

dib::Block LoadBMP(const std::string& path) {
    dib::Block bytes;
    if (!detail::ReadFile(path, bytes)) return {};
    // A file already in the memory layout (what this program writes) is
    // its own block: no second copy of a large picture.
    dib::BlockInfo info;
    // The length test comes first so that the indexed reads stay inside the file. The pixels must
    // follow directly on a full table, as a colour count of 0 or 2^bits implies. Other files,
    // including top-down ones, whose negative height Inspect refuses, go through DecodeBmp.
    if (bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M' && dib::Get32(&bytes[14]) == 40 &&
        dib::Get32(&bytes[30]) == 0 && dib::Inspect(bytes, info) && dib::Get32(&bytes[10]) == info.pixelOffset &&
        (info.bits > 8 || dib::Get32(&bytes[46]) == 0 || dib::Get32(&bytes[46]) == static_cast<uint32_t>(info.colorCount))) {
        // Cuts off bytes after the last row. FixHeaders has to come afterwards, since it stores
        // the block's new size as the file size.
        bytes.resize(info.pixelOffset + info.rowBytes * static_cast<size_t>(info.height));
        dib::FixHeaders(bytes);
        detail::SetError(kPicNoError);
        return bytes;
    }
    return detail::DecodeBmp(bytes.data(), bytes.size());
}

bool SaveBMP(const std::string& path, const dib::Block& block) {
    dib::BlockInfo info;
    if (!detail::CheckBlock(block, info)) return false;
    // The block is the file, with its headers made right: the headers
    // patched in a copy of their own, the rest written from the block.
    const size_t total = info.pixelOffset + info.rowBytes * static_cast<size_t>(info.height);
    uint8_t head[dib::kHeaderBytes];
    std::copy_n(block.data(), sizeof head, head);
    dib::FixHeaderFields(head, info, total);
    if (!detail::WriteFileParts(path, {{head, sizeof head}, {block.data() + sizeof head, total - sizeof head}}))
        return false;
    detail::SetError(kPicNoError);
    return true;
}

} // namespace dornakell::imageload
