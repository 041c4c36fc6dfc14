/*
 * Works out window centres and widths for a deep grey picture, asks for the picture rendered with
 * one, and prepares pixel readouts and stretched differences. Stored samples pass through slope
 * and intercept before a window is built from them, so windows are in modality units throughout.
 * Nothing is kept between calls. The functions that read samples themselves first require a
 * complete grey picture and return nullopt otherwise, while the difference works on already shown
 * RGB32 pixels.
 */
#include "view/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dornakell::view {

namespace {
// The sample count must match the size exactly: ModalityRange reads sample 0 and ReadDeep indexes
// by row and column without a further test.
bool HasGrey(const dicom::DeepPicture& p)
{
    return !p.IsColour() && p.width > 0 && p.height > 0 &&
           p.samples.size() == size_t(p.width) * size_t(p.height);
}
double Modality(const dicom::DeepPicture& p, int32_t v)
{
    return v * p.header.rescaleSlope + p.header.rescaleIntercept;
}
// The window whose LINEAR mapping sends lo to 0 and hi to 255.
LevelWindow Spanning(double lo, double hi)
{
    // The extra 1 follows the LINEAR rule, whose ramp is width - 1 long and centred half a unit
    // below the centre. For lo 0 and hi 255 this gives width 256 and centre 128, so the ramp runs
    // from 0 to 255.
    const double width = std::max(1.0, hi - lo + 1.0);
    return {lo + width / 2.0, width};
}
} // namespace

