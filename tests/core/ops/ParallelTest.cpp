// Results do not depend on how the rows are split over threads: a picture
// tall enough for several workers gives, with many threads, the block it
// gives on one (the other tests' pictures are too small to be split).
#include <gtest/gtest.h>

#include <functional>

#include "ops/CImageFilter.h"
#include "ops/ColourOps.h"
#include "ops/Geometry.h"
#include "session/Threads.h"
#include "core/ops/OpsTestUtil.h"

using namespace opstest;
using namespace dornakell::ops;

namespace {

TEST(ThreadSplit, EveryOperationGivesTheOneThreadResult) {
    struct Op {
        const char* name;
        std::function<void(CDibImage&)> run;
    } ops[] = {
        {"lowpass", [](CDibImage& i) { CImageFilter(&i).Convolve3x3(); }},
        {"highpass", [](CDibImage& i) { CImageFilter(&i).Convolve3x3(-1, -1, -1, -1, &kHighPassKernel); }},
        {"edges", [](CDibImage& i) { CImageFilter(&i).HighlightEdges(); }},
        {"median", [](CDibImage& i) { CImageFilter(&i).Median3x3(); }},
        {"contrast", [](CDibImage& i) { CImageFilter(&i).StretchContrast(); }},
        {"contrast region", [](CDibImage& i) { CImageFilter(&i).StretchContrast(3, 20, 30, 250); }},
        {"depth 8", [](CDibImage& i) { ChangeDepth(i, 8); }},
        {"depth 16", [](CDibImage& i) { ChangeDepth(i, 16); }},
        {"depth 32", [](CDibImage& i) { ChangeDepth(i, i.BitsPerPixel() == 32 ? 24 : 32); }},
        {"brightness", [](CDibImage& i) { ChangeBrightness(i, 170, 2, 5, 33, 290); }},
        {"tint", [](CDibImage& i) { Tint(i, {200, 90, 30}); }},
        {"invert", [](CDibImage& i) { Invert(i, 1, 1, 35, 280); }},
        {"gray", [](CDibImage& i) { MakeGray(i); }},
        {"resize", [](CDibImage& i) { ResizeTo(i, 23, 517); }},
        {"flip", [](CDibImage& i) { FlipHorizontal(i); }},
        {"flip vertically", [](CDibImage& i) { FlipVertical(i); }},
        {"rotate 180", [](CDibImage& i) { Rotate(i, 180); }},
        // A square turns in its own block, in regions of its corner quarter.
        {"rotate 90 square", [](CDibImage& i) { ResizeTo(i, 150, 150); Rotate(i, 90); }},
        {"rotate 270 square", [](CDibImage& i) { ResizeTo(i, 150, 150); Rotate(i, 270); }},
        // Quarter turns split over column tiles: a wide picture.
        {"rotate 90", [](CDibImage& i) { ResizeTo(i, 300, 37); Rotate(i, 90); }},
        {"rotate 270", [](CDibImage& i) { ResizeTo(i, 300, 37); Rotate(i, 270); }},
    };
    for (int bits : {8, 16, 24, 32}) {
        CDibImage src = Make(37, 300, bits);
        Randomise(src, uint32_t(bits));
        if (bits == 32) {
            // Colour bytes only: the top byte is not part of the colour.
            Fill(src, [&](int x, int y) { return Get(src, x, y) & 0xFFFFFFu; });
        }
        for (const Op& op : ops) {
            CDibImage one = src, many = src;
            {
                dornakell::ScopedThreadCount threads(1);
                op.run(one);
            }
            {
                dornakell::ScopedThreadCount threads(7);
                op.run(many);
            }
            EXPECT_EQ(many.ImageHandle(), one.ImageHandle()) << op.name << " at " << bits << " bits";
        }
    }
}

} // namespace
