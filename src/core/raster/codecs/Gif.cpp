// GIF through giflib: the first image of the file, its indices and colour
// table into a 1-, 4- or 8-bit block. Pictures deeper than 8 bits are
// written with their median-cut palette.
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "raster/CDibImage.h"
#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

namespace {

// One LZW code (at most 12 bits) stands for at most 4096 pixels.
constexpr size_t kGifRatio = 4096;

// A read position over the caller's bytes. It owns nothing, and it must outlive the giflib handle
// whose UserData points to it.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Hands out at most what is left, and 0 at the end; giflib takes a count shorter than it asked for
// as a failed read.
int ReadFunc(GifFileType* gif, GifByteType* buf, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    if (n <= 0 || s->pos >= s->size) return 0;
    const size_t k = std::min(static_cast<size_t>(n), s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, k);
    s->pos += k;
    return static_cast<int>(k);
}

// Exceptions are stopped here because they must not unwind through giflib's C frames. Returning 0
// tells giflib that the write failed.
int WriteFunc(GifFileType* gif, const GifByteType* buf, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    if (n <= 0) return 0;
    try {
        out->insert(out->end(), buf, buf + n);
    } catch (...) {
        return 0;
    }
    return n;
}

int CodeOf(int gifError) {
    switch (gifError) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON: return kPicTruncated;
    case D_GIF_ERR_NOT_GIF_FILE: return kPicNotThisFormat;
    case D_GIF_ERR_NOT_ENOUGH_MEM: return kPicTooLarge;
    case D_GIF_ERR_WRONG_RECORD:
    case D_GIF_ERR_NO_SCRN_DSCR:
    case D_GIF_ERR_NO_IMAG_DSCR:
    case D_GIF_ERR_NO_COLOR_MAP:
    case D_GIF_ERR_DATA_TOO_BIG:
    case D_GIF_ERR_IMAGE_DEFECT: return kPicCorrupt;
    default: return kPicGifLibrary;
    }
}

// Closes the handle on every way out of Decode. The close error is dropped, since the result is
// already decided by then.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// Walks the records up to the first image, decodes all its indices into a top-down buffer, and
// only then picks the block's depth and fills it. Anything after that image is not read.
int Decode(const uint8_t* data, size_t size, dib::Block& block) {
    Source src{data, size, 0};
    // giflib names a short file in several ways; having read every byte
    // says it best.
    auto CodeOf = [&src](int gifError) {
        // This lambda hides the function of the same name, so the mapping has to be called as
        // detail::CodeOf.
        return src.pos >= src.size ? static_cast<int>(kPicTruncated) : detail::CodeOf(gifError);
    };
    int err = 0;
    GifFileType* gif = DGifOpen(&src, ReadFunc, &err);
    if (!gif) return CodeOf(err);
    GifCloser closer{gif};
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return CodeOf(gif->Error);
        if (type == TERMINATE_RECORD_TYPE) return kPicCorrupt;  // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return CodeOf(gif->Error);
            // An extension is a chain of sub-blocks. It must be read to its end, where ext becomes
            // null, before the next record can be found.
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return CodeOf(gif->Error);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return CodeOf(gif->Error);
        const int w = gif->Image.Width, h = gif->Image.Height;
        if (w <= 0 || h <= 0) return kPicBadSize;
        // The image's own colour table takes precedence over the file's. With neither, the picture
        // is treated as having two colours.
        const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
        const int colors = map ? std::clamp(map->ColorCount, 0, 256) : 2;
        // Budget checked before the first line is decoded.
        const size_t total = dib::BlockBytes(w, h, 8);
        // Measured at 8 bits, the deepest result possible, because the real depth is known only
        // after the indices are decoded.
        if (total == 0 || !WithinBudget(total, size, kGifRatio)) return kPicTooLarge;
        std::vector<uint8_t> indices;
        try {
            indices.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        } catch (...) {
            return kPicTooLarge;
        }
        auto line = [&](int y) { return indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w); };
        if (gif->Image.Interlace) {
            // Interlaced rows arrive in four passes. For h = 10 the order is 0, 8, then 4, then 2,
            // 6, then 1, 3, 5, 7, 9.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < h; y += step[pass])
                    if (DGifGetLine(gif, line(y), w) == GIF_ERROR) return CodeOf(gif->Error);
        } else {
            for (int y = 0; y < h; ++y)
                if (DGifGetLine(gif, line(y), w) == GIF_ERROR) return CodeOf(gif->Error);
        }
        const int maxIndex = *std::max_element(indices.begin(), indices.end());
        // The table size alone is not enough, as pixels may hold indices beyond it: a 2-colour
        // table with an index of 5 in the data gets 4 bits, so that PutIndex does not cut the
        // index down.
        const int bits = colors <= 2 && maxIndex < 2 ? 1 : colors <= 16 && maxIndex < 16 ? 4 : 8;
        block = NewBlock(w, h, bits, size, kGifRatio);
        // NewBlock has already set the error; it is returned as well because DecodeWith sets the
        // error again from this result.
        if (block.empty()) return GetLastPicLibError();
        dib::BlockInfo info;
        dib::Inspect(block, info);
        if (map) {
            for (int i = 0; i < colors && i < (1 << bits); ++i)
                SetColor(block, i, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        } else {
            SetColor(block, 1, 255, 255, 255);
        }
        for (int y = 0; y < h; ++y) {
            // The buffer runs top to bottom and the block bottom to top, so y = 0 goes to stored
            // row h - 1.
            uint8_t* dst = Row(block, info, h - 1 - y);
            const uint8_t* src = line(y);
            if (bits == 8) std::memcpy(dst, src, static_cast<size_t>(w));
            else
                for (int x = 0; x < w; ++x) PutIndex(dst, bits, x, src[x]);
        }
        return kPicNoError;
    }
}

