/*
 * Drives the lift command from outside, on small generated pictures in a scratch folder. Each test
 * writes its input, runs the command and then looks at the exit status, the two output streams and
 * the sizes or bytes of the result files. Status 0 goes with results, perhaps with a warning on
 * stderr, 1 with input or a choice that is refused, and 2 with an option value out of range.
 * Several tests hold the command to what the program's dialogs do with the same settings.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "support/Scratch.h"
#include "core/settings/BetaTexts.h"

using dktest::Has;
using dktest::RunCli;

namespace {

struct LiftDir : dktest::Scratch {
    LiftDir() : Scratch("dk_lift_test") {}
    // Writes a binary PGM whose values change along both axes, so that swapped or flipped rows
    // would show. At (39, 23): 273 + 69 + 897 % 11 = 348, and 348 % 256 = 92.
    std::string Pgm(const std::string& name, int w, int h) const {
        std::string px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px += static_cast<char>((x * 7 + y * 3 + (x * y) % 11) % 256);
        return Write(name, "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + px);
    }
};

// Gives -1 when there is no such file, which keeps a missing file apart from an empty one.
long long Size(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

TEST(CliLift, DefaultRunWritesTheResultsIntoTheFolder) {
    LiftDir d;
    const std::string in = d.Pgm("pic.pgm", 40, 24);
    const std::string out = d.Dir() + "/out";
    auto r = RunCli({"lift", in, "--out-dir", out, "--json", "--pgm"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string fwd = out + "/Obraz po Transformacie 0.sxx";
    const std::string inv = out + "/Obraz po Transformacie Odwrotnej 0.syy";
    // One byte per pixel after 1078 bytes in front: 1078 + 960 = 2038. The coefficients and the
    // rebuild have the same size.
    EXPECT_EQ(Size(fwd), 1078 + 40 * 24);
    EXPECT_EQ(Size(inv), 1078 + 40 * 24);
    EXPECT_GT(Size(inv + ".pgm"), 40 * 24);
    EXPECT_TRUE(Has(r.out, "\"image\":\"" + in + "\"")) << r.out;
    // N, Nt and levels were not given, so these are the defaults as the command reports them.
    for (const char* f : {"\"width\":40", "\"height\":24", "\"N\":2", "\"Nt\":4", "\"levels\":4", "\"min\":",
                          "\"max\":", "\"mse\":", "\"psnr\":\"", " dB\"", "\"kind\":\"forward\"",
                          "\"kind\":\"inverse\"", "\"copies\":[",
                          "\"text\":\"To jest obraz po Fast Lift Wavelet Transform 2D\""})
        EXPECT_TRUE(Has(r.out, f)) << f << " in " << r.out;
    EXPECT_TRUE(Has(r.err, "Dornakell: To jest obraz po Inverse Fast Lift Wavelet Transform 2D"));
    // The input is untouched.
    EXPECT_EQ(Size(in), 40 * 24 + 13);
}

TEST(CliLift, PgmCopiesAreUpright) {
    LiftDir d;
    const std::string in = d.Pgm("pic.pgm", 24, 16);
    // Without --no-linear the rebuild need not be exact, and the comparison below needs every byte
    // equal.
    auto r = RunCli({"lift", in, "--out-dir", d.Dir(), "--no-linear", "--pgm"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto slurp = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // An exact reconstruction: the copy holds the input's rows in its order.
    EXPECT_EQ(slurp(d.Dir() + "/Obraz po Transformacie Odwrotnej 0.syy.pgm"), slurp(in));
}

TEST(CliLift, ValuesOutsideTheDialogsRangesAreUsageErrors) {
    LiftDir d;
    const std::string in = d.Pgm("pic.pgm", 16, 16);
    // Most values lie just past a limit, and the message must state the range that was missed. A
    // word in place of a number gets the range as well, and an unknown option is named.
    struct Case { std::vector<std::string> opts; const char* range; } cases[] = {
        {{"--N", "25"}, "0 to 20"},          {{"--Nt", "101"}, "0 to 100"},
        {{"--levels", "1001"}, "0 to 1000"}, {{"--upper", "25.6"}, "25.5"},
        {{"--lower", "-1"}, "25.5"},         {{"--gamma", "1.5"}, "0 to 1"},
        {{"--beta-x", "11"}, "-10 to 10"},   {{"--pathologies", "501"}, "500"},
        {{"--predict-scale", "3"}, "2.55"},  {{"--filter-value", "2.1"}, "0 to 2"},
        {{"--mallat-threshold", "256"}, "255"}, {{"--classic-levels", "x"}, "0 to 100"},
        {{"--threshold", "median"}, "hard"}, {{"--arith", "xor"}, "or"}, {{"--bogus"}, "--bogus"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"lift", in, "--out-dir", d.Dir() + "/o"};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << c.opts[0];
        EXPECT_TRUE(Has(r.err, c.range)) << c.opts[0] << ": " << r.err;
        // Options are checked before any work, so no rebuild may be left behind.
        EXPECT_EQ(Size(d.Dir() + "/o/Obraz po Transformacie Odwrotnej 0.syy"), -1);
    }
}

TEST(CliLift, RefusalsExitOne) {
    LiftDir d;
    const std::string in = d.Pgm("pic.pgm", 16, 16);
    // The right first two bytes and then only zeros: the file looks like a BMP at first but holds
    // no usable header.
    const std::string bmp = d.Write("pic.bmp", "BM" + std::string(100, '\0'));
    // The first case gives --circular alone and is still refused, so the option it clashes with is
    // on by default.
    struct Case { std::vector<std::string> args; const char* text; } cases[] = {
        {{"lift", in, "--out-dir", d.Dir(), "--circular"}, "Dornakell: Nie można wybrać tych dwóch opcji jednocześnie"},
        {{"lift", bmp, "--out-dir", d.Dir()}, "Błąd z plikiem::  "},
        {{"lift", d.Dir() + "/missing.pgm", "--out-dir", d.Dir()}, "missing.pgm"},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1] << r.err;
        EXPECT_TRUE(Has(r.err, c.text)) << r.err;
    }
}

TEST(CliLift, ClicksActAsTheDialogsDo) {
    LiftDir d;
    const std::string in = d.Pgm("pic.pgm", 32, 32);
    // Runs lift with extra options, which must succeed, and returns the JSON from the psnr key up
    // to the closing quote of its value. Runs are compared by that text. The error output and the
    // JSON are handed over only when asked for.
    auto psnr = [&](std::vector<std::string> opts, std::string* err = nullptr, std::string* out = nullptr) {
        std::vector<std::string> args = {"lift", in, "--out-dir", d.Dir() + "/o", "--json"};
        args.insert(args.end(), opts.begin(), opts.end());
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        if (err) *err = r.err;
        if (out) *out = r.out;
        // The key with its colon and opening quote is 8 characters long, so the search for the
        // closing quote starts at at + 8.
        auto at = r.out.find("\"psnr\":\"");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('"', at + 8) - at);
    };
    // OR clears "Linear" (exact reconstruction); an explicit --linear comes after.
    std::string out;
    const std::string orRun = psnr({"--arith", "or"}, nullptr, &out);
    EXPECT_TRUE(Has(out, "\"kind\":\"or\"")) << out;
    EXPECT_EQ(orRun, psnr({"--no-linear"}));
    // OR has switched Linear off, and --linear switches it on again, which is the default state.
    EXPECT_EQ(psnr({"--arith", "or", "--linear"}), psnr({}));
    EXPECT_EQ(psnr({"--arith", "off", "--no-linear"}), orRun);
    std::string err;
    // An upper threshold of 1 below a lower one of 3 is only warned about: psnr still demands
    // status 0.
    psnr({"--threshold", "semisoft", "--upper", "1", "--lower", "3"}, &err);
    EXPECT_TRUE(Has(err, "Pamiętaj o dolnym progu"));
    psnr({"--mallat-threshold", "2"}, &err);
    EXPECT_TRUE(Has(err, "Uwaga: Pamiętaj o właczeniu Formatu Mallata. W przeciwnym razie nie da to efektu"));
    psnr({"--to-file", "--no-show-transform"}, nullptr, &out);
    // More than 5 bytes for each of the 32 * 32 values, so over 5120 bytes: the file must hold the
    // full set of numbers, not just a heading.
    EXPECT_GT(Size(d.Dir() + "/o/in_place.m"), 32 * 32 * 5);
    EXPECT_FALSE(Has(out, "\"kind\":\"forward\""));
    // Odd moments: the Haar transform, and the values used are reported.
    psnr({"--N", "3"}, nullptr, &out);
    // N 3 was asked for, but the report shows 1 and 1, the values really used.
    EXPECT_TRUE(Has(out, "\"N\":1,\"Nt\":1")) << out;
}

TEST(CliLift, RawInputTakesItsSize) {
    LiftDir d;
    std::string px(48 * 20, '\x50');
    // Replaces the plain fill with a pattern from 0 to 199 that starts again every 200 bytes.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<char>(i % 200);
    const std::string raw = d.Write("scan.raw", px);
    // Raw data has no header, so width and height must come from the option: 48 * 20 = 960 bytes,
    // the exact length of the file.
    auto r = RunCli({"lift", raw, "--out-dir", d.Dir(), "--raw-size", "48,20", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\"width\":48,\"height\":20")) << r.out;
    EXPECT_EQ(Size(d.Dir() + "/Obraz po Transformacie Odwrotnej 0.syy"), 1078 + 48 * 20);
    EXPECT_EQ(Size(raw), 48 * 20);
}

// The texts the dialog's β edit box accepts and refuses (tests/app types the
// same ones): one result, the refusal with the dialog's message and the range.
TEST(CliLift, BetaTextsAsTheDialogTakesThem) {
    LiftDir d;
    const std::string in = d.Pgm("pic.pgm", 16, 16);
    // The table of texts is shared with the dialog's tests, so a new entry there is checked here
    // as well.
    for (const auto& c : dktest::BetaTexts()) {
        auto r = RunCli({"lift", in, "--out-dir", d.Dir() + "/o", "--beta-x", c.text, "--json"});
        if (c.accepted) {
            EXPECT_EQ(r.status, 0) << '"' << c.text << "\": " << r.err;
        } else {
            EXPECT_EQ(r.status, 2) << '"' << c.text << '"';
            EXPECT_TRUE(Has(r.err, c.message)) << '"' << c.text << "\": " << r.err;
            EXPECT_TRUE(Has(r.err, "-10 to 10")) << r.err;
        }
    }
}
