// Candidates of a marked picture and the candidate file they travel in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "evaluation/Candidates.h"
#include "session/TempDir.h"

using namespace dornakell;
using namespace dornakell::evaluation;

namespace {

// Two things are pinned here: how FindCandidates turns a byte picture into scored regions, and how
// those regions survive the trip through a JSON candidate file. The pictures are painted by hand
// into row-major vectors, so centroid, box, area, score and order can be checked against numbers
// worked out on paper. The file tests write a CandidateFile and read it back, then feed the parser
// broken texts and check both the reason given and that the caller's struct is left as it was.
TEST(Candidates, ComponentsAreEightConnectedAndSortedByScoreThenRowThenColumn) {
    // 8 x 6: two pixels touching at a corner are one region; an L of three
    // pixels is another; two lone pixels of one score order by row, then column.
    const int w = 8, h = 6;
    std::vector<uint8_t> px(w * h, 0);
    // Callers pass column first, while the vector is stored row by row: at(5, 4) is px[4 * 8 + 5].
    auto at = [&](int x, int y) -> uint8_t& { return px[y * w + x]; };
    at(1, 1) = 10;
    at(2, 2) = 20;  // corner to corner with (1, 1)
    at(5, 4) = 30;
    at(6, 4) = 30;
    at(5, 5) = 5;
    at(7, 0) = 7;
    at(4, 0) = 7;
    at(0, 5) = 7;
    const auto c = FindCandidates(px.data(), w, h);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].score, 30);
    // The centroid is the plain mean of the pixel positions: x = (5 + 6 + 5) / 3, y = (4 + 4 + 5)
    // / 3. Weighting by the values 30, 30, 5 would give x = 355 / 65 instead.
    EXPECT_NEAR(c[0].x, 16.0 / 3, 1e-12);
    EXPECT_NEAR(c[0].y, 13.0 / 3, 1e-12);
    EXPECT_EQ(c[0].x1, 5);
    EXPECT_EQ(c[0].y1, 4);
    EXPECT_EQ(c[0].x2, 6);
    EXPECT_EQ(c[0].y2, 5);
    EXPECT_EQ(c[0].area, 3);
    // A region scores its brightest pixel, here the larger of 10 and 20, not a sum or a mean.
    EXPECT_EQ(c[1].score, 20);
    EXPECT_DOUBLE_EQ(c[1].x, 1.5);
    EXPECT_DOUBLE_EQ(c[1].y, 1.5);
    EXPECT_EQ(c[1].area, 2);
    EXPECT_EQ(c[1].x1, 1);
    EXPECT_EQ(c[1].y2, 2);
    // Score 7: (4, 0), (7, 0), then (0, 5).
    EXPECT_EQ(c[2].x, 4);
    EXPECT_EQ(c[3].x, 7);
    EXPECT_EQ(c[4].y, 5);
}

TEST(Candidates, EmptyAndFullPictures) {
    std::vector<uint8_t> zero(16, 0), full(16, 3);
    EXPECT_TRUE(FindCandidates(zero.data(), 4, 4).empty());
    const auto c = FindCandidates(full.data(), 4, 4);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].area, 16);
    EXPECT_DOUBLE_EQ(c[0].x, 1.5);
    // Box corners are inclusive, so a picture 4 wide ends at 3.
    EXPECT_EQ(c[0].x2, 3);
    // A snake across the whole picture (no recursion depth problem).
    std::vector<uint8_t> snake(512 * 512, 0);
    for (int y = 0; y < 512; y += 2) {
        for (int x = 0; x < 512; ++x) snake[y * 512 + x] = 1;
        // Filled rows lie two apart and do not touch; this single pixel links them, at the right
        // end below row 0, at the left end below row 2, and so on. Without it there would be 256
        // regions.
        if (y + 1 < 512) snake[(y + 1) * 512 + ((y / 2) % 2 ? 0 : 511)] = 1;
    }
    EXPECT_EQ(FindCandidates(snake.data(), 512, 512).size(), 1u);
}

TEST(CandidateFile, WritesAndReadsBack) {
    CandidateFile f;
    // The quotes in the name make the writer escape them and the reader undo it.
    f.image = "/data/a \"b\"/mdb209.pgm";
    f.width = 1024;
    f.height = 1024;
    // The order is x, y, the box x1, y1, x2, y2, then area and score.
    f.candidates.push_back({647.123456789, 520.5, 600, 500, 700, 540, 1234, 255});
    f.candidates.push_back({1, 2, 1, 2, 1, 2, 1, 3});
    const std::string path = TempDir::File("cand-test.json");
    std::string err;
    ASSERT_TRUE(WriteCandidateFile(path, f, &err)) << err;
    CandidateFile g;
    ASSERT_TRUE(ReadCandidateFile(path, g, &err)) << err;
    EXPECT_EQ(g.image, f.image);
    EXPECT_EQ(g.width, 1024);
    ASSERT_EQ(g.candidates.size(), 2u);
    // Coordinates come back rounded to six decimals; the tolerance of 1e-9 would reject the
    // unrounded 647.123456789.
    EXPECT_NEAR(g.candidates[0].x, 647.123457, 1e-9);
    EXPECT_EQ(g.candidates[0].x2, 700);
    EXPECT_EQ(g.candidates[0].area, 1234);
    EXPECT_EQ(g.candidates[1].score, 3);
    std::filesystem::remove(path);
}

TEST(CandidateFile, BadFilesAreRefusedWithAReason) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "not JSON"},
        {"{\"image\":\"a\",\"width\":4,\"height\":4,\"candidates\":[{\"x\":1,\"y\":1,\"score\":1}]", "not JSON"},
        {"[1,2]", "no object"},
        {"{\"width\":4,\"height\":4,\"candidates\":[]}", "\"image\""},
        {"{\"image\":\"a\",\"width\":0,\"height\":4,\"candidates\":[]}", "width"},
        {"{\"image\":\"a\",\"width\":4.5,\"height\":4,\"candidates\":[]}", "width"},
        {"{\"image\":\"a\",\"width\":4,\"height\":4}", "\"candidates\""},
        {"{\"image\":\"a\",\"width\":4,\"height\":4,\"candidates\":[{\"x\":1,\"score\":1}]}", "candidate 1"},
        {"{\"image\":\"a\",\"width\":4,\"height\":4,\"candidates\":[{\"x\":1,\"y\":\"2\",\"score\":1}]}", "candidate 1"},
        {"{\"image\":\"a\",\"width\":4,\"height\":4,\"candidates\":[7]}", "candidate 1"},
    };
    for (const auto& c : cases) {
        CandidateFile f;
        // Several cases hold a good "image" ahead of the fault, so a parser that filled the struct
        // as it went would overwrite this value.
        f.image = "kept";
        std::string err;
        EXPECT_FALSE(ParseCandidateJson(c.text, f, &err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.text << " -> " << err;
        EXPECT_EQ(f.image, "kept");
    }
    // Deep nesting is refused, not recursed into.
    CandidateFile f;
    std::string err;
    EXPECT_FALSE(ParseCandidateJson(std::string(100000, '[') + std::string(100000, ']'), f, &err));
    EXPECT_NE(err.find("deeply"), std::string::npos);
    // A folder or a missing file is named in the message.
    EXPECT_FALSE(ReadCandidateFile("/", f, &err));
    EXPECT_NE(err.find("not a regular file"), std::string::npos);
    EXPECT_FALSE(ReadCandidateFile("/nonexistent/x.json", f, &err));
    EXPECT_NE(err.find("/nonexistent/x.json"), std::string::npos);
}

} // namespace
