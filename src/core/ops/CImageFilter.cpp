#include "ops/CImageFilter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "ops/Block.h"
#include "ops/ColourKernels.h"
#include "ops/GrayKernels.h"
#include "ops/Parallel.h"
#include "ops/PixelIo.h"

namespace dornakell::ops {

namespace {

using px::Rgb;
using px::View;

constexpr int kMinRows = 32;

// Exact unsigned n / d for n < 2^16 * 2 and d 1 ... 255 by a multiply:
// m = floor(2^32 / d) + 1 overshoots 1/d by less than 2^-32, which can never
// carry n / d past the next integer (those are at least 1/255 away).
struct Reciprocals {
    std::array<uint64_t, 256> m{};
    Reciprocals() {
        for (uint64_t d = 1; d < 256; ++d) m[d] = (uint64_t{1} << 32) / d + 1;
    }
};
const Reciprocals& Recip() {
    static const Reciprocals r;
    return r;
}
inline unsigned DivSmall(unsigned n, unsigned d, const Reciprocals& r) {
    return static_cast<unsigned>((uint64_t{n} * r.m[d]) >> 32);
}

struct Area {
    int x0, x1, y0, y1;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

Area WorkingArea(const CDibImage& image, int left, int top, int right, int bottom) {
    image.ClampRegion(left, top, right, bottom);
    return {std::max(left, 2), std::min(right, image.Width() - 2), std::max(top, 2), std::min(bottom, image.Height() - 2)};
}

// Brightness of every pixel, picture row y at plane[y * W].
template <int Bits>
void BrightnessPlane(const View& v, std::vector<uint8_t>& plane) {
    std::array<uint8_t, 256> lut{};
    if constexpr (Bits == 8)
        for (int i = 0; i < v.tableCount; ++i) {
            const Rgb c = px::TableRgb(v.table, i);
            lut[static_cast<size_t>(i)] = static_cast<uint8_t>(px::Brightness(c.r, c.g, c.b));
        }
    const int W = v.width;
    ParallelFor(v.height, kMinRows, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
            const uint8_t* row = v.Row(y);
            uint8_t* out = plane.data() + static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x) {
                if constexpr (Bits == 8) {
                    out[x] = lut[row[x]];
                } else {
                    const Rgb c = px::ReadRgb<Bits>(row, x, v.table);
                    out[x] = static_cast<uint8_t>(px::Brightness(c.r, c.g, c.b));
                }
            }
        }
    });
}

// The frame shared by the three neighbourhood filters: the old picture and
// its brightness are read, a copy of the whole block is written, and the
// copy replaces the block. body(y0, y1, src, dstView, plane, nearest) filters
// picture rows y0 ... y1 - 1 of the working area.
template <int Bits, class Body>
bool RunOnCopy(CDibImage& image, const View& v, const Area& a, Body body) {
    dib::Block copy;
    try {
        copy = image.ImageHandle();
    } catch (const std::bad_alloc&) {
        SetResult(image, kDibNoColorTableCopy, nullptr);
        return false;
    }
    if (!a.Empty()) {
        std::vector<uint8_t> plane;
        try {
            plane.resize(static_cast<size_t>(v.width) * static_cast<size_t>(v.height));
        } catch (const std::bad_alloc&) {
            SetResult(image, kDibNoColorTableCopy, nullptr);
            return false;
        }
        BrightnessPlane<Bits>(v, plane);
        View d = v;
        d.block = copy.data();
        d.pixels = copy.data() + (v.pixels - v.block);
        d.table = v.table ? copy.data() + (v.table - v.block) : nullptr;
        ParallelFor(a.y1 - a.y0 + 1, kMinRows, [&](int b, int e) {
            NearestColour nearest(v.table, v.tableCount);
            body(a.y0 + b, a.y0 + e, v, d, plane.data(), &nearest);
        });
    }
    Install(image, std::move(copy));
    SetResult(image, kDibOk, nullptr);
    return true;
}

// Asks for the row after the next one while this one is filtered: rows
// lie in memory from the bottom up, so each is a new forward run of a few
// pages that the hardware would only start to fetch on demand.
inline void PrefetchRow(const uint8_t* row, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(row + i);
}

inline int Clamp255(unsigned v) { return v > 255 ? 255 : static_cast<int>(v); }

