// banks, dwt and classic through the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cli/CliRun.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;
using dktest::RunCli;

namespace {

// Steps one character past the start of the previous match, so overlapping matches count too: "aa"
// in "aaa" gives 2.
size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

class ClassicCli : public testing::Test {
protected:
    // Has to stay declared before dir: members are built in declaration order, and dir takes its
    // path from scratch.
    dktest::Scratch scratch{"dk-classic-cli"};
    fs::path dir{scratch.Dir()};
    // Writes a binary P5 file with a repeatable pattern. The step of 31 and the extra 7 per row
    // keep neighbouring pixels and rows apart: with w = 32, pixel 0 is 0, pixel 1 is 31, and pixel
    // 32, the first of row 1, is (992 + 7) % 256 = 231.
    std::string Pgm(const std::string& name, int w, int h) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        for (int i = 0; i < w * h; ++i) out.put(static_cast<char>((i * 31 + i / w * 7) % 256));
        return path;
    }
    // Writes the floats bare, four bytes apiece in the machine's own byte order and with no
    // header, so dwt is told the size through --floats. The stream is a temporary that closes at
    // the end of its statement, so the file is complete before its path is returned.
    std::string Floats(const std::string& name, const std::vector<float>& v) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
        return path;
    }
    // Reads back what Floats writes. The count comes from the file size, so 364 bytes give 91
    // values; file_size throws if the file does not exist, which fails the test.
    std::vector<float> Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<float> v(fs::file_size(path) / 4);
        in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
        return v;
    }
};

} // namespace

