// classic --candidates / --truth, lift --truth and evaluate through the
// command line: the files, the figures, the plot, the report, the refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli/CliRun.h"
#include "support/Scratch.h"
#include "evaluation/Candidates.h"
#include "evaluation/MiniJson.h"

namespace fs = std::filesystem;
using dktest::RunCli;
using namespace dornakell::evaluation;

namespace {

// Reads the whole file as raw bytes, so results can be compared byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text that is not JSON fails the test here, with the parser's message and the text itself, and an
// empty value is returned so that the caller can still run on.
json::Value Parse(const std::string& text) {
    std::string err;
    auto v = json::Parse(text, &err);
    EXPECT_TRUE(v) << err << "\n" << text;
    return v ? *v : json::Value{};
}

// A missing key records a failure naming the key and gives -1, so a lookup never goes through a
// null pointer. EXPECT cannot stop the calling test, hence the fallback value.
double Num(const json::Value& v, const char* key) {
    const json::Value* m = v.Find(key);
    EXPECT_NE(m, nullptr) << key;
    return m ? m->number : -1;
}

// Each test gets a scratch folder of its own, and the helpers write their inputs into it and
// return the full path, ready to be passed as an argument.
class EvaluateCli : public testing::Test {
protected:
    // Must stay above dir: members are initialised in the order of declaration, and dir takes its
    // path from scratch.
    dktest::Scratch scratch{"dk-evaluate-cli"};
    fs::path dir{scratch.Dir()};
    std::string P(const std::string& name) const { return (dir / name).string(); }
    std::string Put(const std::string& name, const std::string& text) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned and a command opens the file.
        std::ofstream(P(name), std::ios::binary) << text;
        return P(name);
    }
    // A 64 x 48 picture: a bright disc of radius 6 at (40, 20) on a dim, textured ground.
    std::string Picture(const std::string& name) const {
        std::string px;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Squared distance from the centre, compared with 6 * 6 = 36. The ground runs from
                // 40 to 59: at (0, 0) it is 40, at (2, 1) it is 40 + 17 = 57.
                const int q = (x - 40) * (x - 40) + (y - 20) * (y - 20);
                px += static_cast<char>(q <= 36 ? 230 : 40 + (x * 7 + y * 3) % 20);
            }
        return Put(name, "P5\n64 48\n255\n" + px);
    }
    // Writes a candidate file by hand, without running classic, so that positions and scores are
    // known exactly. The image path is only recorded and need not exist; the width is fixed at 64,
    // as in Picture.
    std::string Candidates(const std::string& name, const std::string& image, int h,
                           std::vector<std::tuple<double, double, double>> list) const {
        CandidateFile f;
        f.image = image;
        f.width = 64;
        f.height = h;
        // The two integer pairs repeat the point itself, and the score goes last. Fractions of x
        // and y would be cut off in the integer fields.
        for (auto [x, y, s] : list) f.candidates.push_back({x, y, int(x), int(y), int(x), int(y), 1, s});
        EXPECT_TRUE(WriteCandidateFile(P(name), f, nullptr));
        return P(name);
    }
};

