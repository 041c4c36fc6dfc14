/*
 * Changes the colours of a picture in place, or rebuilds it at another depth. The region
 * operations differ only in a colour function, which one shared template carries to the colour
 * table, the pixels and the display palette as the depth demands. A depth change makes a palette
 * first if one is needed, fills a new block row by row from the old one, and only then installs
 * it, so a failure before that leaves the picture as it was. Whole-row work is split over threads,
 * and each piece writes only its own rows.
 */
#include "ops/ColourOps.h"

#include <algorithm>
#include <cstring>

#include "ops/Block.h"
#include "ops/Nearest.h"
#include "ops/Parallel.h"
#include "ops/PixelIo.h"
#include "raster/ImageLoad.h"

namespace dornakell::ops {

namespace {

using px::Rgb;
using px::View;

constexpr int kMinRows = 32;

inline Rgb ToRgb(Rgb8 c) { return {c.red, c.green, c.blue}; }
// The casts keep the low 8 bits, so channels must already lie in 0 ... 255.
inline Rgb8 ToRgb8(Rgb c) { return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)}; }

// A pixel of any depth as red, green, blue for the depth conversion
// (1 bit: 0 or 255 in all channels).
template <int Bits>
inline Rgb ReadForDepth(const uint8_t* row, int x, const uint8_t* table) {
    if constexpr (Bits == 1) {
        const int v = px::Get1(row, x) ? 255 : 0;
        return {v, v, v};
    } else {
        return px::ReadRgb<Bits>(row, x, table);
    }
}

// Converts all rows from S to T bits. newTable and newCount are read only for T = 8, where the
// table must already hold its final colours because the nearest entries are searched in it.
template <int S, int T>
void ConvertRows(const View& src, uint8_t* dstPixels, size_t dstRowBytes, const uint8_t* newTable, int newCount) {
    const int W = src.width;
    ParallelFor(src.height, kMinRows, [&](int b, int e) {
        // Built inside the piece, so threads share no search object. The vector stays empty unless
        // T is 8, which is why nearest[0] is used only under that condition.
        std::vector<NearestColour> nearest;
        if constexpr (T == 8) nearest.emplace_back(newTable, newCount);
        // A picture of at most 8 bits has at most 256 colours: each index is
        // converted once.
        std::array<Rgb, 256> colourOf{};
        // For a source of at most 8 bits going to 8, the search runs once per possible index, at
        // most 256 times a piece, and the pixel loop is then a plain lookup.
        std::array<int, 256> indexOf{};
        if constexpr (S <= 8) {
            const int n = 1 << S;
            for (int i = 0; i < n; ++i) {
                if constexpr (S == 1) {
                    const int v = i ? 255 : 0;
                    colourOf[static_cast<size_t>(i)] = {v, v, v};
                } else {
                    colourOf[static_cast<size_t>(i)] = px::TableRgb(src.table, i);
                }
                if constexpr (T == 8) {
                    const Rgb c = colourOf[static_cast<size_t>(i)];
                    indexOf[static_cast<size_t>(i)] = nearest[0].Find(c.r, c.g, c.b);
                }
            }
        }
        // s counts stored rows in both blocks, so the row order of the picture is kept without any
        // turning over.
        for (int s = b; s < e; ++s) {
            const uint8_t* row = src.pixels + static_cast<size_t>(s) * src.rowBytes;
            uint8_t* out = dstPixels + static_cast<size_t>(s) * dstRowBytes;
            for (int x = 0; x < W; ++x) {
                if constexpr (S <= 8 && T == 8) {
                    const int i = S == 8 ? row[x] : S == 4 ? px::Get4(row, x) : px::Get1(row, x);
                    out[x] = static_cast<uint8_t>(indexOf[static_cast<size_t>(i)]);
                } else {
                    Rgb c;
                    if constexpr (S <= 8) {
                        const int i = S == 8 ? row[x] : S == 4 ? px::Get4(row, x) : px::Get1(row, x);
                        c = colourOf[static_cast<size_t>(i)];
                    } else {
                        c = ReadForDepth<S>(row, x, src.table);
                    }
                    if constexpr (T == 8) {
                        out[x] = static_cast<uint8_t>(nearest[0](c.r, c.g, c.b));
                    } else if constexpr (T == 32) {
                        // red * 65536 + green * 256 + blue
                        uint8_t* p = out + 4 * static_cast<size_t>(x);
                        p[0] = static_cast<uint8_t>(c.b);
                        p[1] = static_cast<uint8_t>(c.g);
                        p[2] = static_cast<uint8_t>(c.r);
                        // The new block's pixels are not cleared beforehand, so the unused top
                        // byte has to be written too.
                        p[3] = 0;
                    } else {
                        // Only T = 16 and 24 arrive here, and neither needs a colour table, hence
                        // the null.
                        px::WriteRgb<T>(out, x, c, nullptr);
                    }
                }
            }
        }
    });
}

