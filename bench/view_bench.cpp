// A repaint of a 1600 x 1000 viewport of a zoomed 4096 x 5000 film: the work
// the image window does per paint, from its cached mip chain. Goal: under
// 16 ms per repaint at every zoom.
#include "view/Zoom.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace dornakell::view;

const MipChain& Film()
{
    static const MipChain chain = [] {
        const int w = 4096, h = 5000;
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        uint32_t s = 12345;
        for (auto& p : px) {
            s = s * 1103515245u + 12345u;
            const uint32_t g = (s >> 16) & 0xff;
            p = 0xff000000u | g << 16 | g << 8 | g;
        }
        MipChain c;
        c.Build(px, w, h);
        return c;
    }();
    return chain;
}

void BM_Repaint(benchmark::State& state)
{
    const double zoom = ZoomOfStep(int(state.range(0)));
    const MipChain& chain = Film();
    std::vector<uint32_t> out;
    const SizeI vp{1600, 1000};
    const SizeI shown = ScaledSize(chain.Size(0), zoom);
    const PointI scroll{std::max(0, (shown.width - vp.width) / 2), std::max(0, (shown.height - vp.height) / 2)};
    for (auto _ : state) {
        RenderViewport(chain, zoom, scroll, vp, SmoothAtZoom(zoom), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds per repaint (the library shows it with its unit, e.g.
    // "repaint=1.2ms") and repaints per second.
    state.counters["repaint"] = benchmark::Counter(double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Repaint)->DenseRange(-8, 10, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildChain(benchmark::State& state)
{
    const int w = 4096, h = 5000;
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xff404040u);
    for (auto _ : state) {
        MipChain c;
        c.Build(px, w, h);
        benchmark::DoNotOptimize(c.Levels());
    }
}
BENCHMARK(BM_BuildChain)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
