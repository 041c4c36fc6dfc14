// The codec type of a file, decided by its first bytes. TGA has no magic
// number, so it is recognised last, by a header whose every field is one
// the TGA reader accepts.
#include <cstdio>
#include <cstring>

#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace detail {

// Reads h[0] to h[17], so the caller must pass a fileSize below 18 when fewer header bytes are at
// hand.
bool LooksLikeTga(const uint8_t* h, size_t fileSize) {
    if (fileSize < 18) return false;
    const int cmType = h[1], type = h[2];
    const int cmLength = h[5] | (h[6] << 8), cmBits = h[7];
    const int width = h[12] | (h[13] << 8), height = h[14] | (h[15] << 8);
    const int depth = h[16], desc = h[17];
    if (cmType > 1 || width == 0 || height == 0 || (desc & 0xC0) != 0) return false;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3: colour-mapped, true colour and
    // gray.
    switch (type) {
    case 1: case 9:
        if (cmType != 1 || depth != 8 || cmLength == 0) return false;
        break;
    case 2: case 10:
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
        break;
    case 3: case 11:
        if (depth != 8) return false;
        break;
    default: return false;
    }
    if (cmType == 1 && cmBits != 15 && cmBits != 16 && cmBits != 24 && cmBits != 32) return false;
    if (cmType == 0 && (cmLength != 0 || (cmBits != 0 && cmBits != 15 && cmBits != 16 &&
                                          cmBits != 24 && cmBits != 32)))
        return false;
    // Entry bits round up to whole bytes, so 15 bits take 2. With no ID field, 256 entries of 24
    // bits put the pixels at 18 + 768 = 786, and the file must be longer than that.
    const size_t cmBytes = cmType ? static_cast<size_t>(cmLength) * ((cmBits + 7) / 8) : 0;
    return 18 + static_cast<size_t>(h[0]) + cmBytes < fileSize;
}

// The fixed signatures go first because the TGA test rests on plausible fields alone. Each test
// checks n before it touches h.
int TypeOfBytes(const uint8_t* h, size_t n, size_t fileSize) {
    if (n >= 2 && h[0] == 'B' && h[1] == 'M') return kTypeBmp;
    if (n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0))
        return kTypeGif;
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return kTypeJpeg;
    if (n >= 4 && ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
                   (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)))
        return kTypeTiff;
    if (n >= 4 && h[0] == 0x0A && (h[1] <= 5 && h[1] != 1) && h[2] <= 1 &&
        (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8))
        return kTypePcx;
    // Passing 0 for a short head makes LooksLikeTga refuse before it reads past the bytes
    // available.
    if (LooksLikeTga(h, n < 18 ? 0 : fileSize)) return kTypeTga;
    return kTypeNone;
}

} // namespace detail

// A file that cannot be opened gives kTypeNone just like an unknown one, and the last error is not
// touched.
int FileType(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return kTypeNone;
    uint8_t head[32] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    // If the size cannot be found it becomes 0, which rules out TGA only; the other types need
    // just the head.
    return detail::TypeOfBytes(head, n, size < 0 ? 0 : static_cast<size_t>(size));
}

} // namespace dornakell::imageload