// Turns the run-time target depth into a template argument, so that the pixel loops carry no depth
// test. The default stands for 32, since ChangeDepth has already refused every depth but 8, 16, 24
// and 32.
template <int S>
void ConvertFrom(const View& src, int t, uint8_t* dst, size_t rb, const uint8_t* table, int count) {
    switch (t) {
    case 8: ConvertRows<S, 8>(src, dst, rb, table, count); break;
    case 16: ConvertRows<S, 16>(src, dst, rb, table, count); break;
    case 24: ConvertRows<S, 24>(src, dst, rb, table, count); break;
    default: ConvertRows<S, 32>(src, dst, rb, table, count); break;
    }
}

// The colour function alone does not tell ApplyToRegion which depth rules apply: inversion is the
// kind that flips 1-bit pixels, skips 16-bit ones and includes the fourth byte of 32-bit ones.
enum class Kind { Brightness, Tint, Invert };

// Applies f to the region by the per-depth rules (see ColourOps.h).
template <class F>
bool ApplyToRegion(CDibImage& image, Kind kind, F f, int left, int top, int right, int bottom) {
    View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, nullptr);
        return false;
    }
    int whole = 0, small = 0;
    // Replaces the -1 defaults by real edges; the row counts and loops below rely on the
    // inclusive, ordered coordinates it leaves.
    image.ClampRegion(left, top, right, bottom, &whole, &small);
    if (v.bits > 8 && image.LogicalPalette() && (whole || !small)) {
        // The change is made on a copy, which then replaces the image's palette in one step.
        LogPalette p = *image.LogicalPalette();
        for (PaletteEntry& e : p.entries) {
            const Rgb c = f(Rgb{e.red, e.green, e.blue});
            e.red = uint8_t(c.r);
            e.green = uint8_t(c.g);
            e.blue = uint8_t(c.b);
        }
        image.SetLogicalPalette(&p);
        image.RebuildPalette();
    }
    const int rows = bottom - top + 1;
    switch (v.bits) {
    case 1:
        if (kind == Kind::Invert)
            for (int y = top; y <= bottom; ++y) {
                uint8_t* row = v.Row(y);
                // The leftmost pixel is the top bit of its byte: x = 10 gives byte 1 and mask 0x80
                // >> 2 = 0x20.
                for (int x = left; x <= right; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        break;
    case 4:
    case 8:
        if (whole) {
            // Recolouring the table recolours every pixel that uses it, which is right only when
            // the region is the whole picture; a part must go through the pixels below.
            for (int i = 0; i < v.tableCount; ++i) px::SetTableRgb(v.table, i, f(px::TableRgb(v.table, i)));
            image.RebuildPalette();
        } else {
            // The table stays fixed during this loop, so one search object serves all pixels, and
            // pixels outside the region keep their look.
            NearestColour nearest(v.table, v.tableCount);
            for (int y = top; y <= bottom; ++y) {
                uint8_t* row = v.Row(y);
                for (int x = left; x <= right; ++x) {
                    if (v.bits == 8) {
                        const Rgb c = f(px::TableRgb(v.table, row[x]));
                        row[x] = static_cast<uint8_t>(nearest(c.r, c.g, c.b));
                    } else {
                        const Rgb c = f(px::TableRgb(v.table, px::Get4(row, x)));
                        px::Set4(row, x, nearest(c.r, c.g, c.b));
                    }
                }
            }
        }
        break;
    case 16:
        if (kind == Kind::Invert) break;
        ParallelFor(rows, kMinRows, [&](int b, int e) {
            // The pieces count from 0, while v.Row takes picture rows, so the region's top is
            // added.
            for (int y = top + b; y < top + e; ++y) {
                uint8_t* row = v.Row(y);
                // Fields are read times 8 and stored by their top 5 bits. At brightness 120 a
                // field of 10 is read as 80, becomes 96 and is stored as 12; a field of 31 is read
                // as 248, is limited to 255 and stays 31.
                for (int x = left; x <= right; ++x) px::WriteRgb<16>(row, x, f(px::ReadRgb<16>(row, x, nullptr)), nullptr);
            }
        });
        break;
    default: {
        const int n = v.bits / 8;
        // Tint and brightness leave the fourth byte as it is, and 24-bit pixels have none to
        // touch.
        const bool allFour = kind == Kind::Invert && n == 4;
        ParallelFor(rows, kMinRows, [&](int b, int e) {
            for (int y = top + b; y < top + e; ++y) {
                uint8_t* row = v.Row(y);
                for (int x = left; x <= right; ++x) {
                    uint8_t* p = row + static_cast<size_t>(x) * n;
                    // Bytes are stored blue, green, red, so the order is turned round on reading
                    // and again on writing.
                    const Rgb c = f(Rgb{p[2], p[1], p[0]});
                    p[0] = static_cast<uint8_t>(c.b);
                    p[1] = static_cast<uint8_t>(c.g);
                    p[2] = static_cast<uint8_t>(c.r);
                    if (allFour) p[3] = static_cast<uint8_t>(255 - p[3]);
                }
            }
        });
        break;
    }
    }
    SetResult(image, kDibOk, nullptr);
    return true;
}

} // namespace

