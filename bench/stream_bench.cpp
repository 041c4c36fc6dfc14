// The memory roofline of this machine: one read + write pass over a 4096 x
// 4096 float32 plane (a STREAM-like copy between two planes), on one thread
// and on all (blocks of rows over the program's threads). bytes_per_second
// counts what is read plus what is written. bench/compare.sh divides the
// bytes a transform must move by this bandwidth.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "session/Threads.h"

namespace {

constexpr size_t kSide = 4096;

void BM_StreamCopy(benchmark::State& state) {
    static std::vector<float> a(kSide * kSide, 1.0f), b(kSide * kSide, 2.0f);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        dornakell::ParallelFor(static_cast<long long>(kSide), 1, [&](long long r0, long long r1) {
            std::memcpy(b.data() + r0 * kSide, a.data() + r0 * kSide, sizeof(float) * kSide * static_cast<size_t>(r1 - r0));
        }, threads);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        std::swap(a, b);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * sizeof(float) * kSide * kSide));
}

} // namespace

// Argument: threads (0 = the program's setting, all cores by default).
BENCHMARK(BM_StreamCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// What handing out one pass costs: ParallelFor over empty blocks, on all threads.
void BM_ParallelForEmpty(benchmark::State& state) {
    for (auto _ : state)
        dornakell::ParallelFor(1000, 1, [](long long a, long long b) { benchmark::DoNotOptimize(a + b); });
}
BENCHMARK(BM_ParallelForEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
