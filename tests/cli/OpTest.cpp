// dornakell-cli op and histogram: operations in order with the window's undo
// copy and region, the saved result, and what is refused before any work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/CliRun.h"
#include "support/Scratch.h"

using dktest::Has;
using dktest::RunCli;

namespace {

struct Folder : dktest::Scratch {
    Folder() : Scratch("dkop") {}
};

// The pixels of a P6 dump, one gray value per pixel (red channel).
std::string DumpGray(const std::string& path) {
    const std::string s = Folder::Read(path);
    const size_t at = s.find("255\n");
    std::string out;
    for (size_t i = at + 4; i + 2 < s.size() + 2 && i < s.size(); i += 3) out += s[i];
    return out;
}

// A 4 x 3 gray picture 10 ... 120 (row-major, top row first).
std::string Pgm() {
    std::string px;
    for (int i = 0; i < 12; ++i) px += char(10 * (i + 1));
    return "P5\n4 3\n255\n" + px;
}

TEST(CliOp, OperationsRunInOrderWithUndo) {
    Folder f;
    const std::string in = f.Write("x.pgm", Pgm());
    struct Case {
        std::vector<std::string> ops;
        std::string json;
        std::string gray;
    } cases[] = {
        {{"--invert"}, R"("width":4,"height":3,"bits_per_pixel":8)",
         std::string{char(245), char(235), char(225), char(215), char(205), char(195), char(185), char(175),
                     char(165), char(155), char(145), char(135)}},
        // The undo copy is taken by every operation: undo shows the picture
        // before the last one, and a second undo the same again.
        {{"--invert", "--flip-h", "--undo", "--undo"}, R"("width":4)",
         std::string{char(245), char(235), char(225), char(215), char(205), char(195), char(185), char(175),
                     char(165), char(155), char(145), char(135)}},
        {{"--crop", "1,1,2,2"}, R"("width":2,"height":2,"bits_per_pixel":8,"palette_method":2,"region":{"left":0,"top":0,"right":1,"bottom":1,"shown":false})",
         std::string{char(60), char(70), char(100), char(110)}},
        {{"--rotate", "90"}, R"("width":3,"height":4)",
         std::string{char(90), char(50), char(10), char(100), char(60), char(20), char(110), char(70), char(30),
                     char(120), char(80), char(40)}},
        // The region limits the colour operations after it.
        {{"--region", "0,0,0,0", "--invert", "--region", "off", "--depth", "24", "--palette-method", "1"},
         R"("bits_per_pixel":24,"palette_method":1)",
         std::string{char(245), char(20), char(30), char(40), char(50), char(60), char(70), char(80), char(90),
                     char(100), char(110), char(120)}},
        {{"--resize", "2,1"}, R"("width":2,"height":1)", std::string{char(10), char(30)}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"op", in, f.Path("o.ppm")};
        args.insert(args.end(), c.ops.begin(), c.ops.end());
        args.push_back("--json");
        const auto r = RunCli(args);
        ASSERT_EQ(r.status, 0) << c.ops[0] << r.err;
        EXPECT_TRUE(Has(r.out, c.json)) << r.out;
        EXPECT_EQ(DumpGray(f.Path("o.ppm")), c.gray) << c.ops[0];
    }
    // A real file format is written under the exact name.
    const auto r = RunCli({"op", in, f.Path("out.bmp"), "--median", "--lowpass", "--highpass", "--edges", "--equalize",
                           "--gray", "--brightness", "150", "--tint", "255,0,0", "--flip-v"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(f.Path("out.bmp")));
}

// Everything wrong with the options is found before IN is even opened.
TEST(CliOp, RefusedBeforeAnyWork) {
    Folder f;
    const std::string in = f.Write("x.pgm", Pgm());
    const std::vector<std::vector<std::string>> bad = {
        {"--resize", "0,5"},       {"--resize", "2501,5"}, {"--rotate", "45"},     {"--brightness", "0"},
        {"--brightness", "201"},   {"--tint", "1,2"},      {"--tint", "1,2,256"},  {"--depth", "12"},
        {"--palette-method", "3"}, {"--crop", "1,2,3"},    {"--region", "on"},     {"--frobnicate"},
        {"--bit-window", "1,9"},   {},
    };
    for (const auto& ops : bad) {
        std::vector<std::string> args{"op", in, f.Path("o.bmp")};
        args.insert(args.end(), ops.begin(), ops.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << (ops.empty() ? "none" : ops[0]) << r.err;
        EXPECT_FALSE(std::filesystem::exists(f.Path("o.bmp")));
    }
    EXPECT_EQ(RunCli({"op", in, f.Path("o.xyz"), "--gray"}).status, 2);
}

// A 1-bit picture refuses a depth change with the program's message.
TEST(CliOp, OneBitDepthIsRefused) {
    Folder f;
    std::string bmp = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 255); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) bmp += char((v >> (8 * i)) & 255); };
    u32(14 + 40 + 8 + 4); u32(0); u32(62);
    u32(40); u32(8); u32(1); u16(1); u16(1); u32(0); u32(4); u32(0); u32(0); u32(2); u32(0);
    u32(0); u32(0x00FFFFFF);
    u32(0x000000A5);
    const std::string in = f.Write("mono.bmp", bmp);
    const auto r = RunCli({"op", in, f.Path("o.bmp"), "--depth", "8", "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "Czy sa takie obrazki?")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(f.Path("o.bmp")));
    // Inversion works on 1 bit: every bit flips (10100101 shows white, black,
    // ...; inverted it shows black, white, ...).
    const auto inv = RunCli({"op", in, f.Path("o.ppm"), "--invert"});
    EXPECT_EQ(inv.status, 0) << inv.err;
    EXPECT_EQ(DumpGray(f.Path("o.ppm")), std::string("\x00\xFF\x00\xFF\xFF\x00\xFF\x00", 8));
}

TEST(CliHistogram, BarHeights) {
    Folder f;
    // One white pixel and one of 100 among black ones.
    const std::string in = f.Write("h.pgm", std::string("P5\n3 1\n255\n\xFF\x64\x00", 14));
    const auto r = RunCli({"histogram", in, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expect = "[";
    for (int i = 0; i < 256; ++i) {
        if (i) expect += ',';
        expect += std::to_string(i == 100 || i == 255 ? 255 : 0);
    }
    expect += "]";
    for (const char* key : {"\"gray\":", "\"red\":", "\"green\":", "\"blue\":"})
        EXPECT_TRUE(Has(r.out, key + expect)) << key << r.out;
    EXPECT_EQ(RunCli({"histogram"}).status, 2);
    EXPECT_EQ(RunCli({"histogram", f.Path("missing.bmp")}).status, 1);
}

} // namespace