template <int Bits>
struct Convolve {
    const Area& a;
    const Kernel3x3& k;
    void operator()(int y0, int y1, const View& s, const View& d, const uint8_t* plane, NearestColour* nc) const {
        const Reciprocals& r = Recip();
        const size_t W = static_cast<size_t>(s.width);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* below = plane + static_cast<size_t>(y + 1) * W;
            const uint8_t* cur = plane + static_cast<size_t>(y) * W;
            const uint8_t* above = plane + static_cast<size_t>(y - 1) * W;
            const uint8_t* srow = s.Row(y);
            uint8_t* drow = d.Row(y);
            for (int x = a.x0; x <= a.x1; ++x) {
                const unsigned S = k.weights[0] * below[x - 1] + k.weights[1] * below[x] + k.weights[2] * below[x + 1] +
                                   k.weights[3] * cur[x - 1] + k.weights[4] * cur[x] + k.weights[5] * cur[x + 1] +
                                   k.weights[6] * above[x - 1] + k.weights[7] * above[x] + k.weights[8] * above[x + 1];
                const unsigned F = S / k.divisor;
                const unsigned Lc = cur[x];
                Rgb c;
                if (Lc == 0) {
                    const int h = Clamp255(F / 2);
                    c = {h, h, h};
                } else {
                    const Rgb o = px::ReadRgb<Bits>(srow, x, s.table);
                    if (F <= 255) {
                        c = {Clamp255(DivSmall(unsigned(o.r) * F, Lc, r)), Clamp255(DivSmall(unsigned(o.g) * F, Lc, r)),
                             Clamp255(DivSmall(unsigned(o.b) * F, Lc, r))};
                    } else {
                        c = {Clamp255(unsigned(o.r) * F / Lc), Clamp255(unsigned(o.g) * F / Lc),
                             Clamp255(unsigned(o.b) * F / Lc)};
                    }
                }
                px::WriteRgb<Bits>(drow, x, c, nc);
            }
        }
    }
};

template <int Bits>
struct Edges {
    const Area& a;
    void operator()(int y0, int y1, const View& s, const View& d, const uint8_t* plane, NearestColour* nc) const {
        const size_t W = static_cast<size_t>(s.width);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* below = plane + static_cast<size_t>(y + 1) * W;
            const uint8_t* cur = plane + static_cast<size_t>(y) * W;
            const uint8_t* above = plane + static_cast<size_t>(y - 1) * W;
            const uint8_t* srow = s.Row(y);
            uint8_t* drow = d.Row(y);
            for (int x = a.x0; x <= a.x1; ++x) {
                const int b0 = below[x - 1], b1 = below[x], b2 = below[x + 1];
                const int b3 = cur[x - 1], b5 = cur[x + 1];
                const int b6 = above[x - 1], b7 = above[x], b8 = above[x + 1];
                const int d1 = std::abs((b1 + b2 + b5) / 3 - (b3 + b6 + b7) / 3);
                const int d2 = std::abs((b2 + b5 + b8) / 3 - (b0 + b3 + b6) / 3);
                const int d3 = std::abs((b0 + b1 + b3) / 3 - (b5 + b7 + b8) / 3);
                const int d4 = std::abs((b0 + b1 + b2) / 3 - (b6 + b7 + b8) / 3);
                const int D = std::max(std::max(d1, d2), std::max(d3, d4));
                if (D <= 20) continue;
                const Rgb o = px::ReadRgb<Bits>(srow, x, s.table);
                const Rgb c{std::min(o.r * 12 / 10, 255), std::min(o.g * 12 / 10, 255), std::min(o.b * 12 / 10, 255)};
                px::WriteRgb<Bits>(drow, x, c, nc);
            }
        }
    }
};

// The fifth smallest of nine (a fixed exchange network).
inline int Median9(std::array<int, 9> p) {
    auto s = [&](int i, int j) {
        if (p[i] > p[j]) std::swap(p[i], p[j]);
    };
    s(1, 2); s(4, 5); s(7, 8);
    s(0, 1); s(3, 4); s(6, 7);
    s(1, 2); s(4, 5); s(7, 8);
    s(0, 3); s(5, 8); s(4, 7);
    s(3, 6); s(1, 4); s(2, 5);
    s(4, 7); s(4, 2); s(6, 4);
    s(4, 2);
    return p[4];
}

// Position (0 ... 8, in the order P0 ... P8) of the fifth pixel after a
// stable sort by brightness: among the pixels of the median brightness, the
// one whose turn it is after those strictly darker.
inline int MedianPosition(const std::array<int, 9>& b) {
    const int m = Median9(b);
    int need = 4;
    for (int j = 0; j < 9; ++j) need -= b[j] < m;
    for (int j = 0; j < 9; ++j)
        if (b[j] == m && need-- == 0) return j;
    return 4;  // not reached
}

