// Save As: names, the quality dialog, the JPEG and gray writers, and the
// saves that fail (nothing overwritten, the document keeps its path).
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

// JPEG takes every depth: an 8-bit gray picture is written as a gray JPEG
// at once, a palette picture that is not gray through 24-bit colour.
TEST(SaveAs, JpegWritesGrayAndPalettePictures) {
    Pictures p;
    AppState state;
    RecordingHost host;
    auto quality = [] { return std::optional<int>(200); };  // quality 100
    const std::string shownGray = dktest::ShownGray(p.gray);
    SaveOutcome o = SaveAs(&p.gray, p.dir.Path("film"), 8, state, host, quality);
    ASSERT_EQ(o.kind, SaveOutcome::Kind::Saved);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(o.reloaded);
    EXPECT_EQ(p.gray.BitsPerPixel(), 8);  // one component: it comes back gray
    EXPECT_EQ(dktest::ShownGray(p.gray).size(), shownGray.size());
    for (size_t i = 0; i < shownGray.size(); ++i)
        EXPECT_NEAR(uint8_t(dktest::ShownGray(p.gray)[i]), uint8_t(shownGray[i]), 2) << i;

    // An 8-bit picture whose table is not gray (entry 0 made red), half red.
    std::vector<uint8_t> halves(16 * 16, 9);
    std::fill(halves.begin(), halves.begin() + 16 * 8, uint8_t(0));
    auto bmp = MakeGrayBitmap(16, 16, halves);
    bmp[54] = 0;
    bmp[55] = 0;
    bmp[56] = 255;
    CDibImage palette;
    ASSERT_TRUE(palette.LoadFile(p.dir.Write("pal.bmp", bmp)));
    ASSERT_EQ(palette.BitsPerPixel(), 8);
    o = SaveAs(&palette, p.dir.Path("pal"), 8, state, host, quality);
    ASSERT_EQ(o.kind, SaveOutcome::Kind::Saved);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(palette.BitsPerPixel(), 24);
    const std::vector<uint32_t> shown = dktest::Shown(palette);
    int red = 0;
    for (uint32_t px : shown) red += (px >> 16) > 200 && (px & 0xff) < 60;
    EXPECT_GE(red, 16 * 6);  // the red half stays red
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

// The gray formats are written: PGM as binary P5, PBM as binary P4 (below
// 128 is black), RAW as the bare bytes, rows top first; a colour picture
// through its luminance. Safely: over a link the file it names is replaced
// and keeps its permissions, and the document takes the new path.
TEST(SaveAs, GrayFormatsWriteP5P4AndRawSafely) {
    Pictures p;
    const std::string g = dktest::ShownGray(p.gray);
    ASSERT_EQ(g.size(), 8u);
    std::string bits;  // 4 x 2 at threshold 128: one byte a row
    for (int y = 0; y < 2; ++y) {
        int byte = 0;
        for (int x = 0; x < 4; ++x)
            if (uint8_t(g[y * 4 + x]) < 128) byte |= 0x80 >> x;
        bits += char(byte);
    }
    struct {
        int k;
        const char* file;
        std::string bytes;
    } cases[] = {{1, "out.PGM", "P5\n4 2\n255\n" + g}, {2, "out.PBM", "P4\n4 2\n" + bits}, {3, "out.RAW", g}};
    for (const auto& c : cases) {
        AppState state;
        RecordingHost host;
        SaveOutcome o = SaveAs(&p.gray, p.dir.Path("out.bmp"), c.k, state, host, nullptr);
        EXPECT_EQ(o.kind, SaveOutcome::Kind::Saved) << c.file;
        EXPECT_EQ(o.newPath, p.dir.Path(c.file));
        EXPECT_EQ(Scratch::Read(o.newPath), c.bytes) << c.file;
        EXPECT_TRUE(host.messages.empty()) << c.file;
        EXPECT_EQ(p.gray.FileName(), p.dir.Path(c.file));
    }

    // Colour: 0.299 R + 0.587 G + 0.114 B rounded, and PBM's threshold on it.
    CDibImage tones;
    ASSERT_TRUE(tones.LoadFile(p.dir.Write("t.bmp", dktest::Bmp24(3, 1, [](int x, int) {
        const uint32_t px[] = {0xFF0000, 0x00FF00, 0x808080};
        return px[x];
    }))));
    AppState state;
    RecordingHost host;
    ASSERT_EQ(SaveAs(&tones, p.dir.Path("t"), 1, state, host, nullptr).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(Scratch::Read(p.dir.Path("t.PGM")), "P5\n3 1\n255\n" + std::string("\x4c\x96\x80", 3));
    ASSERT_EQ(SaveAs(&tones, p.dir.Path("t"), 2, state, host, nullptr).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(Scratch::Read(p.dir.Path("t.PBM")), "P4\n3 1\n" + std::string(1, char(0x80)));

    // Over a link: the linked file is replaced, the link stays, the mode is kept.
    namespace fs = std::filesystem;
    const std::string target = p.dir.Write("real.RAW", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, p.dir.Path("link.RAW"));
    ASSERT_EQ(SaveAs(&tones, p.dir.Path("link.RAW"), 3, state, host, nullptr).kind, SaveOutcome::Kind::Saved);
    EXPECT_TRUE(fs::is_symlink(p.dir.Path("link.RAW")));
    EXPECT_EQ(Scratch::Read(target), std::string("\x4c\x96\x80", 3));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(host.messages.empty());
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
