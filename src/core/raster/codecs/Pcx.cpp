// PCX: run-length coded scan lines, top row first, one to four planes.
#include <algorithm>
#include <cstring>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

namespace {

// Two bytes of PCX code give at most 63 bytes of picture.
constexpr size_t kPcxRatio = 64;

// Unpacks PCX scan data piece by piece. The position and the unfinished run live in the reader, so
// a run may go on from one Read into the next. It keeps a reference to the Bytes, which must
// outlive it.
class RleReader {
public:
    RleReader(const Bytes& f, size_t p, bool rle) : m_f(f), m_p(p), m_rle(rle) {}
    // Fills n bytes; false when the data end first.
    bool Read(uint8_t* out, size_t n) {
        size_t i = 0;
        while (i < n) {
            // A pending run is served before new input. If 5 bytes are pending and 3 are wanted, 3
            // go out now and 2 open the next line.
            if (m_count > 0) {
                const size_t k = std::min(m_count, n - i);
                std::memset(out + i, m_value, k);
                m_count -= k;
                i += k;
                continue;
            }
            if (m_p >= m_f.size) return false;
            const uint8_t c = m_f.data[m_p++];
            // With the top two bits set, the low six are a count and the next byte is the value:
            // C5 10 gives five bytes of 10. A count of zero writes nothing and the loop goes on.
            // Without run-length coding such bytes are plain data.
            if (m_rle && (c & 0xC0) == 0xC0) {
                if (m_p >= m_f.size) return false;
                m_count = c & 0x3F;
                m_value = m_f.data[m_p++];
            } else {
                out[i++] = c;
            }
        }
        return true;
    }

private:
    const Bytes& m_f;
    size_t m_p;
    bool m_rle;
    size_t m_count = 0;
    uint8_t m_value = 0;
};

} // namespace