template <int Bits>
struct Median {
    const Area& a;
    void operator()(int y0, int y1, const View& s, const View& d, const uint8_t* plane, NearestColour* nc) const {
        const size_t W = static_cast<size_t>(s.width);
        constexpr int N = Bits / 8;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* rows[3] = {plane + static_cast<size_t>(y + 1) * W, plane + static_cast<size_t>(y) * W,
                                      plane + static_cast<size_t>(y - 1) * W};
            const uint8_t* srows[3] = {s.Row(y + 1), s.Row(y), s.Row(y - 1)};
            uint8_t* drow = d.Row(y);
            for (int x = a.x0; x <= a.x1; ++x) {
                const std::array<int, 9> b{rows[0][x - 1], rows[0][x], rows[0][x + 1], rows[1][x - 1], rows[1][x],
                                           rows[1][x + 1], rows[2][x - 1], rows[2][x], rows[2][x + 1]};
                const int p = MedianPosition(b);
                const uint8_t* src = srows[p / 3];
                const int sx = x - 1 + p % 3;
                if constexpr (Bits == 8) {
                    const Rgb c = px::TableRgb(s.table, src[sx]);
                    drow[x] = static_cast<uint8_t>((*nc)(c.r, c.g, c.b));
                } else {
                    std::memcpy(drow + static_cast<size_t>(x) * N, src + static_cast<size_t>(sx) * N, N);
                }
            }
        }
    }
};

// The bands of 64 rows an in-place filter cuts its area into, which the
// threads take one at a time as they come free (a thread the machine holds
// back then delays one band, not a fixed share of them), and the old rows
// just outside every band, saved before any band writes.
struct InPlaceBands {
    static constexpr int kBand = 64;
    const Area& a;
    int count;
    explicit InPlaceBands(const Area& area) : a(area), count((area.y1 - area.y0 + 1 + kBand - 1) / kBand) {}
    void Rows(int k, int& y0, int& y1) const {
        y0 = a.y0 + k * kBand;
        y1 = std::min(y0 + kBand, a.y1 + 1);
    }
    // saved: 2 × rowBytes a band, the row above it, then the row below it.
    void SaveBorders(const View& v, size_t rowBytes, uint8_t* saved) const {
        for (int k = 0; k < count; ++k) {
            int y0, y1;
            Rows(k, y0, y1);
            std::memcpy(saved + 2 * rowBytes * size_t(k), v.Row(y0 - 1), rowBytes);
            std::memcpy(saved + 2 * rowBytes * size_t(k) + rowBytes, v.Row(y1), rowBytes);
        }
    }
    template <class Band>
    void ForEach(Band band) const {
        std::atomic<int> next{0};
        ParallelFor(count, 1, [&](int, int) {
            for (int k = next++; k < count; k = next++) band(k);
        });
    }
};

// An in-place gray pass in bands: every band's two saved border rows and two
// work rows are allocated before any band writes (no memory: false, the
// picture untouched) and the borders saved; then, on the threads,
// band(y0, y1, above, lastBelow, work) for each band's rows y0 ... y1 - 1,
// with the old rows just outside it and two work rows of its own.
template <class Band>
bool RunGrayBands(CDibImage& image, const View& v, const Area& a, Band band) {
    if (a.Empty()) {
        SetResult(image, kDibOk, nullptr);
        return true;
    }
    const InPlaceBands bands(a);
    const size_t W = static_cast<size_t>(v.width);
    std::vector<uint8_t> saved, work;
    try {
        saved.resize(2 * W * static_cast<size_t>(bands.count));
        work.resize(2 * W * static_cast<size_t>(bands.count));
    } catch (const std::bad_alloc&) {
        SetResult(image, kDibNoColorTableCopy, nullptr);
        return false;
    }
    bands.SaveBorders(v, W, saved.data());
    bands.ForEach([&](int k) {
        int y0, y1;
        bands.Rows(k, y0, y1);
        const uint8_t* above = saved.data() + 2 * W * size_t(k);
        band(y0, y1, above, above + W, work.data() + 2 * W * size_t(k));
    });
    SetResult(image, kDibOk, nullptr);
    return true;
}

// The gray-ramp form of a neighbourhood filter, in place, in bands; a band
// keeps the old bytes of the row it is on and of the row before in two row
// buffers, so every output reads the picture as it was.
// rowKernel(out, below, cur, above, x0, x1) filters one row.
template <class RowKernel>
bool RunGrayInPlace(CDibImage& image, const View& v, const Area& a, RowKernel rowKernel) {
    const size_t W = static_cast<size_t>(v.width);
    return RunGrayBands(image, v, a, [&](int y0, int y1, const uint8_t* above, const uint8_t* lastBelow,
                                         uint8_t* work) {
        uint8_t* bufs[2] = {work, work + W};
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = v.Row(y);
            uint8_t* cur = bufs[(y - y0) & 1];
            std::memcpy(cur, row, W);
            const uint8_t* below = y + 1 == y1 ? lastBelow : v.Row(y + 1);
            if (y + 2 < y1) PrefetchRow(v.Row(y + 2), W);
            rowKernel(row, below, cur, above, a.x0, a.x1);
            above = cur;
        }
    });
}

