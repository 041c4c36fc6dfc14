// TIFF through libtiff, working on the file's bytes in memory. libtiff's
// own messages are kept off the console: they only mark the load as failed.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <tiffio.h>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

namespace {

// Deflate and LZW expand a byte to at most about a thousand; CCITT fax
// pictures are 1 bit deep and stay far below the free budget.
constexpr size_t kTiffRatio = 4096;

// The "file" that libtiff works on through the callbacks below. With out set, they use that
// vector; otherwise they read data and size. It must outlive the TIFF handle, which holds its
// address.
struct MemFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t>* out = nullptr;  // set when writing
    uint64_t pos = 0;
    // Set by OnMessage. It is checked besides the return values, because libtiff can report an
    // error and still finish a call.
    bool error = false;
};

MemFile* M(thandle_t h) { return static_cast<MemFile*>(h); }

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    MemFile* m = M(h);
    // The vector's address is fetched at each call, as WriteProc may have moved it by growing it.
    const size_t size = m->out ? m->out->size() : m->size;
    const uint8_t* data = m->out ? m->out->data() : m->data;
    // A position at or past the end reads nothing. Nearer the end, the count is cut to what is
    // left.
    if (n < 0 || m->pos >= size) return 0;
    const size_t k = std::min(static_cast<size_t>(n), static_cast<size_t>(size - m->pos));
    std::memcpy(buf, data + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
    MemFile* m = M(h);
    if (!m->out || n < 0) return 0;
    const uint64_t end = m->pos + static_cast<uint64_t>(n);
    // Caps the growing file. The returned 0 is less than what was asked for, which tells libtiff
    // that the write failed.
    if (end > dib::kMaxBlockBytes * 2ull) return 0;
    // An exception must not pass through libtiff's C code, so running out of memory also becomes a
    // count of 0.
    try {
        // Grows only when needed, since libtiff also goes back to overwrite earlier bytes. A gap
        // left by a seek past the end is filled with zeros.
        if (end > m->out->size()) m->out->resize(static_cast<size_t>(end));
    } catch (...) {
        return 0;
    }
    std::memcpy(m->out->data() + m->pos, buf, static_cast<size_t>(n));
    m->pos = end;
    return n;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    MemFile* m = M(h);
    const uint64_t size = m->out ? m->out->size() : m->size;
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : size;
    // The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the
    // right place. Positions past the end are allowed here; ReadProc and WriteProc deal with them.
    m->pos = base + off;
    return m->pos;
}

// There is nothing to close: the bytes belong to the caller.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return M(h)->out ? M(h)->out->size() : M(h)->size; }
// Zero refuses mapping, so libtiff goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Marks the MemFile as failed. Returning 1 tells libtiff that the message is dealt with, so the
// global handler is not called.
int OnMessage(TIFF*, void* user, const char*, const char*, va_list) {
    if (user) static_cast<MemFile*>(user)->error = true;
    return 1;
}
// Warnings are swallowed without marking the load as failed.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void SilenceLibrary() {
    // The global handlers belong to the whole process, so they are cleared once, even when several
    // threads load pictures.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// Opens m for reading or writing, with messages going to m. maxAlloc limits any single allocation
// libtiff makes, so that sizes claimed in a damaged file can't ask for too much. Returns null on
// failure.
TIFF* Open(MemFile& m, const char* mode, size_t maxAlloc) {
    SilenceLibrary();
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnMessage, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &m);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(maxAlloc));
    TIFF* tif = TIFFClientOpenExt("memory", mode, &m, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, opts);
    // The handle keeps its own copy of the settings, so the options can go whether or not the
    // opening worked.
    TIFFOpenOptionsFree(opts);
    return tif;
}

// Closes the handle on every way out. It must be declared after the MemFile, so that it is
// destroyed first: closing still calls back into it.
struct Closer {
    TIFF* tif;
    ~Closer() {
        if (tif) TIFFClose(tif);
    }
};