// Checks the header, sets up the palette, then unpacks one line of all planes at a time and
// converts it to a bottom-up row. Failures set an error code and return an empty block.
dib::Block DecodePcx(const uint8_t* data, size_t size) {
    const Bytes f{data, size};
    if (size < 4 || data[0] != 0x0A) {
        SetError(kPicNotThisFormat);
        return {};
    }
    if (size < 128) {
        SetError(kPicTruncated);
        return {};
    }
    const int version = f.U8(1), encoding = f.U8(2), bpp = f.U8(3);
    // Both corners belong to the picture, hence the +1: 0 to 639 is 640 wide. A maximum below the
    // minimum gives zero or less and is turned away below.
    const int64_t width = int64_t{f.U16(8)} - f.U16(4) + 1;
    const int64_t height = int64_t{f.U16(10)} - f.U16(6) + 1;
    const int planes = f.U8(65);
    const size_t bytesPerLine = f.U16(66);
    if (version > 5 || version == 1 || encoding > 1) {
        SetError(kPicCorrupt);
        return {};
    }
    if (width <= 0 || height <= 0) {
        SetError(kPicBadSize);
        return {};
    }
    const bool truecolor = bpp == 8 && (planes == 3 || planes == 4);
    // An index is spread over the planes, so its depth is the product: 1 bit in 4 planes makes 16
    // colours.
    const int indexBits = bpp * planes;
    const bool paletted = (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) && planes >= 1 &&
                          indexBits <= 8 && !(bpp == 8 && planes != 1);
    if (!truecolor && !paletted) {
        SetError(kPicUnsupported);
        return {};
    }
    // Each plane's line must hold the full width. The pixel loops below rely on this to stay
    // inside their plane.
    if (bytesPerLine == 0 || bytesPerLine * 8 < static_cast<size_t>(width) * bpp) {
        SetError(kPicCorrupt);
        return {};
    }
    // Odd depths go up to the next one the block uses: 2 or 3 index bits become 4, and 6 become 8.
    const int outBits = truecolor ? 24 : indexBits <= 1 ? 1 : indexBits <= 4 ? 4 : 8;
    dib::Block block = NewBlock(width, height, outBits, size, kPcxRatio);
    if (block.empty()) return {};
    dib::BlockInfo info;
    dib::Inspect(block, info);
    if (truecolor) {
    } else if (indexBits <= 4) {
        // At most 16 entries of 3 bytes from offset 16, so the reads end at byte 63, within the
        // 128 bytes already checked.
        for (int i = 0; i < (1 << outBits); ++i)
            SetColor(block, i, f.U8(16 + 3 * i), f.U8(17 + 3 * i), f.U8(18 + 3 * i));
        // A monochrome file whose two entries are equal means black and white.
        if (indexBits == 1 && std::memcmp(data + 16, data + 19, 3) == 0) {
            SetColor(block, 0, 0, 0, 0);
            SetColor(block, 1, 255, 255, 255);
        }
    } else if (size >= 128 + 769 && f.U8(size - 769) == 0x0C) {
        // The 256-colour palette is found from the end of the file: 768 bytes of colours with the
        // 0x0C mark just before them.
        for (int i = 0; i < 256; ++i) {
            const size_t e = size - 768 + 3 * i;
            SetColor(block, i, f.U8(e), f.U8(e + 1), f.U8(e + 2));
        }
    } else {
        SetGrayRamp(block, 256);
    }
    // The planes of one line follow each other, so a single read fetches them all.
    const size_t lineBytes = bytesPerLine * planes;
    std::vector<uint8_t> line(lineBytes);
    RleReader reader(f, 128, encoding == 1);
    for (int y = 0; y < info.height; ++y) {
        if (!reader.Read(line.data(), lineBytes)) {
            SetError(kPicTruncated);
            return {};
        }
        uint8_t* dst = Row(block, info, info.height - 1 - y);
        if (truecolor) {
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            // Separate red, green and blue planes become blue, green, red triples. A fourth plane
            // has been read to keep the place in the data, but is not used.
            for (int x = 0; x < info.width; ++x) {
                dst[3 * x] = b[x];
                dst[3 * x + 1] = g[x];
                dst[3 * x + 2] = r[x];
            }
        } else if (planes == 1 && bpp == outBits) {
            std::memcpy(dst, line.data(), (static_cast<size_t>(info.width) * bpp + 7) / 8);
        } else {
            // Builds each index from its planes, plane 0 giving the lowest bits. Pixels start at a
            // byte's high end: at 1 bit, x = 10 is in byte 1, shifted down by 5.
            for (int x = 0; x < info.width; ++x) {
                int v = 0;
                for (int p = 0; p < planes; ++p) {
                    const uint8_t* plane = line.data() + static_cast<size_t>(p) * bytesPerLine;
                    const size_t bit = static_cast<size_t>(x) * bpp;
                    const int field = (plane[bit >> 3] >> (8 - bpp - static_cast<int>(bit & 7))) & ((1 << bpp) - 1);
                    v |= field << (p * bpp);
                }
                PutIndex(dst, outBits, x, v);
            }
        }
    }
    // Bits past the picture's width in the last byte of a row stay zero.
    if (outBits < 8 && (info.width * outBits) % 8 != 0) {
        // For a width of 10 at 1 bit, 2 bits of byte 1 are used and the mask is 0xC0.
        const int used = (info.width * outBits) % 8;
        const size_t last = static_cast<size_t>(info.width * outBits / 8);
        for (int y = 0; y < info.height; ++y) Row(block, info, y)[last] &= static_cast<uint8_t>(0xFF << (8 - used));
    }
    SetError(kPicNoError);
    return block;
}

