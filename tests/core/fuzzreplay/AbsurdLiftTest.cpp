// The lifting library's readers given headers beyond memory: exhausted
// image memory (code 17) at once, as the library reports it, with nothing
// left on the tracked heap.
#include <gtest/gtest.h>

#include <string>

#include "AbsurdSupport.h"
#include "lifting/files/Readers.h"
#include "lifting/support/ImgMem.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"

using namespace dornakell;
using dktest::ScratchFile;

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
        ScratchFile file(c.name, c.bytes);
        const long long before = heap.bytesInUse;
        {
            lifting::ScopedLiftImage image;
            int code = 0;
            try {
                lifting::ReadFile(file.path.c_str(), c.type, image.get());
            } catch (const FatalError& e) {
                code = e.Code();
            }
            // Image memory (17) or the buffer's (13), as the library names them.
            EXPECT_TRUE(code == 17 || code == 13) << "code " << code;
        }
        EXPECT_EQ(heap.bytesInUse, before);
    }
}
