// TGA: colour-mapped, gray and true-colour pictures, plain or run-length
// coded, with either origin. Written uncompressed with the origin at the
// bottom left, which is the memory layout's own row order.
#include <cstring>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

namespace {

// A two-byte packet of an 8-bit picture gives 128 pixels.
constexpr size_t kTgaRatio = 128;

// Widens 5 bits to 8 by repeating the high bits below, so 0 stays 0, 31 becomes 255 and 16 becomes
// 132.
uint8_t Scale5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

} // namespace

// Validates the header, finds the colour map and the pixels, then hands each pixel to put, which
// works out its place. Raw and run-length data differ only in how they feed put.
dib::Block DecodeTga(const uint8_t* data, size_t size) {
    const Bytes f{data, size};
    if (size < 18) {
        SetError(kPicTruncated);
        return {};
    }
    const int idLen = f.U8(0), cmType = f.U8(1), type = f.U8(2);
    const int cmFirst = f.U16(3), cmLen = f.U16(5), cmBits = f.U8(7);
    const int width = f.U16(12), height = f.U16(14), depth = f.U8(16), desc = f.U8(17);
    const bool known = cmType <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 ||
                                       type == 10 || type == 11);
    if (!known) {
        SetError(kPicNotThisFormat);
        return {};
    }
    if (width == 0 || height == 0) {
        SetError(kPicBadSize);
        return {};
    }
    const bool mapped = type == 1 || type == 9;
    const bool gray = type == 3 || type == 11;
    const bool rle = type >= 9;
    // The map's entry size is checked even for pictures that don't use the map, because it must be
    // skipped to reach the pixels.
    if ((mapped && (cmType != 1 || depth != 8)) || (gray && depth != 8) ||
        (!mapped && !gray && depth != 15 && depth != 16 && depth != 24 && depth != 32) ||
        (cmType == 1 && cmBits != 15 && cmBits != 16 && cmBits != 24 && cmBits != 32)) {
        SetError(kPicUnsupported);
        return {};
    }
    // An 8-bit picture has 256 palette entries, and the map fills them from cmFirst on.
    if (mapped && cmFirst + cmLen > 256) {
        SetError(kPicBadColorCount);
        return {};
    }
    const size_t cmAt = 18 + static_cast<size_t>(idLen);
    // Rounded up to whole bytes: 15 and 16 bits take 2, 24 bits take 3.
    const size_t cmEntry = cmType ? static_cast<size_t>(cmBits + 7) / 8 : 0;
    const size_t pixelsAt = cmAt + cmEntry * (cmType ? cmLen : 0);
    if (!f.Has(0, pixelsAt)) {
        SetError(kPicTruncated);
        return {};
    }
    const size_t bpp = static_cast<size_t>(depth + 7) / 8;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Raw data have a known length, so one check here covers the whole copy loop. Run-length data
    // are checked packet by packet instead.
    if (!rle && count > (size - pixelsAt) / bpp) {
        SetError(kPicTruncated);
        return {};
    }
    const int outBits = mapped || gray ? 8 : depth == 15 ? 16 : depth;
    dib::Block block = NewBlock(width, height, outBits, size, rle ? kTgaRatio : 1);
    if (block.empty()) return {};
    dib::BlockInfo info;
    dib::Inspect(block, info);
    if (gray) {
        SetGrayRamp(block, 256);
    } else if (mapped) {
        for (int i = 0; i < cmLen; ++i) {
            const size_t e = cmAt + static_cast<size_t>(i) * cmEntry;
            if (cmEntry == 2) {
                const unsigned v = f.U16(e);
                // A two-byte entry has blue in the low five bits, then green, then red.
                SetColor(block, cmFirst + i, Scale5((v >> 10) & 31), Scale5((v >> 5) & 31), Scale5(v & 31));
            } else {
                SetColor(block, cmFirst + i, f.U8(e + 2), f.U8(e + 1), f.U8(e));
            }
        }
    }
    const bool topOrigin = (desc & 0x20) != 0;
    const bool rightToLeft = (desc & 0x10) != 0;
    const size_t outPixel = static_cast<size_t>(outBits / 8);
    auto put = [&](size_t i, const uint8_t* px) {
        const int r = static_cast<int>(i / static_cast<size_t>(width));
        const int c = static_cast<int>(i % static_cast<size_t>(width));
        uint8_t* dst = Row(block, info, topOrigin ? height - 1 - r : r) +
                       static_cast<size_t>(rightToLeft ? width - 1 - c : c) * outPixel;
        if (outBits == 16) {
            dst[0] = px[0];
            // The top bit is no part of the 5-5-5 colour and is cleared.
            dst[1] = static_cast<uint8_t>(px[1] & 0x7F);
        } else {
            std::memcpy(dst, px, outPixel);
        }
    };
    size_t p = pixelsAt;
    if (!rle) {
        for (size_t i = 0; i < count; ++i, p += bpp) put(i, data + p);
    } else {
        size_t i = 0;
        while (i < count) {
            if (p >= size) {
                SetError(kPicTruncated);
                return {};
            }
            const int h = data[p++];
            // The low seven bits hold the count less one: 0x83 is one pixel repeated 4 times, 0x03
            // is 4 pixels in full.
            const size_t n = static_cast<size_t>(h & 0x7F) + 1;
            // A packet may cross from one line to the next, since put splits the number itself,
            // but it must not run past the picture's end.
            if (n > count - i) {
                SetError(kPicCorrupt);
                return {};
            }
            const size_t need = (h & 0x80) ? bpp : n * bpp;
            if (!f.Has(p, need)) {
                SetError(kPicTruncated);
                return {};
            }
            // A repeat packet reads the same pixel every time; a plain one steps through its
            // pixels.
            for (size_t k = 0; k < n; ++k) put(i + k, data + p + ((h & 0x80) ? 0 : k * bpp));
            p += need;
            i += n;
        }
    }
    SetError(kPicNoError);
    return block;
}