// The gray-ramp median, in place, in the same bands, two rows at a time:
// both rows of a pair are read and written in one pass, and the old bytes
// of the pair's second row are kept for the next pair as it goes, so no
// row is copied first. A band of an odd number of rows ends with one row
// taken as RunGrayInPlace takes it.
bool RunGrayMedianInPlace(CDibImage& image, const View& v, const Area& a) {
    const size_t W = static_cast<size_t>(v.width);
    return RunGrayBands(image, v, a, [&](int y0, int y1, const uint8_t* above, const uint8_t* lastBelow,
                                         uint8_t* work) {
        uint8_t* keep[2] = {work, work + W};
        int y = y0, i = 0;
        for (; y + 1 < y1; y += 2, i ^= 1) {
            uint8_t* first = v.Row(y);
            uint8_t* second = v.Row(y + 1);
            const uint8_t* next = y + 2 == y1 ? lastBelow : v.Row(y + 2);
            if (y + 3 < y1) PrefetchRow(v.Row(y + 3), W);
            if (y + 4 < y1) PrefetchRow(v.Row(y + 4), W);
            gray::MedianRowPair(first, second, above, first, second, next, keep[i], a.x0, a.x1);
            above = keep[i];
        }
        if (y < y1) {
            uint8_t* row = v.Row(y);
            std::memcpy(keep[i], row, W);
            gray::MedianRow(row, lastBelow, keep[i], above, a.x0, a.x1);
        }
    });
}

// The 16-, 24- and 32-bit form, in place, cut into bands as the gray form:
// the old rows just outside every band are saved before any band writes;
// within a band the old row at y and the one before stay in two row
// buffers and the brightness of the three rows in use in three byte rows,
// each row's brightness computed once. Everything a band needs is
// allocated before the first write, so a failure leaves the picture as it
// was. rowKernel(out, rawBelow, rawCur, rawAbove, Lb, Lc, La, x0, x1,
// scratch) filters one row.
template <class RowKernel>
bool RunColourInPlace(CDibImage& image, const View& v, const Area& a, RowKernel rowKernel) {
    constexpr int kAhead = 4, kPiece = 512;
    if (a.Empty()) {
        SetResult(image, kDibOk, nullptr);
        return true;
    }
    const InPlaceBands bands(a);
    const size_t RB = v.rowBytes;
    const size_t W = static_cast<size_t>(v.width);
    const size_t Wp = (W + 2 + 31) & ~size_t{31};
    const size_t nb = static_cast<size_t>(bands.count);
    std::vector<uint8_t> saved, raw, lum, bytes;
    std::vector<uint16_t> words;
    std::vector<float> ratio;
    try {
        saved.resize(2 * RB * nb);
        raw.resize(2 * RB * nb);
        lum.resize(3 * Wp * nb);
        bytes.resize(Wp * nb);
        words.resize(Wp * nb);
        ratio.resize(Wp * nb);
    } catch (const std::bad_alloc&) {
        SetResult(image, kDibNoColorTableCopy, nullptr);
        return false;
    }
    bands.SaveBorders(v, RB, saved.data());
    bands.ForEach([&](int k) {
        const size_t K = static_cast<size_t>(k);
        int y0, y1;
        bands.Rows(k, y0, y1);
        const uint8_t* above = saved.data() + 2 * RB * K;
        const uint8_t* lastBelow = above + RB;
        uint8_t* bufs[2] = {raw.data() + 2 * RB * K, raw.data() + 2 * RB * K + RB};
        uint8_t* La = lum.data() + 3 * Wp * K;
        uint8_t* Lc = La + Wp;
        uint8_t* Lb = Lc + Wp;
        const colour::Scratch s{words.data() + Wp * K, ratio.data() + Wp * K, bytes.data() + Wp * K};
        colour::BrightnessRow(v.bits, above, v.width, La);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = v.Row(y);
            uint8_t* cur = bufs[(y - y0) & 1];
            std::memcpy(cur, row, RB);
            if (y == y0) colour::BrightnessRow(v.bits, cur, v.width, Lc);
            const uint8_t* below = y + 1 == y1 ? lastBelow : v.Row(y + 1);
            colour::BrightnessRow(v.bits, below, v.width, Lb);
            // The row kAhead rows on is asked for a part at a time between
            // pieces of this row, so that its reads overlap the work instead
            // of stalling in one burst (rows past the band are the next
            // band's first rows on one thread). The pieces are of equal
            // width, at most kPiece, so that none is short.
            const uint8_t* ahead = y + kAhead <= a.y1 + 1 ? v.Row(y + kAhead) : nullptr;
            const int n = a.x1 - a.x0 + 1, pieces = (n + kPiece - 1) / kPiece;
            const size_t lines = (RB + 63) / 64, perPiece = lines / size_t(pieces) + 1;
            size_t line = 0;
            for (int i = 0; i < pieces; ++i) {
                for (size_t q = 0; ahead && q < perPiece && line < lines; ++q, ++line)
                    __builtin_prefetch(ahead + 64 * line, 0, 2);
                const int px0 = a.x0 + static_cast<int>(int64_t{n} * i / pieces);
                const int px1 = a.x0 + static_cast<int>(int64_t{n} * (i + 1) / pieces) - 1;
                rowKernel(row, below, cur, above, Lb, Lc, La, px0, px1, s);
            }
            above = cur;
            uint8_t* t = La;
            La = Lc;
            Lc = Lb;
            Lb = t;
        }
    });
    SetResult(image, kDibOk, nullptr);
    return true;
}

