// Opening and showing a 4096 x 5000 16-bit RAW scan the way the desktop
// program does it: the Open command with the RAW dialog's answer (the scan
// becomes a temporary 8-bit gray bitmap), the new view's first paint (load,
// upright flip, delete) and the conversion of the picture to the screen's
// rows. The window itself (Qt) adds only the blit of those rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/Window.h"
#include "raster/CDibImage.h"
#include "session/Host.h"

using namespace dornakell;

namespace {

constexpr int kWidth = 4096, kHeight = 5000;

const std::string& ScanPath() {
    static const std::string path = [] {
        const std::string p = "/tmp/dk_open_bench_" + std::to_string(getpid()) + ".raw";
        std::vector<uint16_t> px(static_cast<size_t>(kWidth) * kHeight);
        uint32_t s = 99;
        for (size_t i = 0; i < px.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            px[i] = static_cast<uint16_t>((i % kWidth) * 8 + (s >> 28));  // 12-bit ramp with noise
        }
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(px.data(), sizeof(uint16_t), px.size(), f);
            std::fclose(f);
        }
        std::atexit([] { std::remove(("/tmp/dk_open_bench_" + std::to_string(getpid()) + ".raw").c_str()); });
        return p;
    }();
    return path;
}

// Argument: threads (the program's setting is read from DORNAKELL_THREADS;
// 0 leaves it, n sets it for the run).
void BM_OpenRaw16AndShow(benchmark::State& state) {
    const std::string& path = ScanPath();
    if (state.range(0) > 0) setenv("DORNAKELL_THREADS", std::to_string(state.range(0)).c_str(), 1);
    NullHost host;
    std::vector<uint32_t> screen;
    for (auto _ : state) {
        AppState app;
        auto w = document::OpenAsWindow(path, document::RawParams{kWidth, kHeight, 1}, app, host);
        if (!w || !w->image.HasImage()) {
            state.SkipWithError("the scan did not open");
            break;
        }
        RenderRgb32(w->image, screen);
        benchmark::DoNotOptimize(screen.data());
    }
    if (state.range(0) > 0) unsetenv("DORNAKELL_THREADS");
}
BENCHMARK(BM_OpenRaw16AndShow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
