#pragma once
// Row kernels of the 3 x 3 filters for 16-, 24- and 32-bit pictures: the
// brightness of a row is computed once into bytes, the filters work on
// three such rows (below, at and above the row, as in the per-pixel form)
// and move the colour of the pixel (or copy the chosen pixel, for the
// median) exactly as the per-pixel form does. bits is 16, 24 or 32; raw
// rows are the old pixel bytes; every kernel writes out (the picture's row,
// distinct from the raw rows) for x0 <= x <= x1 (x0 >= 1, x1 + 1 inside).
#include <cstdint>

#include "ops/GrayKernels.h"

namespace dornakell::ops::colour {

// L[x] = brightness of pixel x, 0 <= x < n.
void BrightnessRow(int bits, const uint8_t* raw, int n, uint8_t* L);

// Per-row scratch of the kernels (words and bytes of a row's width + 2).
struct Scratch {
    uint16_t* words;
    float* ratio;
    uint8_t* bytes;
};

// Weighted mean of the brightness (plan: the 16-bit form, gray::ConvolvePlan).
void ConvolveRow(int bits, uint8_t* out, const uint8_t* raw, const uint8_t* Lb, const uint8_t* Lc,
                 const uint8_t* La, int x0, int x1, const gray::ConvolvePlan& plan, const Scratch& s);
// Brightens by a fifth the pixels whose directional difference exceeds 20;
// out holds the old row (as raw does) and only those pixels change.
void EdgesRow(int bits, uint8_t* out, const uint8_t* raw, const uint8_t* Lb, const uint8_t* Lc, const uint8_t* La,
              int x0, int x1, const Scratch& s);
// The fifth pixel of the stably sorted neighbourhood, copied whole.
void MedianRow(int bits, uint8_t* out, const uint8_t* rawBelow, const uint8_t* rawCur, const uint8_t* rawAbove,
               const uint8_t* Lb, const uint8_t* Lc, const uint8_t* La, int x0, int x1, const Scratch& s);

// The first pixels of a 24-bit row of n, shifted in place where the
// processor allows it: each component of a pixel of brightness L moves by
// (table[L] & 255) - (table[L] >> 8) when none leaves 0 ... 255; the others
// are appended to slow as pairs (x, old colour b | g << 8 | r << 16),
// slowCount counting them, for the caller's move. Returns the pixels done
// (0 where there is no wide form); slow needs room for 2 * n words.
int ShiftRow24(uint8_t* row, int n, const uint16_t* table, uint32_t* slow, int& slowCount);

// One component of the brightness move, as the filters compute it in
// lanes: min(o * F / Lc, 255) for Lc 1 ... 255 (exact; see the kernel).
// Exposed for the exhaustive check.
int MovedComponent(int o, unsigned F, int Lc);

} // namespace dornakell::ops::colour