std::optional<std::pair<double, double>> ModalityRange(const dicom::DeepPicture& p)
{
    if (!HasGrey(p)) return std::nullopt;
    int32_t lo = p.Value(0), hi = lo;
    for (size_t i = 1; i < p.samples.size(); ++i) {
        const int32_t v = p.Value(i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    double a = Modality(p, lo), b = Modality(p, hi);
    // A negative slope turns the lowest stored value into the highest modality value, so the ends
    // are put back in order.
    if (a > b) std::swap(a, b);
    return std::make_pair(a, b);
}

std::optional<LevelWindow> FullRangeWindow(const dicom::DeepPicture& p)
{
    const auto r = ModalityRange(p);
    if (!r) return std::nullopt;
    return Spanning(r->first, r->second);
}

std::optional<LevelWindow> AutoWindow(const dicom::DeepPicture& p, double lowFraction, double highFraction)
{
    if (!HasGrey(p)) return std::nullopt;
    // A histogram of the stored values (at most 16 bits): no copy, no sort.
    const int bits = std::clamp(p.header.bitsStored, 1, 16);
    // Bin 0 stands for this value. Signed 12-bit data gives lo = -2048 and 4096 bins, so the
    // stored value -2048 lands in bin 0 and 2047 in bin 4095.
    const int32_t lo = p.header.isSigned ? -(int32_t(1) << (bits - 1)) : 0;
    std::vector<uint64_t> hist(size_t(1) << bits, 0);
    for (size_t i = 0; i < p.samples.size(); ++i) {
        const int64_t k = int64_t(p.Value(i)) - lo;
        // A value outside the range that bitsStored allows has no bin and is not counted.
        if (k >= 0 && k < int64_t(hist.size())) ++hist[size_t(k)];
    }
    const uint64_t n = p.samples.size();
    lowFraction = std::clamp(lowFraction, 0.0, 1.0);
    highFraction = std::clamp(highFraction, lowFraction, 1.0);
    // The value at which the running count first passes the fraction.
    auto at = [&](double f) {
        // The rank counts from 0. With 1000 samples and f = 0.005, 4.995 is floored to 4, and the
        // loop stops at the bin holding the fifth smallest value.
        const uint64_t want = std::min<uint64_t>(n - 1, uint64_t(std::floor(f * double(n - 1))));
        uint64_t seen = 0;
        for (size_t k = 0; k < hist.size(); ++k) {
            seen += hist[k];
            if (seen > want) return int32_t(k) + lo;
        }
        // Reached only when uncounted values keep the running count from passing the rank; the top
        // bin then answers.
        return int32_t(hist.size() - 1) + lo;
    };
    double a = Modality(p, at(lowFraction)), b = Modality(p, at(highFraction));
    if (a > b) std::swap(a, b);
    return Spanning(a, b);
}

std::vector<LevelWindow> FileWindows(const dicom::DeepPicture& p)
{
    std::vector<LevelWindow> out;
    for (const dicom::VoiWindow& w : p.header.windows)
        if (std::isfinite(w.center) && std::isfinite(w.width) && w.width > 0) out.push_back({w.center, w.width});
    return out;
}

LevelWindow DragWindow(LevelWindow start, int dx, int dy, double range)
{
    // A range of 4096 gives 4 units per pixel, so dragging 10 pixels right widens the window by
    // 40. A range below 1 counts as 1, which keeps the drag from having no effect.
    const double perPixel = std::max(range, 1.0) / 1024.0;
    LevelWindow w{start.center + dy * perPixel, start.width + dx * perPixel};
    // Written as a negated test so that a NaN width also becomes 1.
    if (!(w.width >= 1.0)) w.width = 1.0;
    return w;
}

dicom::Shown RenderWithWindow(const dicom::DeepPicture& p, LevelWindow window)
{
    dicom::VoiChoice choice;
    choice.window = dicom::VoiWindow{window.center, std::max(1.0, window.width), {}};
    return dicom::RenderShown(p, choice);
}

std::optional<DeepReadout> ReadDeep(const dicom::DeepPicture& p, int x, int y)
{
    if (!HasGrey(p) || x < 0 || y < 0 || x >= p.width || y >= p.height) return std::nullopt;
    const int32_t v = p.Value(size_t(y) * size_t(p.width) + size_t(x));
    return DeepReadout{v, Modality(p, v)};
}

std::string ReadoutText(int x, int y, uint32_t rgb, bool gray, const std::optional<DeepReadout>& deep)
{
    char buf[160];
    // For a grey pixel the text below uses the green byte alone.
    const int r = int((rgb >> 16) & 0xff), g = int((rgb >> 8) & 0xff), b = int(rgb & 0xff);
    std::string s = std::to_string(x) + ", " + std::to_string(y) + "  ";
    if (gray)
        std::snprintf(buf, sizeof buf, "wartość %d", g);
    else
        std::snprintf(buf, sizeof buf, "RGB %d %d %d", r, g, b);
    s += buf;
    if (deep) {
        std::snprintf(buf, sizeof buf, "  zapisana %d  modalność %.6g", int(deep->stored), deep->modality);
        s += buf;
    }
    return s;
}

Difference DifferenceOf(const std::vector<uint32_t>& a, int aw, int ah, const std::vector<uint32_t>& b, int bw,
                        int bh)
{
    Difference d;
    if (aw <= 0 || ah <= 0 || a.size() != size_t(aw) * size_t(ah) || b.size() != size_t(bw) * size_t(bh)) {
        d.error = "Obraz jest pusty.";
        return d;
    }
    if (aw != bw || ah != bh) {
        d.error = "Obrazy mają różne rozmiary.";
        return d;
    }
    std::vector<uint8_t> diff(a.size());
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int m = 0;
        // Stops before bits 24 to 31, so the top byte of a pixel does not affect the difference.
        for (int sh = 0; sh < 24; sh += 8)
            m = std::max(m, std::abs(int((a[i] >> sh) & 0xff) - int((b[i] >> sh) & 0xff)));
        diff[i] = uint8_t(m);
        largest = std::max(largest, m);
    }
    // Equal pictures skip the division by zero and stay black. Adding half the divisor rounds to
    // nearest: with a largest difference of 50, a 25 becomes (6375 + 25) / 50 = 128 and a 50
    // becomes 255.
    if (largest > 0)
        for (uint8_t& v : diff) v = uint8_t((v * 255 + largest / 2) / largest);
    d.ok = true;
    d.width = aw;
    d.height = ah;
    d.gray = std::move(diff);
    d.largest = largest;
    return d;
}

} // namespace dornakell::view
