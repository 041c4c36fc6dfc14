// The image operations on a 4096 x 4096 24-bit picture, single-threaded
// (Arg 1) and on every core (Arg 0). bench/imagemagick_ops.sh runs
// ImageMagick's nearest equivalents on the same picture: set
// DK_OPS_BENCH_PICTURE to a path and the picture is written there as BMP.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <filesystem>

#include "ops/CImageFilter.h"
#include "ops/ColourOps.h"
#include "ops/Geometry.h"
#include "ops/Histogram.h"
#include "ops/Parallel.h"
#include "raster/CDibImage.h"
#include "raster/DibBlock.h"
#include "raster/ImageLoad.h"
#include "session/Threads.h"

using namespace dornakell;

namespace {

// Each benchmark here runs one operation in place on a fresh copy of a shared source picture, and
// only the operation is timed. The sources are function-local statics, built on first use from
// fixed seeds, and the coloured ones of other depths are derived from Picture(). OP_BENCH passes
// the source as an argument to Run, so it is built before the timing loop starts and before Run
// sets its thread count. Run then turns the benchmark argument into that count and does the
// copying and timing.
constexpr int kSide = 4096;

// A photograph-like picture: smooth colour fields, edges and fine noise, so
// that it has many distinct colours (no help from per-colour memories).
CDibImage MakePicture() {
    CDibImage img;
    img.SetImageHandle(dib::MakeBlock(kSide, kSide, 24));
    img.ReadHeader();
    img.PrepareColorTable();
    uint8_t* p = img.LockPixels() + img.PixelOffset();
    const size_t rb = size_t(CDibImage::RowBytes(24, kSide));
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
        uint8_t* row = p + size_t(y) * rb;
        for (int x = 0; x < kSide; ++x) {
            // Unsigned overflow wraps, so this generator repeats the same sequence from its fixed
            // seed and the picture is the same in each run.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the noise runs from -16 to 15.
            const int noise = int(seed >> 27) - 16;
            const double fx = x / 4096.0, fy = y / 4096.0;
            // A checkerboard of 512 x 384 tiles: x = 600, y = 100 gives 1 + 0, odd, so 40; x =
            // 600, y = 400 gives 1 + 1, even, so 0. It is added to the first channel and taken
            // from the third, so the tile borders change hue as well as brightness.
            const int edge = ((x / 512 + y / 384) & 1) ? 40 : 0;
            // The sums do leave the byte range: the third channel can fall to 40 + 0 - 16 - 40 =
            // -16. Converting such a double to uint8_t without the clamp would be undefined.
            auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            row[3 * x + 0] = clamp(60 + 120 * fy + 30 * std::sin(fx * 17) + noise + edge);
            row[3 * x + 1] = clamp(90 + 100 * std::sin(fx * 5 + fy * 3) + noise);
            row[3 * x + 2] = clamp(40 + 180 * fx * fy + noise - edge);
        }
    }
    return img;
}

const CDibImage& Picture() {
    static const CDibImage pic = [] {
        CDibImage p = MakePicture();
        // An existing file is left as it is, so delete it after changing MakePicture to have the
        // new picture written.
        if (const char* path = std::getenv("DK_OPS_BENCH_PICTURE"))
            if (!std::filesystem::exists(path)) imageload::SaveBMP(path, p.ImageHandle());
        return p;
    }();
    return pic;
}

const CDibImage& Picture8() {
    static const CDibImage pic = [] {
        CDibImage p = Picture();
        ops::ChangeDepth(p, 8);
        return p;
    }();
    return pic;
}

// The picture at 16 or 32 bits, for the flips of the other pixel sizes.
template <int Bits>
const CDibImage& PictureAt() {
    // Each value of Bits has its own static, so the 16-bit and 32-bit pictures exist side by side
    // and each is converted once.
    static const CDibImage pic = [] {
        CDibImage p = Picture();
        ops::ChangeDepth(p, Bits);
        return p;
    }();
    return pic;
}

// An 8-bit gray film (the gray-ramp table): a smooth field with texture
// and noise, like a scanned mammogram. DK_OPS_BENCH_GRAY names a path the
// picture is written to as PGM for the OpenCV peer (bench/opencv_ops.py).
const CDibImage& PictureGray() {
    static const CDibImage pic = [] {
        CDibImage p;
        p.SetImageHandle(dib::MakeBlock(kSide, kSide, 8));
        p.ReadHeader();
        p.PrepareColorTable();
        uint8_t* t = p.LockPixels() + 54;
        // Entry i gets i in its first three bytes, so a pixel's index is also its gray level.
        // Entries are four bytes apart and the fourth byte is not touched.
        for (int i = 0; i < 256; ++i) t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = uint8_t(i);
        p.RebuildPalette();
        uint8_t* px = p.LockPixels() + p.PixelOffset();
        const size_t rb = size_t(CDibImage::RowBytes(8, kSide));
        uint32_t seed = 777;
        std::vector<uint8_t> top(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double fx = x / 4096.0, fy = y / 4096.0;
                // The noise term is -8 to 7, so v stays within 40 - 25 - 8 = 7 and 40 + 150 + 25 +
                // 7 = 222, and the clamp below acts only if these constants change.
                const double v = 40 + 150 * fy * (1 - fx) + 25 * std::sin(fx * 40 + fy * 13) + int(seed >> 28) - 8;
                const uint8_t g = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                // The block stores its rows bottom-up, so y = 0 goes to row 4095. PGM wants them
                // top-down and without padding, hence the second copy in top.
                px[size_t(kSide - 1 - y) * rb + size_t(x)] = g;
                top[size_t(y) * kSide + size_t(x)] = g;
            }
        if (const char* path = std::getenv("DK_OPS_BENCH_GRAY"))
            if (std::FILE* f = std::fopen(path, "wb")) {
                std::fprintf(f, "P5\n%d %d\n255\n", kSide, kSide);
                std::fwrite(top.data(), 1, top.size(), f);
                std::fclose(f);
            }
        return p;
    }();
    return pic;
}