bool TrueColour(const View& v) { return v.bits == 16 || v.bits == 24 || v.bits == 32; }

// True when the picture is an 8-bit gray ramp with something to filter.
bool GrayRamp(const View& v) { return v.bits == 8 && gray::IsGrayRamp(v.table, v.tableCount); }

// Dispatch of a neighbourhood filter over the depths it works on.
template <template <int> class Filter, class... Extra>
bool RunFilter(CDibImage& image, int left, int top, int right, int bottom, const Extra&... extra) {
    View v;
    if (!px::Lock(image, v)) {
        SetResult(image, kDibNoImage, nullptr);
        return false;
    }
    if (v.bits == 1) return false;
    const Area a = WorkingArea(image, left, top, right, bottom);
    switch (v.bits) {
    case 8: return RunOnCopy<8>(image, v, a, Filter<8>{a, extra...});
    case 16: return RunOnCopy<16>(image, v, a, Filter<16>{a, extra...});
    case 24: return RunOnCopy<24>(image, v, a, Filter<24>{a, extra...});
    case 32: return RunOnCopy<32>(image, v, a, Filter<32>{a, extra...});
    default: return RunOnCopy<8>(image, v, Area{1, 0, 1, 0}, Filter<8>{a, extra...});  // 4 bits: unchanged copy
    }
}

// Moves a colour to brightness T one step of every component at a time.
inline Rgb MoveToBrightness(Rgb c, int T) {
    int L = px::Brightness(c.r, c.g, c.b);
    while (L < T) {
        if (c.r < 255) ++c.r;
        if (c.g < 255) ++c.g;
        if (c.b < 255) ++c.b;
        L = px::Brightness(c.r, c.g, c.b);
    }
    while (L > T) {
        if (c.r > 0) --c.r;
        if (c.g > 0) --c.g;
        if (c.b > 0) --c.b;
        L = px::Brightness(c.r, c.g, c.b);
    }
    return c;
}

// MoveToBrightness in runs of steps instead of one step at a time: while
// the same components move, every step moves 30 r + 59 g + 11 b by the sum
// w of their weights, so the steps to the first whose brightness is T
// (going up: the sum reaches 100 T; going down: it falls to 100 T + 99)
// are counted by a division, and a run ends there or where one more
// component reaches 255 (or 0) and stops moving. At most four runs; the
// divisions by multiplies (the counts are below 2^16).
inline Rgb MoveInRuns(Rgb c, int T) {
    const Reciprocals& rec = Recip();
    int L = px::Brightness(c.r, c.g, c.b);
    while (L < T) {
        const int w = 30 * (c.r < 255) + 59 * (c.g < 255) + 11 * (c.b < 255);
        const int S = 30 * c.r + 59 * c.g + 11 * c.b;
        int k = static_cast<int>(DivSmall(static_cast<unsigned>(100 * T - S + w - 1), static_cast<unsigned>(w), rec));
        if (c.r < 255) k = std::min(k, 255 - c.r);
        if (c.g < 255) k = std::min(k, 255 - c.g);
        if (c.b < 255) k = std::min(k, 255 - c.b);
        if (c.r < 255) c.r += k;
        if (c.g < 255) c.g += k;
        if (c.b < 255) c.b += k;
        L = px::Brightness(c.r, c.g, c.b);
    }
    while (L > T) {
        const int w = 30 * (c.r > 0) + 59 * (c.g > 0) + 11 * (c.b > 0);
        const int S = 30 * c.r + 59 * c.g + 11 * c.b;
        int k = static_cast<int>(DivSmall(static_cast<unsigned>(S - (100 * T + 99) + w - 1), static_cast<unsigned>(w), rec));
        if (c.r > 0) k = std::min(k, c.r);
        if (c.g > 0) k = std::min(k, c.g);
        if (c.b > 0) k = std::min(k, c.b);
        if (c.r > 0) c.r -= k;
        if (c.g > 0) c.g -= k;
        if (c.b > 0) c.b -= k;
        L = px::Brightness(c.r, c.g, c.b);
    }
    return c;
}