// Picks the file type from the block: an 8-bit gray ramp needs no map, other pictures of up to 8
// bits get one, and deeper ones are stored as true colour. Returns an empty vector on failure.
std::vector<uint8_t> EncodeTga(const dib::Block& block) {
    dib::BlockInfo info;
    if (!CheckBlock(block, info)) return {};
    // The size itself is stored in 16 bits, so the limit is 65535.
    if (info.width > 65535 || info.height > 65535) {
        SetError(kPicBadSize);
        return {};
    }
    const int bits = info.bits;
    const uint8_t* table = block.data() + dib::kHeaderBytes;
    const bool gray = bits == 8 && dib::IsGrayRamp(table, 256);
    const bool mapped = bits <= 8 && !gray;
    std::vector<uint8_t> out(18, 0);
    out[1] = mapped ? 1 : 0;
    out[2] = mapped ? 1 : gray ? 3 : 2;
    if (mapped) {
        // The map's first index stays zero, so entry i in the file is colour i of the block.
        dib::Put16(&out[5], static_cast<uint32_t>(info.colorCount));
        out[7] = 24;
    }
    dib::Put16(&out[12], static_cast<uint32_t>(info.width));
    dib::Put16(&out[14], static_cast<uint32_t>(info.height));
    // TGA indices are written as whole bytes, so 1-bit and 4-bit pictures grow to 8.
    out[16] = static_cast<uint8_t>(bits <= 8 ? 8 : bits);
    if (mapped)
        for (int i = 0; i < info.colorCount; ++i) {
            out.push_back(table[4 * i]);
            out.push_back(table[4 * i + 1]);
            out.push_back(table[4 * i + 2]);
        }
    const size_t pixel = bits <= 8 ? 1 : static_cast<size_t>(bits / 8);
    // File rows have no padding: 5 pixels of 24 bits take 15 bytes.
    const size_t rowOut = pixel * static_cast<size_t>(info.width);
    const size_t start = out.size();
    out.resize(start + rowOut * static_cast<size_t>(info.height));
    for (int y = 0; y < info.height; ++y) {
        // The descriptor byte stays zero, which means a bottom-left origin, so rows are copied
        // without turning.
        const uint8_t* src = Row(block, info, y);
        uint8_t* dst = out.data() + start + static_cast<size_t>(y) * rowOut;
        if (bits < 8) {
            for (int x = 0; x < info.width; ++x) dst[x] = static_cast<uint8_t>(IndexAt(src, bits, x));
        } else {
            std::memcpy(dst, src, rowOut);
            // Clears the spare bit of each pixel, as DecodeTga does when reading.
            if (bits == 16)
                for (int x = 0; x < info.width; ++x) dst[2 * x + 1] &= 0x7F;
        }
    }
    return out;
}

} // namespace detail

dib::Block LoadTGA(const std::string& path) {
    return detail::LoadWith(path, detail::DecodeTga);
}

bool SaveTGA(const std::string& path, const dib::Block& block) {
    const std::vector<uint8_t> bytes = detail::EncodeTga(block);
    // No bytes means the block could not be encoded, and SaveBytes is not called.
    return !bytes.empty() && detail::SaveBytes(path, bytes);
}

} // namespace dornakell::imageload