const std::array<Rgb8, 16>& FixedBaseColours() {
    static const std::array<Rgb8, 16> base{{{255, 255, 255}, {0, 0, 0},       {255, 0, 0},     {0, 0, 255},
                                            {0, 255, 0},     {150, 150, 150}, {255, 255, 0},   {0, 150, 150},
                                            {150, 0, 150},   {150, 150, 0},   {0, 255, 255},   {255, 0, 255},
                                            {255, 120, 120}, {120, 255, 120}, {120, 120, 255}, {90, 90, 90}}};
    return base;
}

// With n = 256 there are g = 16 groups. Entry 18 is i = 1, j = 2, red at 15/16: 255 * 15 / 16 =
// 239. The last group still has the factor 1/16, so no group fades fully to black. For n = 0 the
// loop does not run and g = 0 divides nothing.
std::vector<Rgb8> FixedPalette(int n) {
    n = std::clamp(n, 0, 256);
    std::vector<Rgb8> out(static_cast<size_t>(n));
    const int g = (n + 15) / 16;
    const auto& base = FixedBaseColours();
    for (int k = 0; k < n; ++k) {
        const int i = k / 16, j = k % 16;
        const Rgb8 c = base[static_cast<size_t>(j)];
        out[static_cast<size_t>(k)] = {uint8_t(c.red * (g - i) / g), uint8_t(c.green * (g - i) / g),
                                       uint8_t(c.blue * (g - i) / g)};
    }
    return out;
}

bool MedianCutHistogram(const CDibImage& image, std::vector<uint16_t>& histogram) {
    // Cleared before the checks, so a refused picture leaves no old counts behind.
    histogram.clear();
    View v;
    if (!px::LockRead(image, v) || v.bits < 16) return false;
    histogram.assign(32768, 0);
    for (int s = 0; s < v.height; ++s) {
        const uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
        for (int x = 0; x < v.width; ++x) {
            const Rgb c = v.bits == 16 ? px::ReadRgb<16>(row, x, nullptr)
                          : v.bits == 24 ? px::ReadRgb<24>(row, x, nullptr)
                                         : px::ReadRgb<32>(row, x, nullptr);
            // Five bits a channel give indices up to 31 * 1024 + 31 * 32 + 31 = 32767; pure red
            // lands at 31 and pure blue at 31744.
            uint16_t& n = histogram[static_cast<size_t>((c.b >> 3) * 1024 + (c.g >> 3) * 32 + (c.r >> 3))];
            // Without the stop a 16-bit count would wrap to 0, and the commonest colour of a large
            // picture could look absent.
            if (n < 65535) ++n;
        }
    }
    return true;
}

