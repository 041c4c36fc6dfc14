/*
 * Cuts a window of up to 8 bits out of 16-bit samples and scales it to a byte, and handles the
 * paths of a RAW file's temporary bitmap. Extraction first normalises the window, then builds one
 * byte per field value, then looks up each sample. The vector form sizes the buffer and calls the
 * pointer form.
 */
#include "ops/BitWindow.h"

#include <array>

namespace dornakell::ops {

bool NormaliseBitWindow(int bits, int& low) {
    if (bits < 1 || bits > 8 || low < 1 || low > 16) return false;
    // Bits 8 with low 12 would pass bit 16, so low becomes 9.
    low = Raw16SliderLow(low, bits);
    return true;
}

uint8_t BitWindowByte(unsigned field, int bits) {
    const long double denom = static_cast<long double>((1u << bits) - 1u);
    float v = 0.0f;
    long double weight = 1;
    for (int k = 0; k < bits; ++k) {
        // With bits 2, field 2 gives 170.66 and so 170; field 3 gives 255.
        if (field & (1u << k)) v = static_cast<float>(static_cast<long double>(v) + weight * 255.99 / denom);
        weight *= 2;
    }
    // v never exceeds 255.99, so the cut fits a byte.
    return static_cast<uint8_t>(v);
}

bool ExtractBitWindow(const uint8_t* samples, size_t count, int bits, int low, uint8_t* out) {
    if (!NormaliseBitWindow(bits, low)) return false;
    // Each byte depends only on the window's field, so the per-sample sum is
    // computed once per field value; the arithmetic is the same.
    std::array<uint8_t, 256> table{};
    for (unsigned f = 0; f < (1u << bits); ++f) table[f] = BitWindowByte(f, bits);
    const unsigned shift = static_cast<unsigned>(low - 1);
    const unsigned mask = (1u << bits) - 1u;
    for (size_t i = 0; i < count; ++i) {
        const unsigned s = samples[2 * i] | (static_cast<unsigned>(samples[2 * i + 1]) << 8);
        // Low 5 and bits 4 take 3 out of 0x1234, which becomes 51.
        out[i] = table[(s >> shift) & mask];
    }
    return true;
}

std::vector<uint8_t> ExtractBitWindow(const std::vector<uint8_t>& samples, int bits, int low) {
    std::vector<uint8_t> out(samples.size() / 2);
    if (!ExtractBitWindow(samples.data(), out.size(), bits, low, out.data())) return {};
    return out;
}

static bool Is(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

bool IsRawBitmapPath(const std::string& p) {
    const size_t n = p.size();
    if (n < 8) return false;
    // Counts from the end, so c(1) is the last character.
    auto c = [&](size_t k) { return p[n - k]; };
    return c(8) == '.' && Is(c(7), 'r') && Is(c(6), 'a') && Is(c(5), 'w');
}

std::string RawPathOfBitmap(const std::string& p) { return p.size() >= 4 ? p.substr(0, p.size() - 4) : std::string(); }

} // namespace dornakell::ops