TEST_F(ClassicCli, BanksListsAllFortyTwo) {
    auto r = RunCli({"banks", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '[');
    // The key appears once per bank, so counting it counts the banks without parsing the JSON.
    EXPECT_EQ(Count(r.out, "\"number\":"), 42u);
    EXPECT_NE(r.out.find("{\"number\":1,\"list_text\":\"1.Silva\",\"description\":\"Biortogonal filter , analysis size: 6 , "
                         "synthesis size: 6\",\"kind\":2,"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"list_text\":\"3.Daub 4\""), std::string::npos);
    EXPECT_NE(r.out.find("\"analysis_high\":{\"first\":-2,\"taps\":[-0.129409522,"), std::string::npos);
    auto text = RunCli({"banks"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("14\t14.Brislawn\tBiortogonal filter , analysis size: 9, m_select=14\n"), std::string::npos);
}

TEST_F(ClassicCli, DwtRoundTripAndErrors) {
    const int w = 13, h = 7;
    std::vector<float> plane(w * h);
    // 53 is odd, so i * 53 % 256 does not repeat within 256 indexes: the 91 samples all differ,
    // and a misplaced one shows in the comparison. Sample 5 is 265 % 256 = 9.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((i * 53) % 256);
    const std::string in = Floats("in.f32", plane), c = (dir / "c.f32").string(), back = (dir / "b.f32").string();
    auto f = RunCli({"dwt", in, c, "--bank", "12", "--levels", "2", "--floats", "13,7", "--json"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("\"width\":13,\"height\":7"), std::string::npos) << f.out;
    // Runs with the bank, levels and size of the forward call. Both sides, 13 and 7, are odd, so
    // they do not halve evenly.
    auto i = RunCli({"dwt", c, back, "--bank", "12", "--levels", "2", "--floats", "13,7", "--inverse"});
    ASSERT_EQ(i.status, 0) << i.err;
    const auto rebuilt = Load(back);
    // Stops the test on a mismatch, because the loop below indexes rebuilt up to plane.size().
    ASSERT_EQ(rebuilt.size(), plane.size());
    for (size_t k = 0; k < plane.size(); ++k) EXPECT_NEAR(rebuilt[k], plane[k], 5e-4);

    // A PGM input, and the small-band warning on standard error.
    const std::string pgm = Pgm("small.pgm", 4, 2);
    auto warn = RunCli({"dwt", pgm, c, "--bank", "12", "--levels", "1"});
    EXPECT_EQ(warn.status, 0);
    EXPECT_NE(warn.err.find("Reduce # of transform steps or increase signal size  or switch to periodic extension"),
              std::string::npos);
    EXPECT_TRUE(warn.out.find("Reduce") == std::string::npos);

    // Status 2 is wrong usage, 1 a run that fails on its files. Bank 43 is one past the 42 listed,
    // the second row leaves out --levels, and 14 x 7 floats need 392 bytes where in.f32 has 364.
    struct Bad { std::vector<std::string> args; int status; } bad[] = {
        {{"dwt", in, c, "--bank", "43", "--levels", "1", "--floats", "13,7"}, 2},
        {{"dwt", in, c, "--bank", "1", "--floats", "13,7"}, 2},
        {{"dwt", in, c, "--bank", "1", "--levels", "1", "--extension", "2", "--floats", "13,7"}, 2},
        {{"dwt", in, c, "--bank", "1", "--levels", "1", "--floats", "14,7"}, 1},  // file too short
        {{"dwt", (dir / "none.pgm").string(), c, "--bank", "1", "--levels", "1"}, 1},
    };
    for (const auto& b : bad) EXPECT_EQ(RunCli(b.args).status, b.status) << b.args[3];
}

TEST_F(ClassicCli, ClassicDefaultRunAndOptions) {
    const std::string in = Pgm("x.pgm", 32, 24);
    const auto before = fs::file_size(in);
    const std::string out = (dir / "out").string();
    auto r = RunCli({"classic", in, "--out-dir", out, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"bank\":1,\"levels\":2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"kind\":\"transform\",\"file\":\"" + out + "/Po klasycznej transformacie1.syy\"}"),
              std::string::npos);
    EXPECT_NE(r.out.find("{\"kind\":\"overlay\",\"file\":\"" + out + "/Próba znalezienia patologii1.syy\"}"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"psnr\":\""), std::string::npos);
    EXPECT_TRUE(fs::exists(out + "/Próba znalezienia patologii1.syy"));
    // 1078 bytes come ahead of one byte per pixel: 1078 + 768 = 1846 for the 32 x 24 picture.
    EXPECT_EQ(fs::file_size(out + "/Po klasycznej transformacie1.syy"), 1078u + 32u * 24u);
    EXPECT_EQ(fs::file_size(in), before);

    // With zero levels the picture comes back unchanged, so the error is zero and the PSNR has no
    // finite value; a Polish text for infinity stands in place of the number.
    auto inv = RunCli({"classic", in, "--out-dir", out, "--no-detection", "--levels", "0", "--bank", "14", "--json"});
    ASSERT_EQ(inv.status, 0) << inv.err;
    EXPECT_NE(inv.out.find("\"bank\":14,\"levels\":0"), std::string::npos);
    EXPECT_NE(inv.out.find("\"psnr\":\"Nieskonczone dB\""), std::string::npos);
    EXPECT_NE(inv.out.find("Po odwrotnej klasycznej transformacie1.syy"), std::string::npos);
    EXPECT_NE(inv.out.find("\"text\":\"Po klasycznej, odwrotnej transformacie\""), std::string::npos);

    // A result file as input is refused; bad values are wrong usage.
    const std::string syy = out + "/Po klasycznej transformacie1.syy";
    auto refused = RunCli({"classic", syy, "--out-dir", out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Dornakell: Obraz badany musi być w ognisku"), std::string::npos);
    for (auto args : std::vector<std::vector<std::string>>{
             {"classic", in, "--out-dir", out, "--levels", "101"},
             {"classic", in, "--out-dir", out, "--bank", "0"},
             {"classic", in},
             {"classic", in, "--out-dir", out, "--bogus"}})
        EXPECT_EQ(RunCli(args).status, 2) << args.back();
    // Eight bytes of raw floats under a .pgm name: the options are in order, so the parser is what
    // fails and the status is 1, not 2.
    auto parse = RunCli({"classic", Floats("bad.pgm", {1, 2}), "--out-dir", out});
    EXPECT_EQ(parse.status, 1);
    EXPECT_NE(parse.err.find("Error parsing file!"), std::string::npos);
}
