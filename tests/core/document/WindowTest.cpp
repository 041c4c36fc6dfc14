// A file as its window shows it, end to end: gray files through their
// bitmap, RAW scans, the bit window, and the saves of the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/document/DocTestSupport.h"
#include "core/gray/GrayTestSupport.h"
#include "document/Window.h"
#include "session/TempDir.h"
#include "session/Texts.h"

using namespace dornakell;
using namespace dornakell::document;
using dktest::Bytes;
using dktest::RecordingHost;
using dktest::Scratch;

namespace {

TEST(Window, PgmOpensUprightTitledAndCurrent) {
    Scratch dir;
    const std::string pgm = dir.Write("x.pgm", "P5 #c\n4 2 255\n" + Bytes(0, 8));
    std::filesystem::permissions(dir.Dir(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    AppState state;
    RecordingHost host;
    auto w = OpenAsWindow(pgm, RawParams{}, state, host);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "x.pgm");
    EXPECT_EQ(w->sourceName, pgm);
    EXPECT_EQ(state.currentImagePath, pgm);
    EXPECT_EQ(w->image.Width(), 4);
    EXPECT_EQ(w->image.Height(), 2);
    EXPECT_EQ(w->image.BitsPerPixel(), 8);
    EXPECT_EQ(dktest::ShownGray(w->image), Bytes(0, 8));  // top row first, upright
    EXPECT_FALSE(std::filesystem::exists(w->docPath));    // its own bitmap is gone
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Dir())->path().filename(), "x.pgm");
    EXPECT_TRUE(host.messages.empty());
}

TEST(Window, RawScansAndTheBitWindow) {
    Scratch dir;
    // 3 x 2 samples, little-endian: low byte i, high byte 0x80 + i.
    std::string samples;
    for (int i = 0; i < 6; ++i) samples += std::string{char(i), char(0x80 + i)};
    const std::string raw = dir.Write("scan.raw", samples);
    AppState state;
    RecordingHost host;
    auto w = OpenAsWindow(raw, RawParams{3, 2, 1}, state, host);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "SCAN.RAW.BMP");
    EXPECT_EQ(w->raw16, 1);
    EXPECT_EQ(state.currentImagePath, raw);
    // The values, shown through their minimum ... maximum (not their low bytes).
    ASSERT_TRUE(w->values);
    EXPECT_EQ(w->values->samples, (std::vector<uint16_t>{0x8000, 0x8101, 0x8202, 0x8303, 0x8404, 0x8505}));
    EXPECT_EQ(dktest::ShownGray(w->image), std::string("\x00\x33\x66\x99\xcc\xff", 6));

    // High bytes through the window low 9, 8 bits.
    EXPECT_EQ(ApplyBitWindow(*w, 9, 8, state, host), BitWindowResult::Done);
    EXPECT_EQ(dktest::ShownGray(w->image), Bytes(0x80, 6));
    // One bit at 16: every sample is >= 0x8000, so white.
    EXPECT_EQ(ApplyBitWindow(*w, 16, 1, state, host), BitWindowResult::Done);
    EXPECT_EQ(dktest::ShownGray(w->image), std::string(6, '\xff'));
    EXPECT_TRUE(host.messages.empty());

    // A later 8-bit RAW open makes every window refuse.
    auto eight = OpenAsWindow(raw, RawParams{3, 2, 0}, state, host);
    ASSERT_TRUE(eight);
    EXPECT_EQ(state.bRaw16, 0);
    EXPECT_EQ(ApplyBitWindow(*w, 9, 8, state, host), BitWindowResult::Not16Bit);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "To nie jest RAW 16bit");
    EXPECT_EQ(host.messages[0].caption, "UWAGA");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Stop);
}

TEST(Window, BitWindowOnlyForRawWindows) {
    Scratch dir;
    AppState state;
    state.bRaw16 = 1;
    RecordingHost host;
    auto w = OpenAsWindow(dir.Write("x.pgm", "P5 1 1 255\n\x05"), RawParams{}, state, host);
    ASSERT_TRUE(w);
    state.bRaw16 = 1;
    EXPECT_EQ(ApplyBitWindow(*w, 1, 8, state, host), BitWindowResult::NotRawWindow);
    EXPECT_TRUE(host.messages.empty());
}

TEST(Window, SaveUnderTheExactNameAndPpmDump) {
    Scratch dir;
    AppState state;
    RecordingHost host;
    auto w = OpenAsWindow(dir.Write("x.pgm", "P5 3 1 255\n\x01\x02\x03"), RawParams{}, state, host);
    ASSERT_TRUE(w);
    const std::string out = dir.Path("out.bmp");  // lower case, kept as given
    SaveOutcome o = SaveWindowAs(*w, out, 50, state, host);
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Saved);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(w->docPath, out);
    EXPECT_EQ(state.currentImagePath, out);

    const std::string ppm = dir.Path("dump.PPM");
    EXPECT_EQ(SaveWindowAs(*w, ppm, 50, state, host).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(Scratch::Read(ppm), "P6\n3 1\n255\n" + std::string("\x01\x01\x01\x02\x02\x02\x03\x03\x03", 9));
    EXPECT_EQ(w->docPath, out);  // a dump is not a Save As

    o = SaveWindowAs(*w, dir.Path("x.jpg"), 50, state, host);
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Saved);  // a gray film as a gray JPEG
    EXPECT_TRUE(host.Texts().empty());
}

TEST(Window, RealMammogram) {
    const std::string path = dktest::MiasFile("mdb001.pgm");
    if (path.empty()) GTEST_SKIP() << "the MIAS mammograms are not next to the repository";
    const std::string file = Scratch::Read(path);
    AppState state;
    RecordingHost host;
    auto w = OpenAsWindow(path, RawParams{}, state, host);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title, "mdb001.pgm");
    EXPECT_EQ(w->image.Width(), 1024);
    EXPECT_EQ(w->image.Height(), 1024);
    EXPECT_EQ(dktest::ShownGray(w->image), file.substr(file.size() - 1024 * 1024));
    EXPECT_EQ(state.bRaw16, 0);
    EXPECT_EQ(state.currentImagePath, path);
}

} // namespace