// Runs classic twice on one picture, without and with the candidate and truth options, and
// compares the two. The later parts reuse the same picture and truth file for lift and for the
// refusals.
TEST_F(EvaluateCli, ClassicCandidatesLeaveTheOtherOutputsAsTheyWere) {
    const std::string in = Picture("mdb900.pgm");
    auto plain = RunCli({"classic", in, "--out-dir", P("plain"), "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The truth names the very disc that Picture draws: centre (40, 20), radius 6.
    Put("truth.csv", "image,x,y,radius,label\nmdb900.pgm,40,20,6,MASS\n");
    // Nothing here creates the folder c, so the command has to make it for the candidate file.
    auto with = RunCli({"classic", in, "--out-dir", P("with"), "--candidates", P("c/mdb900.json"), "--truth",
                        P("truth.csv"), "--json"});
    ASSERT_EQ(with.status, 0) << with.err;
    // Same result files, byte for byte, and the same figures.
    for (const char* f : {"Po klasycznej transformacie1.syy", "Próba znalezienia patologii1.syy"})
        EXPECT_EQ(Slurp(P("plain/") + f), Slurp(P("with/") + f)) << f;
    const auto a = Parse(plain.out), b = Parse(with.out);
    EXPECT_EQ(a.Find("mse")->number, b.Find("mse")->number);
    EXPECT_EQ(a.Find("psnr")->text, b.Find("psnr")->text);

    CandidateFile cf;
    std::string err;
    ASSERT_TRUE(ReadCandidateFile(P("c/mdb900.json"), cf, &err)) << err;
    // The image is recorded as the path given on the command line, not as the bare file name.
    EXPECT_EQ(cf.image, in);
    EXPECT_EQ(cf.width, 64);
    EXPECT_EQ(cf.height, 48);
    ASSERT_FALSE(cf.candidates.empty());
    // The count in the JSON and the list in the file must agree, as both describe one run.
    EXPECT_EQ(Num(b, "candidate_count"), static_cast<double>(cf.candidates.size()));
    // Candidates are stored by falling score; equal scores may stand side by side, hence GE and
    // not GT.
    for (size_t i = 1; i < cf.candidates.size(); ++i) EXPECT_GE(cf.candidates[i - 1].score, cf.candidates[i].score);
    // The bright disc is one of the marked regions.
    bool onDisc = false;
    // A candidate counts as on the disc when its point is within radius 6 of the centre, the same
    // test that Picture uses to draw it.
    for (const auto& c : cf.candidates) onDisc = onDisc || ((c.x - 40) * (c.x - 40) + (c.y - 20) * (c.y - 20) <= 36);
    EXPECT_TRUE(onDisc);

    const json::Value* e = b.Find("enhancement");
    ASSERT_NE(e, nullptr) << with.out;
    ASSERT_EQ(e->Find("lesions")->items.size(), 1u);
    const json::Value& l = e->Find("lesions")->items[0];
    // Lesions are numbered from 1, not from 0.
    EXPECT_EQ(Num(l, "lesion"), 1);
    EXPECT_EQ(Num(l, "radius"), 6);
    EXPECT_GT(Num(l, "contrast_input"), 0.5);  // 230 on about 50
    EXPECT_NEAR(Num(l, "cii"), 1, 1e-3);       // the rebuild is near exact
    EXPECT_GT(Num(l, "cnr"), 10);
    // With a single lesion the mean over lesions is that lesion's own figure.
    EXPECT_NEAR(Num(*e->Find("means"), "cii"), Num(l, "cii"), 1e-9);

    // lift --truth: the same figures on the lifting rebuild.
    auto lift = RunCli({"lift", in, "--out-dir", P("lift"), "--truth", P("truth.csv"), "--json"});
    ASSERT_EQ(lift.status, 0) << lift.err;
    const auto lj = Parse(lift.out);
    ASSERT_NE(lj.Find("enhancement"), nullptr) << lift.out;
    EXPECT_EQ(lj.Find("enhancement")->Find("lesions")->items.size(), 1u);

    // A truth that cannot be read stops before any result is written.
    Put("bad.csv", "image,x,y,radius\nmdb900,1,2,wide\n");
    auto bad = RunCli({"classic", in, "--out-dir", P("bad"), "--truth", P("bad.csv")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bad.csv:2"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(P("bad/Po klasycznej transformacie1.syy")));
    auto badLift = RunCli({"lift", in, "--out-dir", P("badlift"), "--truth", P("none.csv")});
    EXPECT_EQ(badLift.status, 1);
    // Here not even the output folder may appear: the truth has to be read before the folder is
    // made.
    EXPECT_FALSE(fs::exists(P("badlift")));
}

// Scores a small hand-made set whose curve can be worked out on paper, then checks that the JSON,
// the CSV, the plots and the report all carry it.
TEST_F(EvaluateCli, FiguresCsvPlotAndReport) {
    // a: lesions at (10, 10) and (50, 30); b: none; c: a line without coordinates.
    Put("truth.csv", "image,x,y,radius,label\na.pgm,10,10,3,CALC\na.pgm,50,30,3,MASS\nb.pgm,,,,\n");
    // Picture runs first, as an argument, so a.json names a real picture. Two of the points sit on
    // the lesions of a.pgm, and (30, 30) is far from both.
    const std::string a = Candidates("a.json", Picture("a.pgm"), 48, {{10, 10, 9}, {30, 30, 7}, {50, 30, 5}});
    // This image path leads nowhere. It still matches the b.pgm line of the truth, since the file
    // name decides and not the folder.
    const std::string b = Candidates("b.json", "/nowhere/b.pgm", 48, {{5, 5, 8}});
    auto r = RunCli({"evaluate", "--truth", P("truth.csv"), "--candidates", a, b, "--fp-rates", "0.5,1", "--csv",
                     P("froc.csv"), "--plot", P("froc.svg"), "--report", P("rep"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = Parse(r.out);
    EXPECT_EQ(Num(j, "images"), 2);
    EXPECT_EQ(Num(j, "lesions"), 2);
    EXPECT_EQ(Num(j, "unlocalised"), 0);
    EXPECT_EQ(Num(j, "candidates"), 4);
    // 9: hit; 8: FP (b); 7: FP; 5: hit.
    const auto& froc = j.Find("froc")->items;
    // One point for each distinct score. With 2 images and 2 lesions: at 9 one hit gives 0 FP and
    // 1/2; at 8 the rate is 1/2; at 7 it is 2/2 = 1; at 5 the second hit gives sensitivity 2/2 =
    // 1.
    ASSERT_EQ(froc.size(), 4u);
    EXPECT_EQ(Num(froc[0], "threshold"), 9);
    EXPECT_EQ(Num(froc[0], "sensitivity"), 0.5);
    EXPECT_EQ(Num(froc[3], "fpi"), 1);
    EXPECT_EQ(Num(froc[3], "sensitivity"), 1);
    const auto& at = j.Find("at")->items;
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(Num(at[0], "fpi"), 0.5);
    EXPECT_EQ(Num(at[0], "sensitivity"), 0.5);
    // Two points share the rate 1, with sensitivity 0.5 and 1. The better one is reported.
    EXPECT_EQ(Num(at[1], "sensitivity"), 1);
    const auto& rows = j.Find("per_image")->items;
    ASSERT_EQ(rows.size(), 2u);
    // Rows carry the path from the candidate file, although the truth names only a.pgm.
    EXPECT_EQ(rows[0].Find("image")->text, P("a.pgm"));
    EXPECT_EQ(Num(rows[0], "found"), 2);
    EXPECT_EQ(Num(rows[0], "false_positives"), 1);
    EXPECT_EQ(Num(rows[1], "lesions"), 0);

    // The whole file is compared, so the header, the order of the rows, the number format and the
    // last line feed are all fixed.
    EXPECT_EQ(Slurp(P("froc.csv")), "threshold,fpi,sensitivity\n9,0,0.5\n8,0.5,0.5\n7,1,0.5\n5,1,1\n");

    // The SVG: one root element of the asked size, with the curve drawn in it.
    const std::string svg = Slurp(P("froc.svg"));
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg width=\"640\" height=\"480\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 640 480\""), std::string::npos);
    EXPECT_NE(svg.find("<path"), std::string::npos);
    // The search starts one character past the first root tag, so a second one would be found.
    EXPECT_EQ(svg.find("<svg", svg.find("<svg") + 1), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    // The PNG of another size: its signature and header.
    auto png = RunCli({"evaluate", "--truth", P("truth.csv"), "--candidates", P("."), "--plot", P("f.PNG"),
                       "--plot-size", "300,200", "--label", "bank 1"});
    ASSERT_EQ(png.status, 0) << png.err;
    const std::string p = Slurp(P("f.PNG"));
    // The header fields read below end at byte 23, so a shorter file must stop the test here.
    ASSERT_GT(p.size(), 24u);
    EXPECT_EQ(p.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // After the 8 bytes of signature come 4 bytes of chunk length, so the chunk type is at 12, the
    // width at 16 and the height at 20.
    EXPECT_EQ(p.substr(12, 4), "IHDR");
    // PNG stores numbers with the high byte first. Each char goes through uint8_t because a signed
    // char above 127 would spread its sign over the higher bytes. For 300 the bytes are 0, 0, 1,
    // 44: 256 + 44.
    auto be32 = [&](size_t at) {
        return (unsigned(uint8_t(p[at])) << 24) | (unsigned(uint8_t(p[at + 1])) << 16) |
               (unsigned(uint8_t(p[at + 2])) << 8) | unsigned(uint8_t(p[at + 3]));
    };
    EXPECT_EQ(be32(16), 300u);
    EXPECT_EQ(be32(20), 200u);

    // The report: a page that links the curve and a thumbnail per image, all present.
    const std::string html = Slurp(P("rep/index.html"));
    ASSERT_FALSE(html.empty());
    for (const char* link : {"froc.svg", "froc.png", "thumbs/a.png", "thumbs/b.png"}) {
        // The quotes around the name make sure it is a complete attribute value and not part of a
        // longer path.
        EXPECT_NE(html.find(std::string("\"") + link + "\""), std::string::npos) << link;
        // Holds for b.png too, although the picture of b does not exist.
        EXPECT_TRUE(fs::is_regular_file(P("rep/") + link)) << link;
    }
    EXPECT_NE(html.find("<td>0.5</td>"), std::string::npos);
    EXPECT_EQ(Slurp(P("rep/thumbs/a.png")).substr(1, 3), "PNG");
}

TEST_F(EvaluateCli, BatchWritesEachInputsCandidatesIntoItsFolder) {
    const std::string a = Picture("a.pgm"), b = Picture("b.pgm");
    // What follows the bare -- is the command run for each input. Its relative candidate path is
    // taken inside that input's own folder, out/a and out/b.
    auto r = RunCli({"batch", "--out-dir", P("out"), "--jobs", "2", a, b, "--", "classic", "--candidates", "cand.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"a", "b"}) {
        CandidateFile f;
        std::string err;
        ASSERT_TRUE(ReadCandidateFile(P("out/") + name + "/cand.json", f, &err)) << err;
        EXPECT_EQ(f.image, P(std::string(name) + ".pgm"));
    }
    Put("truth.csv", "image,x,y,radius\na.pgm,40,20,6\nb.pgm,40,20,6\n");
    auto e = RunCli({"evaluate", "--truth", P("truth.csv"), "--candidates", P("out/a/cand.json"),
                     P("out/b/cand.json"), "--json"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(Num(Parse(e.out), "images"), 2);
    // A summary that cannot be written is named as every other command
    // names a file it cannot write.
    fs::remove(P("out/summary.csv"));
    fs::create_directories(P("out/summary.csv/x"));
    r = RunCli({"batch", "--out-dir", P("out"), a, "--", "classic", "--candidates", "cand.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Nie można zapisać pliku " + P("out/summary.csv") + "."), std::string::npos) << r.err;
    // One fixed file for every input would keep only the last: refused.
    auto abs = RunCli({"batch", "--out-dir", P("out2"), a, "--", "classic", "--candidates", P("c.json")});
    // Status 2 marks wrong usage, while the summary that could not be written gave 1.
    EXPECT_EQ(abs.status, 2);
    EXPECT_NE(abs.err.find("--candidates"), std::string::npos) << abs.err;
}

TEST_F(EvaluateCli, RefusalsAndMias) {
    // The image is named without an extension here and still has to match /x/a.pgm.
    Put("truth.csv", "image,x,y,radius\na,10,10,3\n");
    const std::string a = Candidates("a.json", "/x/a.pgm", 48, {{10, 10, 1}});
    // Another folder but the same file name, so both files speak for image a and cannot be used
    // together.
    const std::string a2 = Candidates("a2.json", "/y/a.pgm", 48, {{10, 10, 1}});
    Put("broken.json", "{\"image\":");
    // Status 2 is for a missing option or a bad value, 1 for files that cannot be read, matched or
    // written. The text must appear in the error output.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"evaluate", "--candidates", a}, 2, "--truth"},
        {{"evaluate", "--truth", P("truth.csv")}, 2, "--candidates"},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", a, "--plot", P("x.pdf")}, 2, ".svg or .png"},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", a, "--fp-rates", "1,x"}, 2, "--fp-rates"},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", a, "--plot-size", "10,10"}, 2, "--plot-size"},
        {{"evaluate", "--truth", P("none.csv"), "--candidates", a}, 1, "none.csv"},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", P("broken.json")}, 1, "broken.json"},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", P("missing.json")}, 1, "missing.json"},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", a, a2}, 1, "two candidate files of the image a"},
        // A write that fails says so as every other command does.
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", a, "--csv", P("no/f.csv")}, 1,
         "Nie można zapisać pliku "},
        {{"evaluate", "--truth", P("truth.csv"), "--candidates", a, "--plot", P("no/f.svg")}, 1,
         "Nie można zapisać pliku "},
    };
    for (const auto& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    // The real films: a classic run of one, then its evaluation against Info.txt.
    const std::string mias = std::string(DK_SHARED_DATA) + "/mias";
    // This stands after the table of refusals, because a skip leaves the test at once and the
    // refusals must be checked on machines without the films too.
    if (!fs::exists(mias + "/Info.txt") || !fs::exists(mias + "/mdb209.pgm"))
        GTEST_SKIP() << "no " << mias << " (the MIAS films are not beside the project)";
    auto c = RunCli({"classic", mias + "/mdb209.pgm", "--out-dir", P("out"), "--candidates", P("m/mdb209.json"),
                     "--truth", mias + "/Info.txt", "--json"});
    ASSERT_EQ(c.status, 0) << c.err;
    const auto cj = Parse(c.out);
    const auto& les = cj.Find("enhancement")->Find("lesions")->items;
    ASSERT_EQ(les.size(), 1u);
    // Info.txt counts y upwards from the bottom row, the program downwards from the top. In a film
    // of 1024 rows 503 becomes 1023 - 503 = 520.
    EXPECT_EQ(Num(les[0], "y"), 1023 - 503);
    auto e = RunCli({"evaluate", "--truth", mias + "/Info.txt", "--candidates", P("m"), "--classes", "CALC", "--json"});
    ASSERT_EQ(e.status, 0) << e.err;
    const auto ej = Parse(e.out);
    // Only the film that has a candidate file in the folder counts, not every film listed in
    // Info.txt.
    EXPECT_EQ(Num(ej, "images"), 1);
    EXPECT_EQ(Num(ej, "lesions"), 1);
    EXPECT_EQ(Num(ej, "candidates"), Num(cj, "candidate_count"));
}

} // namespace