// The picture's samples as the file packs them, top row first.
bool ReadPacked(TIFF* tif, uint32_t width, uint32_t height, int pixelBits, size_t scanline,
                std::vector<uint8_t>& out) {
    out.assign(scanline * height, 0);
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const uint64_t tileSize = TIFFTileSize64(tif);
        const uint64_t tileRow = TIFFTileRowSize64(tif);
        // The tile size comes from the file, so it is bounded before the buffer is allocated.
        if (tw == 0 || th == 0 || tileSize == 0 || tileRow == 0 || tileSize > out.size() + kFreeBudget)
            return false;
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint32_t ty = 0; ty < height; ty += th)
            for (uint32_t tx = 0; tx < width; tx += tw) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return false;
                // Tiles are multiples of 16 pixels wide, so a tile starts on a byte.
                const size_t xByte = static_cast<size_t>(tx) * static_cast<size_t>(pixelBits) / 8;
                if (xByte >= scanline) continue;
                // Tiles at the right edge reach beyond the picture. At 8 bits, width 100 and tiles
                // 64 wide, the second starts at byte 64 and only 36 bytes are copied. The row loop
                // below cuts the bottom edge likewise.
                const size_t n = std::min(static_cast<size_t>(tileRow), scanline - xByte);
                for (uint32_t r = 0; r < th && ty + r < height; ++r)
                    std::memcpy(out.data() + (ty + r) * scanline + xByte, tile.data() + r * tileRow, n);
            }
        return true;
    }
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Zero, or more rows than the picture has, means one strip for everything. libtiff's default
    // for a missing tag is such a huge value.
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips; ++s) {
        const uint64_t firstRow = uint64_t{s} * rowsPerStrip;
        // Surplus strips would land outside the buffer, so they are ignored.
        if (firstRow >= height) break;
        // The last strip may be shorter: with height 100 and 32 rows per strip, strip 3 starts at
        // row 96 and has 4.
        const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height - firstRow);
        if (TIFFReadEncodedStrip(tif, s, out.data() + firstRow * scanline,
                                 static_cast<tmsize_t>(rows * scanline)) < 0)
            return false;
    }
    return true;
}

