// Headers that claim absurd sizes, and RAW sizes larger than memory: each
// reader answers at once with its out-of-memory message or its own error,
// allocates nothing the file cannot justify, and changes nothing else.
// (Under the asan preset an attempted allocation of that size would itself
// abort the test, so a pass there also shows that none was attempted.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/RecordingHost.h"
#include "support/Scratch.h"
#include "gray/Obraz.h"
#include "gray/PgmFile.h"
#include "session/FatalError.h"
#include "session/FileBudget.h"
#include "session/Texts.h"

using namespace dornakell;
using dktest::RecordingHost;

TEST(AbsurdGraySize, PgmHeadersBeyondMemoryAreRefusedByBothReaders)
{
    for (const char* header : {"P5\n100000 100000\n255\n", "P5 4294967295 4294967295 255\n",
                               "P5 99999999999999999999 2 255\n"}) {
        SCOPED_TRACE(header);
        const dktest::Scratch scratch;
        const std::string file = scratch.Write("absurd.pgm", std::string(header) + "abcd");

        RecordingHost host;
        const PgmBytes pgm = LoadPgmBytes(file, host);
        EXPECT_FALSE(pgm.hasPixels);
        EXPECT_TRUE(pgm.pixels.empty());
        EXPECT_TRUE(host.Said(texts::OutOfMemory())) << host.All();

        RecordingHost host2;
        Obraz image;
        EXPECT_FALSE(image.ReadPgm(file, host2));
        EXPECT_EQ(image.m_nWidth, 0);
        EXPECT_EQ(image.m_nHeight, 0);
        EXPECT_TRUE(image.m_pData.empty());
        EXPECT_TRUE(host2.SaidPrefix("Can't allocate memory for image of size ")) << host2.All();
    }
}

TEST(AbsurdGraySize, ObrazOfSizesBeyondMemoryIsEmptyWithItsMessage)
{
    struct Case { int w, h; };
    for (const Case c : {Case{100000, 100000}, Case{65535, 65535}, Case{2147483647, -1},
                         Case{-5, 3}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        RecordingHost host;
        Obraz image(c.w, c.h, host);
        EXPECT_EQ(image.m_nWidth, 0);
        EXPECT_EQ(image.m_nHeight, 0);
        EXPECT_TRUE(image.m_pData.empty());
        EXPECT_TRUE(host.SaidPrefix("Can't allocate memory for Obraz of size ")) << host.All();
    }
}

TEST(AbsurdGraySize, RawReadOfSizesBeyondMemoryReadsNothing)
{
    const dktest::Scratch scratch;
    const std::string file = scratch.Write("absurd.raw", std::string(64, '\x7f'));
    RecordingHost host;
    Obraz image(file, 100000, 100000, host);
    EXPECT_TRUE(image.m_pData.empty());
    EXPECT_TRUE(host.SaidPrefix("Can't allocate memory for Obraz of size ")) << host.All();
}

// A short file still reads (missing bytes 0), but a header claiming more than
// the file can justify (64 x its size + 16 MiB) is refused before anything
// is allocated, with each reader's out-of-memory text.
TEST(AbsurdGraySize, HeadersTheFileCannotJustifyAreRefusedShortFilesStillRead)
{
    // 100-byte files: the budget is 64 x 100 + 16 MiB = 16783616 pixels.
    auto file100 = [](long long w) {
        std::string s = "P5 " + std::to_string(w) + " 1 255\n";
        return s + std::string(100 - s.size(), '\x09');
    };
    struct Case { long long width; bool read; };
    for (const Case c : {Case{16783616, true}, Case{16783617, false}, Case{55555555, false}}) {
        SCOPED_TRACE(c.width);
        const dktest::Scratch scratch;
        const std::string file = scratch.Write("claim.pgm", file100(c.width));

        RecordingHost host;
        const PgmBytes pgm = LoadPgmBytes(file, host);
        EXPECT_EQ(pgm.hasPixels, c.read);
        EXPECT_EQ(host.Said(texts::OutOfMemory()), !c.read) << host.All();

        RecordingHost host2;
        Obraz image;
        EXPECT_EQ(image.ReadPgm(file, host2), c.read);
        EXPECT_EQ(image.m_nWidth, c.read ? c.width : 0);
        EXPECT_EQ(host2.Said("Can't allocate memory for image of size " + std::to_string(c.width) +
                             " by 1\n"),
                  !c.read)
            << host2.All();
        if (c.read) {   // the bytes after the header, then zeros
            EXPECT_EQ(image.m_pData[0], 9.0f);
            EXPECT_EQ(image.m_pData.back(), 0.0f);
            EXPECT_EQ(pgm.pixels.size(), size_t(c.width));
        }
    }
}

TEST(FileBudget, AllowsSixtyFourTimesTheFileAndSixteenMebibytesWithoutOverflow)
{
    EXPECT_TRUE(FileCanJustify(kFileBudgetFree, 0));
    EXPECT_FALSE(FileCanJustify(kFileBudgetFree + 1, 0));
    EXPECT_TRUE(FileCanJustify(64 * 1000 + kFileBudgetFree, 1000));
    EXPECT_FALSE(FileCanJustify(64 * 1000 + kFileBudgetFree + 1, 1000));
    EXPECT_TRUE(FileCanJustify(UINT64_MAX, UINT64_MAX));
    EXPECT_FALSE(FileCanJustify(UINT64_MAX, 1000));
}