// made stays false when the picture cannot be read, has fewer than 16 bits, the method is neither
// of the two computed ones, or popularity fails. All these cases end in the fixed palette, so the
// result has 256 entries in every case.
std::vector<Rgb8> MakePalette(const CDibImage& image, int method) {
    std::vector<imageload::RgbTriple> t(256);
    bool made = false;
    View v;
    if (px::LockRead(image, v) && v.bits >= 16) {
        if (method == kPalettePopularity) {
            made = imageload::Popularity(v.pixels, v.bits, v.width, v.height, t.data());
        } else if (method == kPaletteMedianCut) {
            std::vector<uint16_t> hist;
            if (MedianCutHistogram(image, hist)) {
                imageload::MedianCut(hist.data(), t.data(), 256);
                made = true;
            }
        }
    }
    if (!made) return FixedPalette(256);
    std::vector<Rgb8> out(256);
    for (size_t i = 0; i < 256; ++i) out[i] = {t[i].red, t[i].green, t[i].blue};
    return out;
}

bool ChangeDepth(CDibImage& image, int t) {
    View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, nullptr);
        return false;
    }
    if (t != 8 && t != 16 && t != 24 && t != 32) {
        SetResult(image, kDibBadArgument, nullptr);
        return false;
    }
    const int s = v.bits;
    // Nothing is touched here, not even the image's result code, which keeps its earlier value.
    if (t == s) return true;
    std::vector<Rgb8> palette;
    // The palette is counted from the old pixels, so it must be made before Install replaces them.
    // It stays empty for every other pair of depths, and the later steps use that as their test.
    if (s >= 16 && t == 8) palette = MakePalette(image, image.PaletteMethod());
    // At most 8 to 8 bits: the old table is copied (a 4-bit picture's 16
    // colours become entries 0 ... 15, the rest stay black).
    dib::Block block = NewBlock(v.block, v.width, v.height, t, s <= 8 ? v.table : nullptr,
                                s <= 8 ? v.tableCount : 0, NewPixels::kOverwritten);
    if (block.empty()) {
        SetResult(image, kDibNoColorTableCopy, nullptr);
        return false;
    }
    // The colour table follows the 54 bytes of headers; at 8 bits its 256 entries of 4 bytes push
    // the pixels 1024 bytes further.
    uint8_t* table = t == 8 ? block.data() + 54 : nullptr;
    // Must come before the conversion, which searches this table. The palette has entries only
    // when t is 8, so table is not null when the loop runs.
    for (size_t i = 0; i < palette.size(); ++i) px::SetTableRgb(table, static_cast<int>(i), ToRgb(palette[i]));
    const size_t rb = static_cast<size_t>(CDibImage::RowBytes(t, v.width));
    uint8_t* dst = block.data() + 54 + (t == 8 ? 1024 : 0);
    const int count = t == 8 ? 256 : 0;
    switch (s) {
    case 1: ConvertFrom<1>(v, t, dst, rb, table, count); break;
    case 4: ConvertFrom<4>(v, t, dst, rb, table, count); break;
    case 8: ConvertFrom<8>(v, t, dst, rb, table, count); break;
    case 16: ConvertFrom<16>(v, t, dst, rb, table, count); break;
    case 24: ConvertFrom<24>(v, t, dst, rb, table, count); break;
    default: ConvertFrom<32>(v, t, dst, rb, table, count); break;
    }
    // v still describes the replaced block from here on and must not be used again.
    Install(image, std::move(block));
    if (!palette.empty()) {
        LogPalette lp;
        lp.entries.reserve(palette.size());
        // The entries keep the order of the colour table, so an index means the same colour in
        // both.
        for (const Rgb8& c : palette) lp.entries.push_back({c.red, c.green, c.blue, 0});
        image.SetLogicalPalette(&lp);
        image.RebuildPalette();
    }
    SetResult(image, kDibOk, nullptr);
    return true;
}

// Pure red has the gray level 30 * 255 / 100 = 76; with the tint (255, 128, 0) it becomes (76, 38,
// 0). White gives the tint itself, black stays black.
Rgb8 TintColour(Rgb8 c, Rgb8 tint) {
    const int l = px::Brightness(c.red, c.green, c.blue);
    return {uint8_t(l * tint.red / 255), uint8_t(l * tint.green / 255), uint8_t(l * tint.blue / 255)};
}