// Reads one picture and returns an error code. Plain indexed, gray and 8-bit RGB samples are
// unpacked here, which keeps palettes and low depths; the rest is converted by libtiff to 24-bit
// colour.
int Decode(const uint8_t* data, size_t size, dib::Block& block) {
    MemFile m;
    m.data = data;
    m.size = size;
    // The limit grows with the file, between kFreeBudget and kMaxBlockBytes: 10,000 bytes ask for
    // 40,960,000 before those bounds apply.
    const size_t maxAlloc = std::max(kFreeBudget, std::min<size_t>(dib::kMaxBlockBytes, size * kTiffRatio));
    TIFF* tif = Open(m, "rm", maxAlloc);
    if (!tif) return kPicCorrupt;
    Closer closer{tif};
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return kPicCorrupt;
    if (width == 0 || height == 0) return kPicBadSize;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // Without the tag, the number of samples decides: three or more are taken as RGB, fewer as
    // gray.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool singleSample = spp == 1 && sampleFormat == SAMPLEFORMAT_UINT &&
                              (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
                               photometric == PHOTOMETRIC_PALETTE) &&
                              (bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16);
    // Such a palette has 65536 colours, more than an 8-bit block can hold.
    if (photometric == PHOTOMETRIC_PALETTE && bps == 16) return kPicBadColorCount;
    const bool rgb = photometric == PHOTOMETRIC_RGB && bps == 8 && spp >= 3 && spp <= 8 &&
                     planar == PLANARCONFIG_CONTIG && sampleFormat == SAMPLEFORMAT_UINT;
    // Bottom-up files need no turning; the other orientations are read as
    // top-down (the picture's mirror images are rare and harmless).
    const bool bottomUp = orientation == ORIENTATION_BOTLEFT;
    if (singleSample || rgb) {
        // There is no 2-bit block, so 2 bits become 4. 16-bit gray is reduced to 8, and RGB with
        // extra samples keeps the first of them in a 32-bit pixel.
        const int outBits = singleSample ? (bps == 1 ? 1 : bps <= 4 ? 4 : 8) : spp >= 4 ? 32 : 24;
        block = NewBlock(width, height, outBits, size, kTiffRatio);
        if (block.empty()) return GetLastPicLibError();
        const uint64_t scanline = TIFFScanlineSize64(tif);
        const uint64_t expect = (uint64_t{width} * bps * spp + 7) / 8;
        // The loops below compute their offsets from width, bps and spp, so libtiff's row length
        // must agree exactly.
        if (scanline != expect) return kPicCorrupt;
        std::vector<uint8_t> packed;
        if (!ReadPacked(tif, width, height, bps * spp, static_cast<size_t>(scanline), packed) || m.error)
            return kPicTiffLibrary;
        dib::BlockInfo info;
        dib::Inspect(block, info);
        if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return kPicCorrupt;
            const int n = 1 << bps;
            // Some writers store 8-bit values in the 16-bit colour map.
            bool eightBit = true;
            // One value above 255 anywhere shows that the map uses the full 16 bits.
            for (int i = 0; i < n; ++i)
                if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
            auto to8 = [eightBit](uint16_t v) {
                // Divides by 257, which is 65535 / 255, with rounding: 65535 gives 255 and 32896
                // gives 128.
                return static_cast<uint8_t>(eightBit ? v : (v + 128) / 257);
            };
            for (int i = 0; i < n; ++i) SetColor(block, i, to8(r[i]), to8(g[i]), to8(b[i]));
        } else if (singleSample) {
            const int levels = bps >= 8 ? 256 : 1 << bps;
            for (int i = 0; i < levels; ++i) {
                // Spreads the levels evenly from 0 to 255; 2 bits give 0, 85, 170 and 255. Where
                // white is zero, the palette is turned round and the pixels stay as they are.
                uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
                if (photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<uint8_t>(255 - v);
                SetColor(block, i, v, v, v);
            }
        }
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* src = packed.data() + static_cast<size_t>(y) * scanline;
            uint8_t* dst = Row(block, info, bottomUp ? static_cast<int>(y) : static_cast<int>(height - 1 - y));
            if (rgb) {
                const size_t out = static_cast<size_t>(outBits / 8);
                for (uint32_t x = 0; x < width; ++x) {
                    // Steps by spp, so samples after the fourth are passed over. Red and blue
                    // change places for the block.
                    const uint8_t* p = src + static_cast<size_t>(x) * spp;
                    uint8_t* q = dst + x * out;
                    q[0] = p[2];
                    q[1] = p[1];
                    q[2] = p[0];
                    if (out == 4) q[3] = p[3];
                }
            } else if (bps == 16) {
                for (uint32_t x = 0; x < width; ++x) {
                    uint16_t v;
                    // libtiff has already put the samples in the machine's byte order; memcpy
                    // avoids relying on alignment.
                    std::memcpy(&v, src + 2 * x, 2);
                    dst[x] = static_cast<uint8_t>((v + 128u) / 257u);  // nearest 8-bit level
                }
            } else if (bps == 2) {
                // Four pixels share a byte, the first in the high bits: x = 5 is in byte 1,
                // shifted down by 4.
                for (uint32_t x = 0; x < width; ++x)
                    PutIndex(dst, 4, static_cast<int>(x), (src[x >> 2] >> (6 - 2 * (x & 3))) & 3);
            } else {
                std::memcpy(dst, src, static_cast<size_t>(expect));
                if (bps < 8 && (uint64_t{width} * bps) % 8) {
                    // The file may leave anything in the unused bits of the last byte, so they are
                    // cleared: width 10 at 1 bit keeps 2 bits, mask 0xC0.
                    const int used = static_cast<int>((uint64_t{width} * bps) % 8);
                    dst[expect - 1] &= static_cast<uint8_t>(0xFF << (8 - used));
                }
            }
        }
        return kPicNoError;
    }
    // Everything else (YCbCr, CMYK, Lab, 16-bit colour, separate planes)
    // goes through libtiff's own conversion to RGBA.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return kPicUnsupported;
    block = NewBlock(width, height, 24, size, kTiffRatio);
    if (block.empty()) return GetLastPicLibError();
    std::vector<uint32_t> raster;
    // A failed allocation is turned into an error code like the other failures.
    try {
        raster.resize(static_cast<size_t>(width) * height);
    } catch (...) {
        return kPicTooLarge;
    }
    // Asking for a bottom-left origin gives the rows in the block's own order, so the copy below
    // needs no turning.
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_BOTLEFT, 0) || m.error)
        return kPicTiffLibrary;
    dib::BlockInfo info;
    dib::Inspect(block, info);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* dst = Row(block, info, static_cast<int>(y));
        const uint32_t* src = raster.data() + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            dst[3 * x] = static_cast<uint8_t>(TIFFGetB(src[x]));
            dst[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            dst[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(src[x]));
        }
    }
    return kPicNoError;
}

