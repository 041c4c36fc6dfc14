// dornakell-cli convert: gray files through their gray bitmap, RAW scans,
// the bit window, the exact output name, and what is refused.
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
    Folder() : Scratch("dkconvert") {}
};

TEST(CliConvert, GrayFilesAndTheirTitles) {
    Folder f;
    std::string samples;
    // Six 16-bit samples, low byte first: 0x900A, 0x910B, up to 0x950F. They rise in equal steps,
    // so stretched over 0 to 255 they become 0, 51, 102, 153, 204, 255, the bytes 00 33 66 99 CC
    // FF expected of the plain 16-bit run. Window 9,8 takes the eight bits from bit 9 up, the high
    // bytes 90 to 95. Opened as 8-bit, the first two pixels are the bytes 0A 90.
    for (int i = 0; i < 6; ++i) samples += std::string{char(10 + i), char(0x90 + i)};
    struct {
        std::vector<std::string> args;
        std::string json;
        std::string ppm;  // pixels of the dump
    } cases[] = {
        {{f.Write("x.pgm", "P5 #c\n3 2 255\n\x01\x02\x03\x04\x05\x06")},
         R"("width":3,"height":2,"bits_per_pixel":8,"raw16":0,"title":"x.pgm")", "\x01\x02\x03\x04\x05\x06"},
        {{f.Write("scan.raw", samples), "--raw-size", "3,2", "--raw-bits", "16"},
         R"("width":3,"height":2,"bits_per_pixel":8,"raw16":1,"title":"SCAN.RAW.BMP")", std::string("\x00\x33\x66\x99\xcc\xff", 6)},
        {{f.Path("scan.raw"), "--raw-size=3,2", "--raw-bits", "16", "--bit-window", "9,8"},
         R"("raw16":1,"title":"SCAN.RAW.BMP")", "\x90\x91\x92\x93\x94\x95"},
        {{f.Path("scan.raw"), "--raw-size", "2,1"}, R"("width":2,"height":1,"bits_per_pixel":8,"raw16":0)",
         std::string("\x0a\x90", 2)},
    };
    // The input folder becomes read-only before the runs, so a stray file beside the inputs cannot
    // be made by an ordinary user. The outputs therefore need a second folder.
    std::filesystem::permissions(f.Dir(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Folder out;
    for (const auto& c : cases) {
        auto args = std::vector<std::string>{"convert", c.args[0], out.Path("o.ppm")};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        args.push_back("--json");
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, c.json)) << r.out;
        std::string rgb;
        // The dump is RGB, so a gray value is expected three times over: 0x33 becomes 33 33 33.
        for (char g : c.ppm) rgb += std::string(3, g);
        // Skips the header by its closing maxval line: "255\n" is four characters long, and the
        // pixels follow it.
        EXPECT_EQ(Folder::Read(out.Path("o.ppm")).substr(Folder::Read(out.Path("o.ppm")).find("255\n") + 4), rgb);
    }
    // Nothing was written next to the inputs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.Dir()), {}), 2);
}

TEST(CliConvert, OutputNameIsKeptExactly) {
    Folder f;
    const std::string in = f.Write("x.pgm", "P5 2 2 255\n\x01\x02\x03\x04");
    // Mixed cases on purpose: where file names are case-sensitive, the exists check fails if the
    // program changes the case of the name or its extension.
    for (const char* name : {"lower.bmp", "UP.GIF", "p.pcx", "t.tga", "t.tif"}) {
        auto r = RunCli({"convert", in, f.Path(name)});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_TRUE(std::filesystem::exists(f.Path(name))) << name;
    }
    EXPECT_EQ(Folder::Read(f.Path("lower.bmp")).substr(0, 2), "BM");
    EXPECT_EQ(Folder::Read(in), "P5 2 2 255\n\x01\x02\x03\x04");
}

