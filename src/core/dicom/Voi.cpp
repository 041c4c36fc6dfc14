/*
 * Turns a grey picture's stored values into 8-bit greys for display. RenderShown checks the
 * choice, then fills a table with one grey for each possible stored value, from a window, a VOI
 * LUT or the picture's own range. It inverts the table for MONOCHROME1, blackens padding, and only
 * then looks up each pixel. The helpers work on single values and share no state.
 */
#include "dicom/Voi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dornakell::dicom {

namespace {

// Matched exactly, case included; an empty or unknown name falls back to LINEAR.
VoiFunction FunctionOf(const std::string& name)
{
    if (name == "LINEAR_EXACT") return VoiFunction::LinearExact;
    if (name == "SIGMOID") return VoiFunction::Sigmoid;
    return VoiFunction::Linear;
}

bool IsPadding(const DeepHeader& h, int32_t stored)
{
    if (!h.paddingValue)
        return false;
    if (!h.paddingRangeLimit)
        return stored == *h.paddingValue;
    // The limit may lie below or above the padding value, so the two are sorted; both ends count
    // as padding.
    const int32_t lo = std::min(*h.paddingValue, *h.paddingRangeLimit);
    const int32_t hi = std::max(*h.paddingValue, *h.paddingRangeLimit);
    return stored >= lo && stored <= hi;
}

// Cuts rather than rounds: 254.9 gives 254. The range tests come before the cast, which is
// undefined for values that do not fit.
uint8_t Floor255(double y)
{
    if (!(y > 0.0)) return 0;          // NaN too
    if (y >= 255.0) return 255;
    return uint8_t(std::floor(y));
}

} // namespace

double ApplyWindow(double x, double c, double w, VoiFunction f)
{
    constexpr double ymin = 0.0, ymax = 255.0;
    switch (f) {
    case VoiFunction::LinearExact:
        if (w <= 0) w = std::numeric_limits<double>::min();
        if (x <= c - w / 2) return ymin;
        if (x > c + w / 2) return ymax;
        return ((x - c) / w + 0.5) * (ymax - ymin) + ymin;
    case VoiFunction::Sigmoid:
        // With a width of 0, x equal to c would give 0/0; the tiny width makes it 127.5, and other
        // values go to one end or the other.
        if (w <= 0) w = std::numeric_limits<double>::min();
        return (ymax - ymin) / (1.0 + std::exp(-4.0 * (x - c) / w)) + ymin;
    case VoiFunction::Linear:
    default:
        // LINEAR needs a width of at least 1: a smaller one is a threshold.
        if (w < 1) w = 1;
        // Center 40 and width 400 give 0 up to -160 and 255 above 239; 40 itself gives 127.8,
        // which Floor255 makes 127.
        if (x <= c - 0.5 - (w - 1) / 2) return ymin;
        if (x > c - 0.5 + (w - 1) / 2) return ymax;
        // At width 1 both bounds meet at c - 0.5; this keeps the division by w - 1 from being
        // reached.
        if (w == 1) return ymax;
        return ((x - (c - 0.5)) / (w - 1) + 0.5) * (ymax - ymin) + ymin;
    }
}

// VOI LUTs hide the windows: a file with both offers its LUTs alone.
int VoiChoiceCount(const DeepHeader& h)
{
    return int(!h.voiLuts.empty() ? h.voiLuts.size() : h.windows.size());
}