// Up to 8 bits the colour table and indices go out as they are. Deeper pictures are reduced to 256
// colours first, with pixels mapped through a table over 5-bit colour cells.
int Encode(const dib::Block& block, const dib::BlockInfo& info, std::vector<uint8_t>& out) {
    const int w = info.width, h = info.height;
    // GIF stores width and height in 16 bits.
    if (w > 65535 || h > 65535) return kPicBadSize;
    std::vector<GifColorType> colors;
    std::vector<uint8_t> lut;  // 5-5-5 cell to palette index, for deep pictures
    if (info.bits <= 8) {
        const uint8_t* table = block.data() + dib::kHeaderBytes;
        for (int i = 0; i < info.colorCount; ++i)
            colors.push_back(GifColorType{table[4 * i + 2], table[4 * i + 1], table[4 * i]});
    } else {
        std::vector<uint16_t> hist;
        ColorHistogram555(block.data() + info.pixelOffset, info.bits, w, h, hist);
        RgbTriple pal[256];
        MedianCut(hist.data(), pal, 256);
        // The same palette in the block's table layout, blue first and 4 bytes an entry, for
        // NearestPaletteIndex.
        uint8_t bgr0[256 * 4] = {};
        for (int i = 0; i < 256; ++i) {
            colors.push_back(GifColorType{pal[i].red, pal[i].green, pal[i].blue});
            bgr0[4 * i] = pal[i].blue;
            bgr0[4 * i + 1] = pal[i].green;
            bgr0[4 * i + 2] = pal[i].red;
        }
        lut.assign(32768, 0);
        for (int c = 0; c < 32768; ++c) {
            // Only cells that the picture uses are worth a palette search; the others stay 0.
            if (!hist[static_cast<size_t>(c)]) continue;
            // Red sits in the low five bits and blue in the high five, which must match the index
            // built for the pixels below. The | 4 takes the middle of the 8-wide cell: 31 becomes
            // 252.
            const int r = (c & 31) << 3 | 4, g = ((c >> 5) & 31) << 3 | 4, b = ((c >> 10) & 31) << 3 | 4;
            lut[static_cast<size_t>(c)] = static_cast<uint8_t>(CDibImage::NearestPaletteIndex(r, g, b, bgr0, 256));
        }
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    if (!map) return kPicTooLarge;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteFunc, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return kPicGifLibrary;
    }
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    // giflib keeps its own copy of the map, so this one can go whether or not the descriptors were
    // written.
    GifFreeMapObject(map);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
        const uint8_t* src = Row(block, info, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (info.bits <= 8) {
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(IndexAt(src, info.bits, x));
            } else {
                uint8_t r, g, b;
                RgbAt(src, info.bits, x, r, g, b);
                // r = 200, g = 100, b = 50 give 6 * 1024 + 12 * 32 + 25 = cell 6553.
                line[static_cast<size_t>(x)] = lut[static_cast<size_t>((b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3))];
            }
        }
        ok = EGifPutLine(gif, line.data(), w) != GIF_ERROR;
    }
    // Closing writes the GIF trailer, so its failure spoils the file too. It also runs after an
    // earlier error, to release the handle.
    if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
    return ok ? kPicNoError : kPicGifLibrary;
}

} // namespace

dib::Block DecodeGif(const uint8_t* data, size_t size) {
    // Checked before giflib starts, because Decode would report a file of only a few bytes as
    // truncated rather than as another format.
    if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) {
        SetError(kPicNotThisFormat);
        return {};
    }
    return DecodeWith(Decode, data, size);
}

} // namespace detail

dib::Block LoadGIF(const std::string& path) {
    return detail::LoadWith(path, detail::DecodeGif);
}

bool SaveGIF(const std::string& path, const dib::Block& block) {
    return detail::SaveWith(path, block, detail::Encode);
}

} // namespace dornakell::imageload
