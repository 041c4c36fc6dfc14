// The shared header reader: comments, stray bytes, the maximum gray level,
// files that end too early, and what each reader says about them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/gray/GrayTestSupport.h"
#include "gray/Obraz.h"
#include "gray/PgmFile.h"
#include "session/FatalError.h"
#include "session/Texts.h"

using namespace dornakell;
using dktest::RecordingHost;
using dktest::Scratch;

namespace {

// Builds pixel bytes that may include 0, which a plain string literal would treat as its end.
std::string Bytes(int from, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += char(from + i);
    return s;
}

struct HeaderCase {
    const char* what;
    std::string file;
    // The maximum is only reported, never used to scale: with maximum 15 a byte of 15 still reads
    // as 15.
    int width, height, maxval;
    std::string pixels;  // the expected values as bytes, top row first
};

// Where the file is long enough, the pixels are its last width * height bytes, not those right
// after the header. That is why EXTRA is passed over, and why the 2 x 2 picture with maximum
// 65535, followed by the bytes 1 to 8, yields 5 to 8.
std::vector<HeaderCase> HeaderCases() {
    return {
        {"blank then a comment line", "P5 #made by hand\n4 2 255\n" + Bytes(0, 8), 4, 2, 255, Bytes(0, 8)},
        {"comments between every number", "P5\n#a\n4\n#b\n#c\n2\n#d\n255\n" + Bytes(10, 8), 4, 2, 255,
         Bytes(10, 8)},
        {"bytes before the P", "junk\x01P5 4 2 255\n" + Bytes(0, 8), 4, 2, 255, Bytes(0, 8)},
        {"leading comment instead of a P", "#x\nP5 4 2 255\n" + Bytes(0, 8), 4, 2, 255, Bytes(0, 8)},
        {"extra bytes before the pixels", "P5 4 2 255\nEXTRA" + Bytes(40, 8), 4, 2, 255, Bytes(40, 8)},
        {"16-bit maximum: one byte a value", "P5 2 2 65535\n" + Bytes(1, 8), 2, 2, 65535, Bytes(5, 4)},
        {"maximum 65536", "P5 2 1 65536\n\x07\x08", 2, 1, 65536, "\x07\x08"},
        {"other maximum is not used to scale", "P5 2 1 15\n\x0f\x01", 2, 1, 15, "\x0f\x01"},
        {"tab and CR as blanks", "P5\t3\r\n1\t255\n\x01\x02\x03", 3, 1, 255, "\x01\x02\x03"},
    };
}

TEST(PgmHeader, ObrazAndLoadPgmBytesReadTheSameHeader) {
    Scratch dir;
    for (const auto& c : HeaderCases()) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Write("x.pgm", c.file);

        RecordingHost host;
        Obraz img(path, host);
        ASSERT_EQ(img.m_nWidth, c.width);
        ASSERT_EQ(img.m_nHeight, c.height);
        // Stops the test here on a wrong size, since the loop below indexes the image by the
        // expected pixel count.
        ASSERT_EQ(img.m_pData.size(), c.pixels.size());
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(img.m_pData[i], float(uint8_t(c.pixels[i])));
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.console, "File " + path + " is of type PGM, is " + std::to_string(c.width) + " x " +
                                    std::to_string(c.height) + " with max gray level " +
                                    std::to_string(c.maxval) + "\n");

        // A fresh host keeps this reader's messages apart from those of the first.
        RecordingHost host2;
        PgmBytes b = LoadPgmBytes(path, host2);
        EXPECT_TRUE(b.opened);
        EXPECT_EQ(b.format, '5');
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_EQ(b.maxval, c.maxval);
        ASSERT_TRUE(b.hasPixels);
        EXPECT_EQ(std::string(b.pixels.begin(), b.pixels.end()), c.pixels);
        EXPECT_TRUE(host2.messages.empty());
    }
}