// A move no component clamps is the shift of every component by T - L
// (one run), so most colours take just that; the others take the runs.
template <int Bits>
void StretchTrueColour(const View& v, int left, int top, int right, int bottom, const std::array<int, 256>& T) {
    std::array<int, 256> shift{};
    for (int L = 0; L < 256; ++L) shift[static_cast<size_t>(L)] = T[static_cast<size_t>(L)] - L;
    // 24 bits: the shifts in byte lanes where the processor allows it, up
    // and down by table[L] & 255 and table[L] >> 8.
    std::array<uint16_t, 256> table{};
    for (size_t L = 0; L < 256; ++L)
        table[L] = static_cast<uint16_t>(std::max(shift[L], 0) | std::max(-shift[L], 0) << 8);
    const int n = right - left + 1;
    ParallelFor(bottom - top + 1, kMinRows, [&](int b, int e) {
        // The brightness of a row's pixels first, in lanes.
        std::vector<uint8_t> L(static_cast<size_t>(n));
        std::vector<uint32_t> slow(Bits == 24 ? 2 * static_cast<size_t>(n) : 0);
        for (int y = top + b; y < top + e; ++y) {
            uint8_t* row = v.Row(y);
            int done = 0;
            if constexpr (Bits == 24) {
                int slowCount = 0;
                done = colour::ShiftRow24(row + static_cast<size_t>(left) * 3, n, table.data(), slow.data(), slowCount);
                for (int i = 0; i < slowCount; ++i) {
                    const uint32_t o = slow[2 * size_t(i) + 1];
                    const Rgb c{int(o >> 16), int((o >> 8) & 255), int(o & 255)};
                    const Rgb m = MoveInRuns(c, T[static_cast<size_t>(px::Brightness(c.r, c.g, c.b))]);
                    uint8_t* p = row + static_cast<size_t>(left + int(slow[2 * size_t(i)])) * 3;
                    p[0] = static_cast<uint8_t>(m.b);
                    p[1] = static_cast<uint8_t>(m.g);
                    p[2] = static_cast<uint8_t>(m.r);
                }
            }
            colour::BrightnessRow(Bits, row + static_cast<size_t>(left + done) * (Bits / 8), n - done, L.data());
            for (int x = left + done; x <= right; ++x) {
                const Rgb o = px::ReadRgb<Bits>(row, x, nullptr);
                const uint8_t l = L[static_cast<size_t>(x - left - done)];
                const int d = shift[l];
                Rgb c{o.r + d, o.g + d, o.b + d};
                if (static_cast<unsigned>(c.r | c.g | c.b) > 255u) c = MoveInRuns(o, T[l]);
                if constexpr (Bits == 16) {
                    px::WriteRgb<16>(row, x, c, nullptr);
                } else {
                    // The colour bytes only; a 32-bit pixel keeps its top byte.
                    uint8_t* p = row + static_cast<size_t>(x) * (Bits / 8);
                    p[0] = static_cast<uint8_t>(c.b);
                    p[1] = static_cast<uint8_t>(c.g);
                    p[2] = static_cast<uint8_t>(c.r);
                }
            }
        }
    });
}

// Brightness, red, blue and green counts of columns left ... right of a
// 16-, 24- or 32-bit row, in two sets (even and odd columns) so that runs
// of equal colours do not wait on one another.
template <int Bits>
void CountTrueColour(const uint8_t* row, int left, int right, std::array<uint32_t, 2 * 1024>& count) {
    auto add = [&](int x, size_t set) {
        const Rgb c = px::ReadRgb<Bits>(row, x, nullptr);
        uint32_t* k = count.data() + set;
        ++k[static_cast<size_t>(px::Brightness(c.r, c.g, c.b))];
        ++k[static_cast<size_t>(kHistRed + c.r)];
        ++k[static_cast<size_t>(kHistBlue + c.b)];
        ++k[static_cast<size_t>(kHistGreen + c.g)];
    };
    int x = left;
    for (; x + 1 <= right; x += 2) {
        add(x, 0);
        add(x + 1, 1024);
    }
    if (x <= right) add(x, 0);
}

} // namespace

bool CImageFilter::Bind(CDibImage* image) {
    if (image) m_image = image;
    return m_image != nullptr;
}

bool CImageFilter::Convolve3x3(int left, int top, int right, int bottom, const Kernel3x3* kernel, CDibImage* image) {
    if (!Bind(image)) return false;
    const Kernel3x3& k = kernel ? *kernel : kLowPassKernel;
    if (k.divisor == 0) return false;
    gray::ConvolvePlan plan;
    View v;
    if (px::Lock(*m_image, v) && (GrayRamp(v) || TrueColour(v)) && gray::ConvolvePlan::Make(k, plan)) {
        const Area a = WorkingArea(*m_image, left, top, right, bottom);
        if (TrueColour(v))
            return RunColourInPlace(*m_image, v, a,
                                    [&](uint8_t* o, const uint8_t*, const uint8_t* c, const uint8_t*, const uint8_t* Lb,
                                        const uint8_t* Lc, const uint8_t* La, int x0, int x1, const colour::Scratch& s) {
                                        colour::ConvolveRow(v.bits, o, c, Lb, Lc, La, x0, x1, plan, s);
                                    });
        return RunGrayInPlace(*m_image, v, a, [&](uint8_t* o, const uint8_t* b, const uint8_t* c, const uint8_t* u,
                                                  int x0, int x1) { gray::ConvolveRow(o, b, c, u, x0, x1, plan); });
    }
    return RunFilter<Convolve>(*m_image, left, top, right, bottom, k);
}

