#pragma once
// The lifting library's readers: ReadFile with the type code the pipeline
// derives from the first bytes, then one forward transform level on a small
// plane it read. The tracked heap must hold exactly what it held before once
// the image is released: a block the reader forgot (on an error return or
// a thrown FatalError) is a leak in the desktop program, which keeps
// running, and LeakSanitizer cannot see it because the tracker's list still
// points at it.
#include <cstring>

#include "FuzzSupport.h"
#include "lifting/Coefficients.h"
#include "lifting/LiftContext.h"
#include "lifting/Transform.h"
#include "lifting/files/Readers.h"
#include "lifting/support/ImgMem.h"
#include "lifting/support/Mem.h"
#include "session/FatalError.h"
#include "session/Host.h"

namespace dornakell::fuzz {

inline void CheckLiftImage(const lifting::LiftImage& image)
{
    DK_FUZZ_CHECK(image.width > 0 && image.height > 0);
    DK_FUZZ_CHECK(image.planeCount == 1 || image.planeCount == 3);
    for (int p = 0; p < 3; ++p) {
        if (p >= image.planeCount) {
            DK_FUZZ_CHECK(image.planes[p] == nullptr);
            continue;
        }
        float** plane = image.planes[p];
        DK_FUZZ_CHECK(plane != nullptr);
        // Contiguous rows (the transform walks columns with stride width),
        // and every sample is there to be read (for a large plane the first
        // and last of each row: the allocation is one block).
        const bool all = size_t(image.width) * size_t(image.height) <= (size_t(1) << 20);
        volatile float sink = 0;
        for (int r = 0; r < image.height; ++r) {
            DK_FUZZ_CHECK(plane[r] == plane[0] + size_t(r) * size_t(image.width));
            if (all) {
                for (int c = 0; c < image.width; ++c)
                    sink = sink + plane[r][c];
            } else {
                sink = sink + plane[r][0] + plane[r][image.width - 1];
            }
        }
    }
    if (image.layout) {
        DK_FUZZ_CHECK(image.layoutLength > 0);
        volatile int sink = 0;
        for (int i = 0; i < image.layoutLength; ++i)
            sink = sink + image.layout[i];
    }
    DK_FUZZ_CHECK(std::memchr(image.formatText, 0, sizeof image.formatText) != nullptr);
    DK_FUZZ_CHECK(std::memchr(image.sizeText, 0, sizeof image.sizeText) != nullptr);
}

// One forward level (N = 2, Nt = 2) of plane 0 when it is small, as the
// analysis would run it next.
inline void ForwardOneLevel(const lifting::LiftImage& image)
{
    if (size_t(image.width) * size_t(image.height) > 4096)
        return;
    NullHost host;
    lifting::LiftContext ctx(&host);
    try {
        lifting::GetDual(ctx, image.width, image.height, 2, 2, false, 1);
        lifting::GetReal(ctx, image.width, image.height, 2, 2, false, 1);
        lifting::FLWT2D(ctx, image.planes[0], image.width, image.height, 2, 2, 1, false);
    } catch (const FatalError&) {
        // Too small for the moments: the library's own refusal.
    }
}

inline int FuzzLift(int type, const char* fileName, const uint8_t* data, size_t size)
{
    const std::string path = WriteInput(fileName, data, size);
    const int fd0 = LowestFreeDescriptor();
    lifting::Heap& heap = lifting::ProcessHeap();
    const long long bytesBefore = heap.bytesInUse;
    const int blocksBefore = lifting::LiveBlocks(heap);
    {
        lifting::ScopedLiftImage image;
        int read = 0;
        try {
            read = lifting::ReadFile(path.c_str(), type, image.get());
        } catch (const FatalError& e) {
            // Only exhausted memory and a zero size (IMG_InitMem) may stop
            // a reader of an existing file.
            DK_FUZZ_CHECK(e.Code() == 1 || e.Code() == 2 || e.Code() == 12 || e.Code() == 13 || e.Code() == 14 ||
                          e.Code() == 15 || e.Code() == 16 || e.Code() == 17);
            read = 0;
        }
        if (read == 1) {
            CheckLiftImage(image.image);
            ForwardOneLevel(image.image);
        }
    }
    DK_FUZZ_CHECK(heap.bytesInUse == bytesBefore);
    DK_FUZZ_CHECK(lifting::LiveBlocks(heap) == blocksBefore);
    CheckNoDescriptorLeak(fd0);
    return 0;
}

} // namespace dornakell::fuzz