Shown RenderShown(const DeepPicture& p, const VoiChoice& choice)
{
    Shown out;
    const DeepHeader& h = p.header;
    const size_t n = size_t(p.width) * size_t(p.height);
    if (p.IsColour() || p.samples.size() != n) {
        out.error = "the picture has no grey values";
        return out;
    }
    const int count = VoiChoiceCount(h);
    // index counts from 1, and is ignored when the caller gives a window.
    if (!choice.window && count > 0 && (choice.index < 1 || choice.index > count)) {
        out.error = "the file has " + std::to_string(count) +
                    (h.voiLuts.empty() ? " window" : " VOI LUT") + (count == 1 ? "" : "s") +
                    ", not " + std::to_string(choice.index);
        return out;
    }
    // Without windows or LUTs, index 1 still stands for the minimum to maximum rendering below.
    if (!choice.window && count == 0 && choice.index != 1) {
        out.error = "the file has no window";
        return out;
    }
    const double slope = h.rescaleSlope, icpt = h.rescaleIntercept;
    const bool mono1 = h.photometric == "MONOCHROME1";

    // Every stored value of 16 bits or fewer maps through one table.
    const int bits = std::clamp(h.bitsStored, 1, 16);
    // 12 bits give -2048 to 2047 signed or 0 to 4095 unsigned, 4096 entries either way.
    const int32_t lo = h.isSigned ? -(int32_t(1) << (bits - 1)) : 0;
    const int32_t hi = h.isSigned ? (int32_t(1) << (bits - 1)) - 1 : (int32_t(1) << bits) - 1;
    std::vector<uint8_t> table(size_t(hi - lo) + 1);

    if (choice.window || (h.voiLuts.empty() && !h.windows.empty())) {
        const VoiWindow w = choice.window ? *choice.window : h.windows[size_t(choice.index - 1)];
        // The file's function applies to its own windows; a caller's window is LINEAR.
        const VoiFunction f = choice.window ? VoiFunction::Linear : FunctionOf(h.voiLutFunction);
        for (int32_t v = lo; v <= hi; ++v) {
            double y = ApplyWindow(v * slope + icpt, w.center, w.width, f);
            if (mono1) y = 255.0 - y;
            table[size_t(v - lo)] = Floor255(y);
        }
    } else if (!h.voiLuts.empty()) {
        const VoiLut& lut = h.voiLuts[size_t(choice.index - 1)];
        // For 12-bit entries the scale is 255/4095, so 2048 becomes 127.5 and is shown as 127.
        const double scale = 255.0 / double((uint64_t(1) << std::clamp(lut.bits, 1, 32)) - 1);
        const int64_t last = int64_t(lut.data.size()) - 1;
        for (int32_t v = lo; v <= hi; ++v) {
            double y = 0.0;
            if (last >= 0) {
                const double x = v * slope + icpt;
                const double k = std::floor(x) - lut.firstMapped;
                // Values outside the LUT take its nearest end. With firstMapped 100 and 256
                // entries, 90 takes entry 0, 150.7 entry 50 and 400 entry 255. Clamping before the
                // cast keeps large values from overflowing.
                const int64_t i = k <= 0 ? 0 : k >= double(last) ? last : int64_t(k);
                y = lut.data[size_t(i)] * scale;
            }
            if (mono1) y = 255.0 - y;
            table[size_t(v - lo)] = Floor255(y);
        }
    } else {
        // No window in the file: the minimum ... maximum of the rescaled values.
        int32_t vmin = hi, vmax = lo;
        for (size_t i = 0; i < n; ++i) {
            const int32_t v = p.Value(i);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
        double xmin = vmin * slope + icpt, xmax = vmax * slope + icpt;
        // A negative slope turns the order round.
        if (xmin > xmax) std::swap(xmin, xmax);
        for (int32_t v = lo; v <= hi; ++v) {
            const double x = v * slope + icpt;
            // A flat picture has no range to divide by and gets 0, or 255 once inverted.
            double y = xmax > xmin ? (x - xmin) * 255.0 / (xmax - xmin) : 0.0;
            if (mono1) y = 255.0 - y;
            table[size_t(v - lo)] = Floor255(y);
        }
    }
    // Done after the inversion, so padding is black in MONOCHROME1 too.
    if (h.paddingValue)
        for (int32_t v = lo; v <= hi; ++v)
            if (IsPadding(h, v)) table[size_t(v - lo)] = 0;

    out.gray.resize(n);
    // p.Value(i) must lie within lo to hi, the only values the table has entries for.
    for (size_t i = 0; i < n; ++i)
        out.gray[i] = table[size_t(p.Value(i) - lo)];
    out.ok = true;
    return out;
}

} // namespace dornakell::dicom