bool CImageFilter::HighlightEdges(int left, int top, int right, int bottom, CDibImage* image) {
    if (!Bind(image)) return false;
    View v;
    if (px::Lock(*m_image, v) && GrayRamp(v))
        return RunGrayInPlace(*m_image, v, WorkingArea(*m_image, left, top, right, bottom), gray::EdgesRow);
    if (px::Lock(*m_image, v) && TrueColour(v))
        return RunColourInPlace(*m_image, v, WorkingArea(*m_image, left, top, right, bottom),
                                [&](uint8_t* o, const uint8_t*, const uint8_t* c, const uint8_t*, const uint8_t* Lb,
                                    const uint8_t* Lc, const uint8_t* La, int x0, int x1, const colour::Scratch& s) {
                                    colour::EdgesRow(v.bits, o, c, Lb, Lc, La, x0, x1, s);
                                });
    return RunFilter<Edges>(*m_image, left, top, right, bottom);
}

bool CImageFilter::Median3x3(int left, int top, int right, int bottom, CDibImage* image) {
    if (!Bind(image)) return false;
    View v;
    if (px::Lock(*m_image, v) && GrayRamp(v))
        return RunGrayMedianInPlace(*m_image, v, WorkingArea(*m_image, left, top, right, bottom));
    if (px::Lock(*m_image, v) && TrueColour(v))
        return RunColourInPlace(*m_image, v, WorkingArea(*m_image, left, top, right, bottom),
                                [&](uint8_t* o, const uint8_t* b, const uint8_t* c, const uint8_t* u, const uint8_t* Lb,
                                    const uint8_t* Lc, const uint8_t* La, int x0, int x1, const colour::Scratch& s) {
                                    colour::MedianRow(v.bits, o, b, c, u, Lb, Lc, La, x0, x1, s);
                                });
    return RunFilter<Median>(*m_image, left, top, right, bottom);
}

