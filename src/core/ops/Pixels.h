#pragma once
// Shared pixel access of the image operations: a locked picture seen as
// picture rows (y counted from the top; storage is bottom-up), its colour
// table, and the per-depth colour reads and writes the operations agree on.
#include <cstddef>
#include <cstdint>

#include "raster/CDibImage.h"

namespace dornakell::ops::px {

// The gray value of a colour in the raster operations.
inline int Brightness(int r, int g, int b) { return (30 * r + 59 * g + 11 * b) / 100; }

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// A locked picture. Valid only while the image's block is not replaced.
struct View {
    uint8_t* block = nullptr;
    int width = 0;
    int height = 0;
    int bits = 0;
    size_t rowBytes = 0;
    uint8_t* table = nullptr;   // colour table (blue, green, red, 0), or null
    int tableCount = 0;
    uint8_t* pixels = nullptr;

    uint8_t* Row(int y) const { return pixels + static_cast<size_t>(height - 1 - y) * rowBytes; }
};

// Locks the image for writing (counts as a change); false without a
// picture or when the block does not hold what its fields say.
bool Lock(CDibImage& image, View& view);
// The same without marking a change.
bool LockRead(const CDibImage& image, View& view);

// Colour of a table entry.
inline Rgb TableRgb(const uint8_t* table, int index) {
    const uint8_t* e = table + 4 * index;
    return {e[2], e[1], e[0]};
}
inline void SetTableRgb(uint8_t* table, int index, Rgb c) {
    uint8_t* e = table + 4 * index;
    e[0] = static_cast<uint8_t>(c.b);
    e[1] = static_cast<uint8_t>(c.g);
    e[2] = static_cast<uint8_t>(c.r);
}

// 1- and 4-bit pixel indices, bit 7 / the high nibble being the leftmost.
inline int Get1(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void Or1(uint8_t* row, int x, int v) { row[x >> 3] |= static_cast<uint8_t>((v & 1) << (7 - (x & 7))); }
inline void Set1(uint8_t* row, int x, int v) {
    const int s = 7 - (x & 7);
    row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << s)) | ((v & 1) << s));
}
inline int Get4(const uint8_t* row, int x) { return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); }
inline void Or4(uint8_t* row, int x, int v) {
    row[x >> 1] |= static_cast<uint8_t>((x & 1) ? (v & 0x0F) : ((v & 0x0F) << 4));
}
inline void Set4(uint8_t* row, int x, int v) {
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
}

// 16-bit 5-5-5 pixels: red bits 10-14, green 5-9, blue 0-4; components are
// used as the 5-bit field times 8.
inline Rgb From555(unsigned w) { return {int((w >> 10) & 31) * 8, int((w >> 5) & 31) * 8, int(w & 31) * 8}; }
inline unsigned To555(Rgb c) {
    return (unsigned(c.r >> 3) << 10) | (unsigned(c.g >> 3) << 5) | unsigned(c.b >> 3);
}

// Bytes per pixel of the byte-aligned depths (0 for 1 and 4 bits).
inline int BytesPerPixel(int bits) { return bits >= 8 ? bits / 8 : 0; }

} // namespace dornakell::ops::px
