// Save As: names, the quality dialog, the JPEG rules, and the saves that do
// not happen (nothing overwritten, the document keeps its path).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/document/DocTestSupport.h"
#include "core/gray/GrayTestSupport.h"
#include "document/SaveAs.h"
#include "gray/GrayBitmap.h"
#include "raster/CDibImage.h"
#include "session/Texts.h"

using namespace dornakell;
using namespace dornakell::document;
using dktest::RecordingHost;
using dktest::Scratch;

namespace {

TEST(SaveAsName, Building) {
    struct {
        const char* chosen;
        int k;
        const char* name;
    } cases[] = {
        {"/d/out.jpg", 4, "/d/out.BMP"},          // the filter wins over a typed extension
        {"/d.v2/out", 5, "/d.v2/out.GIF"},        // a dot in the folder stays
        {"/d/x.tar.gz", 9, "/d/x.tar.TIF"},       // cut at the last dot of the name
        {"/d/out.", 8, "/d/out.JPG"},
        {"/d/.hidden", 6, "/d/.PCX"},
        {"out.bmp", 4, "out.BMP"},
        {"/d/scan.PGM", 1, "/d/scan.PGM"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildSaveAsName(c.chosen, c.k), c.name) << c.chosen;
}

TEST(QualityDialog, PositionsAndResults) {
    struct Step {
        ScrollRequest r;
        int q;
    };
    struct {
        const char* what;
        std::vector<Step> steps;
        int bar, value, quality;
    } cases[] = {
        {"OK at once", {}, 100, 101, 50},
        {"thumb to the top", {{ScrollRequest::ThumbPosition, 1}}, 1, 200, 100},
        {"thumb to the bottom", {{ScrollRequest::ThumbPosition, 200}}, 200, 1, 0},
        {"one line up", {{ScrollRequest::LineUp, 0}}, 99, 102, 51},
        {"one page down", {{ScrollRequest::PageDown, 0}}, 110, 91, 45},
        {"dragging changes nothing", {{ScrollRequest::ThumbTrack, 5}}, 100, 101, 50},
        {"top/bottom/end do nothing", {{ScrollRequest::Top, 0}, {ScrollRequest::Bottom, 0}, {ScrollRequest::EndScroll, 0}}, 100, 101, 50},
        // Eleven pages up reach p = 0 while the bar stays at 1; one line down
        // then gives p = 1, still bar 1.
        {"past the top", std::vector<Step>(11, {ScrollRequest::PageUp, 0}), 1, 200, 100},
        {"page down stops at 200", std::vector<Step>(12, {ScrollRequest::PageDown, 0}), 200, 1, 0},
    };
    for (const auto& c : cases) {
        ValueSlider s;
        EXPECT_EQ(s.m_nValue, 101);
        EXPECT_EQ(s.m_szCaption, "Set Brightness");
        s.Init();
        EXPECT_EQ(s.m_nValue, 100);
        for (const auto& st : c.steps) s.Scroll(st.r, st.q);
        EXPECT_EQ(s.BarPosition(), c.bar) << c.what;
        EXPECT_EQ(s.Ok(), c.value) << c.what;
        EXPECT_EQ(JpegQualityFromValue(s.m_nValue), c.quality) << c.what;
    }
    ValueSlider s;
    s.Init();
    for (int i = 0; i < 11; ++i) s.Scroll(ScrollRequest::PageUp);
    EXPECT_EQ(s.m_nValue, 0);
    s.Scroll(ScrollRequest::LineUp);  // p = 0: no further
    EXPECT_EQ(s.m_nValue, 0);
    s.Scroll(ScrollRequest::LineDown);
    EXPECT_EQ(s.m_nValue, 1);
    EXPECT_EQ(s.BarPosition(), 1);
}

struct Pictures {
    Scratch dir;
    CDibImage gray, color;
    Pictures() {
        const auto bmp = MakeGrayBitmap(4, 2, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
        gray.LoadFile(dir.Write("g.bmp", bmp));
        color.LoadFile(dir.Write("c.bmp", dktest::Bmp24(8, 8, [](int x, int y) {
            return uint32_t((x * 30) << 16 | (y * 30) << 8 | 128);
        })));
    }
};

TEST(SaveAs, JpegNeedsTrueColour) {
    Pictures p;
    AppState state;
    RecordingHost host;
    bool asked = false;
    SaveOutcome o = SaveAs(&p.gray, p.dir.Path("out"), 8, state, host, [&]() -> std::optional<int> {
        asked = true;
        return 101;
    });
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Stopped);
    EXPECT_FALSE(asked);
    EXPECT_EQ(state.saveFilterIndex, 8);  // remembered all the same
    EXPECT_EQ(host.Texts(), std::vector<std::string>{"The image must be 24 bits of color resolution to save as JPEG"});
    EXPECT_FALSE(std::filesystem::exists(p.dir.Path("out.JPG")));
}

TEST(SaveAs, JpegAsksQualityWritesAndReloads) {
    Pictures p;
    AppState state;
    RecordingHost host;
    SaveOutcome o = SaveAs(&p.color, p.dir.Path("photo.bmp"), 8, state, host, [] { return std::optional<int>(101); });
    ASSERT_EQ(o.kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(o.newPath, p.dir.Path("photo.JPG"));
    EXPECT_EQ(p.color.JpegQuality(), 50);
    EXPECT_TRUE(o.reloaded);
    EXPECT_EQ(p.color.FileName(), p.dir.Path("photo.JPG"));
    EXPECT_EQ(Scratch::Read(o.newPath).substr(0, 2), "\xff\xd8");
    EXPECT_TRUE(host.messages.empty());

    // Cancel in the quality dialog saves nothing.
    o = SaveAs(&p.color, p.dir.Path("other"), 8, state, host, [] { return std::optional<int>(); });
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Stopped);
    EXPECT_FALSE(std::filesystem::exists(p.dir.Path("other.JPG")));
}

TEST(SaveAs, BmpFilterOverridesTypedExtension) {
    Pictures p;
    AppState state;
    RecordingHost host;
    SaveOutcome o = SaveAs(&p.gray, p.dir.Path("out.jpg"), 4, state, host, nullptr);
    ASSERT_EQ(o.kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(o.newPath, p.dir.Path("out.BMP"));
    EXPECT_EQ(Scratch::Read(o.newPath).substr(0, 2), "BM");
    EXPECT_FALSE(std::filesystem::exists(p.dir.Path("out.jpg")));
    // GIF of an 8-bit picture: at once, no dialog.
    o = SaveAs(&p.gray, p.dir.Path("g"), 5, state, host, nullptr);
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(Scratch::Read(o.newPath).substr(0, 3), "GIF");
    EXPECT_TRUE(host.messages.empty());
}

// The gray formats are not written: a chosen file of that name is left as
// it was, and the document keeps its path.
TEST(SaveAs, GrayFormatsWriteNothing) {
    Pictures p;
    const std::string existing = p.dir.Write("keep.PGM", "precious");
    struct {
        int k;
        const char* file;
        const char* text;
    } cases[] = {{1, "keep.PGM", "Jeszcze nie działa1"},
                 {2, "keep.PBM", "Jeszcze nie działa2"},
                 {3, "keep.RAW", "Jeszcze nie działa3"}};
    for (const auto& c : cases) {
        AppState state;
        RecordingHost host;
        SaveOutcome o = SaveAs(&p.gray, p.dir.Path("keep.bmp"), c.k, state, host, nullptr);
        EXPECT_EQ(o.kind, SaveOutcome::Kind::NotWritten);
        EXPECT_EQ(o.newPath, p.dir.Path(c.file));
        EXPECT_EQ(host.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(state.saveFilterIndex, c.k);
    }
    EXPECT_EQ(Scratch::Read(existing), "precious");
    EXPECT_FALSE(std::filesystem::exists(p.dir.Path("keep.PBM")));
    EXPECT_FALSE(std::filesystem::exists(p.dir.Path("keep.RAW")));
}

TEST(SaveAs, FailedWriteSaysSo) {
    Pictures p;
    AppState state;
    RecordingHost host;
    const std::string where = p.dir.Path("no/such/folder/x");
    SaveOutcome o = SaveAs(&p.gray, where, 4, state, host, nullptr);
    EXPECT_EQ(o.kind, SaveOutcome::Kind::WriteFailed);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{texts::CannotWrite(where + ".BMP")});
    EXPECT_EQ(p.gray.FileName(), p.dir.Path("g.bmp"));

    // No image object: nothing at all.
    RecordingHost quiet;
    EXPECT_EQ(SaveAs(nullptr, p.dir.Path("n"), 4, state, quiet, nullptr).kind, SaveOutcome::Kind::Stopped);
    EXPECT_TRUE(quiet.messages.empty());
}

} // namespace
