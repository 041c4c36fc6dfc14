// The classical analysis run end to end through a recording host: result
// files and their order, the counter, the dialog's numbers, the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RecordingHost.h"
#include "classic/ClassicAnalysis.h"
#include "classic/FilterTable.h"
#include "classic/ClassicWavelet.h"
#include "gray/PgmFile.h"
#include "session/TempDir.h"

namespace fs = std::filesystem;
using namespace dornakell;
using dktest::RecordingHost;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The pixels of a result bitmap (rows in file order, padding dropped).
std::vector<uint8_t> BitmapPixels(const std::string& path, int w, int h) {
    auto f = ReadFile(path);
    std::vector<uint8_t> px;
    const size_t row = (static_cast<size_t>(w) + 3) / 4 * 4;
    if (f.size() != 1078 + row * h) return px;
    for (int y = 0; y < h; ++y)
        px.insert(px.end(), f.begin() + 1078 + static_cast<long>(row * y), f.begin() + 1078 + static_cast<long>(row * y + w));
    return px;
}

class ClassicAnalysisTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(TempDir::File("classic-test-" + std::to_string(++serial)));
        fs::create_directories(dir);
        settings::ApplyInitialValues(dlg, "");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string WritePgm(const std::string& name, int w, int h, const std::vector<uint8_t>& px) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
        return path;
    }
    std::vector<uint8_t> Picture(int w, int h) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 17) % 256);
        return px;
    }
    // A new window on path: the current image path and the view's own path;
    // the picture size is that of a RAW source.
    ClassicRun Run(const std::string& path, int rasterWidth = 0, int rasterHeight = 0) {
        app.currentImagePath = path;
        view.m_strSourceName = path;
        ClassicRun run(dlg, view, classic, app, host);
        run.resultDir = dir.string();
        run.rasterWidth = rasterWidth;
        run.rasterHeight = rasterHeight;
        OnClassicAnalysis(run);
        return run;
    }

    static inline int serial = 0;
    fs::path dir;
    settings::ParametersSettings dlg;
    settings::AnalysisViewState view;
    ClassicViewState classic;
    AppState app;
    RecordingHost host;
};

} // namespace

TEST_F(ClassicAnalysisTest, DefaultRunWritesTransformAndOverlayAndAdvancesTheCounter) {
    const int w = 40, h = 24;
    const auto px = Picture(w, h);
    const std::string src = WritePgm("x.pgm", w, h, px);
    auto run = Run(src);
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_EQ(run.results[0].kind, ClassicResultKind::Transform);
    EXPECT_EQ(run.results[0].path, (dir / "Po klasycznej transformacie1.syy").string());
    EXPECT_EQ(run.results[1].kind, ClassicResultKind::Overlay);
    EXPECT_EQ(run.results[1].path, (dir / "Próba znalezienia patologii1.syy").string());
    EXPECT_EQ(host.opened, (std::vector<std::string>{run.results[0].path, run.results[1].path}));
    EXPECT_EQ(classic.resultCounter, 2);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "Po klasycznej transformacie");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(host.messages[1].text, "Próba znalezienia patologii");
    EXPECT_EQ(dlg.m_imageName, src);
    EXPECT_EQ(view.m_strSourceName, src);

    // The transform picture is the bank-1 coefficients × 50 as bytes.
    std::vector<float> in(px.begin(), px.end()), coef(in.size());
    ClassicWavelet(FilterTable::Get().Bank(1)).Forward(in.data(), coef.data(), w, h, 2);
    std::vector<uint8_t> expect(coef.size());
    float mx = 0, mn = 0;
    for (size_t i = 0; i < coef.size(); ++i) {
        expect[i] = ClampToByte(coef[i] * 50);
        mx = std::max(mx, coef[i]);
        mn = std::min(mn, coef[i]);
    }
    EXPECT_EQ(BitmapPixels(run.results[0].path, w, h), expect);
    EXPECT_GE(view.m_fMax, mx);
    EXPECT_LE(view.m_fMin, mn);
    // A rebuild within float rounding: a small MSE and a finite PSNR.
    EXPECT_LT(dlg.m_mse, 1e-6f);
    EXPECT_GT(dlg.m_mse, 0.0f);
    EXPECT_EQ(dlg.m_psnrText.substr(dlg.m_psnrText.size() - 3), " dB");
    EXPECT_EQ(dlg.m_psnrText, ClassicPsnrText(dlg.m_mse));

    // A second run numbers its two files 2; its threshold uses a maximum at
    // least as large as the first run's.
    const float firstMax = view.m_fMax;
    auto second = Run(src);
    ASSERT_EQ(second.results.size(), 2u);
    EXPECT_EQ(fs::path(second.results[1].path).filename(), "Próba znalezienia patologii2.syy");
    EXPECT_EQ(classic.resultCounter, 3);
    EXPECT_GE(view.m_fMax, firstMax);
}

