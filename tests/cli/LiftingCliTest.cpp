// "coefficients" and "flwt": the weights as JSON, exit codes of the library's
// fatal sizes, and transforms that match the library bit for bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "support/Scratch.h"
#include "lifting/Coefficients.h"
#include "lifting/Transform.h"
#include "lifting/support/ImgMem.h"

using dktest::RunCli;

namespace {

// A scratch folder for the coefficient files that the runs below exchange.
struct ScratchDir : dktest::Scratch {
    ScratchDir() : Scratch("dk_lifting_cli") {}
};

// Takes the file as bare 32-bit floats in the machine's own byte order, with no header. Bytes left
// over after the last full four are dropped.
std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

std::vector<float> Pixels(int w, int h) {
    std::vector<float> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.push_back(static_cast<float>((x * 7 + y * 3 + (x * y) % 11) % 256));
    return v;
}

// Wraps the values as a binary PGM. The step through unsigned char matters: turning a float such
// as 200 straight into a signed char is undefined.
std::string Pgm(const std::vector<float>& px, int w, int h) {
    std::string out = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (float v : px) out += static_cast<char>(static_cast<unsigned char>(v));
    return out;
}

} // namespace

TEST(LiftingCli, CoefficientsJson) {
    auto r = RunCli({"coefficients", "--width", "16", "--height", "1", "--N", "2", "--Nt", "2", "--levels", "1", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each pair of the filter vector adds up to 1: 1.5 - 0.5 and 0.5 + 0.5. Width 16 has 8 details
    // in one level, with Nt = 2 weights each, so 16 numbers. Height 1 leaves nothing to lift in y,
    // hence 0 levels and no column weights. Nine digits show the float itself: 0.4 prints as
    // 0.400000006.
    EXPECT_EQ(r.out,
              "{\"filter_vector\":[1.5,-0.5,0.5,0.5],\"levels_x\":1,\"levels_y\":0,\"row_coef\":[[0.400000006,"
              "0.200000003,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0,0.666666687,0.266666681,0.200000003,"
              "-0.13333334,0.400000006]],\"col_coef\":[],\"messages\":[]}\n");

    // An odd N greater than 1 yields no filter vector. The command still ends with 0 and passes
    // the library's messages on, in the JSON and on stderr.
    r = RunCli({"coefficients", "--width", "16", "--height", "16", "--N", "3", "--Nt", "2", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"filter_vector\":[]"), std::string::npos);
    EXPECT_NE(r.out.find("{\"caption\":\"Dornakell\",\"text\":\"Brak danych\"},{\"caption\":\"Dornakell\",\"text\":"
                         "\"GetReal!! NO FILTER VECTOR, ABORT\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Dornakell: Brak danych"), std::string::npos);
}

TEST(LiftingCli, ExitCodes) {
    struct Case { std::vector<std::string> args; int status; const char* err; };
    // 2 is wrong usage and 1 a file that cannot be read. 15 and 16 are the library's own fatal
    // exits, reached by sizes that pass the option checks, such as width 6 with Nt 4.
    const Case cases[] = {
        {{"coefficients", "--height", "8", "--N", "2", "--Nt", "2"}, 2, "--width"},
        {{"coefficients", "--width", "8", "--height", "8", "--N", "22", "--Nt", "2"}, 2, "0 to 20"},
        {{"coefficients", "--width", "8", "--height", "8", "--N", "2", "--Nt", "2", "--filter-start", "2.5"}, 2, "0 to 2"},
        {{"coefficients", "--width", "6", "--height", "16", "--N", "2", "--Nt", "4"}, 16,
         "matrix(): Error allocating memory for matrix.\n"},
        {{"coefficients", "--width", "16", "--height", "16", "--N", "2", "--Nt", "0"}, 15,
         "Error allocating memory for vector.\n"},
        {{"flwt", "/nonexistent/in.pgm", "/tmp/never.f32"}, 1, "in.pgm"},
        {{"flwt", "only-one-argument"}, 2, "IN and OUT"},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // No half-written result may reach stdout when a run fails.
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(LiftingCli, FlwtMatchesTheLibraryAndRoundTrips) {
    ScratchDir dir;
    const int w = 70, h = 45;
    const std::vector<float> px = Pixels(w, h);
    const std::string in = dir.Write("in.pgm", Pgm(px, w, h));

    // The same transform in this process.
    dornakell::lifting::LiftContext lift;
    // The order matters: the calls share the lift context, GetReal gives up without a filter
    // vector, and FLWT2D needs the weights of both. The values 2, 4 and 4 equal the command's
    // defaults, so the run below passes no options.
    dornakell::lifting::GetDual(lift, w, h, 2, 4, false, 4);
    dornakell::lifting::GetReal(lift, w, h, 2, 4, false, 4);
    float** plane = dornakell::lifting::IMG_AllocPlane(w, h);
    // The plane's rows lie one after another from plane[0], so one copy of 70 * 45 * 4 = 12600
    // bytes fills it.
    std::memcpy(plane[0], px.data(), px.size() * 4);
    dornakell::lifting::FLWT2D(lift, plane, w, h, 2, 4, 4, false);
    // The transform works in place, so the result has to be copied out before the plane is freed.
    const std::vector<float> expected(plane[0], plane[0] + w * h);
    dornakell::lifting::IMG_FreePlane(plane);

    auto r = RunCli({"flwt", in, dir.Path("c.f32"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"width\":70,\"height\":45"), std::string::npos) << r.out;
    const std::vector<float> coef = ReadFloats(dir.Path("c.f32"));
    ASSERT_EQ(coef.size(), expected.size());
    // Compares bits and not values: even 0 against -0 would fail.
    EXPECT_EQ(std::memcmp(coef.data(), expected.data(), coef.size() * 4), 0);

    struct Case { std::vector<std::string> options; };
    // The empty entry runs with the defaults. The odd N and Nt must round-trip as well.
    const Case cases[] = {{{}}, {{"--mallat"}}, {{"--N", "4", "--Nt", "2", "--levels", "2"}}, {{"--N", "3"}},
                          {{"--Nt", "3", "--mallat"}}};
    for (const Case& c : cases) {
        std::vector<std::string> fwd = {"flwt", in, dir.Path("f.f32")};
        fwd.insert(fwd.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunCli(fwd).status, 0);
        // The float file records neither its size nor the settings, so the inverse is told 70,45
        // and gets the same options as the forward run.
        std::vector<std::string> inv = {"flwt", dir.Path("f.f32"), dir.Path("b.f32"), "--inverse", "--floats", "70,45"};
        inv.insert(inv.end(), c.options.begin(), c.options.end());
        auto ri = RunCli(inv);
        ASSERT_EQ(ri.status, 0) << ri.err;
        const std::vector<float> back = ReadFloats(dir.Path("b.f32"));
        ASSERT_EQ(back.size(), px.size());
        // The largest error over all pixels. Float lifting rounds at each step, so a small
        // tolerance is allowed instead of equality.
        float worst = 0;
        for (size_t i = 0; i < px.size(); ++i) worst = std::max(worst, std::fabs(back[i] - px[i]));
        EXPECT_LT(worst, 0.01f) << (c.options.empty() ? "defaults" : c.options[0]);
    }

    // 70 * 44 * 4 = 12320 bytes are expected, but the file has 12600. Extra data is refused, not
    // cut off.
    auto bad = RunCli({"flwt", dir.Path("c.f32"), dir.Path("x.f32"), "--floats", "70,44"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("expected 12320 bytes"), std::string::npos) << bad.err;
}
