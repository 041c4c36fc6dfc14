// The two palette makers of the colour reduction: popularity and median
// cut, both on the 5-5-5 colour cube (32768 cells).
#include <algorithm>
#include <numeric>

#include "raster/CDibImage.h"
#include "raster/ImageLoad.h"
#include "raster/codecs/Codec.h"

namespace dornakell::imageload {

namespace {

constexpr int kCells = 32768;

// Red sits in the low five bits, green in the middle and blue on top, the order At() uses too. For
// example (200, 100, 50) gives 6 * 1024 + 12 * 32 + 25 = 6553.
inline int CellOf(uint8_t r, uint8_t g, uint8_t b) { return (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3); }

// The 8-bit value a 5-bit cell coordinate stands for (0 -> 0, 31 -> 255).
inline int Expand5(int v) { return (v << 3) | (v >> 2); }

// Every check comes before the first call of fn, so false means fn never ran and the caller's
// tallies are still empty.
template <class Fn>
bool ForEachPixel(const uint8_t* pixels, int bits, int width, int height, Fn fn) {
    if (!pixels || width <= 0 || height <= 0 || (bits != 16 && bits != 24 && bits != 32)) return false;
    const size_t row = static_cast<size_t>(CDibImage::RowBytes(bits, width));
    if (row == 0) return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * row;
        for (int x = 0; x < width; ++x) {
            uint8_t r, g, b;
            detail::RgbAt(p, bits, x, r, g, b);
            fn(r, g, b);
        }
    }
    return true;
}

} // namespace

// Counts into a local vector and swaps it in only on success, so a refused picture leaves the
// caller's histogram as it was. The result has the 32768 entries and the cell order that MedianCut
// reads.
bool ColorHistogram555(const uint8_t* pixels, int bitsPerPixel, int width, int height,
                       std::vector<uint16_t>& histogram) {
    std::vector<uint16_t> h(kCells, 0);
    const bool ok = ForEachPixel(pixels, bitsPerPixel, width, height, [&](uint8_t r, uint8_t g, uint8_t b) {
        uint16_t& c = h[static_cast<size_t>(CellOf(r, g, b))];
        // Stops at 65535, because a wrap to 0 would make a very common colour look absent.
        if (c < 65535) ++c;
    });
    if (ok) histogram.swap(h);
    return ok;
}

// Takes the up to 256 fullest cells and gives each the mean of its pixels' full 8-bit values, not
// the cell's nominal colour. The table must have room for 256 entries; unused ones are zeroed, and
// on false it is left untouched.
bool Popularity(const uint8_t* pixels, int bitsPerPixel, int width, int height, RgbTriple* table) {
    if (!table) return false;
    std::vector<uint32_t> count(kCells, 0);
    std::vector<uint64_t> sum(3 * kCells, 0);
    const bool ok = ForEachPixel(pixels, bitsPerPixel, width, height, [&](uint8_t r, uint8_t g, uint8_t b) {
        const size_t c = static_cast<size_t>(CellOf(r, g, b));
        ++count[c];
        sum[3 * c] += r;
        sum[3 * c + 1] += g;
        sum[3 * c + 2] += b;
    });
    if (!ok) return false;
    std::vector<int> cells;
    for (int c = 0; c < kCells; ++c)
        if (count[static_cast<size_t>(c)]) cells.push_back(c);
    // Most frequent first; among equals the lower cell first.
    const size_t n = std::min<size_t>(256, cells.size());
    // Only the first n places need to be in order. The tie-break on cell number makes the palette
    // the same on every run.
    std::partial_sort(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(n), cells.end(), [&](int a, int b) {
        const uint32_t ca = count[static_cast<size_t>(a)], cb = count[static_cast<size_t>(b)];
        return ca != cb ? ca > cb : a < b;
    });
    for (size_t i = 0; i < 256; ++i) {
        if (i >= n) {
            table[i] = RgbTriple{};
            continue;
        }
        const size_t c = static_cast<size_t>(cells[i]);
        // Never zero, since only occupied cells were listed. Adding k / 2 rounds to nearest: reds
        // 8, 9 and 9 sum to 26, and (26 + 1) / 3 gives 9.
        const uint64_t k = count[c];
        table[i] = RgbTriple{static_cast<uint8_t>((sum[3 * c] + k / 2) / k),
                             static_cast<uint8_t>((sum[3 * c + 1] + k / 2) / k),
                             static_cast<uint8_t>((sum[3 * c + 2] + k / 2) / k)};
    }
    return true;
}

