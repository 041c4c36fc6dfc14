// The classical transform: line steps, reconstruction by bank kind, the
// too-small-band warning, and the fast engine against the plain reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "classic/ClassicWavelet.h"
#include "core/classic/ReferenceWavelet.h"
#include "session/Host.h"
#include "session/Threads.h"

using dornakell::ClassicWavelet;
using dornakell::FilterTable;

namespace {

struct ConsoleHost : dornakell::NullHost {
    std::string text;
    void ConsoleOut(const std::string& t) override { text += t; }
};

std::vector<float> Plane(int w, int h, unsigned seed = 1) {
    std::vector<float> p(static_cast<size_t>(w) * static_cast<size_t>(h));
    unsigned s = seed;
    for (auto& v : p) {
        s = s * 1103515245u + 12345u;
        v = static_cast<float>((s >> 16) % 256);
    }
    return p;
}

// Largest |a − b|; NaN when either holds a NaN.
double MaxError(const std::vector<float>& a, const std::vector<float>& b) {
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
        if (std::isnan(d)) return NAN;
        m = std::max(m, d);
    }
    return m;
}

double RoundTripError(int bank, int w, int h, int levels, int extension = -1) {
    ClassicWavelet e(FilterTable::Get().Bank(bank));
    auto in = Plane(w, h, static_cast<unsigned>(bank));
    std::vector<float> c(in.size()), r(in.size());
    e.Forward(in.data(), c.data(), w, h, levels, extension);
    e.Inverse(c.data(), r.data(), w, h, levels, extension);
    return MaxError(in, r);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Within float rounding for 0 … 255 pictures (the exact banks stay near 2e-4).
constexpr double kExact = 5e-4;

} // namespace

TEST(ClassicWavelet, HaarLineStep) {
    ClassicWavelet e(FilterTable::Get().Bank(33));
    const float in[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    float out[8];
    e.ForwardLine(in, out, 8);
    const double low[4] = {21.2132, 49.4975, 77.7817, 106.066};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], low[i], 1e-4);
    for (int i = 4; i < 8; ++i) EXPECT_NEAR(out[i], -7.07107, 1e-5);
}

TEST(ClassicWavelet, OddLineSplitsLowFirstAndNextLevelWorksOnTheLowBlock) {
    // 7 samples: 4 low then 3 high; with the Haar bank and periodic
    // extension the extra low sample pairs the last with the first.
    ClassicWavelet e(FilterTable::Get().Bank(33));
    const float in[7] = {1, 3, 5, 7, 9, 11, 13};
    float out[7];
    e.ForwardLine(in, out, 7);
    const float r = 1.0f / static_cast<float>(std::sqrt(2.0));
    EXPECT_FLOAT_EQ(out[3], (13 + 1) * r);
    for (int i = 4; i < 7; ++i) EXPECT_FLOAT_EQ(out[i], -2 * r);

    // A second level changes only the top-left 4 × 4 block of a 7 × 7 plane.
    ClassicWavelet b12(FilterTable::Get().Bank(12));
    auto p = Plane(7, 7);
    std::vector<float> one(p.size()), two(p.size());
    b12.Forward(p.data(), one.data(), 7, 7, 1);
    b12.Forward(p.data(), two.data(), 7, 7, 2);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if (x >= 4 || y >= 4) {
                EXPECT_EQ(one[y * 7 + x], two[y * 7 + x]) << x << "," << y;
            }
}

TEST(ClassicWavelet, LevelsZeroCopies) {
    ClassicWavelet e(FilterTable::Get().Bank(1));
    auto p = Plane(9, 5);
    std::vector<float> f(p.size(), -1), i(p.size(), -1);
    e.Forward(p.data(), f.data(), 9, 5, 0);
    e.Inverse(p.data(), i.data(), 9, 5, 0);
    EXPECT_TRUE(SameBits(f, p));
    EXPECT_TRUE(SameBits(i, p));
}

TEST(ClassicWavelet, SymmetricBanksRebuildOddSizes) {
    for (int bank : {1, 2, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 34, 35, 36, 37, 38, 39}) {
        EXPECT_LE(RoundTripError(bank, 13, 7, 2), kExact) << "bank " << bank;
        EXPECT_LE(RoundTripError(bank, 20, 11, 3), kExact) << "bank " << bank;
    }
}

