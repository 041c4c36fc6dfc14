/*
 * Carries a picture between a file and an in-memory block on behalf of the format codecs. A load
 * goes through LoadWith, which reads the file whole and hands its bytes to a decoder; the
 * library-backed decoders run under DecodeWith and take their block from NewBlock. A save goes
 * through SaveWith, which checks the block, lets the encoder build the file in memory and ends in
 * SaveBytes. Results are empty blocks or false on failure, and the reason travels separately in a
 * per-thread error code.
 */
#include "raster/codecs/Codec.h"

#include "session/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>

namespace dornakell::imageload {

namespace detail {

namespace {
// One value per thread, so the code must be read on the thread that did the load or save.
thread_local int g_lastError = 0;
}

void SetError(int code) { g_lastError = code; }

// On success the error is left as it was, so a stale code can remain until the decoder's result is
// recorded.
bool ReadFile(const std::string& path, dib::Block& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        SetError(kPicCannotOpen);
        return false;
    }
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    // The cast to unsigned is sound only because ok already implies size >= 0.
    if (ok && static_cast<unsigned long>(size) > dib::kMaxBlockBytes) {
        std::fclose(f);
        SetError(kPicTooLarge);
        return false;
    }
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(size));  // undefined until read (all of it, or cleared)
        } catch (const std::bad_alloc&) {
            std::fclose(f);
            SetError(kPicTooLarge);
            return false;
        }
        // An empty file counts as read, with no bytes. A file that shrank since it was measured
        // gives a short count and fails.
        ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) {
        bytes.clear();
        SetError(kPicCannotOpen);
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Through the program's one writer: part file, flush, rename (see
    // session/SafeFile.h for the rules on links and protected files).
    if (!safefile::WriteWhole(path, bytes)) {
        SetError(kPicCannotWrite);
        return false;
    }
    return true;
}

bool WriteFileParts(const std::string& path, std::initializer_list<std::pair<const uint8_t*, size_t>> parts) {
    safefile::AtomicFile f;
    bool ok = f.Open(path);
    // After the first failure ok stops further writes, and Commit is reached only when Open and
    // all the writes succeeded.
    for (const auto& [data, n] : parts) ok = ok && f.Write(data, n);
    if (!(ok && f.Commit())) {
        SetError(kPicCannotWrite);
        return false;
    }
    return true;
}

// Dividing the block size avoids the overflow that fileBytes * ratio could have. With ratio 4096,
// a block of 104857600 bytes is over the free budget and needs a file of at least 25600 bytes.
bool WithinBudget(size_t blockBytes, size_t fileBytes, size_t ratio) {
    if (blockBytes > dib::kMaxBlockBytes) return false;
    if (blockBytes <= kFreeBudget) return true;
    return fileBytes != 0 && blockBytes / ratio <= fileBytes;
}

// The sizes come in as 64-bit values so that an unsigned 32-bit dimension from a library arrives
// unwrapped; they are narrowed to int only after both range checks.
dib::Block NewBlock(int64_t width, int64_t height, int bits, size_t fileBytes,
                              size_t ratio) {
    if (width <= 0 || height <= 0) {
        SetError(kPicBadSize);
        return {};
    }
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        SetError(kPicTooLarge);
        return {};
    }
    const size_t total = dib::BlockBytes(static_cast<int>(width), static_cast<int>(height), bits);
    if (total == 0 || !WithinBudget(total, fileBytes, ratio)) {
        SetError(kPicTooLarge);
        return {};
    }
    dib::Block block = dib::MakeBlock(static_cast<int>(width), static_cast<int>(height), bits);
    if (block.empty()) SetError(kPicTooLarge);
    return block;
}

void SetGrayRamp(dib::Block& block, int count) {
    for (int i = 0; i < count; ++i) {
        // Spreads 0 to 255 evenly: count 4 gives 0, 85, 170, 255. A count of 1 gives 0 instead of
        // dividing by zero.
        const uint8_t v = static_cast<uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
        SetColor(block, i, v, v, v);
    }
}

// Up to 8 bits the pixel is an index into 4-byte table entries stored blue first, hence the
// reversed order; deeper pixels hold their own colour. The rgb buffer must have room for 3 * width
// bytes.
void RowRgb(const dib::Block& block, const dib::BlockInfo& info, int y, uint8_t* rgb) {
    const uint8_t* row = Row(block, info, y);
    const uint8_t* table = block.data() + dib::kHeaderBytes;
    for (int x = 0; x < info.width; ++x, rgb += 3) {
        if (info.bits <= 8) {
            const uint8_t* e = table + 4 * IndexAt(row, info.bits, x);
            rgb[0] = e[2];
            rgb[1] = e[1];
            rgb[2] = e[0];
        } else {
            RgbAt(row, info.bits, x, rgb[0], rgb[1], rgb[2]);
        }
    }
}

bool CheckBlock(const dib::Block& block, dib::BlockInfo& info) {
    if (!dib::Inspect(block, info)) {
        SetError(kPicBadBlock);
        return false;
    }
    return true;
}

dib::Block DecodeWith(DecodeInto decode, const uint8_t* data, size_t size) {
    dib::Block block;
    const int code = decode(data, size, block);
    // Set on success too, which clears whatever an earlier call left behind.
    SetError(code);
    if (code != kPicNoError) return {};
    return block;
}

// An empty file reaches the decoder with size 0, so a decoder must check size before it looks at
// data, as DecodeGif and DecodeJpeg do.
dib::Block LoadWith(const std::string& path, Decoder decode) {
    dib::Block bytes;
    if (!ReadFile(path, bytes)) return {};
    return decode(bytes.data(), bytes.size());
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, int code) {
    if (code != kPicNoError) {
        SetError(code);
        return false;
    }
    if (!WriteFile(path, bytes)) return false;
    // Cleared only after the write succeeded; a failed write keeps the code WriteFile set.
    SetError(kPicNoError);
    return true;
}

bool SaveWith(const std::string& path, const dib::Block& block, EncodeInto encode) {
    dib::BlockInfo info;
    if (!CheckBlock(block, info)) return false;
    std::vector<uint8_t> bytes;
    const int code = encode(block, info, bytes);
    return SaveBytes(path, bytes, code);
}

} // namespace detail

// Reading the code does not reset it.
int GetLastPicLibError() { return detail::g_lastError; }

const char* PicErrorText(int code) {
    switch (code) {
    case kPicNoError: return "no error";
    case kPicCannotOpen: return "the file cannot be opened or read";
    case kPicNotThisFormat: return "the file is not of this format";
    case kPicTruncated: return "the file ends before the picture does";
    case kPicCorrupt: return "the file's header or data are inconsistent";
    case kPicUnsupported: return "this variant of the format is not supported";
    case kPicBadSize: return "the picture's size is zero, negative or overflows";
    case kPicTooLarge: return "the picture is too large for memory";
    case kPicBadColorCount: return "the colour table has more than 256 entries";
    case kPicBadBlock: return "the picture to write is not valid";
    case kPicCannotWrite: return "the file cannot be written";
    case kPicBadDepth: return "the format cannot be written at this depth";
    case kPicGifLibrary: return "the GIF library reported an error";
    case kPicJpegLibrary: return "the JPEG library reported an error";
    case kPicTiffLibrary: return "the TIFF library reported an error";
    default: return "unknown error";
    }
}

} // namespace dornakell::imageload