namespace {

struct Box {
    int lo[3];  // red, green, blue cell coordinates, inclusive
    int hi[3];
    uint64_t count = 0;
};

inline uint16_t At(const uint16_t* h, int r, int g, int b) { return h[b * 1024 + g * 32 + r]; }

// Shrinks the box to its occupied cells and counts them; false when empty.
bool Shrink(const uint16_t* h, Box& box) {
    // Starts inverted, so the first occupied cell sets both bounds.
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    uint64_t total = 0;
    for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
                const uint16_t c = At(h, r, g, b);
                if (!c) continue;
                total += c;
                const int v[3] = {r, g, b};
                for (int d = 0; d < 3; ++d) {
                    lo[d] = std::min(lo[d], v[d]);
                    hi[d] = std::max(hi[d], v[d]);
                }
            }
    box.count = total;
    // An empty box gets count 0 but keeps its old bounds.
    if (!total) return false;
    std::copy(lo, lo + 3, box.lo);
    std::copy(hi, hi + 3, box.hi);
    return true;
}

// Mean colour of the box weighted by cell counts. The histogram no longer holds the exact pixel
// values, so each cell counts as its expanded 8-bit colour.
RgbTriple MeanOf(const uint16_t* h, const Box& box) {
    uint64_t s[3] = {0, 0, 0}, total = 0;
    for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
                const uint64_t c = At(h, r, g, b);
                total += c;
                s[0] += c * static_cast<uint64_t>(Expand5(r));
                s[1] += c * static_cast<uint64_t>(Expand5(g));
                s[2] += c * static_cast<uint64_t>(Expand5(b));
            }
    if (!total) return {};
    return RgbTriple{static_cast<uint8_t>((s[0] + total / 2) / total),
                     static_cast<uint8_t>((s[1] + total / 2) / total),
                     static_cast<uint8_t>((s[2] + total / 2) / total)};
}

} // namespace

// Starts from one box around all occupied cells and keeps splitting until there are enough boxes
// or none can be divided. Returns the number of entries filled, which is below colors when the
// picture has fewer occupied cells; the remaining entries up to colors stay zero.
int MedianCut(const uint16_t* histogram, RgbTriple* table, int colors) {
    if (!table) return 0;
    colors = std::clamp(colors, 0, 256);
    for (int i = 0; i < colors; ++i) table[i] = RgbTriple{};
    if (!histogram || colors == 0) return 0;
    std::vector<Box> boxes;
    Box all{{0, 0, 0}, {31, 31, 31}, 0};
    if (!Shrink(histogram, all)) return 0;
    boxes.push_back(all);
    while (static_cast<int>(boxes.size()) < colors) {
        // The most populous box that still spans more than one cell.
        int pick = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            if (b.lo[0] == b.hi[0] && b.lo[1] == b.hi[1] && b.lo[2] == b.hi[2]) continue;
            // The strict comparison keeps the earliest box among equal counts.
            if (pick < 0 || b.count > boxes[static_cast<size_t>(pick)].count) pick = static_cast<int>(i);
        }
        if (pick < 0) break;
        // A copy, because the push_back below may move the vector's storage.
        Box box = boxes[static_cast<size_t>(pick)];
        int dim = 0;
        // On equal lengths red wins over green, and green over blue.
        for (int d = 1; d < 3; ++d)
            if (box.hi[d] - box.lo[d] > box.hi[dim] - box.lo[dim]) dim = d;
        // Counts of the slices along that side, then the median slice.
        uint64_t slice[32] = {};
        for (int b = box.lo[2]; b <= box.hi[2]; ++b)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
                    const int v[3] = {r, g, b};
                    slice[v[dim]] += At(histogram, r, g, b);
                }
        uint64_t acc = 0;
        int split = box.lo[dim];
        // Stops short of the last slice so that the high half is never left without one. With
        // slice counts 5, 1, 4 the split falls after the first, as 2 * 5 >= 10; with 1, 1, 8 the
        // half is never reached and the split stays after the second.
        for (int s = box.lo[dim]; s < box.hi[dim]; ++s) {
            acc += slice[s];
            split = s;
            if (2 * acc >= box.count) break;
        }
        Box low = box, high = box;
        low.hi[dim] = split;
        high.lo[dim] = split + 1;
        // Neither half can be empty: the box was already shrunk, so its first and last slices
        // along dim are both occupied. The calls are needed for the new counts and the tighter
        // bounds.
        Shrink(histogram, low);
        Shrink(histogram, high);
        // The low half takes the old place and the high half goes to the end, so each round adds
        // exactly one box.
        boxes[static_cast<size_t>(pick)] = low;
        boxes.push_back(high);
    }
    for (size_t i = 0; i < boxes.size(); ++i) table[i] = MeanOf(histogram, boxes[i]);
    return static_cast<int>(boxes.size());
}

} // namespace dornakell::imageload