std::vector<int32_t> CImageFilter::ContrastHistogram(int left, int top, int right, int bottom, const uint8_t* pixels,
                                                     const uint8_t* table, int rowBytes) const {
    if (!m_image || !m_image->HasImage() || !pixels) return {};
    std::vector<int32_t> h;
    try {
        h.assign(kHistSize, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Only the region's columns count: the rows are those of the whole picture.
    m_image->ClampRegion(left, top, right, bottom);
    const int H = m_image->Height(), bits = m_image->BitsPerPixel();
    // Counts of the region's columns over every row of the picture.
    std::vector<uint32_t> count(1024, 0);
    if (bits <= 8) {
        // Palette pictures: count the indices, then each index's colour once.
        // Four partial counts keep runs of equal bytes from waiting on one
        // another; blocks of rows count on the threads and add their counts
        // (integers: the sum does not depend on the order).
        std::vector<uint32_t> idx(4 * 256, 0);
        std::mutex merge;
        ParallelFor(H, 256, [&](int b, int e) {
            std::array<uint32_t, 4 * 256> local{};
            for (int s = b; s < e; ++s) {
                const uint8_t* row = pixels + static_cast<size_t>(s) * static_cast<size_t>(rowBytes);
                int x = left;
                if (bits == 8) {
                    for (; x + 3 <= right; x += 4) {
                        ++local[row[x]];
                        ++local[256 + row[x + 1]];
                        ++local[512 + row[x + 2]];
                        ++local[768 + row[x + 3]];
                    }
                    for (; x <= right; ++x) ++local[row[x]];
                } else {
                    for (; x <= right; ++x)
                        ++local[static_cast<size_t>(bits == 4 ? px::Get4(row, x) : px::Get1(row, x))];
                }
            }
            std::lock_guard<std::mutex> lock(merge);
            for (size_t i = 0; i < local.size(); ++i) idx[i] += local[i];
        });
        for (int i = 0; i < 256; ++i) {
            const uint32_t n = idx[size_t(i)] + idx[size_t(256 + i)] + idx[size_t(512 + i)] + idx[size_t(768 + i)];
            if (n == 0) continue;
            const Rgb c = px::TableRgb(table, i);
            count[static_cast<size_t>(px::Brightness(c.r, c.g, c.b))] += n;
            count[static_cast<size_t>(kHistRed + c.r)] += n;
            count[static_cast<size_t>(kHistBlue + c.b)] += n;
            count[static_cast<size_t>(kHistGreen + c.g)] += n;
        }
    }
    if (bits > 8) {
        // 16-, 24- and 32-bit rows count in blocks on the threads, as above.
        std::mutex merge;
        ParallelFor(H, 256, [&](int b, int e) {
            std::array<uint32_t, 2 * 1024> local{};
            for (int s = b; s < e; ++s) {
                const uint8_t* row = pixels + static_cast<size_t>(s) * static_cast<size_t>(rowBytes);
                switch (bits) {
                case 16: CountTrueColour<16>(row, left, right, local); break;
                case 24: CountTrueColour<24>(row, left, right, local); break;
                default: CountTrueColour<32>(row, left, right, local); break;
                }
            }
            std::lock_guard<std::mutex> lock(merge);
            for (size_t i = 0; i < 1024; ++i) count[i] += local[i] + local[1024 + i];
        });
    }
    count[kHistBrightness] = count[kHistRed] = count[kHistBlue] = count[kHistGreen] = 0;
    const uint32_t m = *std::max_element(count.begin(), count.end());
    if (m == 0) {
        h[kHistLow] = 255;
        h[kHistHigh] = 0;
        return h;
    }
    // Products in 64 bits: a count times 255 overflows 32 bits on large pictures.
    for (int i = 0; i < 1024; ++i) h[static_cast<size_t>(i)] = static_cast<int32_t>(uint64_t{count[static_cast<size_t>(i)]} * 255 / m);
    const int32_t d = *std::max_element(h.begin(), h.begin() + 1024);
    const int32_t t = d / 25;
    h[kHistPeak] = d;
    h[kHistThreshold] = t;
    int low = 255, high = 0;
    for (int i = 0; i < 256; ++i)
        if (h[static_cast<size_t>(i)] >= t) { low = i; break; }
    for (int i = 255; i >= 0; --i)
        if (h[static_cast<size_t>(i)] >= t) { high = i; break; }
    h[kHistLow] = low;
    h[kHistHigh] = high;
    return h;
}

bool CImageFilter::StretchContrast(int left, int top, int right, int bottom, CDibImage* image) {
    if (!Bind(image)) return false;
    CDibImage& img = *m_image;
    View v;
    if (!px::Lock(img, v)) {
        SetResult(img, kDibNoImage, nullptr);
        return false;
    }
    if (v.bits == 1) return false;
    int whole = 0, small = 0;
    img.ClampRegion(left, top, right, bottom, &whole, &small);
    const std::vector<int32_t> h =
        ContrastHistogram(left, top, right, bottom, v.pixels, v.table, static_cast<int>(v.rowBytes));
    if (h.empty()) return false;
    const int low = h[kHistLow], high = h[kHistHigh], t = h[kHistThreshold];
    if (low >= 253 && high <= 2) return true;
    if (high < low) return true;  // no brightness above the threshold: nothing to stretch
    std::array<int, 256> T{};
    for (int L = 0; L < 256; ++L) {
        const double f = std::max(L - low, 0) * 256.0 / (high - low + 1);
        T[static_cast<size_t>(L)] = std::min(static_cast<int>(std::trunc(f)), 255);
    }
    if (v.bits <= 8) {
        const std::vector<uint8_t> oldTable(v.table, v.table + 4 * v.tableCount);
        const bool tableChanges = whole || !small;
        if (tableChanges) {
            for (int i = 0; i < v.tableCount; ++i) {
                const Rgb c = px::TableRgb(v.table, i);
                const int L = px::Brightness(c.r, c.g, c.b);
                px::SetTableRgb(v.table, i, L <= t ? Rgb{0, 0, 0} : MoveToBrightness(c, T[static_cast<size_t>(L)]));
            }
            img.RebuildPalette();
        }
        if (!whole) {
            NearestColour nearest(v.table, v.tableCount);
            for (int y = 0; y < v.height; ++y) {
                uint8_t* row = v.Row(y);
                const bool rowInside = y >= top && y <= bottom;
                for (int x = 0; x < v.width; ++x) {
                    const bool inside = rowInside && x >= left && x <= right;
                    if (!inside && !tableChanges) continue;
                    const int idx = v.bits == 8 ? row[x] : px::Get4(row, x);
                    Rgb c = px::TableRgb(oldTable.data(), idx);
                    if (inside) c = MoveToBrightness(c, T[static_cast<size_t>(px::Brightness(c.r, c.g, c.b))]);
                    const int n = nearest(c.r, c.g, c.b);
                    if (v.bits == 8) row[x] = static_cast<uint8_t>(n);
                    else px::Set4(row, x, n);
                }
            }
        }
        return true;
    }
    switch (v.bits) {
    case 16: StretchTrueColour<16>(v, left, top, right, bottom, T); break;
    case 24: StretchTrueColour<24>(v, left, top, right, bottom, T); break;
    default: StretchTrueColour<32>(v, left, top, right, bottom, T); break;
    }
    return true;
}

} // namespace dornakell::ops
