// Loading, copying and drawing a 4096 x 4096 picture at 8 and 24 bits, and
// what a repaint costs when the picture has not changed (nothing: the view
// keeps its converted rows while the generation number stays the same).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "raster/CDibImage.h"
#include "raster/DibBlock.h"

using namespace dornakell;

namespace {

// These benchmarks take the bit depth as their argument and work on a pseudo-random picture of
// that depth. The load case needs a file, so the picture is saved once per depth and process and
// removed at exit; the others build theirs in memory. All of this preparation happens before the
// timing loops.
constexpr int kSize = 4096;

CDibImage MakePicture(int bits) {
    dib::Block block = dib::MakeBlock(kSize, kSize, bits);
    uint32_t s = 12345;
    // Bytes before 54 keep what MakeBlock wrote, for ReadHeader to read. At 8 bits the fill also
    // covers the colour table, so it must come before PrepareColorTable.
    for (size_t i = 54; i < block.size(); ++i) {
        s = s * 1103515245u + 12345u;
        // The low bits of this generator have short cycles (the lowest just alternates), so a
        // higher byte is taken.
        block[i] = static_cast<uint8_t>(s >> 16);
    }
    CDibImage img;
    img.SetImageHandle(std::move(block));
    img.ReadHeader();
    img.PrepareColorTable();
    return img;
}

std::string PicturePath(int bits) {
    // Indexed directly by bit depth, 0 to 32.
    static std::string paths[33];
    std::string& p = paths[bits];
    if (p.empty()) {
        p = "/tmp/dk_raster_bench_" + std::to_string(getpid()) + "_" + std::to_string(bits) + ".bmp";
        MakePicture(bits).SaveFile(p);
        // The handler cannot capture, as atexit takes a plain function, so it rebuilds the names.
        // A new depth must be added to its list too.
        std::atexit([] {
            for (int b : {8, 24}) std::remove(("/tmp/dk_raster_bench_" + std::to_string(getpid()) + "_" +
                                               std::to_string(b) + ".bmp").c_str());
        });
    }
    return p;
}

void BM_Load(benchmark::State& state) {
    const std::string path = PicturePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CDibImage img;
        if (!img.LoadFile(path)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(img.ImageHandle().data());
    }
    // Pixel bytes only: 16,777,216 per load at 8 bits, three times that at 24.
    state.SetBytesProcessed(state.iterations() * int64_t{kSize} * kSize * state.range(0) / 8);
}

void BM_Copy(benchmark::State& state) {
    const CDibImage src = MakePicture(static_cast<int>(state.range(0)));
    CDibImage undo;
    for (auto _ : state) {
        undo.CopyFrom(src);
        benchmark::DoNotOptimize(undo.ImageHandle().data());
    }
}

void BM_Render(benchmark::State& state) {
    const CDibImage img = MakePicture(static_cast<int>(state.range(0)));
    std::vector<uint32_t> rows;
    for (auto _ : state) {
        RenderRgb32(img, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}

// The view's cache: convert only when the generation changed.
struct CachedView {
    // Draw compares this number alone, so the first call converts only if the picture's generation
    // is not 0.
    uint64_t generation = 0;
    std::vector<uint32_t> rows;
    int conversions = 0;
    const std::vector<uint32_t>& Draw(const CDibImage& img) {
        if (img.Generation() != generation) {
            RenderRgb32(img, rows);
            generation = img.Generation();
            ++conversions;
        }
        return rows;
    }
};

void BM_RepaintUnchanged(benchmark::State& state) {
    const CDibImage img = MakePicture(static_cast<int>(state.range(0)));
    CachedView view;
    // Fills the cache before timing, so the loop measures repaints that find the generation
    // unchanged. A conversions counter above 1 would show that the loop converted again.
    view.Draw(img);
    for (auto _ : state) benchmark::DoNotOptimize(view.Draw(img).data());
    state.counters["conversions"] = view.conversions;
}

} // namespace

BENCHMARK(BM_Load)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintUnchanged)->Arg(8)->Arg(24);
