// Obraz: sizes, copies, Resize, the RAW reader and the PGM writer.
#include <gtest/gtest.h>

#include "core/gray/GrayTestSupport.h"
#include "gray/Obraz.h"

using namespace dornakell;
using dktest::RecordingHost;
using dktest::Scratch;

namespace {

// A height of -1 asks for a square, so 5 by -1 becomes 5 x 5. A width of -1 gives a silent empty
// image whatever the height. Another negative width, as in -3 by 2, also ends up empty but with
// the message.
TEST(Obraz, SizesOfTheConstructor) {
    struct {
        int w, h, ew, eh;
        bool message;
    } cases[] = {
        {-1, -1, 0, 0, false}, {-1, 7, 0, 0, false}, {5, -1, 5, 5, false}, {3, 2, 3, 2, false},
        {0, 0, 0, 0, false},   {-3, 2, 0, 0, true},  {100000, 100000, 0, 0, true},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        Obraz img(c.w, c.h, host);
        EXPECT_EQ(img.m_nWidth, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(img.m_nHeight, c.eh);
        // The cast makes the product a size_t, as wide as the size it is compared with.
        EXPECT_EQ(img.m_pData.size(), size_t(c.ew) * c.eh);
        // The message names the sizes asked for, not the 0 x 0 the image ends up with.
        if (c.message)
            EXPECT_EQ(host.Texts(), std::vector<std::string>{"Can't allocate memory for Obraz of size " +
                                                             std::to_string(c.w) + " by " +
                                                             std::to_string(c.h) + "\n"});
        else
            EXPECT_TRUE(host.messages.empty());
    }
}

TEST(Obraz, CopyIsExact) {
    RecordingHost host;
    Obraz a(2, 1, host);
    // Neither value is a whole gray level, so a copy that passed through bytes would change them.
    a.m_pData = {0.1f, -3.75f};
    Obraz b(a);
    EXPECT_EQ(b.m_nWidth, 2);
    EXPECT_EQ(b.m_pData, a.m_pData);
    // Changing the copy shows that the two images don't share a buffer.
    b.m_pData[0] = 9;
    EXPECT_EQ(a.m_pData[0], 0.1f);
}

TEST(Obraz, ResizeKeepsTheCommonRectangle) {
    RecordingHost host;
    Obraz img(3, 2, host);
    img.m_pData = {1, 2, 3, 4, 5, 6};
    // Pixels keep their row and column: 1, 2 and 4, 5 survive and the two new rows are 0. Merely
    // lengthening the buffer would have given 1 to 6 and then zeros.
    ASSERT_TRUE(img.Resize(2, 4));
    EXPECT_EQ(img.m_nWidth, 2);
    EXPECT_EQ(img.m_nHeight, 4);
    EXPECT_EQ(img.m_pData, (std::vector<float>{1, 2, 4, 5, 0, 0, 0, 0}));
    ASSERT_TRUE(img.Resize(3, 1));
    // The third column comes back as 0, not as the old 3, because the earlier narrowing dropped
    // it.
    EXPECT_EQ(img.m_pData, (std::vector<float>{1, 2, 0}));
    EXPECT_FALSE(img.Resize(100000, 100000));  // refused: the image stays
    EXPECT_EQ(img.m_nWidth, 3);
}

TEST(Obraz, ReadRaw8) {
    Scratch dir;
    RecordingHost host;
    // The length is given because the first byte is 0 and would otherwise end the string. The
    // bytes ff and 80 must read as 255 and 128, not as negative numbers.
    std::string full = dir.Write("a.raw", std::string("\x00\x01\xff\x80\x07\x09", 6));
    Obraz img(full, 3, 2, host);
    EXPECT_EQ(img.m_pData, (std::vector<float>{0, 1, 255, 128, 7, 9}));
    EXPECT_TRUE(host.messages.empty());

    std::string shortFile = dir.Write("s.raw", std::string("\x05\x06", 2));
    Obraz s(shortFile, 2, 2, host);
    EXPECT_EQ(s.m_pData, (std::vector<float>{5, 6, 0, 0}));
    // The 4 is the picture's 2 * 2 pixels, not the number of bytes found.
    EXPECT_EQ(host.Texts(), std::vector<std::string>{"Read < 4 chars when loading file " + shortFile + "\n"});

    RecordingHost host2;
    Obraz m(dir.Path("missing.raw"), 2, 2, host2);
    EXPECT_EQ(host2.Texts(), std::vector<std::string>{"Unable to open file " + dir.Path("missing.raw") + "\n"});
    // A RAW image's size comes from the caller, so it stays 2 x 2 with zeros even without a file.
    EXPECT_EQ(m.m_pData, std::vector<float>(4, 0.0f));
}

TEST(Obraz, WritePgm) {
    Scratch dir;
    RecordingHost host;
    Obraz empty(-1, -1, host);
    std::string p0 = dir.Path("e.pgm");
    ASSERT_TRUE(empty.WritePgm(p0, host));
    EXPECT_EQ(Scratch::Read(p0), "P5\n#" + p0 + "\n0 0\n255\n");

    Obraz img(3, 1, host);
    // Covers rounding and clamping on the way out: 254.5 becomes 255, -1 becomes 0 and 17.49
    // becomes 17.
    img.m_pData = {254.5f, -1.0f, 17.49f};
    std::string p1 = dir.Path("w.pgm");
    ASSERT_TRUE(img.WritePgm(p1, host));
    EXPECT_EQ(Scratch::Read(p1), "P5\n#" + p1 + "\n3 1\n255\n" + std::string("\xff\x00\x11", 3));

    // Read back by the program's own reader.
    Obraz back(p1, host);
    // The reader has to skip the comment line holding the path that the writer put in the header.
    EXPECT_EQ(back.m_pData, (std::vector<float>{255, 0, 17}));
    EXPECT_TRUE(host.messages.empty());

    std::string bad = dir.Path("no/such/folder.pgm");
    EXPECT_FALSE(img.WritePgm(bad, host));
    EXPECT_EQ(host.Texts(), std::vector<std::string>{"Unable to open file " + bad + "\n"});
}

} // namespace
