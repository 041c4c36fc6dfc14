// The lifting library's readers given headers beyond memory: exhausted
// image memory (code 17) at once, as the library reports it, with nothing
// left on the tracked heap.
#include <gtest/gtest.h>

#include <string>

#include "support/Scratch.h"
#include "lifting/files/Readers.h"
#include "lifting/support/ImgMem.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"

using namespace dornakell;

TEST(AbsurdLiftSize, ReadersRefuseSizesBeyondMemoryWithTheImageMemoryError)
{
    struct Case { const char* name; int type; std::string bytes; };
    const Case cases[] = {
        {"huge.pgm", 2, "P5 100000 100000 255\n" + std::string(16, 'x')},
        {"huge2.pgm", 2, "P2 100000 100000 255\n1 2 3\n"},
        {"huge.ppm", 2, "P6 100000 100000 255\n" + std::string(16, 'x')},
        {"huge.pbm", 2, "P4 100000 100000\n" + std::string(16, 'x')},
        {"huge.txt", 4, "TXT\n100000 100000\n0\n1 2 3\n"},
        {"huge.wgm", 5, "W3 100000 100000\n" + std::string(16, 'x')},
        {"huge.wpm", 5, "W2 100000 100000 1\n" + std::string(16, 'x')},
    };
    lifting::Heap& heap = lifting::ProcessHeap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dktest::Scratch scratch;
        const std::string file = scratch.Write(c.name, c.bytes);
        const long long before = heap.bytesInUse;
        {
            lifting::ScopedLiftImage image;
            int code = 0;
            try {
                lifting::ReadFile(file.c_str(), c.type, image.get());
            } catch (const FatalError& e) {
                code = e.Code();
            }
            // Image memory (17) or the buffer's (13), as the library names them.
            EXPECT_TRUE(code == 17 || code == 13) << "code " << code;
        }
        EXPECT_EQ(heap.bytesInUse, before);
    }
}

// Headers that claim far more than their few bytes can justify (the corpus's
// inputs were of this shape) are refused like exhausted memory before any
// plane is made; a short but plausible file still reads, truncated.
TEST(AbsurdLiftSize, HeadersTheFileCannotJustifyAreRefusedShortFilesStillRead)
{
    struct Case { const char* name; int type; std::string bytes; int code; };
    const Case cases[] = {
        {"p2.pgm", 2, "P2 232 322233 3\n1 2", 17},
        {"p5.pgm", 2, "P5 20000 2000 255\n" + std::string(20, 'x'), 17},
        {"p6.ppm", 2, "P6 21 1000002 2\n\x01\x02", 13},
        {"p4.pbm", 2, "P4 300000 600\n\x01", 17},
        {"p4-bits.pbm", 2, "P4 32768 1000\n\x01", 17},   // 4 MB of bits, but 32 M floats
        {"w4.wpm", 5, "W4 1 111111111\n\x01\x02\x03\x04", 17},
        {"w1.wgm", 5, "W1 5000 1000 1\n\x01\x02", 17},
        {"txt.txt", 4, " 2\n66666660\n666 5", 17},
        {"short.pgm", 2, "P5 2048 2048 255\n" + std::string(64, 'x'), 0},
        {"short.wgm", 5, "W3 1024 1024\n" + std::string(64, 'x'), 0},
        {"short.txt", 4, "TXT\n2048 2048\n0\n1 2 3\n", 0},
    };
    lifting::Heap& heap = lifting::ProcessHeap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dktest::Scratch scratch;
        const std::string file = scratch.Write(c.name, c.bytes);
        const long long before = heap.bytesInUse;
        {
            lifting::ScopedLiftImage image;
            int code = 0, ok = -1;
            try {
                ok = lifting::ReadFile(file.c_str(), c.type, image.get());
            } catch (const FatalError& e) {
                code = e.Code();
            }
            EXPECT_EQ(code, c.code);
            if (c.code == 0) {
                EXPECT_EQ(ok, 1);
            }
        }
        EXPECT_EQ(heap.bytesInUse, before);
    }
}
