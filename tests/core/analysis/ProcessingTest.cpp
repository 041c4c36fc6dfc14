/*
 * Checks the plane operations behind the analysis one at a time, on small arrays whose results can
 * be worked out by hand. The first half covers extremes, thresholds, scaling and contrast steps,
 * which change a float plane in place. The second half covers FilterAPI, which multiplies wavelet
 * details by a power that falls with each coarser level, and compares it with a plain reference
 * built from the one-dimensional filters. Many comparisons are exact, so expected values repeat
 * the same order of float and double steps. RecordingHost collects the messages, and
 * FilterWarnings the count of circular warnings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/FilterApi.h"
#include "analysis/Processing.h"
#include "support/RecordingHost.h"

using namespace dornakell::analysis;
using dktest::RecordingHost;

// An all-negative plane shows that the maximum does not start from 0. An empty one returns the
// starting values, the largest float and its negative, without reading the null pointer.
TEST(Processing, FindMinMax) {
    std::vector<float> p = {-5, -3};
    MinMax m = FindMinMax(p.data(), 2, 1);
    EXPECT_EQ(m.min, -5.0f);
    EXPECT_EQ(m.max, -3.0f);
    m = FindMinMax(nullptr, 0, 0);
    EXPECT_EQ(m.min, 3.4028235e38f);
    EXPECT_EQ(m.max, -3.4028235e38f);
}

TEST(Processing, ThresholdRules) {
    enum R { Hard, Soft, Semi, Garrote };
    // The size of a value is cut to a whole number before it is used. Hard with 2.5 drops 2.9 (2
    // is below it) and keeps 3.0; soft with 2 turns 5.7 into 5 - 2 = 3. Garrote gives 4 - 2 * 2 /
    // 4 = 3. Semi-soft with 2 and 6 turns 5.9 into 6 * (5 - 2) / (6 - 2) = 4.5. Only the semi-soft
    // rule reads t2.
    struct Case { R rule; float t1, t2, in, out; } cases[] = {
        {Hard, 2.5f, 0, 2.9f, 0}, {Hard, 2.5f, 0, -2.9f, 0}, {Hard, 2.5f, 0, 3.0f, 3.0f},
        {Hard, 2.5f, 0, -3.1f, -3.1f},
        {Soft, 2, 0, 5.7f, 3}, {Soft, 2, 0, -5.7f, -3}, {Soft, 2, 0, 1.9f, 0}, {Soft, 0, 0, 4.6f, 4},
        {Garrote, 2, 0, 4, 3}, {Garrote, 2, 0, -4, -3}, {Garrote, 2, 0, 1.5f, 0}, {Garrote, 0, 0, 0, 0},
        {Semi, 2, 6, 1.5f, 0}, {Semi, 2, 6, 7, 7}, {Semi, 2, 6, -7, -7}, {Semi, 2, 6, -4, -4},
        // The middle band: 0 at T1, rising linearly to T2 at T2.
        {Semi, 2, 6, 2.5f, 0}, {Semi, 2, 6, 4, 3}, {Semi, 2, 6, 5.9f, 4.5f},
        // An empty band (T2 <= T1): nothing but the zeroing.
        {Semi, 4, 2, 3, 0}, {Semi, 4, 2, 5, 5},
    };
    for (const Case& c : cases) {
        // Each case is a plane of one value, so no neighbour can affect it.
        float v = c.in;
        switch (c.rule) {
        case Hard: HardThreshold(&v, 1, 1, c.t1); break;
        case Soft: SoftThreshold(&v, 1, 1, c.t1); break;
        case Semi: SemiSoftThreshold(&v, 1, 1, c.t1, c.t2); break;
        case Garrote: GarroteThreshold(&v, 1, 1, c.t1); break;
        }
        EXPECT_FLOAT_EQ(v, c.out) << "rule " << c.rule << " in " << c.in;
    }
}

TEST(Processing, EqualizeCoefficients) {
    std::vector<float> p = {1, 2, 3, 6};
    EqualizeCoefficients(p.data(), 2, 2);
    // The mean of 1, 2, 3 and 6 is 3, so the divisor is 3 * 1.6 = 4.8. It stays a double and the
    // quotient is narrowed once, since the comparison is exact.
    const double d = 3.0f * 1.6;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], static_cast<float>((std::vector<float>{1, 2, 3, 6}[i]) / d));
    // A zero mean gives the infinities of float arithmetic, no stop.
    std::vector<float> z = {1, -1};
    EqualizeCoefficients(z.data(), 2, 1);
    EXPECT_TRUE(std::isinf(z[0]));
}

// A plane already inside the target range is left alone without a message. Otherwise it is
// shifted, divided and stretched, and one message tells whether gamma was used.
TEST(Processing, ScaleImage) {
    RecordingHost host;
    std::vector<float> p = {0, 100, 200, 50};
    ScaleImage(p.data(), 2, 2, 0, 255, 0, host);
    EXPECT_EQ(p, (std::vector<float>{0, 100, 200, 50}));
    EXPECT_TRUE(host.messages.empty());

    std::vector<float> q = {0, 510, 100, 255};
    ScaleImage(q.data(), 2, 2, 0, 255, 0, host);
    // The divisor is 510 - 0, so 100 becomes 100 / 510 * 255 = 50 and 255 becomes 127.5.
    EXPECT_EQ(q, (std::vector<float>{0, 255, 50, 127.5f}));
    ASSERT_EQ(host.Texts(), std::vector<std::string>{"Brak korekcji"});
    EXPECT_EQ(host.messages[0].icon, dornakell::MessageIcon::Information);

    // Shift by the minimum, divisor from the extremes before it: 400 - |trunc(-10.6)| = 390.
    std::vector<float> r = {-10.6f, 400};
    ScaleImage(r.data(), 2, 1, 0, 255, 0, host);
    EXPECT_EQ(r[0], static_cast<float>(static_cast<float>(0.0f / 390.0f) * 255.0));
    // The shift uses the full minimum but the divisor its whole part, so the top value becomes
    // 410.6 / 390 * 255, about 268.5, and ends above 255.
    EXPECT_EQ(r[1], static_cast<float>(static_cast<float>((400.0f + 10.6f) / 390.0f) * 255.0));

    // Gamma above 1: the power between the division and the stretch.
    RecordingHost g;
    std::vector<float> s = {0, 510, 255};
    ScaleImage(s.data(), 3, 1, 0, 255, 2, g);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[1], 255.0f);
    // 255 / 510 is 0.5; gamma 2 means the power 1/2, about 0.707, and the stretch gives about
    // 180.3. The ends 0 and 1 are unchanged by any such power.
    EXPECT_FLOAT_EQ(s[2], static_cast<float>(std::sqrt(0.5) * 255.0));
    EXPECT_EQ(g.Texts(), std::vector<std::string>{"Gamma korekcja włączona"});
}

TEST(Processing, SelectPathologies) {
    // The level changes the outcome for the same value: 245 is kept at level 220 but divided by
    // 1.025, to about 239.0, at level 250. One step lower, 244 falls to 0 there.
    struct Case { float level, in, out; } cases[] = {
        {220, 240, 240}, {220, 230, 0}, {220, 250, 250}, {220, 220, 0}, {220, 245, 245},
        {250, 245, static_cast<float>(245 / 1.025)}, {250, 244, 0}};
    for (const Case& c : cases) {
        float v = c.in;
        SelectPathologies(&v, 1, 1, c.level);
        EXPECT_FLOAT_EQ(v, c.out) << c.in;
    }
}

TEST(Processing, GradientsOnAll200) {
    const int w = 5, h = 4;
    std::vector<float> p(w * h, 200.0f);
    Gradients(p.data(), w, h);
    // Multiplies step by step and narrows to float each time; a single multiplication by a power
    // could round differently and fail the exact comparison.
    auto raised = [](int times) {
        float v = 200;
        for (int k = 0; k < times; ++k) v = static_cast<float>(v * 1.0175);
        return v;
    };
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // A value is raised twice for each axis on which it is not in the last position, and
            // the two counts multiply: four times inside, about 214.4, twice on the last row or
            // column, once in the last corner.
            const int times = (i == h - 1 ? 1 : 2) * (j == w - 1 ? 1 : 2);
            EXPECT_EQ(p[i * w + j], raised(times)) << i << "," << j;
        }
    // A dark plane is left alone.
    std::vector<float> d(w * h, 190.9f);
    Gradients(d.data(), w, h);
    EXPECT_EQ(d[7], 190.9f);
}

// Three calls separate the detail blocks from the coarse one. The extremes come back through mn
// and mx.
TEST(Processing, MallatThreshold) {
    const int w = 8, h = 8;
    std::vector<float> p(w * h);
    for (int i = 0; i < w * h; ++i) p[i] = (i % 7) - 3.0f + 0.5f;  // small values, some 0.5
    float mn = 0, mx = 0;
    std::vector<float> q = p;
    MallatThreshold(q.data(), w, h, 0, 4, 10, mn, mx);
    // mn was 0 before the call, so this shows that the method resets it to its starting value.
    EXPECT_EQ(mn, 3.4028235e38f);
    // T = 0 zeroes nothing in the detail blocks (rows >= 1 or columns >= 1 here: coarse block 1 x 1).
    for (int i = 1; i < w * h; ++i) EXPECT_EQ(q[i], p[i]) << i;
    // p[0] is -2.5, the only coarse value. Finding it in mx shows that the maximum is taken before
    // the value is zeroed and does not start from 0.
    EXPECT_EQ(mx, p[0]);
    EXPECT_EQ(q[0], 0.0f);  // a(v) <= 20 in the coarse block

    // T = 0.1: |v| < 1 goes in the six detail blocks; the 1 x 1 coarse block
    // (2^30 levels) is zeroed as a(v) <= 20; the rest of the top-left stays.
    std::vector<float> r(w * h, 0.5f);
    MallatThreshold(r.data(), w, h, 0.1f, 30, 30, mn, mx);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Only three values survive: the other members of the 2 x 2 corner beside the coarse
            // one.
            const bool gone = i >= 2 || j >= 2 || (i == 0 && j == 0);
            EXPECT_EQ(r[i * w + j], gone ? 0.0f : 0.5f) << i << "," << j;
        }
    EXPECT_EQ(mx, 0.5f);

    // Coarse block values: > 0.85 x max raised by 1.0125.
    std::vector<float> c(w * h, 0.0f);
    c[0] = 100;
    c[1] = 90;
    c[w] = 80;
    c[w + 1] = 15;
    MallatThreshold(c.data(), w, h, 0, 2, 30, mn, mx);  // coarse block 2 x 2
    EXPECT_EQ(mx, 100.0f);
    // The limit is 0.85 * 100 = 85, so 100 and 90 are raised to 101.25 and 91.125, 80 is left as
    // it is, and 15 falls under the limit of 20 and is zeroed.
    EXPECT_EQ(c[0], static_cast<float>(100 * 1.0125));
    EXPECT_EQ(c[1], static_cast<float>(90 * 1.0125));
    EXPECT_EQ(c[w], 80.0f);
    EXPECT_EQ(c[w + 1], 0.0f);
}

// With both counts 1 neither kind may touch the plane or report anything. An unknown kind gives
// the critical message and also leaves the plane alone; the single text at the end covers all
// three calls.
TEST(FilterApi, NoScalingWithHaarCounts) {
    RecordingHost host;
    FilterWarnings warn;
    std::vector<float> p(64 * 64, 3.0f), q = p;
    for (int kind : {0, 1}) FilterAPI(p.data(), 64, 64, 1, 1, kind, 4, 1.2f, 1.2f, host, warn);
    EXPECT_EQ(p, q);
    FilterAPI(p.data(), 64, 64, 2, 4, 7, 4, 1.2f, 1.2f, host, warn);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{"FilterAPI, Błąd krytyczny!"});
    EXPECT_EQ(p, q);
}

// The size allows seven levels, since 511 / 3 is about 170 and its base-2 logarithm about 7.4, but
// the limit of four applies. The finest detail gets the fourth power, the coarsest the first.
TEST(FilterApi, LinearOn512) {
    RecordingHost host;
    FilterWarnings warn;
    const int n = 512;
    std::vector<float> p(n * n, 1.0f);
    FilterAPI(p.data(), n, n, 2, 4, 0, 4, 1.2f, 1.5f, host, warn);
    const float bx4 = 1.2f * 1.2f * 1.2f * 1.2f;
    const float by4 = 1.5f * 1.5f * 1.5f * 1.5f;
    auto at = [&](int y, int x) { return p[y * n + x]; };
    EXPECT_EQ(at(0, 1), bx4);          // finest row detail
    EXPECT_EQ(at(1, 0), by4);          // finest column detail
    // A sample that is detail on both axes gets both factors, 2.0736 * 5.0625, about 10.5.
    EXPECT_EQ(at(1, 1), bx4 * by4);
    EXPECT_EQ(at(0, 0), 1.0f);         // coarse samples untouched
    EXPECT_EQ(at(0, 16), 1.0f);
    EXPECT_EQ(at(16, 0), 1.0f);
    // The lower power is reached by dividing, not by multiplying afresh, so the expected value
    // divides three times as well to get the same rounding.
    EXPECT_EQ(at(0, 8), static_cast<float>(1.0f * ((bx4 / 1.2f) / 1.2f) / 1.2f));  // coarsest detail: beta
    EXPECT_TRUE(host.messages.empty());
}

TEST(FilterApi, CircularMatchesLinearPowersAtTheCentre) {
    // f = betaX at the centre; the exponent is the linear kind's power.
    std::vector<float> line(512, 1.0f);
    RecordingHost host;
    FilterWarnings warn;
    // Row 256 is the middle of 512. The argument 3 counts the levels still to come, so the power
    // is 3 + 1 = 4.
    FLWTFilter1DC(line.data(), 512, 1, 1, 1.2f, 1.2f, 256, 3, host, warn);
    EXPECT_EQ(line[1], static_cast<float>(std::pow(1.2f, 4.0)));
    EXPECT_EQ(line[0], 1.0f);
    EXPECT_TRUE(host.messages.empty());
}

TEST(FilterApi, CircularWarningOncePerLineOrCounted) {
    // 4 wide, 64 tall: rows 5 ... 63 lie beyond the row length.
    const int w = 4, h = 64;
    std::vector<float> p(w * h, 1.0f);
    RecordingHost every;
    FilterWarnings each;
    FilterAPI(p.data(), w, h, 2, 2, 1, 4, 1.2f, 1.5f, every, each);
    ASSERT_GT(each.occurrences, 10);
    // Without count set, each occurrence is shown at once, so messages and occurrences agree.
    EXPECT_EQ(static_cast<long long>(every.messages.size()), each.occurrences);
    EXPECT_EQ(every.messages[0].text, "Błąd FLWTFilter1DC  ");
    EXPECT_EQ(every.messages[0].icon, dornakell::MessageIcon::None);

    std::vector<float> q(w * h, 1.0f);
    RecordingHost once;
    FilterWarnings counted;
    // With count set, the filter only counts, and the caller can make one message of it with
    // Filter1DCSummary.
    counted.count = true;
    FilterAPI(q.data(), w, h, 2, 2, 1, 4, 1.2f, 1.5f, once, counted);
    EXPECT_TRUE(once.messages.empty());
    EXPECT_EQ(counted.occurrences, each.occurrences);
    EXPECT_EQ(p, q);  // values scaled all the same
    EXPECT_EQ(Filter1DCSummary(3), "Błąd FLWTFilter1DC  (3 razy)");
}

namespace {
// The described form: every row, then every column, through the 1-D filters.
void ReferenceFilterAPI(float* plane, int width, int height, int lx, int ly, int kind, float bx, float by,
                        dornakell::Host& host, FilterWarnings& warn) {
    // Starts at the full power for the finest level: four levels with factor 1.2 begin at 1.2 to
    // the fourth.
    float sx = 1.0f, sy = 1.0f;
    for (int k = 0; k < lx; ++k) sx *= bx;
    for (int k = 0; k < ly; ++k) sy *= by;
    // Fixed before lx and ly count down. Four levels give 16 and so steps 1, 2, 4 and 8; no levels
    // give 1 and the loop does not run.
    const int bound = 1 << std::max(lx, ly);
    for (int step = 1; step < bound; step *= 2) {
        // The count is lowered before the filter sees it, because the circular filter expects the
        // levels left after this one. An axis with fewer levels reaches 0 first and is skipped
        // from then on.
        int old = lx--;
        if (old > 0) {
            for (int y = 0; y < height; y += step)
                if (kind == 0) FLWTFilter1DL(plane + y * width, width, 1, step, sx);
                else FLWTFilter1DC(plane + y * width, width, 1, step, bx, by, y, lx, host, warn);
            sx = sx / bx;
        }
        old = ly--;
        if (old > 0) {
            // A column is walked with a stride of one row width, and only columns on the current
            // step's grid are visited. It runs after the rows, so the multiplications keep one
            // fixed order.
            for (int x = 0; x < width; x += step)
                if (kind == 0) FLWTFilter1DL(plane + x, height, width, step, sy);
                else FLWTFilter1DC(plane + x, height, width, step, bx, by, x, ly, host, warn);
            sy = sy / by;
        }
    }
}
} // namespace

TEST(FilterApi, FastFormMatchesTheDescribedOneBitForBit) {
    struct Case { int w, h, N, Nt, levels; } cases[] = {
        {64, 64, 2, 4, 4}, {100, 37, 2, 2, 6}, {9, 200, 4, 4, 3}, {300, 11, 2, 6, 10}};
    for (const Case& c : cases) {
        std::vector<float> p(c.w * c.h);
        // A fixed scramble of the index gives repeatable values from -60 to about 82.7, negative
        // ones included.
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>((i * 2654435761u) % 1000) / 7.0f - 60;
        for (int kind : {0, 1}) {
            std::vector<float> fast = p, ref = p;
            RecordingHost h1, h2;
            FilterWarnings w1, w2;
            FilterAPI(fast.data(), c.w, c.h, c.N, c.Nt, kind, c.levels, 1.3f, 0.9f, h1, w1);
            const int g = std::max(c.N, c.Nt) - 1;
            // Levels that fit an axis, held between 0 and the limit. For 300 x 11 with counts 2
            // and 6 the divisor is 5: 299 / 5 gives 5 levels and 10 / 5 gives 1, so the axes end
            // at different times.
            auto count = [&](int len) {
                int l = static_cast<int>(std::trunc(std::log2(static_cast<double>(static_cast<float>(len - 1) / g))));
                return std::clamp(l, 0, c.levels);
            };
            ReferenceFilterAPI(ref.data(), c.w, c.h, count(c.w), count(c.h), kind, 1.3f, 0.9f, h2, w2);
            // Equality has no tolerance here, so a faster version has to keep the order of
            // multiplications and divisions too.
            EXPECT_EQ(fast, ref) << c.w << "x" << c.h << " kind " << kind;
            EXPECT_EQ(w1.occurrences, w2.occurrences);
            EXPECT_EQ(h1.messages.size(), h2.messages.size());
        }
    }
}