// Files that end before their header does: the reader must stop (it used to
// search for ever), ReadPgm with its parse error, LoadPgmBytes with 1.
TEST(PgmHeader, TruncatedHeaders) {
    struct Case {
        const char* what;
        std::string file;
        // A number that can't be read stays at 1, and the ones after it aren't picked up either:
        // in "P5 4 x 255" the width is 4 while height and maximum are both 1.
        long long w, h, m;  // what LoadPgmBytes gives
        // The number of identical messages expected. After "P5 4" it is 2, one each for the
        // missing height and maximum; a file without a P gives 1, and one that is a single
        // unfinished comment gives 3.
        int internalErrors;
        // With width 4 and height 1 the picture wants 4 bytes. Even the file "P5 4" is that long,
        // so no short-file message joins the internal errors.
        bool pixels;  // P5 still takes the last w x h bytes
    } cases[] = {
        {"no P at all", "hello world", 1, 1, 1, 1, false},
        {"empty file", "", 1, 1, 1, 1, false},
        {"comment to the end of the file", "P5 4 #comment without end", 4, 1, 1, 2, true},
        {"comment before the digit runs to the end", "#only a comment", 1, 1, 1, 3, false},
        {"letters where a number stands", "P5 4 x 255\n", 4, 1, 1, 2, true},
        {"header ends after the width", "P5 4", 4, 1, 1, 2, true},
    };
    Scratch dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Write("t.pgm", c.file);
        RecordingHost host;
        Obraz img;
        try {
            img.ReadPgm(path, host);
            // Reached only if ReadPgm returns normally. An exception of another type isn't caught
            // below and fails the test too.
            ADD_FAILURE() << "no parse error";
        } catch (const PgmParseError& e) {
            EXPECT_EQ(e.Code(), 1);
            EXPECT_EQ(std::string(e.what()), path + "\nError parsing file!");
        }
        // The parse error must come before the image takes any size from the header, even where
        // the width was readable.
        EXPECT_EQ(img.m_nWidth, 0);

        RecordingHost host2;
        PgmBytes b = LoadPgmBytes(path, host2);
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.maxval, c.m);
        EXPECT_EQ(b.hasPixels, c.pixels);
        // Builds a list of that many copies of the text, so both the count and the absence of
        // other messages are checked.
        EXPECT_EQ(host2.Texts(), std::vector<std::string>(c.internalErrors, "Bład wewnętrzny pliku"));
    }
}

TEST(PgmHeader, PpmIsRefusedWithItsMessages) {
    Scratch dir;
    std::string path = dir.Write("c.ppm", "P6 2 1 255\n" + Bytes(0, 6));
    RecordingHost host;
    Obraz img(path, host);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{"Attempt to load a PPM as a PGM\n"});
    EXPECT_EQ(host.console, "File " + path + " is of type PPM, is 2 x 1 with max gray level 255\n");
    // The image already has the header's size when the format is refused, so it is left as 2 x 1
    // zeros rather than empty.
    EXPECT_EQ(img.m_nWidth, 2);
    EXPECT_EQ(img.m_pData, std::vector<float>(2, 0.0f));

    RecordingHost host2;
    PgmBytes b = LoadPgmBytes(path, host2);
    EXPECT_FALSE(b.hasPixels);
    // Same wording as above but without the line break at the end; the comparison is exact, so the
    // two must stay different.
    EXPECT_EQ(host2.Texts(), std::vector<std::string>{"Attempt to load a PPM as a PGM"});
    EXPECT_EQ(host2.messages[0].caption, texts::AppCaption());
}

// A file shorter than its picture: the bytes after the header are used and
// the rest is 0, with the reader's message.
TEST(PgmHeader, ShortFileGivesZeros) {
    Scratch dir;
    // The file is 14 bytes in all, fewer than the 20 pixels, so counting back from its end would
    // start before its beginning. Reading from the end of the header gives 5 and 6.
    std::string path = dir.Write("s.pgm", std::string("P5 20 1 255\n") + "\x05\x06");
    const std::string msg = "Read < 20 chars when loading file " + path + "\n";
    RecordingHost host;
    Obraz img(path, host);
    ASSERT_EQ(img.m_pData.size(), 20u);
    EXPECT_EQ(img.m_pData[0], 5.0f);
    EXPECT_EQ(img.m_pData[1], 6.0f);
    for (size_t i = 2; i < 20; ++i) EXPECT_EQ(img.m_pData[i], 0.0f);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{msg});

    RecordingHost host2;
    PgmBytes b = LoadPgmBytes(path, host2);
    ASSERT_EQ(b.pixels.size(), 20u);
    EXPECT_EQ(b.pixels[1], 6);
    EXPECT_EQ(b.pixels[19], 0);
    EXPECT_EQ(host2.Texts(), std::vector<std::string>{msg});
}

// Sizes come from the file: a header asking for more than any picture is
// refused before anything is allocated.
TEST(PgmHeader, AbsurdSizesAreRefused) {
    Scratch dir;
    // The product, 4 * 10^18, fits in 64 bits but not in 32, so the size check must not be done in
    // int.
    std::string path = dir.Write("big.pgm", "P5 2000000000 2000000000 255\n\x01");
    RecordingHost host;
    Obraz img(path, host);
    EXPECT_EQ(img.m_nWidth, 0);
    EXPECT_TRUE(img.m_pData.empty());
    EXPECT_EQ(host.Texts(),
              std::vector<std::string>{"Can't allocate memory for image of size 2000000000 by 2000000000\n"});

    RecordingHost host2;
    PgmBytes b = LoadPgmBytes(path, host2);
    EXPECT_FALSE(b.hasPixels);
    EXPECT_EQ(host2.Texts(), std::vector<std::string>{texts::OutOfMemory()});

    // Digits beyond 32 bits are clamped, never wrap to a small size.
    std::string huge = dir.Write("huge.pgm", "P5 99999999999999999999 1 255\n\x01");
    RecordingHost host3;
    PgmBytes h = LoadPgmBytes(huge, host3);
    // The digits exceed even 64 bits, so the limit has to act while they are being read. The
    // clamped width, 2147483647, is still reported to the caller.
    EXPECT_EQ(h.width, 0x7fffffff);
}