TEST(ClassicWavelet, PeriodicBanksRebuildOnlyEvenLengths) {
    for (int bank : {3, 4, 5, 6, 7, 8, 9, 10, 11, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}) {
        EXPECT_LE(RoundTripError(bank, 16, 16, 3), kExact) << "bank " << bank;
        EXPECT_GT(RoundTripError(bank, 15, 16, 1), 1.0) << "bank " << bank;
    }
}

TEST(ClassicWavelet, AdelsonAndTestBanksDoNotRebuild) {
    for (int bank : {13, 40, 41, 42}) {
        const double e1 = RoundTripError(bank, 13, 7, 2), e2 = RoundTripError(bank, 20, 11, 3);
        EXPECT_FALSE(e1 <= kExact && e2 <= kExact) << "bank " << bank << ": " << e1 << " " << e2;
    }
}

// The fast form's forward and inverse of p give the plain form's bits; the
// fast form runs on forwardThreads and inverseThreads (0: the setting as it
// is). What either form prints for a bank it refuses is swallowed.
static void ExpectSameAsPlainForm(ClassicWavelet& fast, dktest::ReferenceWavelet& ref, const std::vector<float>& p, int w,
                                  int h, int levels, int ext, int forwardThreads, int inverseThreads) {
    std::vector<float> a(p.size()), b(p.size()), ia(p.size()), ib(p.size());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        std::optional<dornakell::ScopedThreadCount> threads;
        if (forwardThreads) threads.emplace(forwardThreads);
        fast.Forward(p.data(), a.data(), w, h, levels, ext);
    }
    ref.Forward(p.data(), b.data(), w, h, levels, ext);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(SameBits(a, b));
    {
        std::optional<dornakell::ScopedThreadCount> threads;
        if (inverseThreads) threads.emplace(inverseThreads);
        fast.Inverse(a.data(), ia.data(), w, h, levels, ext);
    }
    ref.Inverse(a.data(), ib.data(), w, h, levels, ext);
    ASSERT_TRUE(SameBits(ia, ib));
}

TEST(ClassicWavelet, FastFormMatchesReferenceBitForBit) {
    struct Size { int w, h, levels; } sizes[] = {
        {1, 1, 2}, {2, 1, 1}, {1, 5, 3}, {2, 2, 2}, {3, 3, 2}, {7, 7, 2}, {13, 7, 2},
        {20, 11, 3}, {16, 16, 5}, {33, 17, 7}, {5, 40, 4}, {3, 2, 70},
    };
    for (const auto& entry : FilterTable::Get().Entries()) {
        ClassicWavelet fast(entry.bank);
        dktest::ReferenceWavelet ref(entry.bank);
        for (const auto& s : sizes)
            for (int ext : {-1, 0, 1}) {
                SCOPED_TRACE(entry.listText + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + " L" +
                             std::to_string(s.levels) + " ext " + std::to_string(ext));
                ExpectSameAsPlainForm(fast, ref, Plane(s.w, s.h, static_cast<unsigned>(entry.number)), s.w, s.h,
                                      s.levels, ext, 0, 0);
            }
    }
}

TEST(ClassicWavelet, ThreadedLargePlaneMatchesReference) {
    const int w = 301, h = 263;
    for (int bank : {1, 3, 12}) {
        dornakell::ScopedThreadCount threads(4);
        ClassicWavelet fast(FilterTable::Get().Bank(bank));
        dktest::ReferenceWavelet ref(FilterTable::Get().Bank(bank));
        auto p = Plane(w, h, 7);
        std::vector<float> a(p.size()), b(p.size());
        fast.Forward(p.data(), a.data(), w, h, 3);
        ref.Forward(p.data(), b.data(), w, h, 3);
        ASSERT_TRUE(SameBits(a, b)) << "bank " << bank;
        fast.Inverse(a.data(), p.data(), w, h, 3);
        ref.Inverse(a.data(), b.data(), w, h, 3);
        ASSERT_TRUE(SameBits(p, b)) << "bank " << bank;
    }
}