TEST_F(ClassicAnalysisTest, OverlayWrapsAroundInsteadOfClamping) {
    // A flat 200 picture rebuilds to 200 and stays above 0.2 × max: 400 → 144.
    const std::string src = WritePgm("flat.pgm", 16, 16, std::vector<uint8_t>(256, 200));
    auto run = Run(src);
    ASSERT_EQ(run.results.size(), 2u);
    for (uint8_t b : BitmapPixels(run.results[1].path, 16, 16)) ASSERT_EQ(b, 144);
}

TEST_F(ClassicAnalysisTest, WithoutDetectionTheMarkedRebuildIsWritten) {
    struct Case { int infiltrations; } cases[] = {{1}, {0}};
    for (const auto& c : cases) {
        dlg.m_detection = 0;
        dlg.m_infiltrations = c.infiltrations;
        // Levels 0: the rebuild is the input, exact, and the maximum is the
        // picture's own (255): pixels below 51 turn black when marked.
        dlg.m_classicLevels = 0;
        std::vector<uint8_t> px(64);
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 4);
        const std::string src = WritePgm("ramp.pgm", 8, 8, px);
        host = RecordingHost();
        view = settings::AnalysisViewState();
        auto run = Run(src);
        ASSERT_EQ(run.results.size(), 2u);
        EXPECT_EQ(run.results[1].kind, ClassicResultKind::Inverse);
        EXPECT_EQ(fs::path(run.results[1].path).filename().string(),
                  "Po odwrotnej klasycznej transformacie" + std::to_string(classic.resultCounter - 1) + ".syy");
        EXPECT_EQ(host.messages.back().text, "Po klasycznej, odwrotnej transformacie");
        EXPECT_EQ(dlg.m_psnrText, "Nieskonczone dB");
        EXPECT_EQ(dlg.m_mse, 0.0f);
        const auto got = BitmapPixels(run.results[1].path, 8, 8);
        ASSERT_EQ(got.size(), px.size());
        for (size_t i = 0; i < px.size(); ++i)
            EXPECT_EQ(got[i], c.infiltrations && px[i] < 0.2 * 252 ? 0 : px[i]) << i;
    }
}

TEST_F(ClassicAnalysisTest, TransformPictureSaturatesAbove5_1AndIsBlackBelowZero) {
    dlg.m_classicLevels = 1;
    std::vector<uint8_t> px(64, 0);
    px[9] = 255;  // one bright pixel: positive and negative coefficients around it
    const std::string src = WritePgm("dot.pgm", 8, 8, px);
    auto run = Run(src);
    std::vector<float> in(px.begin(), px.end()), coef(in.size());
    ClassicWavelet(FilterTable::Get().Bank(1)).Forward(in.data(), coef.data(), 8, 8, 1);
    const auto got = BitmapPixels(run.results[0].path, 8, 8);
    ASSERT_EQ(got.size(), 64u);
    int saturated = 0, black = 0;
    for (size_t i = 0; i < 64; ++i) {
        if (coef[i] > 5.1f) { EXPECT_EQ(got[i], 255); ++saturated; }
        if (coef[i] < 0) { EXPECT_EQ(got[i], 0); ++black; }
    }
    EXPECT_GT(saturated, 0);
    EXPECT_GT(black, 0);
}

TEST_F(ClassicAnalysisTest, ResultWindowInFocusIsRefused) {
    const std::string src = WritePgm("x.pgm", 8, 8, Picture(8, 8));
    for (const char* ending : {".syy", ".sxx", ".sxy"}) {
        host = RecordingHost();
        app.currentImagePath = src + ending;
        view.m_strSourceName = src;
        ClassicRun run(dlg, view, classic, app, host);
        run.resultDir = dir.string();
        EXPECT_EQ(OnClassicAnalysis(run), 1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Obraz badany musi być w ognisku");
        EXPECT_EQ(host.messages[0].icon, MessageIcon::Stop);
        EXPECT_TRUE(run.results.empty());
        EXPECT_TRUE(host.opened.empty());
        EXPECT_EQ(classic.resultCounter, 1);
    }
    // Upper case is not a result ending: "X.SYY" is analysed (and is no PGM).
}

TEST_F(ClassicAnalysisTest, RawSourceIsAnalysedThroughAaaPgm) {
    const int w = 12, h = 10;
    const auto px = Picture(w, h);
    const std::string raw = (dir / "scan.RAW").string();
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), static_cast<long>(px.size()));
    const ClassicRun run = Run(raw, w, h);
    EXPECT_EQ(run.sourcePath, TempDir::File("aaa.pgm"));
    EXPECT_EQ(view.m_strSourceName, TempDir::File("aaa.pgm"));
    EXPECT_TRUE(fs::exists(TempDir::File("aaa.pgm")));
    EXPECT_EQ(run.width, w);
    EXPECT_EQ(run.height, h);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(fs::exists(raw));  // the user's file is untouched

    // The next run from the same window (own path now aaa.pgm, the scan in
    // focus again) converts the scan again instead of reading it as a PGM.
    ClassicRun again(dlg, view, classic, app, host);
    again.resultDir = dir.string();
    again.rasterWidth = w;
    again.rasterHeight = h;
    OnClassicAnalysis(again);
    EXPECT_TRUE(again.completed);
    EXPECT_EQ(again.sourcePath, TempDir::File("aaa.pgm"));

    // A scan that cannot be opened stops after the reader's message.
    host = RecordingHost();
    const std::string gone = (dir / "gone.raw").string();
    const ClassicRun missing = Run(gone, w, h);
    EXPECT_TRUE(missing.results.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Unable to open file " + gone + "\n");
}

