// Contrast, CII and CNR of a synthetic disc on a ring.
#include <gtest/gtest.h>

#include <cmath>

#include "evaluation/Enhancement.h"

using namespace dornakell::evaluation;

namespace {

TEST(Enhancement, DiscOnARing) {
    // 64 x 64; disc r = 5 at (32, 32): 81 pixels, ring 5 < d <= 10: 236.
    const int w = 64, h = 64;
    std::vector<float> in(w * h, 7), out(w * h, 7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int q = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            if (q <= 25) {
                in[y * w + x] = 100;
                out[y * w + x] = 150;
            } else if (q <= 100) {
                in[y * w + x] = 50;
                out[y * w + x] = 50;
            }
        }
    out[32 * w + 40] = 60;  // the result's ring: mean still 50, two pixels off by 10
    out[32 * w + 24] = 40;
    const DiscRingStats s = MeasureDiscRing(out.data(), w, h, {32, 32, 5});
    EXPECT_EQ(s.inside, 81);
    EXPECT_EQ(s.ring, 236);
    EXPECT_DOUBLE_EQ(s.meanRing, 50);

    const TruthSet t = ParseCsv("image,x,y,radius\na,32,32,5\na,1,1,0\nb,,,\n", "t.csv", "");
    auto lesions = t.For("a", h);
    const EnhancementFigures f = MeasureEnhancement(in.data(), out.data(), w, h, lesions);
    ASSERT_EQ(f.lesions.size(), 2u);
    const LesionEnhancement& e = f.lesions[0];
    EXPECT_EQ(e.lesion, 1);
    EXPECT_NEAR(e.contrastInput, 50.0 / 150, 1e-12);
    EXPECT_NEAR(e.contrastResult, 100.0 / 200, 1e-12);
    EXPECT_NEAR(e.cii, 1.5, 1e-12);
    EXPECT_NEAR(e.cnr, 100 / std::sqrt(200.0 / 236), 1e-9);
    // r = 0: only the centre inside, an empty ring: no figures, and the means
    // are those of the first lesion alone.
    EXPECT_TRUE(std::isnan(f.lesions[1].contrastInput));
    EXPECT_TRUE(std::isnan(f.lesions[1].cnr));
    EXPECT_NEAR(f.cii, 1.5, 1e-12);
    EXPECT_NEAR(f.cnr, e.cnr, 1e-12);
}

TEST(Enhancement, FlatRingAndPictureEdge) {
    const int w = 16, h = 16;
    std::vector<float> flat(w * h, 10);
    // A disc at the corner counts only the pixels inside the picture.
    const DiscRingStats s = MeasureDiscRing(flat.data(), w, h, {0, 0, 2});
    EXPECT_EQ(s.inside, 6);
    EXPECT_EQ(s.sdRing, 0);
    // A flat ring: contrast 0, CII undefined (0 / 0), CNR undefined.
    const TruthSet t = ParseCsv("image,x,y,radius\na,8,8,2\n", "t.csv", "");
    const auto f = MeasureEnhancement(flat.data(), flat.data(), w, h, t.For("a", h));
    ASSERT_EQ(f.lesions.size(), 1u);
    EXPECT_EQ(f.lesions[0].contrastInput, 0);
    EXPECT_TRUE(std::isnan(f.lesions[0].cii));
    EXPECT_TRUE(std::isnan(f.lesions[0].cnr));
    EXPECT_TRUE(std::isnan(f.cnr));
    // A disc wholly outside the picture measures nothing.
    EXPECT_EQ(MeasureDiscRing(flat.data(), w, h, {-100, -100, 5}).inside, 0);
}

} // namespace
