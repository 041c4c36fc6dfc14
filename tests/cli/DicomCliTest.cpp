// DICOM files and 16-bit pictures on the command line: info's dicom object,
// convert's values and windows, bad files, and the analyses on full values.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliRun.h"
#include "support/Scratch.h"
#include "dicom/DicomFile.h"
#include "gray/PgmFile.h"
#include "session/Host.h"

using dktest::Has;
using dktest::RunCli;
namespace fs = std::filesystem;

namespace {

// An empty name gives the fixture folder itself, which the directory loop below relies on.
std::string Fixture(const std::string& name) { return std::string(DK_SOURCE_DIR) + "/tests/fixtures/dicom/" + name; }

// What the fixtures' made-up patient is called; it must never be printed.
void ExpectNoIdentity(const std::string& text)
{
    for (const char* id : {"Kowalska", "Janina", "PID-73519", "19610214", "ACC99812"})
        EXPECT_FALSE(Has(text, id)) << id << " in " << text;
}

// A field of a one-line JSON object: a quoted text or everything up to the
// next ',' or '}'. Scanned by hand: std::regex trips GCC 12's
// maybe-uninitialized warning under the sanitizers.
std::string Field(const std::string& json, const std::string& key)
{
    const std::string tag = "\"" + key + "\":";
    const auto at = json.find(tag);
    if (at == std::string::npos)
        return "<none>";
    const auto from = at + tag.size();
    if (from < json.size() && json[from] == '"') {
        const auto close = json.find('"', from + 1);
        return close == std::string::npos ? std::string("<none>") : json.substr(from, close - from + 1);
    }
    const auto end = json.find_first_of(",}", from);
    return json.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST(CliDicom, InfoDescribesTheFileAndNeverThePatient)
{
    auto r = RunCli({"info", Fixture("voi_linear.dcm"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Fragments are searched for one by one, so the order of the groups in the output is free, but
    // keys written together in one fragment must follow each other exactly.
    for (const char* part : {R"("width":40,"height":30,"bits_per_pixel":8,"format":"dicom")",
                             R"("transfer_syntax":"1.2.840.10008.1.2.1")", R"("bits_allocated":16)",
                             R"("bits_stored":12)", R"("high_bit":11)", R"("pixel_representation":0)",
                             R"("photometric":"MONOCHROME2")", R"("windows":[{"center":1800,"width":2400},{"center":1000,"width":501}])",
                             R"("voi_lut_function":null)", R"("voi_luts":0)", R"("presentation_intent":"FOR PRESENTATION")",
                             R"("laterality":"L")", R"("view":"CC")", R"("padding_value":null)",
                             R"("manufacturer":"Synthetic Detector Co")"})
        EXPECT_TRUE(Has(r.out, part)) << part << "\n" << r.out;
    // Left open after the first number, so the second spacing value is not checked.
    EXPECT_TRUE(Has(r.out, R"("pixel_spacing":[0.07)")) << r.out;
    // Every fixture, every command that prints something about it.
    dktest::Scratch out("dk-dicom-id");
    // The iterator does not go down into subfolders, so the files under bad and oracle are not
    // visited here.
    for (const auto& e : fs::directory_iterator(Fixture(""))) {
        if (e.path().extension() != ".dcm") continue;
        for (auto args : {std::vector<std::string>{"info", e.path().string(), "--json"},
                          std::vector<std::string>{"convert", e.path().string(), out.Path("x.bmp"), "--json"}}) {
            // The exit status is not looked at: a fixture may be refused, and then its error text
            // must keep the patient out just the same.
            auto q = RunCli(args);
            ExpectNoIdentity(q.out + q.err);
        }
    }
    auto lift = RunCli({"lift", Fixture("s16_j2k_gdcm.dcm"), "--out-dir", out.Path("lift"), "--json"});
    EXPECT_EQ(lift.status, 0) << lift.err;
    ExpectNoIdentity(lift.out + lift.err);
}

TEST(CliDicom, ConvertWritesValuesAndTheChosenWindow)
{
    dktest::Scratch f("dk-dicom-conv");
    // --values: the stored values as 16-bit P5, maxval 2^BitsStored - 1.
    auto r = RunCli({"convert", Fixture("u12_jpegls_gdcm.dcm"), f.Path("v.PGM"), "--values", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, R"("maxval":4095,"depth":12)")) << r.out;
    // The expected samples come from the library's own reader, so this checks that the command
    // line passes the decoded values on unchanged, not that the decoding is right.
    const dornakell::dicom::ReadResult d = dornakell::dicom::ReadDicom(Fixture("u12_jpegls_gdcm.dcm"));
    ASSERT_TRUE(d.ok);
    std::string want = "P5\n40 30\n4095\n";
    // P5 stores samples wider than 8 bits with the high byte first: 0x0ABC is written as 0A BC.
    for (uint16_t v : d.picture.samples) want += std::string{char(v >> 8), char(v & 0xFF)};
    EXPECT_EQ(dktest::Scratch::Read(f.Path("v.PGM")), want);
    r = RunCli({"convert", Fixture("u12_jpegls_gdcm.dcm"), f.Path("v.tif"), "--values"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The length is given because the signature ends in a zero byte, which would otherwise be cut
    // off. "II" marks a little-endian TIFF.
    EXPECT_EQ(dktest::Scratch::Read(f.Path("v.tif")).substr(0, 4), std::string("II*\0", 4));

    // --voi N and --window C,W against DCMTK's renderings (within 1).
    struct { std::vector<std::string> opts; const char* file; const char* oracle; } cases[] = {
        {{"--voi", "2"}, "voi_linear.dcm", "voi_linear_w2"},
        {{"--window", "1000,700"}, "u12_explicit_le.dcm", "explicit_window"},
        {{}, "mono1_window.dcm", "mono1_window"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"convert", Fixture(c.file), f.Path("s.pgm")};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        auto q = RunCli(args);
        ASSERT_EQ(q.status, 0) << q.err;
        const std::string got = dktest::Scratch::Read(f.Path("s.pgm"));
        const std::string ref = dktest::Scratch::Read(Fixture(std::string("oracle/") + c.oracle + ".pgm"));
        // Equal sizes let one body offset serve both files, and keep the loop inside ref.
        ASSERT_EQ(got.size(), ref.size()) << c.oracle;
        // The pixels are the last 40 x 30 = 1200 bytes, which leaves the 13-byte header in front.
        const size_t body = got.size() - 40 * 30;
        EXPECT_EQ(got.substr(0, body), "P5\n40 30\n255\n");
        // The bytes go through uint8_t because char may be signed: 0x7F and 0x80 are one apart,
        // but as signed values they would be 127 and -128.
        for (size_t i = body; i < got.size(); ++i)
            ASSERT_LE(std::abs(int(uint8_t(got[i])) - int(uint8_t(ref[i]))), 1) << c.oracle << " at " << i - body;
    }
    // The file has two windows, so 3 is out of range. That depends on the file's content, hence
    // status 1; --values with a .bmp name is wrong from the command line alone, hence 2.
    r = RunCli({"convert", Fixture("voi_linear.dcm"), f.Path("z.pgm"), "--voi", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "2 windows")) << r.err;
    EXPECT_FALSE(fs::exists(f.Path("z.pgm")));
    r = RunCli({"convert", Fixture("u12_explicit_le.dcm"), f.Path("z.bmp"), "--values"});
    EXPECT_EQ(r.status, 2) << r.err;
}

TEST(CliDicom, BadFilesExitOneAndWriteNothing)
{
    dktest::Scratch f("dk-dicom-bad");
    // The scratch folder is shared by all the bad files, so the checks at the end of each pass see
    // anything left by this file, and the trace names it.
    for (const auto& e : fs::directory_iterator(Fixture("bad"))) {
        const std::string in = e.path().string();
        SCOPED_TRACE(in);
        auto info = RunCli({"info", in, "--json"});
        EXPECT_EQ(info.status, 1) << info.out;
        EXPECT_TRUE(Has(info.err, "DICOM file " + e.path().filename().string())) << info.err;
        auto conv = RunCli({"convert", in, f.Path("o.pgm"), "--values"});
        EXPECT_EQ(conv.status, 1) << conv.err;
        auto lift = RunCli({"lift", in, "--out-dir", f.Path("lift")});
        EXPECT_EQ(lift.status, 1) << lift.err;
        auto classic = RunCli({"classic", in, "--out-dir", f.Path("classic")});
        EXPECT_EQ(classic.status, 1) << classic.err;
        EXPECT_FALSE(fs::exists(f.Path("o.pgm")));
        // lift and classic may create their output folder before the input fails; what counts is
        // that it stays empty.
        for (const char* dir : {"lift", "classic"}) {
            if (fs::exists(f.Path(dir))) {
                EXPECT_TRUE(fs::is_empty(f.Path(dir))) << dir;
            }
        }
    }
    // The refusal has to quote the transfer syntax UID, so the user can tell which encoding is not
    // supported.
    auto mpeg = RunCli({"info", Fixture("bad/unsupported_mpeg2.dcm")});
    EXPECT_TRUE(Has(mpeg.err, "1.2.840.10008.1.2.4.100")) << mpeg.err;
}

// Values that are the sample picture's bytes times 257 (maxval 65535) enter
// the analyses as v * 255 / 65535 = the bytes themselves: a deep analysis of
// them must give the 8-bit analysis's figures exactly, through PGM and RAW.
TEST(CliDicom, DeepAnalysesOfScaledBytesEqualTheEightBitOnes)
{
    dktest::Scratch f("dk-dicom-deep");
    dornakell::NullHost host;
    const std::string sample = std::string(DK_SOURCE_DIR) + "/samples/mammo512.pgm";
    const dornakell::PgmBytes pgm = dornakell::LoadPgmBytes(sample, host);
    ASSERT_TRUE(pgm.hasPixels);
    std::string be = "P5\n512 512\n65535\n", le;
    for (uint8_t b : pgm.pixels) {
        // Multiplying by 257 repeats the byte in both halves: 200 becomes 51400 = 0xC8C8. Since
        // 65535 = 255 * 257, scaling back gives exactly 200 with no rounding, so equal figures can
        // be demanded.
        const uint16_t v = uint16_t(b) * 257;
        be += std::string{char(v >> 8), char(v & 0xFF)};
        le += std::string{char(v & 0xFF), char(v >> 8)};
    }
    const std::string deepPgm = f.Write("deep.pgm", be);
    const std::string deepRaw = f.Write("deep.raw", le);
    // Each input gets its own output folder, ending in 8, p or r, so the three runs do not
    // overwrite each other's results. The RAW file has no header, so its size and depth come from
    // the options.
    for (const char* cmd : {"lift", "classic"}) {
        SCOPED_TRACE(cmd);
        auto eight = RunCli({cmd, sample, "--out-dir", f.Path(std::string(cmd) + "8"), "--json"});
        auto sixteen = RunCli({cmd, deepPgm, "--out-dir", f.Path(std::string(cmd) + "p"), "--json"});
        auto raw = RunCli({cmd, deepRaw, "--raw-size", "512,512", "--raw-bits", "16", "--out-dir",
                           f.Path(std::string(cmd) + "r"), "--json"});
        ASSERT_EQ(eight.status, 0) << eight.err;
        ASSERT_EQ(sixteen.status, 0) << sixteen.err;
        ASSERT_EQ(raw.status, 0) << raw.err;
        // Shows that the deep inputs were really analysed at 16 bits. Had they been cut to 8 bits
        // first, the figures below would agree without proving anything.
        EXPECT_EQ(Field(eight.out, "depth"), "8");
        EXPECT_EQ(Field(sixteen.out, "depth"), "16");
        EXPECT_EQ(Field(raw.out, "depth"), "16");
        // Compared as printed text, so the figures must agree to the last digit shown, with no
        // tolerance.
        for (const char* key : {"mse", "psnr"}) {
            EXPECT_EQ(Field(sixteen.out, key), Field(eight.out, key)) << key;
            EXPECT_EQ(Field(raw.out, key), Field(eight.out, key)) << key;
        }
    }
}

} // namespace
