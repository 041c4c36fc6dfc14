// The microcalcification step on planes built to show each of its rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classic/Microcalcifications.h"

using dornakell::EnhanceMicrocalcifications;
using dornakell::RemapCoefficient;

namespace {

struct Plane {
    int w, h;
    std::vector<float> v;
    Plane(int width, int height) : w(width), h(height), v(static_cast<size_t>(width) * height, 0.0f) {}
    float& at(int x, int y) { return v[static_cast<size_t>(y) * w + x]; }
};

// A value that step 1 turns into exactly target (strong coefficients grow by 1.1).
float BeforeStrong(float target) {
    float p = static_cast<float>(target / 1.1);
    for (int i = 0; i < 64 && static_cast<float>(p * 1.1) != target; ++i)
        p = std::nextafter(p, static_cast<float>(p * 1.1) < target ? INFINITY : -INFINITY);
    return p;
}

} // namespace

TEST(Microcalcifications, ThreeTestsInAChain) {
    struct Case { float in, out; } cases[] = {
        {15.7f, -11.0f}, {-12.3f, -4.0f}, {9.99f, 0.0f}, {10.0f, 0.0f},
        {19.5f, static_cast<float>(-18 * 1.1)}, {25.0f, 27.5f}, {-30.0f, -33.0f},
        {0.5f, 0.0f}, {-9.0f, 0.0f}, {20.0f, 22.0f}, {11.0f, -2.0f},  // 11 → −2, left as it is
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(RemapCoefficient(c.in), c.out) << c.in;
    // Beyond any integer type the integer part is still taken.
    EXPECT_EQ(RemapCoefficient(INFINITY), INFINITY);
    EXPECT_EQ(RemapCoefficient(3e30f), static_cast<float>(3e30f * 1.1));
}

TEST(Microcalcifications, LowBandReweightedAroundR) {
    // Running max 440 and min −60.7 after the list step: R = 440 − 60 = 380.
    Plane p(16, 16);
    p.at(1, 1) = BeforeStrong(400);
    p.at(2, 1) = BeforeStrong(300);
    float mx = 440, mn = -60.7f;
    EnhanceMicrocalcifications(p.v.data(), p.w, p.h, 2, 4, mx, mn);
    EXPECT_EQ(mx, 440.0f);
    EXPECT_EQ(mn, -60.7f);
    EXPECT_FLOAT_EQ(p.at(1, 1), 480.4f);
    EXPECT_EQ(p.at(2, 1), 255.0f);
}

TEST(Microcalcifications, SmallCoefficientsLeaveAZeroPlane) {
    Plane p(12, 8);
    for (size_t i = 0; i < p.v.size(); ++i) p.v[i] = static_cast<float>(static_cast<int>(i % 19) - 9) * 0.99f;
    float mx = 0, mn = 0;
    EnhanceMicrocalcifications(p.v.data(), p.w, p.h, 2, 4, mx, mn);
    for (float v : p.v) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(mx, 0.0f);
    EXPECT_EQ(mn, 0.0f);
}

TEST(Microcalcifications, ThreeLevelsOn512TakeTheFirst4096ListValues) {
    Plane p(512, 512);
    p.at(100, 0) = 500;   // list position 100: taken
    p.at(8, 39) = 1000;   // list position 39·128 + 8 = 5000: not taken, but in the 64 × 64 low band
    p.at(10, 0) = 20;     // low band, below R
    p.at(64, 0) = 30;     // just outside the low band
    float mx = 0, mn = 0;
    EnhanceMicrocalcifications(p.v.data(), p.w, p.h, 3, 4, mx, mn);
    EXPECT_EQ(mx, static_cast<float>(500 * 1.1));
    EXPECT_EQ(mn, 0.0f);
    EXPECT_EQ(p.at(100, 0), static_cast<float>(500 * 1.1));
    EXPECT_EQ(p.at(8, 39), static_cast<float>(static_cast<float>(1000 * 1.1) * 1.201));
    EXPECT_EQ(p.at(10, 0), static_cast<float>(22 * 0.85));
    EXPECT_EQ(p.at(64, 0), static_cast<float>(30 * 1.1));
}

TEST(Microcalcifications, FirstLevelBandsClearedByTheirMeans) {
    Plane p(8, 8);
    // Top-right quadrant (rows 0–3, columns 4–7): strongly negative mean, so
    // its small value survives. Bottom-right: positive mean clears below it.
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) p.at(x, y) = -200;
    p.at(5, 1) = 12;    // → −4, kept
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) p.at(x, y) = 100;
    p.at(5, 5) = 12;    // → −4; mean ≈ 103 clears it
    p.at(6, 6) = 400;   // → 440, above the mean, kept
    float mx = 0, mn = 0;
    EnhanceMicrocalcifications(p.v.data(), p.w, p.h, 2, 4, mx, mn);
    EXPECT_EQ(p.at(5, 1), -4.0f);
    EXPECT_EQ(p.at(4, 0), -220.0f);
    EXPECT_EQ(p.at(5, 5), 0.0f);
    EXPECT_EQ(p.at(4, 4), 0.0f);  // 110 < mean (123.5)
    EXPECT_EQ(p.at(6, 6), 440.0f);
}

TEST(Microcalcifications, TinyAndOddPlanesStayInside) {
    // Guard values on both sides of the plane show any write outside it.
    constexpr size_t kGuard = 16;
    constexpr float kSentinel = -12345.0f;
    for (int w : {1, 2, 3, 5})
        for (int h : {1, 2, 3, 7}) {
            const size_t n = static_cast<size_t>(w) * h;
            std::vector<float> buf(n + 2 * kGuard, kSentinel);
            float* plane = buf.data() + kGuard;
            for (size_t i = 0; i < n; ++i) plane[i] = 50;
            float mx = 0, mn = 0;
            EnhanceMicrocalcifications(plane, w, h, 0, 0, mx, mn);
            EnhanceMicrocalcifications(plane, w, h, 5, 1000, mx, mn);
            ASSERT_EQ(buf.size(), n + 2 * kGuard);
            for (size_t i = 0; i < kGuard; ++i) {
                EXPECT_EQ(buf[i], kSentinel) << w << "x" << h << " before the plane";
                EXPECT_EQ(buf[kGuard + n + i], kSentinel) << w << "x" << h << " after the plane";
            }
            for (size_t i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(plane[i])) << w << "x" << h << " at " << i;
            EXPECT_TRUE(std::isfinite(mx) && std::isfinite(mn)) << w << "x" << h;
            EXPECT_LE(mn, mx) << w << "x" << h;
        }
}