// Pictures of ordinary shape take the plane passes (rows and columns many
// outputs side by side); their levels below 32 samples, and lines longer
// than 16384, the lane passes. Both must give the plain form's bits, for
// every bank and extension, in place or not, on any thread count.
TEST(ClassicWavelet, PlanePassesMatchReferenceBitForBit) {
    struct Size { int w, h, levels; } sizes[] = {
        {32, 32, 1}, {71, 130, 3}, {97, 33, 2}, {40, 300, 4},
    };
    for (const auto& entry : FilterTable::Get().Entries()) {
        ClassicWavelet fast(entry.bank);
        dktest::ReferenceWavelet ref(entry.bank);
        for (const auto& s : sizes)
            for (int ext : {-1, 0, 1}) {
                SCOPED_TRACE(entry.listText + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + " L" +
                             std::to_string(s.levels) + " ext " + std::to_string(ext));
                ExpectSameAsPlainForm(fast, ref, Plane(s.w, s.h, static_cast<unsigned>(entry.number)), s.w, s.h,
                                      s.levels, ext, entry.number % 2 ? 1 : 5, entry.number % 3 ? 3 : 1);
            }
    }
    // In place, and a line too long for the plane passes at the first level
    // (the lane passes there, the plane passes at the next).
    struct InPlace { int bank, w, h, levels; } inPlace[] = {{12, 97, 71, 3}, {3, 128, 64, 2}, {12, 16390, 63, 2}};
    for (const auto& c : inPlace) {
        SCOPED_TRACE("bank " + std::to_string(c.bank) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        ClassicWavelet fast(FilterTable::Get().Bank(c.bank));
        dktest::ReferenceWavelet ref(FilterTable::Get().Bank(c.bank));
        auto p = Plane(c.w, c.h, 3);
        std::vector<float> b(p.size()), ib(p.size());
        ref.Forward(p.data(), b.data(), c.w, c.h, c.levels);
        fast.Forward(p.data(), p.data(), c.w, c.h, c.levels);
        ASSERT_TRUE(SameBits(p, b));
        ref.Inverse(b.data(), ib.data(), c.w, c.h, c.levels);
        fast.Inverse(p.data(), p.data(), c.w, c.h, c.levels);
        ASSERT_TRUE(SameBits(p, ib));
    }
}

TEST(ClassicWavelet, LineOfTwoWithOddBankRepeatsWithPeriodTwo) {
    // m = 2: nothing to mirror, the pads alternate a, b, a, b …
    const auto& bank = FilterTable::Get().Bank(12);
    ClassicWavelet e(bank);
    const float in[2] = {3, 100};
    float out[2];
    e.ForwardLine(in, out, 2);
    float low = 0;
    for (int j = 0; j < bank.analysisLow.Count(); ++j) {
        const int pos = bank.analysisLow.first + j;
        low = static_cast<float>(static_cast<double>(low) +
                                 static_cast<double>(in[(pos % 2 + 2) % 2]) * bank.analysisLow[j]);
    }
    EXPECT_EQ(out[0], low);
}

TEST(ClassicWavelet, SmallBandWarningOnlyForKindOne) {
    struct Case { int bank, w, h, levels, extension; int warnings; } cases[] = {
        {12, 2, 8, 2, -1, 2},   // every level starts with a width below 3
        {12, 8, 8, 3, -1, 1},   // 8 → 4 → 2: only the third level
        {12, 8, 8, 2, -1, 0},
        {3, 2, 2, 2, -1, 0},    // periodic never warns
        {1, 2, 2, 2, -1, 0},    // kind 2 never warns
        {3, 2, 2, 1, 1, 1},     // symmetric forced on a periodic bank
    };
    for (const auto& c : cases) {
        ConsoleHost host;
        ClassicWavelet e(FilterTable::Get().Bank(c.bank), &host);
        auto p = Plane(c.w, c.h);
        std::vector<float> out(p.size());
        testing::internal::CaptureStderr();
        e.Forward(p.data(), out.data(), c.w, c.h, c.levels, c.extension);
        const std::string err = testing::internal::GetCapturedStderr();
        std::string expectOut, expectErrStart;
        for (int i = 0; i < c.warnings; ++i)
            expectOut += "Reduce # of transform steps or increase signal size  or switch to periodic extension";
        EXPECT_EQ(host.text, expectOut) << "bank " << c.bank;
        size_t count = 0;
        for (size_t at = err.find("Low pass subband is too small: "); at != std::string::npos;
             at = err.find("Low pass subband is too small: ", at + 1))
            ++count;
        EXPECT_EQ(count, static_cast<size_t>(c.warnings)) << err;
        for (float v : out) EXPECT_TRUE(std::isfinite(v));
    }
}
