// Headers that claim absurd sizes, and RAW sizes larger than memory: each
// reader answers at once with its out-of-memory message or its own error,
// allocates nothing the file cannot justify, and changes nothing else.
// (Under the asan preset an attempted allocation of that size would itself
// abort the test, so a pass there also shows that none was attempted.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AbsurdSupport.h"
#include "gray/Obraz.h"
#include "gray/PgmFile.h"
#include "session/FatalError.h"
#include "session/Texts.h"

using namespace dornakell;
using dktest::RecordingHost;
using dktest::ScratchFile;

TEST(AbsurdGraySize, PgmHeadersBeyondMemoryAreRefusedByBothReaders)
{
    for (const char* header : {"P5\n100000 100000\n255\n", "P5 4294967295 4294967295 255\n",
                               "P5 99999999999999999999 2 255\n"}) {
        SCOPED_TRACE(header);
        ScratchFile file("absurd.pgm", std::string(header) + "abcd");

        RecordingHost host;
        const PgmBytes pgm = LoadPgmBytes(file.path, host);
        EXPECT_FALSE(pgm.hasPixels);
        EXPECT_TRUE(pgm.pixels.empty());
        EXPECT_TRUE(host.Said(texts::OutOfMemory())) << host.All();

        RecordingHost host2;
        Obraz image;
        EXPECT_FALSE(image.ReadPgm(file.path, host2));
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
    ScratchFile file("absurd.raw", std::string(64, '\x7f'));
    RecordingHost host;
    Obraz image(file.path, 100000, 100000, host);
    EXPECT_TRUE(image.m_pData.empty());
    EXPECT_TRUE(host.SaidPrefix("Can't allocate memory for Obraz of size ")) << host.All();
}