template <class F>
void Run(benchmark::State& state, const CDibImage& src, F op) {
    // Stays in force until Run returns, so it covers the untimed copies too.
    dornakell::ScopedThreadCount threads(int(state.range(0)));
    CDibImage img;
    for (auto _ : state) {
        state.PauseTiming();
        // The operation changes img, so without a new copy the second pass would start from the
        // first one's result: an already 8-bit picture for a depth change, or a smaller one for
        // Crop.
        img.CopyFrom(src);
        state.ResumeTiming();
        op(img);
        benchmark::DoNotOptimize(img.ImageHandle().data());
    }
    // Counts source pixels, 4096 x 4096 per pass, even where the result has another size, as with
    // BM_Resize.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// The body is pasted into a lambda without captures, so it can use img and globals but no locals
// of the benchmark. A comma outside parentheses would end the macro argument; semicolons are fine.
// Real time is needed because the default CPU time covers the main thread only and would miss work
// done on other threads.
#define OP_BENCH(name, src, body)                                              \
    void name(benchmark::State& s) { Run(s, src, [](CDibImage& img) { body; }); } \
    BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()

OP_BENCH(BM_LowPass, Picture(), ops::CImageFilter(&img).Convolve3x3(-1, -1, -1, -1, &ops::kLowPassKernel));
OP_BENCH(BM_HighPass, Picture(), ops::CImageFilter(&img).Convolve3x3(-1, -1, -1, -1, &ops::kHighPassKernel));
OP_BENCH(BM_Edges, Picture(), ops::CImageFilter(&img).HighlightEdges());
OP_BENCH(BM_Median, Picture(), ops::CImageFilter(&img).Median3x3());
OP_BENCH(BM_Equalize, Picture(), ops::CImageFilter(&img).StretchContrast());
OP_BENCH(BM_FlipHorizontal, Picture(), ops::FlipHorizontal(img));
OP_BENCH(BM_FlipVertical, Picture(), ops::FlipVertical(img));
OP_BENCH(BM_FlipHorizontal16, PictureAt<16>(), ops::FlipHorizontal(img));
OP_BENCH(BM_FlipHorizontal32, PictureAt<32>(), ops::FlipHorizontal(img));
OP_BENCH(BM_Rotate90, Picture(), ops::Rotate(img, 90));
OP_BENCH(BM_Rotate180, Picture(), ops::Rotate(img, 180));
OP_BENCH(BM_Resize, Picture(), ops::ResizeTo(img, 2500, 2500));
OP_BENCH(BM_Crop, Picture(), ops::Crop(img, 100, 100, 3999, 3999));
OP_BENCH(BM_Depth24To8Fixed, Picture(), ops::ChangeDepth(img, 8));
// The palette method has to be set before ChangeDepth, and setting it falls within the timed part.
OP_BENCH(BM_Depth24To8MedianCut, Picture(), img.SetPaletteMethod(ops::kPaletteMedianCut); ops::ChangeDepth(img, 8));
OP_BENCH(BM_Depth24To8Popularity, Picture(), img.SetPaletteMethod(ops::kPalettePopularity); ops::ChangeDepth(img, 8));
OP_BENCH(BM_Depth24To16, Picture(), ops::ChangeDepth(img, 16));
OP_BENCH(BM_Depth24To32, Picture(), ops::ChangeDepth(img, 32));
OP_BENCH(BM_Depth8To24, Picture8(), ops::ChangeDepth(img, 24));
OP_BENCH(BM_LowPass8Bit, Picture8(), ops::CImageFilter(&img).Convolve3x3());
OP_BENCH(BM_MedianGray, PictureGray(), ops::CImageFilter(&img).Median3x3());
OP_BENCH(BM_LowPassGray, PictureGray(), ops::CImageFilter(&img).Convolve3x3(-1, -1, -1, -1, &ops::kLowPassKernel));
OP_BENCH(BM_HighPassGray, PictureGray(), ops::CImageFilter(&img).Convolve3x3(-1, -1, -1, -1, &ops::kHighPassKernel));
OP_BENCH(BM_EdgesGray, PictureGray(), ops::CImageFilter(&img).HighlightEdges());
OP_BENCH(BM_EqualizeGray, PictureGray(), ops::CImageFilter(&img).StretchContrast());
OP_BENCH(BM_Rotate90Gray, PictureGray(), ops::Rotate(img, 90));
OP_BENCH(BM_Rotate180Gray, PictureGray(), ops::Rotate(img, 180));
OP_BENCH(BM_FlipHorizontalGray, PictureGray(), ops::FlipHorizontal(img));
OP_BENCH(BM_FlipVerticalGray, PictureGray(), ops::FlipVertical(img));
OP_BENCH(BM_Brightness, Picture(), ops::ChangeBrightness(img, 150));
OP_BENCH(BM_Tint, Picture(), ops::Tint(img, {255, 128, 0}));
OP_BENCH(BM_Gray, Picture(), ops::MakeGray(img));
OP_BENCH(BM_Invert, Picture(), ops::Invert(img));
// The result lands in b, not in img, so b needs its own DoNotOptimize; the one in Run covers only
// the picture.
OP_BENCH(BM_Histogram, Picture(), ops::HistogramBlock b; ops::ComputeHistogram(img, b); benchmark::DoNotOptimize(b));

} // namespace