namespace {

// Appends one plane line as runs of up to 63, the most a six-bit count holds. A lone byte of 0xC0
// or more would read as a count, so it gets a run of one: C8 becomes C1 C8, while a lone 05 stays
// 05.
void EncodeLine(const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t v = src[i];
        size_t run = 1;
        while (i + run < n && run < 63 && src[i + run] == v) ++run;
        if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

} // namespace

// Returns the whole file as bytes, or an empty vector on failure. 16-bit and deeper pictures are
// written as three 8-bit planes, 4-bit ones as four 1-bit planes.
std::vector<uint8_t> EncodePcx(const dib::Block& block) {
    dib::BlockInfo info;
    if (!CheckBlock(block, info)) return {};
    if (info.width > 65536 || info.height > 65536) {
        SetError(kPicBadSize);
        return {};
    }
    const int bits = info.bits;
    const int bpp = bits == 8 ? 8 : 1;
    const int planes = bits == 1 ? 1 : bits == 4 ? 4 : bits == 8 ? 1 : 3;
    const int ppb = bits > 8 ? 8 : bpp;
    size_t bytesPerLine = (static_cast<size_t>(info.width) * ppb + 7) / 8;
    // Lines are padded to an even length: 9 bytes become 10.
    bytesPerLine += bytesPerLine & 1;
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<uint8_t>(bits > 8 ? 8 : bpp);
    // The left and top corners stay zero, so the last column and row are stored, one less than the
    // size. DecodePcx adds the one back.
    dib::Put16(&out[8], static_cast<uint32_t>(info.width - 1));
    dib::Put16(&out[10], static_cast<uint32_t>(info.height - 1));
    dib::Put16(&out[12], 72);
    dib::Put16(&out[14], 72);
    const uint8_t* table = block.data() + dib::kHeaderBytes;
    if (bits == 1 || bits == 4) {
        // The block's colours lie as blue, green, red and a fourth byte; the file wants red first.
        // Entries past colorCount stay black.
        for (int i = 0; i < info.colorCount && i < 16; ++i) {
            out[16 + 3 * i] = table[4 * i + 2];
            out[17 + 3 * i] = table[4 * i + 1];
            out[18 + 3 * i] = table[4 * i];
        }
    }
    out[65] = static_cast<uint8_t>(planes);
    dib::Put16(&out[66], static_cast<uint32_t>(bytesPerLine));
    dib::Put16(&out[68], 1);
    std::vector<uint8_t> plane(bytesPerLine);
    for (int y = info.height - 1; y >= 0; --y) {
        const uint8_t* src = Row(block, info, y);
        for (int p = 0; p < planes; ++p) {
            // Cleared for each plane, because the 4-bit case only sets bits and the padding would
            // otherwise keep old data.
            std::fill(plane.begin(), plane.end(), 0);
            if (bits == 1 || bits == 8) {
                std::memcpy(plane.data(), src, (static_cast<size_t>(info.width) * bits + 7) / 8);
                if (bits == 1 && info.width % 8) {
                    const size_t last = static_cast<size_t>(info.width / 8);
                    plane[last] &= static_cast<uint8_t>(0xFF << (8 - info.width % 8));
                }
            } else if (bits == 4) {
                // Bit p of each index goes to plane p: index 5 at x = 3 sets 0x10 in planes 0 and
                // 2.
                for (int x = 0; x < info.width; ++x)
                    if ((IndexAt(src, 4, x) >> p) & 1) plane[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                for (int x = 0; x < info.width; ++x) {
                    uint8_t r, g, b;
                    RgbAt(src, bits, x, r, g, b);
                    plane[static_cast<size_t>(x)] = p == 0 ? r : p == 1 ? g : b;
                }
            }
            // The padding is coded too, as the reader expects bytesPerLine bytes for each plane.
            EncodeLine(plane.data(), bytesPerLine, out);
        }
    }
    if (bits == 8) {
        // This must come last, since DecodePcx looks for the mark 769 bytes before the end.
        out.push_back(0x0C);
        for (int i = 0; i < 256; ++i) {
            out.push_back(table[4 * i + 2]);
            out.push_back(table[4 * i + 1]);
            out.push_back(table[4 * i]);
        }
    }
    return out;
}

} // namespace detail

dib::Block LoadPCX(const std::string& path) {
    return detail::LoadWith(path, detail::DecodePcx);
}

bool SavePCX(const std::string& path, const dib::Block& block) {
    const std::vector<uint8_t> bytes = detail::EncodePcx(block);
    // An empty result means that encoding failed, and then no file is written.
    return !bytes.empty() && detail::SaveBytes(path, bytes);
}

} // namespace dornakell::imageload