TEST(CliConvert, RefusalsAndUsage) {
    Folder f;
    const std::string in = f.Write("x.pgm", "P5 2 2 255\n\x01\x02\x03\x04");
    const std::string keep = f.Write("keep.PGM", "mine");
    // Status 1 means the input could not be opened or did not suit the request, 2 that the command
    // line itself was wrong. In bad.pgm a maxval of 1000 calls for two bytes per sample, so 2 x 1
    // pixels need 4 bytes and there are 2. In "3,9" it is the 9 that falls outside 1 to 8, since a
    // first number of 9 is accepted for a 16-bit scan.
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"convert", in, f.Path("y.bmp"), "--bit-window", "1,8"}, 1, "was not opened as a RAW scan"},
        {{"convert", f.Path("none.pgm"), f.Path("y.bmp")}, 1, "Dornakell: Unable to open file"},
        {{"convert", f.Write("data.rgb", "x"), f.Path("y.bmp")}, 1, "opens nothing"},
        {{"convert", f.Write("bad.pgm", "P5 2 1 1000\n\x01\x02"), f.Path("y.bmp")}, 1, "Dornakell: "},
        {{"convert", in, f.Path("y.png")}, 2, ".BMP"},
        {{"convert", in, f.Path("y.bmp"), "--raw-bits", "12"}, 2, "8 or 16"},
        {{"convert", in, f.Path("y.jpg"), "--quality", "101"}, 2, "0 to 100"},
        {{"convert", in, f.Path("y.bmp"), "--bit-window", "3,9"}, 2, "1 to 8"},
        {{"convert", in, f.Path("y.bmp"), "--raw-size", "0,5"}, 2, "--raw-size"},
        {{"convert", in}, 2, "IN and OUT"},
    };
    for (const auto& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
    EXPECT_EQ(Folder::Read(keep), "mine");
    // Holds for the whole table at once: none of the refused runs aimed at y.bmp may leave it
    // behind.
    EXPECT_FALSE(std::filesystem::exists(f.Path("y.bmp")));
    // A .PGM output is the shown picture as an 8-bit P5 (any case of the name).
    auto r = RunCli({"convert", in, keep});
    EXPECT_EQ(r.status, 0) << r.err;
    // The input header is on one line and this one on three, so the file was written anew and not
    // copied, and the old text "mine" is fully replaced.
    EXPECT_EQ(Folder::Read(keep), "P5\n2 2\n255\n\x01\x02\x03\x04");
}

// A gray film converts to every gray format and to a gray JPEG directly.
TEST(CliConvert, GrayFilmToGrayFormatsAndJpeg) {
    Folder f;
    const std::string in = f.Write("x.pgm", "P5 2 2 255\n\x01\x02\x03\xc8");
    // P4 packs eight pixels to a byte, with 1 for black, and starts each row on a new byte. Row 0
    // holds 1 and 2, both black: 11000000 = C0. Row 1 holds 3, black, and 200, white: 10000000 =
    // 80. The RAW output is the four pixels with no header.
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"o.PGM", "P5\n2 2\n255\n\x01\x02\x03\xc8"},
                 {"o.PBM", std::string("P4\n2 2\n\xc0\x80", 9)},
                 {"o.RAW", "\x01\x02\x03\xc8"}};
    for (const auto& c : cases) {
        auto r = RunCli({"convert", in, f.Path(c.name)});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(Folder::Read(f.Path(c.name)), c.bytes) << c.name;
    }
    auto r = RunCli({"convert", in, f.Path("o.jpg")});
    EXPECT_EQ(r.status, 0) << r.err;
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ(Folder::Read(f.Path("o.jpg")).substr(0, 2), "\xff\xd8");
}

TEST(CliConvert, SixteenBitRefusalAfterEightBitOpen) {
    Folder f;
    const std::string raw = f.Write("s.raw", std::string(8, '\x11'));
    // Without --raw-bits the scan opens as 8-bit, using 4 of the 8 bytes. The bit window then has
    // no 16-bit data to work on, and the refusal is reported in the JSON on standard output.
    auto r = RunCli({"convert", raw, f.Path("o.bmp"), "--raw-size", "2,2", "--bit-window", "1,8", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, R"({"caption":"UWAGA","text":"To nie jest RAW 16bit"})")) << r.out;
}

TEST(CliConvert, RealMammogram) {
    const std::string in = std::string(DK_SHARED_DATA) + "/mias/mdb184.pgm";
    if (!std::filesystem::exists(in)) GTEST_SKIP() << "the MIAS mammograms are not next to the repository";
    Folder f;
    auto r = RunCli({"convert", in, f.Path("m.ppm"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, R"("width":1024,"height":1024,"bits_per_pixel":8,"raw16":0,"title":"mdb184.pgm")"));
    const std::string src = Folder::Read(in), ppm = Folder::Read(f.Path("m.ppm"));
    ASSERT_EQ(ppm.size(), std::string("P6\n1024 1024\n255\n").size() + 3u * 1024 * 1024);
    // Both pixel blocks are located from the end of the file, so the length of the source's header
    // does not matter.
    const size_t px = ppm.size() - 3u * 1024 * 1024, off = src.size() - 1024u * 1024;
    // 4099 is 4 x 1024 + 3, so each sample lies four rows down and three columns along, which
    // spreads 256 checks over the picture instead of down one column.
    for (size_t i = 0; i < 1024u * 1024; i += 4099) ASSERT_EQ(ppm[px + 3 * i], src[off + i]) << i;
}

} // namespace
