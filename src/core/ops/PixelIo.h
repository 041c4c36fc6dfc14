#pragma once
// Per-depth colour reads and writes of the filters and colour operations,
// as templates so that each depth gets its own tight loop.
#include <cstdint>

#include "ops/Nearest.h"
#include "ops/Pixels.h"

namespace dornakell::ops::px {

// 8 bits: the colour table entry; 16 bits: 5-5-5 fields times 8; 24 bits:
// bytes blue, green, red; 32 bits: the low three bytes.
template <int Bits>
inline Rgb ReadRgb(const uint8_t* row, int x, const uint8_t* table) {
    if constexpr (Bits == 8) {
        return TableRgb(table, row[x]);
    } else if constexpr (Bits == 4) {
        return TableRgb(table, Get4(row, x));
    } else if constexpr (Bits == 16) {
        const uint8_t* p = row + 2 * x;
        return From555(static_cast<unsigned>(p[0] | (p[1] << 8)));
    } else if constexpr (Bits == 24) {
        const uint8_t* p = row + 3 * x;
        return {p[2], p[1], p[0]};
    } else {
        const uint8_t* p = row + 4 * x;
        return {p[2], p[1], p[0]};
    }
}

// Components must be 0 ... 255. 8 bits: the nearest table entry; 16 bits:
// each component's top 5 bits; 24 bits: blue, green, red; 32 bits: the word
// red * 65536 + green * 256 + blue (top byte 0).
template <int Bits>
inline void WriteRgb(uint8_t* row, int x, Rgb c, NearestColour* nearest) {
    if constexpr (Bits == 8) {
        row[x] = static_cast<uint8_t>((*nearest)(c.r, c.g, c.b));
    } else if constexpr (Bits == 4) {
        Set4(row, x, (*nearest)(c.r, c.g, c.b));
    } else if constexpr (Bits == 16) {
        const unsigned w = To555(c);
        row[2 * x] = static_cast<uint8_t>(w);
        row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
    } else if constexpr (Bits == 24) {
        uint8_t* p = row + 3 * x;
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
    } else {
        uint8_t* p = row + 4 * x;
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
        p[3] = 0;
    }
}

} // namespace dornakell::ops::px
