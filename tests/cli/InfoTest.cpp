/*
 * Runs the info command on small fixture pictures and compares its JSON with the exact text
 * expected, then checks how it reports files it cannot read. The tests share only the fixture
 * folder and can run in any order.
 */
#include <gtest/gtest.h>

#include "cli/CliRun.h"

using dktest::RunCli;

namespace {
const std::string kFixtures = std::string(DK_SOURCE_DIR) + "/tests/fixtures/raster/";
}

TEST(CliInfo, DescribesPicturesAsTheCodecReadsThem) {
    // The table takes 4 bytes per colour: 256 colours give 1024, 16 give 64, and a 24-bit picture
    // has none.
    struct Case { const char* file; const char* json; } cases[] = {
        {"gif_64.gif", "{\"file_type\":2,\"width\":31,\"height\":19,\"bits_per_pixel\":8,\"color_count\":256,"
                       "\"color_table_bytes\":1024,\"last_error\":0,\"messages\":[]}"},
        {"bmp_v5_24.bmp", "{\"file_type\":1,\"width\":31,\"height\":19,\"bits_per_pixel\":24,\"color_count\":0,"
                          "\"color_table_bytes\":0,\"last_error\":0,\"messages\":[]}"},
        {"nb_16.pcx", "{\"file_type\":3,\"width\":31,\"height\":19,\"bits_per_pixel\":4,\"color_count\":16,"
                      "\"color_table_bytes\":64,\"last_error\":0,\"messages\":[]}"},
    };
    for (const auto& c : cases) {
        auto r = RunCli({"info", kFixtures + c.file, "--json"});
        EXPECT_EQ(r.status, 0) << c.file << r.err;
        // Equality, not a search: the order of the fields and the single line feed at the end are
        // part of the output.
        EXPECT_EQ(r.out, std::string(c.json) + "\n");
    }
    auto text = RunCli({"info", kFixtures + "tif_g4.tif"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("31 x 19, 1 bits"), std::string::npos) << text.out;
}

TEST(CliInfo, UnreadableFilesExitOneWithTheirCode) {
    auto r = RunCli({"info", kFixtures + "src.ppm", "--json"});  // not a codec picture
    EXPECT_EQ(r.status, 1);
    // A failed read still prints its JSON on stdout, with type 0 and the error code, while the
    // message goes to stderr.
    EXPECT_NE(r.out.find("\"file_type\":0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"last_error\":-200"), std::string::npos);
    EXPECT_NE(r.err.find("Dornakell: "), std::string::npos);
    auto missing = RunCli({"info", kFixtures + "no-such-file.bmp", "--json"});
    EXPECT_EQ(missing.status, 1);
    // Exactly one file is expected; none or two is wrong usage, which exits with 2 and not 1.
    EXPECT_EQ(RunCli({"info"}).status, 2);
    EXPECT_EQ(RunCli({"info", "a", "b"}).status, 2);
}
