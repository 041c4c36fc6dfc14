#pragma once
// Colour operations of the image menu: colour depth (with the three ways of
// making a 256-colour palette), brightness, tint, gray, inversion.
//
// Brightness, tint and inversion work on a region (picture coordinates,
// inclusive, normalised by ClampRegion: `whole` = the picture, `small` = at
// most half of it) and reach the pixels by depth:
//   1 bit      inversion flips every pixel bit of the region; brightness and
//              tint leave the picture alone;
//   4, 8 bits  whole region: the colour table changes (pixel indices stay);
//              otherwise every pixel of the region becomes the nearest entry
//              of the unchanged table to its changed colour;
//   16 bits    brightness and tint change the 5-5-5 fields of the region
//              (components times 8, top 5 bits stored back); inversion
//              changes nothing;
//   24 bits    the three bytes of every pixel of the region;
//   32 bits    inversion: all four bytes; tint and brightness: blue, green,
//              red (the top byte stays).
// A picture of more than 8 bits that keeps a display (logical) palette gets
// the same change on that palette when the region is whole or not small.
//
// Choices of this implementation where the program's design left them open:
//   - Brightness and tint on 16-bit pictures and brightness on 32-bit
//     pictures apply the channel rules to the pixels (the program left such
//     pictures unchanged; doing nothing on a command that reports success
//     looks like a fault to the user).
//   - Converting a 4-bit picture to 8 bits keeps its 16 colours as entries
//     0 ... 15 and makes entries 16 ... 255 black (0, 0, 0), so every pixel
//     keeps its index and its look.
#include <array>
#include <cstdint>
#include <vector>

#include "raster/CDibImage.h"

namespace dornakell::ops {

// Palette-creation methods (CDibImage::PaletteMethod).
enum PaletteMethod : int { kPalettePopularity = 0, kPaletteMedianCut = 1, kPaletteFixed = 2 };

struct Rgb8 {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The fixed palette of n entries (1 ... 256): 16 base colours, group i of 16
// entries with every channel times (g - i) / g, g = (n + 15) / 16.
std::vector<Rgb8> FixedPalette(int n = 256);
// The 16 base colours of the fixed palette.
const std::array<Rgb8, 16>& FixedBaseColours();

// The 32768 counts of the median cut: index (blue >> 3) * 1024 +
// (green >> 3) * 32 + (red >> 3), each stopping at 65535. False (and empty)
// for a picture that is not 16, 24 or 32 bits.
bool MedianCutHistogram(const CDibImage& image, std::vector<uint16_t>& histogram);

// The 256-entry palette the image's palette-creation method makes for it
// (a picture of 16 ... 32 bits): popularity (the fixed palette when it
// fails), median cut or fixed.
std::vector<Rgb8> MakePalette(const CDibImage& image, int method);

// Converts the picture to t = 8, 16, 24 or 32 bits (nothing when t is the
// current depth). 16 ... 32 to 8 bits: the palette of PaletteMethod(), also
// kept as the image's display palette; at most 8 to 8: the old table. Pixels
// are read as red, green, blue (1 bit: 0 or 255) and written as the nearest
// colour (8), 5-5-5 (16), blue-green-red (24), 0x00RRGGBB (32). False and
// unchanged on another t or when memory runs out.
bool ChangeDepth(CDibImage& image, int t);

// The channel rules.
// b a percentage, clamped to 0 ... 200: v' = b * v / 100; 256 or more gives
// 255; a 0 with b > 100 gives the low 8 bits of b * 255 / 100.
inline int BrightnessChannel(int v, int b) {
    const int w = b * v / 100;
    if (w >= 256) return 255;
    if (w == 0 && b > 100) return (b * 255 / 100) & 0xFF;
    return w;
}
// Gray level l = (30 r + 59 g + 11 b) / 100; colour (l Rc / 255, l Gc / 255, l Bc / 255).
Rgb8 TintColour(Rgb8 c, Rgb8 tint);

// The region operations; -1 coordinates stand for the picture's edges.
// Brightness 100 returns at once (nothing changes).
bool ChangeBrightness(CDibImage& image, int b, int left = -1, int top = -1, int right = -1, int bottom = -1);
bool Tint(CDibImage& image, Rgb8 colour, int left = -1, int top = -1, int right = -1, int bottom = -1);
bool Invert(CDibImage& image, int left = -1, int top = -1, int right = -1, int bottom = -1);

// Gray conversion of the whole picture: 4 bits the table entries; 8 bits the
// pixels through a map to the gray level, the table becoming the ramp
// (j, j, j); 16 bits the 5-bit level (30 R5 + 59 G5 + 11 B5) / 100 in all
// three fields; 24 and 32 bits the three colour bytes. 1 bit: unchanged.
bool MakeGray(CDibImage& image);

} // namespace dornakell::ops