// Writes the block into bytes as an LZW-compressed TIFF, top row first, and returns an error code.
// Gray ramps are stored without a colour map, other indexed pictures with one, and 16-bit pictures
// as 24-bit RGB.
int Encode(const dib::Block& block, const dib::BlockInfo& info, std::vector<uint8_t>& bytes) {
    MemFile m;
    m.out = &bytes;
    TIFF* tif = Open(m, "w", dib::kMaxBlockBytes);
    if (!tif) return kPicTiffLibrary;
    Closer closer{tif};
    const uint8_t* table = block.data() + dib::kHeaderBytes;
    const int bits = info.bits;
    const bool indexed = bits <= 8;
    const bool gray = indexed && dib::IsGrayRamp(table, info.colorCount);
    const int spp = indexed ? 1 : bits == 32 ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(info.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(info.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(indexed ? bits : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(spp));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 gray ? PHOTOMETRIC_MINISBLACK : indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    if (spp == 4) {
        // The fourth byte is kept, but it is no alpha: other programs must
        // not make the picture transparent.
        const uint16_t extra[1] = {EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (indexed && !gray) {
        std::vector<uint16_t> r(info.colorCount), g(info.colorCount), b(info.colorCount);
        for (int i = 0; i < info.colorCount; ++i) {
            // Times 257 stretches 0..255 over 0..65535. Decode's rounding gives the same byte
            // back, and any value but 0 comes out above 255, so the map isn't taken for an 8-bit
            // one.
            r[i] = static_cast<uint16_t>(table[4 * i + 2] * 257);
            g[i] = static_cast<uint16_t>(table[4 * i + 1] * 257);
            b[i] = static_cast<uint16_t>(table[4 * i] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // libtiff works out the strip size from the row length, so the width, depth and sample count
    // must be set before this.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    const size_t lineBytes = indexed ? (static_cast<size_t>(info.width) * bits + 7) / 8
                                     : static_cast<size_t>(info.width) * spp;
    std::vector<uint8_t> line(std::max(lineBytes, static_cast<size_t>(info.width) * 3));
    for (int y = 0; y < info.height; ++y) {
        const int stored = info.height - 1 - y;
        const uint8_t* src = Row(block, info, stored);
        if (indexed) {
            // Packed indices have the same layout in both, so they are copied as they are. The
            // copy is needed because TIFFWriteScanline takes a buffer it may change.
            std::memcpy(line.data(), src, lineBytes);
        } else if (bits == 32) {
            for (int x = 0; x < info.width; ++x) {
                line[4 * x] = src[4 * x + 2];
                line[4 * x + 1] = src[4 * x + 1];
                line[4 * x + 2] = src[4 * x];
                line[4 * x + 3] = src[4 * x + 3];
            }
        } else {
            RowRgb(block, info, stored, line.data());
        }
        if (TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) return kPicTiffLibrary;
    }
    // Closing writes out what is still held back, and an error there shows only in m.error. So the
    // handle is closed before that check, and taken from closer first so that it isn't closed
    // twice.
    closer.tif = nullptr;
    TIFFClose(tif);
    return m.error ? kPicTiffLibrary : kPicNoError;
}

} // namespace

dib::Block DecodeTiff(const uint8_t* data, size_t size) {
    // The mark is "II" or "MM" for the byte order, followed by 42 in that order. Four bytes are
    // enough to call a file foreign; with fewer it counts as cut short.
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42))) {
        SetError(size >= 4 ? kPicNotThisFormat : kPicTruncated);
        return {};
    }
    return DecodeWith(Decode, data, size);
}

} // namespace detail

dib::Block LoadTIF(const std::string& path) {
    return detail::LoadWith(path, detail::DecodeTiff);
}

bool SaveTIF(const std::string& path, const dib::Block& block) {
    return detail::SaveWith(path, block, detail::Encode);
}

} // namespace dornakell::imageload
