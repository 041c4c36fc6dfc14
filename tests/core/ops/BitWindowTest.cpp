// The 16-bit bit window.
#include <gtest/gtest.h>

#include <cmath>

#include "ops/BitWindow.h"

using namespace dornakell::ops;

namespace {

// Each value goes in low byte first, so 0x12FF is stored as FF 12. The comparison against the sum
// below joins bytes 2 * i and 2 * i + 1 in the same order.
std::vector<uint8_t> Samples(std::initializer_list<unsigned> values) {
    std::vector<uint8_t> s;
    for (unsigned v : values) {
        s.push_back(uint8_t(v & 0xFF));
        s.push_back(uint8_t(v >> 8));
    }
    return s;
}

// The sum as described, per sample.
uint8_t Reference(unsigned sample, int bits, int low) {
    // A window reaching past bit 16 slides down until its top is bit 16: 8 bits at low 12 become
    // low 9. One that already ends at bit 16 also enters here but keeps its low, as 17 - 8 is 9
    // again.
    if (bits + low > 16) low = 17 - bits;
    float v = 0.0f;
    int weight = 1;
    for (int k = low; k <= low + bits - 1; ++k) {
        // Bit positions count from 1, hence k - 1. The running sum is cut back to float after each
        // addition, because that rounding can decide what the final truncation yields.
        if (sample & (1u << (k - 1)))
            v = float((long double)v + (long double)weight * 255.99 / ((long double)std::pow(2.0L, bits) - 1));
        weight *= 2;
    }
    // A full field adds up to about 255.99 and truncates to 255; with 8 bits, field 1 gives 255.99
    // / 255, a little over 1, and truncates to 1.
    return uint8_t(std::trunc(v));
}

TEST(BitWindow, EveryWindowMatchesTheSum) {
    std::vector<uint8_t> all;
    // An odd step keeps both bytes varying while testing 9363 samples instead of 65536.
    for (unsigned v = 0; v < 65536; v += 7) {
        all.push_back(uint8_t(v));
        all.push_back(uint8_t(v >> 8));
    }
    for (int bits = 1; bits <= 8; ++bits)
        for (int low = 1; low <= 16; ++low) {
            const auto out = ExtractBitWindow(all, bits, low);
            ASSERT_EQ(out.size(), all.size() / 2);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], Reference(all[2 * i] | (all[2 * i + 1] << 8), bits, low)) << bits << " " << low;
        }
}

TEST(BitWindow, DescribedExamples) {
    // 8 bits: field 255 gives 255, 1 gives 1; low 1 shows the low bytes and
    // low 9 the high bytes.
    const auto s = Samples({0x12FF, 0x0001, 0xAB34});
    EXPECT_EQ(ExtractBitWindow(s, 8, 1), (std::vector<uint8_t>{0xFF, 0x01, 0x34}));
    EXPECT_EQ(ExtractBitWindow(s, 8, 9), (std::vector<uint8_t>{0x12, 0x00, 0xAB}));
    // Low 12 with 8 bits is moved to 9.
    EXPECT_EQ(ExtractBitWindow(s, 8, 12), ExtractBitWindow(s, 8, 9));
    // The slider follows the same sliding rule: 12 + 8 passes 16 and becomes 9, while 8 + 8 is
    // exactly 16 and stays.
    EXPECT_EQ(Raw16SliderLow(12, 8), 9);
    EXPECT_EQ(Raw16SliderLow(8, 8), 8);
    // 1 bit at 16: 0x8000 and above white, the rest black.
    EXPECT_EQ(ExtractBitWindow(Samples({0x8000, 0x7FFF, 0xFFFF, 0}), 1, 16), (std::vector<uint8_t>{255, 0, 255, 0}));
}

TEST(BitWindow, RefusesOutOfRange) {
    const auto s = Samples({1, 2});
    // Only arguments outside 1 ... 8 bits or 1 ... 16 low give an empty result; a low that is
    // merely too high for its width is moved instead.
    EXPECT_TRUE(ExtractBitWindow(s, 0, 1).empty());
    EXPECT_TRUE(ExtractBitWindow(s, 9, 1).empty());
    EXPECT_TRUE(ExtractBitWindow(s, 8, 0).empty());
    EXPECT_TRUE(ExtractBitWindow(s, 8, 17).empty());
    // A trailing odd byte is not a sample.
    std::vector<uint8_t> odd = s;
    odd.push_back(9);
    EXPECT_EQ(ExtractBitWindow(odd, 8, 1).size(), 2u);
}

TEST(BitWindow, RawBitmapNames) {
    EXPECT_TRUE(IsRawBitmapPath("/tmp/x/SCAN.RAW.BMP"));
    EXPECT_TRUE(IsRawBitmapPath("a.rAw.bmp"));
    EXPECT_FALSE(IsRawBitmapPath("a.pgm.bmp"));
    // The raw part must itself be an extension, with a dot before it. Case does not matter, and
    // the path made from the bitmap name keeps its own case.
    EXPECT_FALSE(IsRawBitmapPath("raw.bmp"));
    EXPECT_EQ(RawPathOfBitmap("/d/SCAN.RAW.BMP"), "/d/SCAN.RAW");
}

} // namespace