bool ChangeBrightness(CDibImage& image, int b, int left, int top, int right, int bottom) {
    // Comes before the lock, so 100 succeeds even without a picture and sets no result code.
    if (b == 100) return true;
    b = std::clamp(b, 0, 200);
    // Above 100 a zero channel is lifted as well: b = 120 gives 306 & 255 = 50, and over 101 ...
    // 200 the lift runs from 1 to 254.
    return ApplyToRegion(
        image, Kind::Brightness,
        [b](Rgb c) { return Rgb{BrightnessChannel(c.r, b), BrightnessChannel(c.g, b), BrightnessChannel(c.b, b)}; },
        left, top, right, bottom);
}

bool Tint(CDibImage& image, Rgb8 colour, int left, int top, int right, int bottom) {
    return ApplyToRegion(
        image, Kind::Tint, [colour](Rgb c) { return ToRgb(TintColour(ToRgb8(c), colour)); }, left, top, right, bottom);
}

bool Invert(CDibImage& image, int left, int top, int right, int bottom) {
    return ApplyToRegion(
        image, Kind::Invert, [](Rgb c) { return Rgb{255 - c.r, 255 - c.g, 255 - c.b}; }, left, top, right, bottom);
}

bool MakeGray(CDibImage& image) {
    View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, nullptr);
        return false;
    }
    switch (v.bits) {
    case 4:
        // Changing the entries is enough here, because the pixels keep their indices.
        for (int i = 0; i < v.tableCount; ++i) {
            const Rgb c = px::TableRgb(v.table, i);
            const int l = px::Brightness(c.r, c.g, c.b);
            px::SetTableRgb(v.table, i, {l, l, l});
        }
        break;
    case 8: {
        // Must be filled before the ramp overwrites the table it is computed from. Indices beyond
        // the table map to 0.
        std::array<uint8_t, 256> map{};
        for (int i = 0; i < v.tableCount; ++i) {
            const Rgb c = px::TableRgb(v.table, i);
            map[static_cast<size_t>(i)] = static_cast<uint8_t>(px::Brightness(c.r, c.g, c.b));
        }
        for (int s = 0; s < v.height; ++s) {
            uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
            for (int x = 0; x < v.width; ++x) row[x] = map[row[x]];
        }
        // The pixels now hold gray levels, so entry j has to show level j.
        for (int j = 0; j < v.tableCount; ++j) px::SetTableRgb(v.table, j, {j, j, j});
        break;
    }
    case 16:
        ParallelFor(v.height, kMinRows, [&](int b, int e) {
            for (int s = b; s < e; ++s) {
                uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
                for (int x = 0; x < v.width; ++x) {
                    // The pixel is put together from two bytes, low byte first, which works
                    // whatever the byte order of the machine.
                    const unsigned w = static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
                    const unsigned r5 = (w >> 10) & 31, g5 = (w >> 5) & 31, b5 = w & 31;
                    const unsigned l = (g5 * 59 + r5 * 30 + b5 * 11) / 100;
                    // 1057 = 1024 + 32 + 1 copies the level into all three fields. Full red gives
                    // 31 * 30 / 100 = 9 and 9 * 1057 = 0x2529; the largest level, 31, gives
                    // 0x7FFF, so the top bit ends up clear.
                    const unsigned out = l * 1057;
                    row[2 * x] = static_cast<uint8_t>(out);
                    row[2 * x + 1] = static_cast<uint8_t>(out >> 8);
                }
            }
        });
        break;
    case 24:
    case 32: {
        const int n = v.bits / 8;
        ParallelFor(v.height, kMinRows, [&](int b, int e) {
            for (int s = b; s < e; ++s) {
                uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
                for (int x = 0; x < v.width; ++x) {
                    uint8_t* p = row + static_cast<size_t>(x) * n;
                    const uint8_t l = static_cast<uint8_t>(px::Brightness(p[2], p[1], p[0]));
                    // Bytes 0 to 2 are the colour; the fourth byte of a 32-bit pixel is not
                    // written.
                    p[0] = p[1] = p[2] = l;
                }
            }
        });
        break;
    }
    default: break;
    }
    image.RebuildPalette();
    SetResult(image, kDibOk, nullptr);
    return true;
}

} // namespace dornakell::ops