TEST_F(ClassicAnalysisTest, UnreadableSourceStopsAfterTheReadersMessage) {
    auto run = Run((dir / "missing.pgm").string());
    EXPECT_TRUE(run.results.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Błąd w otwieraniu pliku:");
    EXPECT_EQ(classic.resultCounter, 1);
}

TEST_F(ClassicAnalysisTest, HugeTestBankAndMicrocalcificationsStillComplete) {
    const std::string src = WritePgm("x.pgm", 32, 32, Picture(32, 32));
    for (int bank : {42, 40, 13, 3}) {
        dlg.m_select = bank;
        dlg.m_microcalcifications = 1;
        auto run = Run(src);
        EXPECT_TRUE(run.completed) << bank;
        EXPECT_EQ(run.results.size(), 2u) << bank;
    }
    // Too many levels for the size: console warnings only, the run goes on.
    dlg.m_select = 12;
    dlg.m_classicLevels = 7;
    host = RecordingHost();
    testing::internal::CaptureStderr();
    auto run = Run(src);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.completed);
    EXPECT_NE(host.console.find("Reduce # of transform steps"), std::string::npos);
}

TEST(ClassicTexts, Psnr) {
    EXPECT_EQ(ClassicPsnrText(1.0f), "48.130804 dB");
    EXPECT_EQ(ClassicPsnrText(0.0f), "Nieskonczone dB");
}

TEST_F(ClassicAnalysisTest, RealMammogram) {
    const fs::path mias = fs::path(DK_SHARED_DATA) / "mias" / "mdb001.pgm";
    if (!fs::exists(mias)) GTEST_SKIP() << "no MIAS sample at " << mias;
    auto run = Run(mias.string());
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.width, 1024);
    EXPECT_EQ(run.height, 1024);
    EXPECT_LT(dlg.m_mse, 1e-4f);
    EXPECT_EQ(fs::file_size(run.results[0].path), 1078u + 1024u * 1024u);
    // With "Mikrozwapnienia" the picture changes: a real error appears.
    dlg.m_microcalcifications = 1;
    auto second = Run(mias.string());
    ASSERT_TRUE(second.completed);
    EXPECT_GT(dlg.m_mse, 1.0f);
}

TEST(ClassicAnalysis, BankOptionCoversTheFilterTable) {
    // The settings table sits below the classical module and spells the
    // bank's range itself: it must be the filter table's.
    const auto* bank = dornakell::settings::FindSetting("m_select");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->lo, 1);
    EXPECT_EQ(bank->hi, dornakell::FilterTable::kCount);
}

// The two result files are written side by side, but one that cannot be
// written still stops the run before the next one appears: a directory in
// the way of the coefficient picture leaves no overlay, one in the way of
// the overlay leaves the coefficient picture opened and the old overlay.
TEST_F(ClassicAnalysisTest, AResultThatCannotBeWrittenStopsBeforeTheNext) {
    const int w = 40, h = 24;
    const std::string src = WritePgm("x.pgm", w, h, Picture(w, h));
    const fs::path transform = dir / "Po klasycznej transformacie1.syy";
    const fs::path overlay = dir / "Próba znalezienia patologii1.syy";

    fs::create_directory(transform);
    auto run = Run(src);
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.results.empty());
    EXPECT_TRUE(host.opened.empty());
    EXPECT_FALSE(fs::exists(overlay));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Stop);
    EXPECT_NE(host.messages[0].text.find(transform.string()), std::string::npos);
    EXPECT_EQ(classic.resultCounter, 1);

    fs::remove(transform);
    fs::create_directory(overlay);
    host.messages.clear();
    auto second = Run(src);
    EXPECT_FALSE(second.completed);
    // The results land together: the transform, written, is not put in
    // place beside an overlay that could not be.
    EXPECT_TRUE(second.results.empty());
    EXPECT_TRUE(host.opened.empty());
    EXPECT_FALSE(fs::exists(transform));
    EXPECT_TRUE(fs::is_directory(overlay));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Stop);
    EXPECT_NE(host.messages[0].text.find(overlay.string()), std::string::npos);
    EXPECT_EQ(classic.resultCounter, 1);
    // No part file is left behind.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}