TEST(PgmHeader, FilesThatCannotBeOpened) {
    Scratch dir;
    const std::string missing = dir.Path("none.pgm");
    RecordingHost host;
    Obraz img(3, 1, host);
    // Known content, so that the check after the failed read can show the image was left
    // untouched.
    img.m_pData = {1, 2, 3};
    EXPECT_FALSE(img.ReadPgm(missing, host));
    // Guards the access to messages[0] below.
    ASSERT_EQ(host.messages.size(), 1u);
    // Here the text carries only a blank and the path, and the caption names the error;
    // LoadPgmBytes puts both into the text.
    EXPECT_EQ(host.messages[0].text, " " + missing);
    EXPECT_EQ(host.messages[0].caption, "Błąd w otwieraniu pliku:");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Stop);
    EXPECT_EQ(img.m_pData, (std::vector<float>{1, 2, 3}));

    RecordingHost host2;
    PgmBytes b = LoadPgmBytes(missing, host2);
    EXPECT_FALSE(b.opened);
    EXPECT_EQ(host2.Texts(), std::vector<std::string>{"Unable to open file " + missing + "\n"});
}

TEST(PgmHeader, NonEmptyImageKeepsItsSize) {
    Scratch dir;
    std::string path = dir.Write("d.pgm", "P5 4 2 255\n" + Bytes(0, 8));
    RecordingHost host;
    // Unlike an empty image, which takes its size from the header, one that already has a size
    // keeps it. It then wants 2 * 2 = 4 bytes, and the last 4 of the pixels 0 to 7 are 4, 5, 6 and
    // 7, filled in despite the conflict message.
    Obraz img(2, 2, host);
    img.ReadPgm(path, host);
    EXPECT_EQ(img.m_nWidth, 2);
    EXPECT_EQ(img.m_nHeight, 2);
    EXPECT_EQ(img.m_pData, (std::vector<float>{4, 5, 6, 7}));  // its own 4 bytes from the end
    EXPECT_EQ(host.Texts(), std::vector<std::string>{"File dimensions conflict with image settings\n"});
}

// Halves go up, not to the even neighbour: 0.5 gives 1 and 254.5 gives 255, where rounding to even
// would give 0 and 254. Infinities clamp like other values out of range. NaN needs a defined
// result of its own, 0, because converting it straight to an integer is undefined in C++.
TEST(ClampToByte, RoundsHalfUpAndClamps) {
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        float v;
        int byte;
    } cases[] = {{254.5f, 255}, {254.49f, 254}, {-0.2f, 0}, {300.0f, 255}, {0.0f, 0},   {0.5f, 1},
                 {255.0f, 255}, {127.5f, 128},  {inf, 255}, {-inf, 0},     {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(ClampToByte(c.v), c.byte) << c.v;
}

TEST(PgmHeader, RealMammogram) {
    const std::string path = dktest::MiasFile("mdb001.pgm");
    // The pictures are optional data, so their absence skips the test instead of failing it.
    if (path.empty()) GTEST_SKIP() << "the MIAS mammograms are not next to the repository";
    const std::string file = Scratch::Read(path);
    RecordingHost host;
    Obraz img(path, host);
    ASSERT_EQ(img.m_nWidth, 1024);
    ASSERT_EQ(img.m_nHeight, 1024);
    // The pixels are the last 1048576 bytes, so the offset is found without parsing the header.
    const size_t off = file.size() - 1024 * 1024;
    // Samples about a thousand pixels. As 997 is 27 short of a row, the column shifts at each step
    // and the checks spread over the width.
    for (size_t i = 0; i < img.m_pData.size(); i += 997)
        ASSERT_EQ(img.m_pData[i], float(uint8_t(file[off + i])));
    PgmBytes b = LoadPgmBytes(path, host);
    EXPECT_EQ(b.maxval, 255);
    // Here the whole picture is compared, not a sample.
    EXPECT_EQ(std::string(b.pixels.begin(), b.pixels.end()), file.substr(off));
    // Both readers used this host, so this covers the two of them.
    EXPECT_TRUE(host.messages.empty());
}

} // namespace
