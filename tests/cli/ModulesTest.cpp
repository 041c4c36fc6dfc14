// What a command loads: an 8-bit conversion or analysis loads neither the
// DICOM decoders nor the plots (GDCM, openjpeg, Qt's painting), a DICOM file
// loads the decoders, a plot loads Qt; a copy of the program whose modules
// are missing, broken or swapped still does its 8-bit work and stops with a
// one-line message and status 1 where it needs them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "evaluation/Candidates.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;
using dktest::Has;

namespace {

const std::string kProgramDir = fs::path(DK_CLI_PATH).parent_path().string();
const std::vector<std::string> kDicomFiles = {"dornakell-dicom.so", "libgdcmMSFF", "libopenjp2", "libgrokj2k"};
const std::vector<std::string> kPlotFiles = {"dornakell-plot.so", "libQt6Gui", "libQt6Svg"};

std::string DicomFixture(const std::string& name)
{
    return std::string(DK_SOURCE_DIR) + "/tests/fixtures/dicom/" + name;
}

bool HavePlots() { return fs::exists(kProgramDir + "/dornakell-plot.so"); }

// The inputs every case uses: an 8-bit PGM and a truth and candidates for it.
struct Inputs {
    dktest::Scratch scratch{"dk-modules"};
    std::string pgm, truth, candidates;
    Inputs()
    {
        std::string px;
        for (int i = 0; i < 64 * 48; ++i) px += char(40 + i % 23);
        pgm = scratch.Write("a.pgm", "P5\n64 48\n255\n" + px);
        truth = scratch.Write("truth.csv", "image,x,y,radius,label\na.pgm,10,10,3,CALC\n");
        dornakell::evaluation::CandidateFile f;
        f.image = pgm;
        f.width = 64;
        f.height = 48;
        f.candidates.push_back({10, 10, 10, 10, 10, 10, 1, 5});
        candidates = scratch.Path("a.json");
        EXPECT_TRUE(dornakell::evaluation::WriteCandidateFile(candidates, f, nullptr));
    }
    std::string Out(const std::string& name) const { return scratch.Path(name); }
};

// The files the dynamic loader opened in one run, as its own record
// (LD_DEBUG=files) of the program and every process it started tells them.
std::string LoadedFiles(const Inputs& in, const std::vector<std::string>& args, int* status)
{
    const std::string prefix = in.Out("ld");
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", prefix.c_str(), 1);
    const dktest::CliResult r = dktest::RunCli(args);
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    *status = r.status;
    EXPECT_EQ(r.status, 0) << r.err;
    std::string record;
    for (const auto& e : fs::directory_iterator(in.scratch.Dir())) {
        if (e.path().filename().string().rfind("ld.", 0) != 0) continue;
        record += dktest::Scratch::Read(e.path().string());
        fs::remove(e.path());
    }
    return record;
}

// Whether the record names a file opened whose name holds part.
bool Opened(const std::string& record, const std::string& part)
{
    for (size_t at = record.find("file="); at != std::string::npos; at = record.find("file=", at + 1)) {
        const size_t end = record.find_first_of(" \n", at);
        if (record.substr(at, end - at).find(part) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(CliModules, OnlyTheCommandsThatNeedThemLoadTheDecodersOrThePlots)
{
    const Inputs in;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool dicom, plot;
    };
    const std::vector<Case> cases = {
        {"8-bit convert", {"convert", in.pgm, in.Out("a.bmp")}, false, false},
        {"8-bit lift", {"lift", in.pgm, "--out-dir", in.Out("lift")}, false, false},
        {"evaluate without a plot", {"evaluate", "--truth", in.truth, "--candidates", in.candidates}, false, false},
        {"DICOM convert", {"convert", DicomFixture("u12_explicit_le.dcm"), in.Out("d.pgm")}, true, false},
        {"evaluate --plot", {"evaluate", "--truth", in.truth, "--candidates", in.candidates, "--plot", in.Out("f.svg")},
         false, true},
    };
    for (const Case& c : cases) {
        if (c.plot && !HavePlots()) continue;
        int status = -1;
        const std::string record = LoadedFiles(in, c.args, &status);
        ASSERT_TRUE(Has(record, "file=")) << c.what << ": the loader kept no record";
        for (const std::string& f : kDicomFiles) EXPECT_EQ(Opened(record, f), c.dicom) << c.what << ": " << f;
        for (const std::string& f : kPlotFiles) EXPECT_EQ(Opened(record, f), c.plot) << c.what << ": " << f;
    }
}

TEST(CliModules, MissingBrokenOrSwappedModulesStopWithAMessage)
{
    const Inputs in;
    struct Case {
        const char* what;
        std::string dicomModule, plotModule;   // written beside the copy ("" none, else what it holds)
        const char* detail;
    };
    const std::string realDicom = dktest::Scratch::Read(kProgramDir + "/dornakell-dicom.so");
    const std::string realPlot = HavePlots() ? dktest::Scratch::Read(kProgramDir + "/dornakell-plot.so") : "";
    const std::vector<Case> cases = {
        {"missing", "", "", "is missing"},
        {"broken", "not a shared object", "not a shared object", "cannot be loaded"},
        {"swapped", realPlot, realDicom, "is not this program's module"},
    };
    for (const Case& c : cases) {
        if (c.dicomModule.empty() != c.plotModule.empty()) continue;   // no plots in this build
        const dktest::Scratch bin{"dk-modules-bin"};
        const std::string program = bin.Path("dornakell-cli");
        fs::copy_file(DK_CLI_PATH, program);
        if (!c.dicomModule.empty()) bin.Write("dornakell-dicom.so", c.dicomModule);
        if (!c.plotModule.empty()) bin.Write("dornakell-plot.so", c.plotModule);

        auto plain = dktest::RunProgram(program, {"convert", in.pgm, in.Out("plain.bmp")});
        EXPECT_EQ(plain.status, 0) << c.what << ": " << plain.err;

        const std::string deep = in.Out(std::string(c.what) + ".pgm");
        auto dicom = dktest::RunProgram(program, {"convert", DicomFixture("u12_explicit_le.dcm"), deep});
        EXPECT_EQ(dicom.status, 1) << c.what;
        EXPECT_TRUE(Has(dicom.err, "the DICOM decoders cannot be loaded")) << c.what << ": " << dicom.err;
        EXPECT_TRUE(Has(dicom.err, c.detail)) << c.what << ": " << dicom.err;
        EXPECT_FALSE(fs::exists(deep)) << c.what;

        if (!HavePlots()) continue;
        const std::string svg = in.Out(std::string(c.what) + ".svg");
        auto plot = dktest::RunProgram(program,
                                       {"evaluate", "--truth", in.truth, "--candidates", in.candidates, "--plot", svg});
        EXPECT_EQ(plot.status, 1) << c.what;
        EXPECT_TRUE(Has(plot.err, "the plots cannot be drawn")) << c.what << ": " << plot.err;
        EXPECT_TRUE(Has(plot.err, c.detail)) << c.what << ": " << plot.err;
        EXPECT_FALSE(fs::exists(svg)) << c.what;
    }
}
