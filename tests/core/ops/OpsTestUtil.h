#pragma once
// Small pictures built in memory for the image-operation tests.
#include <cstdint>
#include <random>
#include <vector>

#include "ops/Pixels.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"

namespace opstest {

using dornakell::CDibImage;
namespace px = dornakell::ops::px;

inline CDibImage Make(int w, int h, int bits) {
    CDibImage img;
    img.SetImageHandle(dornakell::dib::MakeBlock(w, h, bits));
    img.ReadHeader();
    img.PrepareColorTable();
    return img;
}

inline uint8_t* Table(CDibImage& img) { return img.LockPixels() + 54; }

inline void SetEntry(CDibImage& img, int i, int r, int g, int b) {
    uint8_t* t = Table(img) + 4 * i;
    t[0] = uint8_t(b);
    t[1] = uint8_t(g);
    t[2] = uint8_t(r);
    t[3] = 0;
}

// A gray ramp table (entry i = i * 255 / (n - 1)) for palette pictures.
inline void GrayTable(CDibImage& img) {
    const int n = img.ColorCount();
    for (int i = 0; i < n; ++i) {
        const int v = n > 1 ? i * 255 / (n - 1) : 0;
        SetEntry(img, i, v, v, v);
    }
    img.RebuildPalette();
}

inline uint8_t* Row(CDibImage& img, int y) {
    const int rb = CDibImage::RowBytes(img.BitsPerPixel(), img.Width());
    return img.LockPixels() + img.PixelOffset() + size_t(img.Height() - 1 - y) * size_t(rb);
}
inline const uint8_t* Row(const CDibImage& img, int y) {
    const int rb = CDibImage::RowBytes(img.BitsPerPixel(), img.Width());
    return img.LockPixels() + img.PixelOffset() + size_t(img.Height() - 1 - y) * size_t(rb);
}

// The raw value of a pixel at any depth: index (1, 4, 8 bits) or the
// little-endian word of its bytes.
inline uint32_t Get(const CDibImage& img, int x, int y) {
    const uint8_t* r = Row(img, y);
    switch (img.BitsPerPixel()) {
    case 1: return uint32_t(px::Get1(r, x));
    case 4: return uint32_t(px::Get4(r, x));
    case 8: return r[x];
    case 16: return uint32_t(r[2 * x] | (r[2 * x + 1] << 8));
    case 24: return uint32_t(r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16));
    default: return dornakell::dib::Get32(r + 4 * x);
    }
}
inline void Set(CDibImage& img, int x, int y, uint32_t v) {
    uint8_t* r = Row(img, y);
    switch (img.BitsPerPixel()) {
    case 1: px::Set1(r, x, int(v)); break;
    case 4: px::Set4(r, x, int(v)); break;
    case 8: r[x] = uint8_t(v); break;
    case 16: r[2 * x] = uint8_t(v); r[2 * x + 1] = uint8_t(v >> 8); break;
    case 24: r[3 * x] = uint8_t(v); r[3 * x + 1] = uint8_t(v >> 8); r[3 * x + 2] = uint8_t(v >> 16); break;
    default: dornakell::dib::Put32(r + 4 * x, v);
    }
}

// Colour of a pixel as red, green, blue at any depth (16 bits: fields x 8).
inline px::Rgb Colour(const CDibImage& img, int x, int y) {
    const uint32_t v = Get(img, x, y);
    switch (img.BitsPerPixel()) {
    case 1: case 4: case 8: return px::TableRgb(img.LockPixels() + 54, int(v));
    case 16: return px::From555(v);
    default: return {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
    }
}
// A 24/32-bit value from red, green, blue.
inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r << 16 | g << 8 | b); }

// Fills every pixel with a value from f(x, y).
template <class F>
void Fill(CDibImage& img, F f) {
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) Set(img, x, y, f(x, y));
}

// Random pixels (and a random table for palette depths).
inline void Randomise(CDibImage& img, uint32_t seed) {
    std::mt19937 rng(seed);
    const int bits = img.BitsPerPixel();
    if (bits <= 8) {
        for (int i = 0; i < img.ColorCount(); ++i) SetEntry(img, i, int(rng() & 255), int(rng() & 255), int(rng() & 255));
        img.RebuildPalette();
    }
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : bits == 16 ? 0x7FFFu : (1u << bits) - 1u;
    Fill(img, [&](int, int) { return uint32_t(rng()) & mask; });
}

inline std::vector<uint32_t> Pixels(const CDibImage& img) {
    std::vector<uint32_t> out;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) out.push_back(Get(img, x, y));
    return out;
}

inline std::vector<uint8_t> TableBytes(const CDibImage& img) {
    const uint8_t* t = img.LockPixels() + 54;
    return std::vector<uint8_t>(t, t + img.ColorTableBytes());
}

inline constexpr int kAllDepths[] = {1, 4, 8, 16, 24, 32};

} // namespace opstest
