/*
 * Runs the whole lifting analysis through OnLiftingAnalysis and checks the files, messages,
 * counters and kept planes it leaves behind. A typical test writes a small picture with WriteFile,
 * builds a Session on it, changes dialog or run fields, calls Ok and then reads dlg, view, app,
 * host and run. The Session constructor opens the dialog, so settings are changed after it and
 * before Ok. Pictures and results share one temp directory, while result numbers start at 0 in a
 * new Session because the counters live in its AppState.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/LiftingAnalysis.h"
#include "support/RecordingHost.h"
#include "lifting/Coefficients.h"
#include "lifting/Transform.h"
#include "lifting/support/ImgMem.h"
#include "session/FatalError.h"
#include "session/TempDir.h"
#include "session/Texts.h"

using namespace dornakell;
using namespace dornakell::analysis;
using namespace dornakell::settings;
using dktest::RecordingHost;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement; the bytes
// are on disk before the path is returned and a run can read them.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempDir::File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Builds a binary grey picture: the header ends with exactly one newline after 255 and the pixels
// follow row by row, so px must hold w * h bytes.
std::string Pgm(int w, int h, const std::vector<uint8_t>& px) {
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(px.begin(), px.end());
}

// Gives the same bytes for the same arguments, which lets a test call it again for the expected
// value instead of keeping a copy. With x = 2, y = 3 and seed 1 the pixel is 6 + 15 + 40 + 6 = 67.
std::vector<uint8_t> Pattern(int w, int h, int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<uint8_t>((x * 3 + y * 5 + seed * 40 + (x * y) % 17) % 256);
    return px;
}

// A file that cannot be examined gives -1, which no real size can be, so callers also use it as a
// test for absence.
long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// One window with its dialog, in a fresh program.
struct Session {
    // The order of these members matters: run is built from the four before it, and members are
    // initialised in the order they are declared. Changes made to dlg later still reach the run.
    ParametersSettings dlg;
    AnalysisViewState view;
    AppState app;
    RecordingHost host;
    LiftingRun run{dlg, view, app, host};

    // Both the view and the application must name the picture before the dialog opens on the view.
    explicit Session(const std::string& path) {
        view.m_strSourceName = path;
        app.currentImagePath = path;
        OpenParametersDialog(dlg, view);
    }
    // Clears what the previous run reported, so checks after a second call see that run alone. The
    // counters in app and the list host.progress are not cleared: numbering goes on, and progress
    // would pile up over several calls.
    void Ok() {
        run.results.clear();
        host.messages.clear();
        host.opened.clear();
        OnLiftingAnalysis(run);
    }
};

} // namespace

// Checks one run with untouched dialog settings, then a second in the same Session to see the file
// numbers go up.
TEST(Pipeline, DefaultRunWritesAndOpensNumberedResults) {
    const std::string in = WriteFile("pipe_default.pgm", Pgm(64, 48, Pattern(64, 48, 0)));
    Session s(in);
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 2u);
    EXPECT_EQ(s.run.results[0].kind, ResultKind::Forward);
    EXPECT_EQ(s.run.results[0].path, TempDir::File("Obraz po Transformacie 0.sxx"));
    EXPECT_EQ(s.run.results[1].path, TempDir::File("Obraz po Transformacie Odwrotnej 0.syy"));
    EXPECT_EQ(s.host.opened, (std::vector<std::string>{s.run.results[0].path, s.run.results[1].path}));
    // An 8-bit bitmap has 14 + 40 bytes of headers and 256 x 4 of palette, 1078 in all. Rows of 64
    // need no padding, so the file is 1078 + 3072 = 4150 bytes.
    for (auto& r : s.run.results) EXPECT_EQ(FileSize(r.path), 1078 + 64 * 48);
    EXPECT_EQ(s.host.Texts(), (std::vector<std::string>{liftingtexts::ForwardShown(), liftingtexts::InverseShown()}));
    // The dialog after the run.
    EXPECT_EQ(s.dlg.m_imageName, in);
    EXPECT_EQ(s.dlg.m_maxText[0], ' ');
    EXPECT_NE(s.dlg.m_maxText, "0");
    EXPECT_EQ(s.dlg.m_progress, 0);
    // Two rounds of 255 reports and one closing 0 make 511 entries. The size is asserted first
    // because the next line indexes the list.
    ASSERT_EQ(s.host.progress.size(), 2u * 255 + 1);
    EXPECT_EQ(s.host.progress[254], 254);
    EXPECT_EQ(s.host.progress.back(), 0);
    EXPECT_NE(s.dlg.m_psnrText, "---------");
    EXPECT_EQ(s.view.analysedWidth, 64);
    EXPECT_EQ(s.view.analysedHeight, 48);
    EXPECT_EQ(s.view.m_strSourceName, in);
    // The kept input must still be the picture's own bytes after the run.
    EXPECT_EQ(s.view.m_pInputBytes, Pattern(64, 48, 0));
    EXPECT_EQ(s.run.used.N, 2);
    EXPECT_EQ(s.run.used.Nt, 4);

    // Counters 0 then 1.
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 2u);
    EXPECT_EQ(s.run.results[0].path, TempDir::File("Obraz po Transformacie 1.sxx"));
    // A counter holds the next free number: the first run used 0 and left 1, the second used 1 and
    // left 2.
    EXPECT_EQ(s.app.forwardResultCounter, 2);
    EXPECT_EQ(s.app.inverseResultCounter, 2);
}

// With scaling off, the inverse must give the picture back. The used values show how a pair is
// replaced: 3/4 runs as 1/1 and 2/3 as 1/3, while the even pairs run as given.
TEST(Pipeline, UnchangedCoefficientsReconstructExactly) {
    const std::string in = WriteFile("pipe_exact.pgm", Pgm(64, 64, Pattern(64, 64, 1)));
    struct Case { int N, Nt, usedN, usedNt; bool mallat; } cases[] = {
        {2, 4, 2, 4, true}, {2, 2, 2, 2, false}, {3, 4, 1, 1, true}, {2, 3, 1, 3, true}, {4, 4, 4, 4, true}};
    for (const Case& c : cases) {
        // A new Session for each case keeps one case's settings from reaching the next.
        Session s(in);
        s.dlg.m_firstMoments = c.N;
        s.dlg.m_secondMoments = c.Nt;
        s.dlg.m_linear = 0;
        s.dlg.m_mallat = c.mallat;
        s.Ok();
        EXPECT_EQ(s.run.used.N, c.usedN);
        EXPECT_EQ(s.run.used.Nt, c.usedNt);
        ASSERT_EQ(s.run.results.size(), 2u) << c.N << "/" << c.Nt;
        const std::string psnr = s.dlg.m_psnrText;
        // The text for a perfect match has no number, and atof would turn it into 0, so it is
        // compared first. Otherwise atof reads the figure in front of the unit; above 100 dB only
        // float rounding is left.
        const bool exact = psnr == "Nieskończone dB" || std::atof(psnr.c_str()) > 100;
        EXPECT_TRUE(exact) << c.N << "/" << c.Nt << ": " << psnr;
        // The bytes must match exactly even where the floats differ a little, since rounding to
        // whole grey levels absorbs such small errors.
        EXPECT_EQ(s.view.m_pInverseBytes, s.view.m_pInputBytes);
    }
}

// Each row expects exactly one Stop message, and the rows also fix which check wins. An empty path
// with both scalings on reports the scalings, so that check comes before the one for a file.
TEST(Pipeline, RefusalsInTheirOrder) {
    const std::string good = WriteFile("pipe_good.pgm", Pgm(16, 16, Pattern(16, 16, 2)));
    const std::string bmp = WriteFile("pipe_pic.bmp", "BM" + std::string(60, '\0'));
    const std::string gif = WriteFile("pipe_pic.gif", "GIF89a" + std::string(20, '\1'));
    const std::string jpg = WriteFile("pipe_pic.jpg", "\xFF\xD8\xFF\xE0" + std::string(20, '\0'));
    // Nine bytes that stop inside the third header number, before any pixel; the run must refuse
    // them as a format error.
    const std::string nine = WriteFile("pipe_nine.pgm", "P5\n2 2\n25");
    // The same bytes as the .bmp above under another extension. The two expect different messages,
    // so the name alone decides here.
    const std::string sxx = WriteFile("pipe_result.sxx", "BM" + std::string(60, '\0'));
    const std::string app = "Dornakell";
    struct Case { std::string path; bool both; std::string text, caption; } cases[] = {
        {good, true, liftingtexts::BothScalings(), app},
        {"", true, liftingtexts::BothScalings(), app},
        {"", false, liftingtexts::NoFile(), app},
        {sxx, false, texts::NotInFocus(), app},
        {bmp, false, " " + bmp, liftingtexts::FileErrorCaption()},
        {gif, false, " " + gif, liftingtexts::FileErrorCaption()},
        {jpg, false, " " + jpg, liftingtexts::FormatErrorCaption()},
        {nine, false, " " + nine, liftingtexts::FormatErrorCaption()},
    };
    for (const Case& c : cases) {
        Session s(c.path);
        // Only the circular switch is set, because linear scaling is already on in a freshly
        // opened dialog; the two together are what is refused.
        s.dlg.m_circular = c.both;
        s.Ok();
        ASSERT_EQ(s.host.messages.size(), 1u) << c.path;
        EXPECT_EQ(s.host.messages[0].text, c.text);
        EXPECT_EQ(s.host.messages[0].caption, c.caption);
        EXPECT_EQ(s.host.messages[0].icon, MessageIcon::Stop);
        EXPECT_TRUE(s.run.results.empty());
        // A refused run must not use up a result number.
        EXPECT_EQ(s.app.forwardResultCounter + s.app.inverseResultCounter, 0);
    }
    // An unopenable file is the support library's fatal error, passed on.
    Session s(TempDir::File("pipe_missing.pgm"));
    try {
        s.Ok();
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Code(), 18);
    }
    // The flag has to be cleared on the way out of the exception too, or later starts in this
    // window would be ignored, as StartIgnoredWhileRunning shows.
    EXPECT_FALSE(s.view.running);
}

// The raw scan is turned into aaa.pgm before the settings are checked, so the copy exists, and has
// become the current picture, even though the run is refused.
TEST(Pipeline, RawScanGoesThroughAaaPgmEvenWhenRefused) {
    const std::string raw = WriteFile("pipe_scan.raw", std::string(32 * 16, '\x40'));
    const std::string aaa = TempDir::File("aaa.pgm");
    // A copy left by an earlier test would make the size check below pass without this run writing
    // anything.
    std::remove(aaa.c_str());
    Session s(raw);
    // A raw file has no header, so its size and colour count come from these fields; 32 x 16
    // agrees with the 512 bytes written.
    s.run.undoWidth = 32;
    s.run.undoHeight = 16;
    s.run.undoColors = 256;
    s.dlg.m_circular = 1;
    s.Ok();
    EXPECT_EQ(s.host.Texts(), std::vector<std::string>{liftingtexts::BothScalings()});
    EXPECT_GT(FileSize(aaa), 32 * 16);
    EXPECT_EQ(s.view.m_strSourceName, aaa);
    EXPECT_EQ(s.app.currentImagePath, aaa);
    EXPECT_EQ(s.view.analysedWidth, 32);
    EXPECT_EQ(s.view.analysedColors, 256);
    // Now a run on the copy.
    s.dlg.m_circular = 0;
    // The Session now points at the copy, so this run reads the size from the file's own header.
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 2u);
    EXPECT_EQ(s.run.used.width, 32);
    EXPECT_EQ(s.run.used.height, 16);
    // "&Close" removes the copy; a second close finds nothing and is fine.
    DeleteTempPgm();
    EXPECT_EQ(FileSize(aaa), -1);
    DeleteTempPgm();
}

// Without the transform shown, the inverse is the first and only result, and the forward counter
// does not move.
TEST(Pipeline, ShowTransformOff) {
    const std::string in = WriteFile("pipe_notrans.pgm", Pgm(32, 32, Pattern(32, 32, 3)));
    Session s(in);
    s.dlg.m_showTransform = 0;
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 1u);
    EXPECT_EQ(s.run.results[0].kind, ResultKind::Inverse);
    EXPECT_EQ(s.app.forwardResultCounter, 0);
    EXPECT_EQ(s.host.Texts(), std::vector<std::string>{liftingtexts::InverseShown()});
}

TEST(Pipeline, DisjointOnlyWithoutMallat) {
    const std::string in = WriteFile("pipe_disjoint.pgm", Pgm(64, 64, Pattern(64, 64, 4)));
    // Runs once with scaling off and returns the transform's coefficients. The quality check
    // inside makes sure every layout compared below can also be inverted.
    auto coef = [&](bool mallat, bool disjoint) {
        Session s(in);
        s.dlg.m_linear = 0;
        s.dlg.m_mallat = mallat;
        s.dlg.m_disjoint = disjoint;
        s.Ok();
        EXPECT_EQ(s.run.results.size(), 2u);
        EXPECT_TRUE(s.dlg.m_psnrText == "Nieskończone dB" || std::atof(s.dlg.m_psnrText.c_str()) > 100)
            << s.dlg.m_psnrText;
        return s.view.m_pCoefFloats;
    };
    // With Mallat on, the disjoint switch must change nothing, down to the last bit.
    EXPECT_EQ(coef(true, true), coef(true, false));
    // Without Mallat, "Disjoint" is the one-level transform into subbands,
    // whatever the level count says.
    const auto one = coef(false, true);
    EXPECT_NE(one, coef(false, false));
    lifting::LiftContext ctx;
    // The expected plane is computed directly with the lifting library. Both calls come before the
    // transform and take the same sizes and counts as the run.
    lifting::GetDual(ctx, 64, 64, 2, 4, false, 4);
    lifting::GetReal(ctx, 64, 64, 2, 4, false, 4);
    float** plane = lifting::IMG_AllocPlane(64, 64);
    const auto px = Pattern(64, 64, 4);
    for (int i = 0; i < 64 * 64; ++i) plane[0][i] = px[i];
    // The transform leaves its result in plane itself, so the four planes it returns can be
    // released at once. The caller still owns plane and frees it after the comparison.
    lifting::IMG_FreePlanes(lifting::DSFLWT2D(ctx, plane, 64, 64, 2, 4), 4);
    EXPECT_EQ(one, std::vector<float>(plane[0], plane[0] + 64 * 64));
    lifting::IMG_FreePlane(plane);
}

// Shows which plane each output comes from: the kept input, coefficients and quality belong to the
// first plane, the extremes shown in the dialog to the last.
TEST(Pipeline, ThreePlanesAllProcessedPlaneZeroShown) {
    const int w = 32, h = 32;
    const auto r = Pattern(w, h, 0), g = Pattern(w, h, 1), b = Pattern(w, h, 2);
    std::string ppm = "P6\n32 32\n255\n";
    // A colour file stores the three samples of a pixel side by side, so the planes are
    // interleaved here.
    for (int i = 0; i < w * h; ++i) ppm += {char(r[i]), char(g[i]), char(b[i])};
    const std::string colour = WriteFile("pipe_colour.ppm", ppm);
    Session s(colour);
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 2u);
    // Each plane is transformed by itself: plane 0 as the red picture alone,
    // "Max:"/"Min:" as the blue one alone.
    Session red(WriteFile("pipe_red.pgm", Pgm(w, h, r)));
    red.Ok();
    Session blue(WriteFile("pipe_blue.pgm", Pgm(w, h, b)));
    blue.Ok();
    EXPECT_EQ(s.view.m_pInputBytes, r);
    EXPECT_EQ(s.view.m_pCoefFloats, red.view.m_pCoefFloats);
    EXPECT_EQ(s.dlg.m_maxText, blue.dlg.m_maxText);
    EXPECT_EQ(s.dlg.m_minText, blue.dlg.m_minText);
    EXPECT_EQ(s.dlg.m_psnrText, red.dlg.m_psnrText);
}

// A picture of 32 x 16 is offered to a window of the same size and to one of 16 x 16. Refused
// results must fall back to windows of their own.
TEST(Pipeline, SameWindowOnlyForAPictureOfTheAnalysedSize) {
    struct Window : ResultWindow {
        int w, h, puts = 0;
        Window(int ww, int hh) : w(ww), h(hh) {}
        bool PutResultInPlace(const std::vector<uint8_t>&, int width, int height) override {
            if (width != w || height != h) return false;
            ++puts;
            return true;
        }
    };
    const std::string in = WriteFile("pipe_same.pgm", Pgm(32, 16, Pattern(32, 16, 5)));
    for (int pw : {32, 16}) {
        // Declared before the Session because the run keeps a pointer to it; it is then destroyed
        // after the Session.
        Window win(pw, 16);
        Session s(in);
        s.run.window = &win;
        s.dlg.m_allInOne = 1;
        s.dlg.m_bArithOr = 1;
        s.Ok();
        ASSERT_EQ(s.run.results.size(), 3u);
        const bool fits = pw == 32;
        EXPECT_EQ(s.run.results[0].sameWindow, fits);
        EXPECT_EQ(s.run.results[1].sameWindow, fits);
        EXPECT_FALSE(s.run.results[2].sameWindow);  // OR always gets a new window
        EXPECT_EQ(win.puts, fits ? 2 : 0);
        // When the window accepts the forward and inverse results, only OR is opened, which gives
        // 1; otherwise all three are opened.
        EXPECT_EQ(s.host.opened.size(), fits ? 1u : 3u);
    }
}

TEST(Pipeline, ArithmeticResults) {
    const std::string in = WriteFile("pipe_arith.pgm", Pgm(16, 16, Pattern(16, 16, 6)));
    Session s(in);
    SelectArith(s.dlg, Arith::Or);
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 3u);
    EXPECT_EQ(s.run.results[2].path, TempDir::File("Obraz po operacji OR obr.We z Otrzymanym 0.syy"));
    // Choosing AND replaces OR rather than adding to it: there are still three results. The file
    // gets number 1 because both operations share a counter.
    SelectArith(s.dlg, Arith::And);
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 3u);
    EXPECT_EQ(s.run.results[2].path, TempDir::File("Obraz po operacji AND obr.We z Otrzymanym 1.syy"));
    std::vector<uint8_t> expect(s.view.m_pInputBytes.size());
    for (size_t i = 0; i < expect.size(); ++i) expect[i] = s.view.m_pInputBytes[i] & s.view.m_pInverseBytes[i];
    EXPECT_EQ(s.view.m_pArithBytes, expect);
}

// The threshold wipes out every coefficient, so digits other than 0 in the dump prove that it was
// written before thresholding, and the zero floats prove that thresholding followed.
TEST(Pipeline, DumpHoldsTheCoefficientsBeforeThresholding) {
    const std::string in = WriteFile("pipe_dump.pgm", Pgm(8, 8, Pattern(8, 8, 7)));
    Session s(in);
    s.run.dumpDir = TempDir::Path();
    s.dlg.m_toFile = 1;
    s.dlg.m_linear = 0;
    s.dlg.m_mallat = 0;
    SelectRule(s.dlg, Rule::Hard);
    s.dlg.m_upperThreshold = 1000;  // every coefficient goes
    s.Ok();
    std::ifstream f(TempDir::File("in_place.m"));
    std::string line;
    int lines = 0;
    bool nonZero = false;
    while (std::getline(f, line)) {
        ++lines;
        // Each of the eight picture rows is one line, starting with a blank and ending with a
        // semicolon.
        EXPECT_EQ(line[0], ' ');
        EXPECT_EQ(line.back(), ';');
        nonZero = nonZero || line.find_first_of("123456789") != std::string::npos;
    }
    EXPECT_EQ(lines, 8);
    EXPECT_TRUE(nonZero);
    for (float v : s.view.m_pCoefFloats) EXPECT_EQ(v, 0.0f);
}

// The picture is much taller than wide, which makes the circular filter warn often. The warnings
// either become one message with a count or are shown one by one; the results are written in both
// cases.
TEST(Pipeline, CircularWarningOncePerRunOrEveryTime) {
    const std::string in = WriteFile("pipe_tall.pgm", Pgm(8, 128, Pattern(8, 128, 8)));
    for (bool summarise : {true, false}) {
        Session s(in);
        s.dlg.m_linear = 0;
        s.dlg.m_circular = 1;
        s.dlg.m_levels = 2;
        s.run.summariseFilterWarnings = summarise;
        s.Ok();
        int warnings = 0;
        std::string text;
        // The run also reports its results as messages, so warnings are picked out by their
        // opening words, which the counted form shares. text ends up holding the last one.
        for (auto& m : s.host.messages)
            if (m.text.rfind("Błąd FLWTFilter1DC  ", 0) == 0) { ++warnings; text = m.text; }
        if (summarise) {
            EXPECT_EQ(warnings, 1);
            EXPECT_NE(text.find("razy"), std::string::npos);
        } else {
            EXPECT_GT(warnings, 100);
            EXPECT_EQ(text, "Błąd FLWTFilter1DC  ");
        }
        EXPECT_EQ(s.run.results.size(), 2u);
    }
}

// After a fatal error the same Session must be usable again: the running flag is down, no result
// is listed, and a changed setting is enough for the next run to succeed.
TEST(Pipeline, FatalLiftingErrorPropagatesAndRunsAgain) {
    // 3 x 3 with N = 2, Nt = 4: no lifting level fits on an axis of length 3.
    const std::string in = WriteFile("pipe_tiny.pgm", Pgm(3, 3, Pattern(3, 3, 9)));
    Session s(in);
    EXPECT_THROW(s.Ok(), FatalError);
    EXPECT_FALSE(s.view.running);
    EXPECT_TRUE(s.run.results.empty());
    s.dlg.m_firstMoments = 1;  // Haar works on any size
    s.Ok();
    EXPECT_EQ(s.run.results.size(), 2u);
}

// Calls the entry point directly, since the flag is set by hand. A second start returns 1 without
// beginning a run or showing a message.
TEST(Pipeline, StartIgnoredWhileRunning) {
    Session s(WriteFile("pipe_busy.pgm", Pgm(8, 8, Pattern(8, 8, 1))));
    s.view.running = true;
    EXPECT_EQ(OnLiftingAnalysis(s.run), 1);
    EXPECT_FALSE(s.run.started);
    EXPECT_TRUE(s.host.messages.empty());
}


// Needs the shared picture set and is skipped without it. Each block has its own Session and so
// starts again at number 0, writing the same file names.
TEST(Pipeline, RealMammogram) {
    const std::string mias = std::string(DK_SHARED_DATA) + "/mias/mdb001.pgm";
    if (FileSize(mias) < 0) GTEST_SKIP() << "no MIAS data at " << mias;
    {
        Session s(mias);
        s.Ok();
        ASSERT_EQ(s.run.results.size(), 2u);
        EXPECT_EQ(s.run.results[0].path, TempDir::File("Obraz po Transformacie 0.sxx"));
        EXPECT_EQ(s.run.results[1].path, TempDir::File("Obraz po Transformacie Odwrotnej 0.syy"));
        for (auto& r : s.run.results) {
            EXPECT_EQ(FileSize(r.path), 1078 + 1024 * 1024);
            std::remove(r.path.c_str());
        }
        EXPECT_EQ(s.run.used.width, 1024);
    }
    {
        Session s(mias);
        s.dlg.m_linear = 0;  // no scaling, no thresholds
        s.Ok();
        ASSERT_EQ(s.run.results.size(), 2u);
        const std::string psnr = s.dlg.m_psnrText;
        EXPECT_TRUE(psnr == "Nieskończone dB" || std::atof(psnr.c_str()) > 100) << psnr;
        for (auto& r : s.run.results) std::remove(r.path.c_str());
    }
}

// The forward file is written while the inverse runs; when it cannot be
// written the run still stops there: no inverse file, nothing more shown,
// the counter kept. The float copies are kept only when asked for, and the
// quality is the same either way.
TEST(Pipeline, ForwardWriteFailureStopsBeforeTheInverseAndFloatCopiesAreOptional) {
    const std::string in = WriteFile("pipe_fwdfail.pgm", Pgm(40, 36, Pattern(40, 36, 3)));
    const std::string dir = TempDir::File("pipe_fwdfail_out");
    std::filesystem::remove_all(dir);
    // A directory already standing under the forward file's name makes writing that file fail.
    std::filesystem::create_directories(dir + "/Obraz po Transformacie 0.sxx");
    Session s(in);
    s.run.resultDir = dir;
    s.Ok();
    EXPECT_TRUE(s.run.results.empty());
    EXPECT_TRUE(s.host.opened.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/Obraz po Transformacie Odwrotnej 0.syy"));
    ASSERT_EQ(s.host.messages.size(), 1u);
    EXPECT_EQ(s.host.messages[0].icon, MessageIcon::Stop);
    EXPECT_EQ(s.app.forwardResultCounter, 0);
    EXPECT_EQ(s.app.inverseResultCounter, 0);

    // The number was not used up, so the next run wants the same name, and the directory has to go
    // first.
    std::filesystem::remove(dir + "/Obraz po Transformacie 0.sxx");
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 2u);
    const float mse = s.dlg.m_mse;
    const std::string psnr = s.dlg.m_psnrText;
    EXPECT_EQ(s.view.m_pCoefFloats.size(), 40u * 36);
    EXPECT_EQ(s.view.m_pInverseFloats.size(), 40u * 36);
    // Copies are taken because the next run overwrites the view and the dialog.
    const std::vector<uint8_t> coefBytes = s.view.m_pCoefBytes, inverseBytes = s.view.m_pInverseBytes;

    s.run.keepFloatPlanes = false;
    s.Ok();
    ASSERT_EQ(s.run.results.size(), 2u);
    EXPECT_TRUE(s.view.m_pCoefFloats.empty());
    EXPECT_TRUE(s.view.m_pInverseFloats.empty());
    EXPECT_EQ(s.view.m_pCoefBytes, coefBytes);
    EXPECT_EQ(s.view.m_pInverseBytes, inverseBytes);
    // Compared exactly: the quality must come from the same arithmetic whether or not the float
    // planes are kept.
    EXPECT_EQ(s.dlg.m_mse, mse);
    EXPECT_EQ(s.dlg.m_psnrText, psnr);
    std::filesystem::remove_all(dir);
}
