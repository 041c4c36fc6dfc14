// The first paint's name tests, flips and deletion; the focus handler's
// title fix and current image path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/document/DocTestSupport.h"
#include "core/gray/GrayTestSupport.h"
#include "document/FirstPaint.h"
#include "gray/GrayBitmap.h"
#include "raster/CDibImage.h"
#include "session/TempDir.h"

using namespace dornakell;
using namespace dornakell::document;
using dktest::Scratch;

namespace {

TEST(FirstPaint, NameTests) {
    // The gray test needs a dot on both sides of raw, pgm or pbm, but bmp need not follow:
    // "a.raw.jpg" passes and "raw.bmp" does not. The tests are independent of each other, so
    // "x.raw.sxx" passes two, and all of them ignore case.
    struct {
        const char* path;
        bool gray, sxx, syy;
    } cases[] = {
        {"/t/SCAN.RAW.BMP", true, false, false}, {"/t/x.pgm.bmp", true, false, false},
        {"/t/x.PbM.bmp", true, false, false},    {"/t/x.raw.bmp", true, false, false},
        {"/t/r.sXx", false, true, false},        {"/t/r.syy", false, false, true},
        {"/t/r.SYY", false, false, true},        {"/t/plain.bmp", false, false, false},
        {"/t/x.ppm.bmp", false, false, false},   {"/t/x.raw.sxx", true, true, false},
        {"/t/r.sxy", false, false, false},       {"sxx", false, false, false},
        {"raw.bmp", false, false, false}, {".raw.bmp", true, false, false},       {"a.raw.jpg", true, false, false},
    };
    for (const auto& c : cases) {
        TempNameTests t = TestTempName(c.path);
        EXPECT_EQ(t.grayBitmap, c.gray) << c.path;
        EXPECT_EQ(t.sxx, c.sxx) << c.path;
        EXPECT_EQ(t.syy, c.syy) << c.path;
    }
}

// The program's own temporary picture is flipped upright and removed; a
// user's file with such a name is flipped and kept; a plain bmp is neither.
TEST(FirstPaint, FlipsAndDeletesOnlyItsOwnFiles) {
    Scratch dir;
    // Loaded without a flip, this bitmap shows its rows in reverse order, as the plain.bmp rows
    // expect. One flip therefore makes it upright.
    const std::vector<uint8_t> topFirst = {10, 20, 30, 40, 50, 60};  // 2 x 3, top row first
    const auto bmp = MakeGrayBitmap(2, 3, topFirst);
    const std::string upright("\x0a\x14\x1e\x28\x32\x3c", 6);
    // Only the rows change places, 50 60 / 30 40 / 10 20; the pixels within a row keep their
    // order, which tells a flip from a rotation by 180 degrees.
    const std::string upsideDown("\x32\x3c\x1e\x28\x0a\x14", 6);
    // Flips add up: "x.raw.sxx" matches both name rules, is flipped twice and ends upside down
    // again. Deletion needs both a matching name and a place in the temporary folder, so plain.bmp
    // stays there and the Scratch files stay too.
    struct {
        std::string path;
        std::string shown;
        bool deleted;
        int flips;
    } cases[] = {
        {TempDir::File("SCAN.RAW.BMP"), upright, true, 1},
        {TempDir::File("x.pgm.bmp"), upright, true, 1},
        {TempDir::File("r.sXx"), upright, true, 1},
        {TempDir::File("x.raw.sxx"), upsideDown, true, 2},
        {TempDir::File("plain.bmp"), upsideDown, false, 0},
        {dir.Path("scan.RAW.BMP"), upright, false, 1},
        {dir.Path("old.sxx"), upright, false, 1},
        {dir.Path("old.syy"), upright, false, 1},
        {dir.Path("plain.bmp"), upsideDown, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            // The stream is a temporary, destroyed at the end of the statement, so the file is
            // flushed and closed before FirstPaintLoad opens it.
            std::ofstream(c.path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                          std::streamsize(bmp.size()));
        }
        CDibImage image;
        FirstPaintResult r = FirstPaintLoad(image, c.path);
        EXPECT_TRUE(r.loaded);
        EXPECT_EQ(r.flips, c.flips);
        EXPECT_EQ(r.deleted, c.deleted);
        // Looks at the disk as well, so that r.deleted cannot claim a removal that did not happen.
        EXPECT_EQ(std::filesystem::exists(c.path), !c.deleted);
        EXPECT_EQ(dktest::ShownGray(image), c.shown);
        // Clears away the files that were kept, above all those in the program's temporary folder.
        // For those already deleted the call fails and its result is ignored.
        std::remove(c.path.c_str());
    }
}

TEST(FirstPaint, MissingFileGivesAnEmptyPicture) {
    CDibImage image;
    // The name alone would ask for a flip, but with nothing loaded the count must stay 0.
    FirstPaintResult r = FirstPaintLoad(image, TempDir::File("gone.pgm.bmp"));
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.flips, 0);
    EXPECT_FALSE(image.HasImage());
}

TEST(Focus, TitleFix) {
    // The last four characters go only when the name ends in pgm.bmp, in any case, with something
    // before it: "apgm.bmp" is cut, while "pgm.bmp" and the RAW and PBM titles stay whole.
    struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"scan.PGM.BMP", "scan.PGM"}, {"x.pgm.bmp", "x.pgm"},   {"apgm.bmp", "apgm"},
        {"pgm.bmp", "pgm.bmp"},       {"SCAN.RAW.BMP", "SCAN.RAW.BMP"}, {"x.pbm.bmp", "x.pbm.bmp"},
        {"x.pgm", "x.pgm"},           {"X.PgM.bMp", "X.PgM"},   {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FixedTitle(c.title), c.shown) << c.title;
}

// The current image path is the full path the window stands for.
TEST(Focus, CurrentImagePath) {
    const std::string grayBmp = TempDir::File("x.pgm.bmp");
    const std::string rawBmp = TempDir::File("SCAN.RAW.BMP");
    // The source wins only while the document is the temporary picture made from it; the names are
    // matched without regard to case, as SCAN.RAW.BMP and scan.raw show. With another source, or
    // an empty one, the document's own path is the answer.
    struct {
        std::string docPath, source, expect;
    } cases[] = {
        {grayBmp, "/scans/x.pgm", "/scans/x.pgm"},
        {rawBmp, "/scans/scan.raw", "/scans/scan.raw"},
        {"/scans/saved.BMP", "/scans/x.pgm", "/scans/saved.BMP"},  // after Save As
        {"/pics/a.bmp", "/pics/a.bmp", "/pics/a.bmp"},
        {TempDir::File("forward_0.sxx"), "", TempDir::File("forward_0.sxx")},
        {grayBmp, "/scans/other.pgm", grayBmp},
    };
    for (const auto& c : cases) EXPECT_EQ(CurrentImagePathFor(c.docPath, c.source), c.expect) << c.docPath;

    AppState state;
    std::string title = "x.pgm.bmp";
    // One call does both jobs: it shortens the title in place and stores the source path in the
    // state.
    OnViewFocus(title, grayBmp, "/scans/x.pgm", state);
    EXPECT_EQ(title, "x.pgm");
    EXPECT_EQ(state.currentImagePath, "/scans/x.pgm");
}

} // namespace
