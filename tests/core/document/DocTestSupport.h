#pragma once
// Pictures for the document tests: byte ramps, a hand-made 24-bit BMP, and
// the gray value of a displayed pixel.
#include <cstdint>
#include <string>
#include <vector>

#include "raster/CDibImage.h"

namespace dktest {

// count bytes: from, from + 1, ... (each modulo 256).
inline std::string Bytes(int from, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += char((from + i) & 0xff);
    return s;
}

// A bottom-up 24-bit BMP whose pixel (x, y from the top) is rgb(x, y).
template <class F>
std::string Bmp24(int w, int h, F rgb) {
    const int stride = (3 * w + 3) / 4 * 4;
    std::vector<uint8_t> b(54 + size_t(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, uint32_t(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgb(x, y);
            size_t at = 54 + size_t(h - 1 - y) * stride + 3 * x;
            b[at] = uint8_t(c);
            b[at + 1] = uint8_t(c >> 8);
            b[at + 2] = uint8_t(c >> 16);
        }
    return std::string(b.begin(), b.end());
}

// Displayed pixels, top row first, as 0xRRGGBB.
inline std::vector<uint32_t> Shown(const dornakell::CDibImage& image) {
    std::vector<uint32_t> px;
    dornakell::RenderRgb32(image, px);
    for (auto& p : px) p &= 0xffffff;
    return px;
}

// The gray bytes of a displayed 8-bit gray picture, top row first.
inline std::string ShownGray(const dornakell::CDibImage& image) {
    std::string s;
    for (uint32_t p : Shown(image)) s += char(p & 0xff);
    return s;
}

} // namespace dktest
