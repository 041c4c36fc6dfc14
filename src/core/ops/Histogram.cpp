/*
 * Turns a picture into four sets of 256 bar heights and lays the bars out for drawing. The pixels
 * are read under a lock and counted in one pass, the counts are scaled in place against one common
 * maximum, and the geometry functions then place a finished array inside a chart rectangle.
 * Scaling must follow counting, since the bars use the stored values directly as pixel heights.
 */
#include "ops/Histogram.h"

#include <algorithm>

#include "ops/PixelIo.h"

namespace dornakell::ops {

bool CountHistogram(const CDibImage& image, HistogramBlock& block) {
    block = HistogramBlock{};
    px::View v;
    if (!px::LockRead(image, v)) return false;
    // Counts in 64 bits; they are stored once the picture is counted.
    std::vector<uint64_t> n(1024, 0);
    // One flat array holds four runs of 256 bins, gray first, so a pixel raises exactly four
    // counters.
    auto add = [&](int r, int g, int b, int gray) {
        ++n[static_cast<size_t>(gray)];
        ++n[static_cast<size_t>(256 + r)];
        ++n[static_cast<size_t>(512 + g)];
        ++n[static_cast<size_t>(768 + b)];
    };
    for (int s = 0; s < v.height; ++s) {
        const uint8_t* row = v.pixels + static_cast<size_t>(s) * v.rowBytes;
        for (int x = 0; x < v.width; ++x) {
            px::Rgb c;
            switch (v.bits) {
            case 1: c = px::TableRgb(v.table, px::Get1(row, x)); break;
            case 4: c = px::ReadRgb<4>(row, x, v.table); break;
            case 8: c = px::ReadRgb<8>(row, x, v.table); break;
            case 16: {
                c = px::ReadRgb<16>(row, x, nullptr);
                // Dividing by 8 gets back the five-bit fields: 248, 248, 248 becomes 31 each, and
                // 3100 * 8 / 100 gives gray 248.
                add(c.r, c.g, c.b, ((30 * (c.r / 8) + 59 * (c.g / 8) + 11 * (c.b / 8)) * 8) / 100);
                // Skips the shared add below, which would count this pixel twice.
                continue;
            }
            case 24: c = px::ReadRgb<24>(row, x, nullptr); break;
            default: c = px::ReadRgb<32>(row, x, nullptr); break;
            }
            add(c.r, c.g, c.b, px::Brightness(c.r, c.g, c.b));
        }
    }
    for (size_t i = 0; i < 256; ++i) {
        // A picture has fewer than 2^31 pixels (its block is below 2 GB).
        block.gray[i] = static_cast<int32_t>(n[i]);
        block.red[i] = static_cast<int32_t>(n[256 + i]);
        block.green[i] = static_cast<int32_t>(n[512 + i]);
        block.blue[i] = static_cast<int32_t>(n[768 + i]);
    }
    return true;
}

void NormaliseHistogram(HistogramBlock& b) {
    // Bin 0 goes before the maximum is sought, so a large black area cannot flatten the other
    // bars.
    b.gray[0] = b.red[0] = b.green[0] = b.blue[0] = 0;
    int32_t m = 0;
    for (const auto* a : {&b.gray, &b.red, &b.green, &b.blue}) m = std::max(m, *std::max_element(a->begin(), a->end()));
    // The product needs 64 bits: counts above 8421504 times 255 overflow 32. With m = 1000, 500
    // becomes 127 and 3 becomes 0.
    for (auto* a : {&b.gray, &b.red, &b.green, &b.blue})
        for (int32_t& v : *a) v = m == 0 ? 0 : static_cast<int32_t>(int64_t{v} * 255 / m);
}

bool ComputeHistogram(const CDibImage& image, HistogramBlock& block) {
    if (!CountHistogram(image, block)) return false;
    NormaliseHistogram(block);
    return true;
}

ChartRect HistogramChartRect(int wLeft, int wTop, int gLeft, int gTop, int gRight, int gBottom) {
    return {gLeft - wLeft, gTop - wTop - 12, gRight - wLeft - 6, gBottom - wTop - 25};
}

std::vector<HistogramBar> HistogramBars(const std::array<int32_t, 256>& h, const ChartRect& r) {
    std::vector<HistogramBar> bars;
    const int cx = HistogramCentre(r);
    // Value 128 stands on the centre column, so the bars span cx - 128 to cx + 127.
    for (int i = 0; i < 256; ++i)
        if (h[static_cast<size_t>(i)] != 0) bars.push_back({cx + i - 128, r.bottom - 1, r.bottom - h[static_cast<size_t>(i)]});
    return bars;
}

} // namespace dornakell::ops
