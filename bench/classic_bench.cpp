// The classical transform on a 4096 × 4096 plane: forward + inverse with
// bank 12 (Antonini 9/7, symmetric extension) over 2 levels, on all cores and
// on one. bench/pywt_classic.py times PyWavelets' wavedec2 + waverec2 with
// 'bior4.4' (the same 9/7 pair) in symmetric mode on the same plane.
#include <benchmark/benchmark.h>

#include <vector>

#include "classic/ClassicWavelet.h"
#include "session/Threads.h"

namespace {

constexpr int kSide = 4096;

// The plane both benchmarks use: (7x + 13y + (x·y mod 17)) mod 256.
const std::vector<float>& BenchPlane() {
    static const std::vector<float> plane = [] {
        std::vector<float> p(static_cast<size_t>(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p[static_cast<size_t>(y) * kSide + x] = static_cast<float>((7 * x + 13 * y + (x * y) % 17) % 256);
        return p;
    }();
    return plane;
}

void ForwardInverse(benchmark::State& state) {
    const auto& plane = BenchPlane();
    dornakell::ScopedThreadCount threads(static_cast<int>(state.range(0)));
    dornakell::ClassicWavelet engine(dornakell::FilterTable::Get().Bank(12));
    std::vector<float> coef(plane.size()), back(plane.size());
    for (auto _ : state) {
        engine.Forward(plane.data(), coef.data(), kSide, kSide, 2);
        engine.Inverse(coef.data(), back.data(), kSide, kSide, 2);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(plane.size()));
}

} // namespace

// Argument: worker threads (0 = the program's setting).
BENCHMARK(ForwardInverse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
