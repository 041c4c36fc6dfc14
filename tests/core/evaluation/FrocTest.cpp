// The hit rule, the threshold sweep and the FROC figures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "evaluation/Froc.h"

using namespace dornakell::evaluation;

namespace {

// EvaluateFroc is run on small truth tables and candidate lists whose hits and false positives can
// be counted by hand. File packs (x, y, score) triples into a CandidateFile; its image path is
// what ties it to a film of the truth, and its height matters for MIAS truth, whose rows are
// counted from the bottom. One test checks the hit rule case by case, one follows the threshold
// sweep over two images, and the last covers duplicate films and a film without candidates.
CandidateFile File(const std::string& image, int h, std::vector<std::tuple<double, double, double>> c) {
    CandidateFile f;
    f.image = image;
    f.width = 1024;
    f.height = h;
    for (auto [x, y, s] : c) {
        Candidate k;
        k.x = x;
        k.y = y;
        k.score = s;
        f.candidates.push_back(k);
    }
    return f;
}

TEST(Froc, HitRuleOnHandMadeCases) {
    const struct {
        const char* name;
        // Chooses the parser for the truth text: MIAS lines when true, CSV when false.
        bool mias;
        const char* truth;
        CandidateFile file;
        // Expected counts. Lesions without coordinates go into unlocalised and are not part of
        // lesions, so they do not lower the sensitivity.
        long long lesions, unlocalised, found, falsePositives;
    } cases[] = {
        {"on the circle's edge", false, "image,x,y,radius\na,10,10,5\n", File("/d/a.pgm", 64, {{15, 10, 1}}), 1, 0, 1, 0},
        {"just outside the edge", false, "image,x,y,radius\na,10,10,5\n", File("/d/a.pgm", 64, {{15.001, 10, 1}}), 1, 0, 0, 1},
        {"two candidates on one lesion", false, "image,x,y,radius\na,10,10,5\n",
         File("a.pgm", 64, {{10, 10, 2}, {12, 12, 1}}), 1, 0, 1, 0},
        {"one candidate on two lesions", false, "image,x,y,radius\na,10,10,5\na,14,10,5\n",
         File("a.pgm", 64, {{12, 10, 1}}), 2, 0, 2, 0},
        {"inside a box, on its corner", false, "image,x1,y1,x2,y2\na,10,10,20,20\na,30,30,40,40\n",
         File("a.pgm", 64, {{20, 20, 1}, {25, 25, 1}}), 2, 0, 1, 1},
        {"a film with no lesion", true, "b G NORM\n", File("b.pgm", 1024, {{10, 10, 3}, {20, 20, 2}}), 0, 0, 0, 2},
        {"an image the truth does not list", true, "b G NORM\n", File("zz.pgm", 1024, {{10, 10, 3}}), 0, 0, 0, 1},
        {"a line without coordinates", true, "c G CALC M\nc G CIRC B 100 100 10\n",
         File("c.pgm", 1024, {{100, 923, 5}, {500, 500, 4}}), 1, 1, 1, 1},
        {"the y flip on a 1024-high film", true, "c G CIRC B 100 100 10\n",
         File("c.pgm", 1024, {{100, 100, 5}, {100, 923, 4}}), 1, 0, 1, 1},
        {"the y flip on a 512-high film", true, "c G CIRC B 100 100 10\n",
         File("c.pgm", 512, {{100, 411, 5}}), 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // For the MIAS cases the flip decides the hit: Y = 100 means row 1024 - 1 - 100 = 923 on
        // the tall film and 512 - 1 - 100 = 411 on the short one.
        const TruthSet t = c.mias ? ParseMias(c.truth, "Info.txt") : ParseCsv(c.truth, "t.csv", "");
        const FrocResult r = EvaluateFroc(t, {c.file}, {1});
        ASSERT_EQ(r.perImage.size(), 1u) << c.name;
        const ImageRow& row = r.perImage[0];
        EXPECT_EQ(row.lesions, c.lesions) << c.name;
        EXPECT_EQ(row.unlocalised, c.unlocalised) << c.name;
        EXPECT_EQ(row.found, c.found) << c.name;
        EXPECT_EQ(row.falsePositives, c.falsePositives) << c.name;
        EXPECT_EQ(r.lesions, c.lesions) << c.name;
        EXPECT_EQ(r.unlocalised, c.unlocalised) << c.name;
        const double sens = c.lesions ? double(c.found) / double(c.lesions) : 0;
        ASSERT_FALSE(r.froc.empty()) << c.name;
        // The last point has the lowest threshold, where every candidate counts, so it must agree
        // with the totals of the row. With a single image the false positives per image are simply
        // the false positives.
        EXPECT_DOUBLE_EQ(r.froc.back().sensitivity, sens) << c.name;
        EXPECT_DOUBLE_EQ(r.froc.back().fpi, double(c.falsePositives)) << c.name;
    }
}

TEST(Froc, SweepOfASmallSetByHand) {
    // Image a: lesions L1 (10, 10) and L2 (50, 50); image b: none.
    const TruthSet t = ParseCsv("image,x,y,radius\na,10,10,3\na,50,50,3\nb,,,\n", "t.csv", "");
    // Scores 9 and 5 hit L1 and L2, and 7 hits nothing. Score 3 falls on L1 again, which makes it
    // neither a new find nor a false positive.
    const auto a = File("/x/a.pgm", 100, {{10, 10, 9}, {90, 90, 7}, {50, 50, 5}, {11, 10, 3}});
    const auto b = File("/x/b.pgm", 100, {{30, 30, 8}, {60, 60, 5}});
    const FrocResult r = EvaluateFroc(t, {a, b}, {0.5, 1, 2, 4, 0.25});
    EXPECT_EQ(r.images, 2);
    EXPECT_EQ(r.lesions, 2);
    EXPECT_EQ(r.candidates, 6);
    // threshold: FP so far / 2 images, lesions found / 2
    const FrocPoint want[] = {{9, 0, 0.5}, {8, 0.5, 0.5}, {7, 1, 0.5}, {5, 1.5, 1}, {3, 1.5, 1}};
    // Six candidates give five points, because the two of score 5 enter together: one finds L2,
    // the other is the third false positive, hence 3 / 2 = 1.5 and 2 / 2 = 1.
    ASSERT_EQ(r.froc.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.froc[i].threshold, want[i].threshold) << i;
        EXPECT_DOUBLE_EQ(r.froc[i].fpi, want[i].fpi) << i;
        EXPECT_DOUBLE_EQ(r.froc[i].sensitivity, want[i].sensitivity) << i;
    }
    // Each rate takes the best sensitivity among points at or below it: rate 1 reaches threshold 7
    // (0.5), rate 2 reaches threshold 5 (1). Answers keep the order of the request, so 0.25 stays
    // last.
    const double at[] = {0.5, 0.5, 1, 1, 0.5};
    ASSERT_EQ(r.at.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(r.at[i].sensitivity, at[i]) << i;
    // The rate asked for is reported, not the 0 of the point that answered it.
    EXPECT_EQ(r.at[4].fpi, 0.25);
    EXPECT_EQ(r.perImage[0].found, 2);
    EXPECT_EQ(r.perImage[0].falsePositives, 1);
    EXPECT_EQ(r.perImage[1].falsePositives, 2);

    // No point at or below the rate: 0.
    const FrocResult fpFirst = EvaluateFroc(t, {b, a}, {0.4});
    EXPECT_EQ(fpFirst.at[0].sensitivity, 0.5);  // the score-9 hit comes before any FP
    const FrocResult onlyFp = EvaluateFroc(t, {b}, {0.4});
    EXPECT_EQ(onlyFp.at[0].sensitivity, 0);
    EXPECT_EQ(onlyFp.froc.front().sensitivity, 0);  // no localised lesion: 0, not NaN
}

TEST(Froc, TwoFilesOfOneImageAreRefused) {
    const TruthSet t = ParseCsv("image,x,y,radius\na,10,10,3\n", "t.csv", "");
    // The folders differ but both names reduce to the key "a"; accepting both would count one film
    // and its lesion twice.
    EXPECT_THROW(EvaluateFroc(t, {File("/1/a.pgm", 64, {}), File("/2/a.pgm", 64, {})}, {}), std::invalid_argument);
    const FrocResult none = EvaluateFroc(t, {File("/1/a.pgm", 64, {})}, {1});
    // Without candidates there is no threshold and so no curve point, yet the requested rate still
    // gets an entry and the lesion still counts as missed.
    EXPECT_TRUE(none.froc.empty());
    EXPECT_EQ(none.at[0].sensitivity, 0);
    EXPECT_EQ(none.lesions, 1);
}

} // namespace
