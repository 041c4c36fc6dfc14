// FLWT2D forward + inverse on a 4096 x 4096 plane with the dialog's defaults
// (N = 2, Nt = 4, 4 levels). Compare with bench/pywt_lifting.py, which times
// PyWavelets' wavedec2 + waverec2 ('bior2.2', level 4) on the same plane.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "lifting/Coefficients.h"
#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/support/ImgMem.h"
#include "session/Threads.h"

using namespace dornakell::lifting;

namespace {

constexpr int kSize = 4096;

struct Fixture {
    LiftContext ctx;
    float** plane = nullptr;
    Fixture() {
        GetDual(ctx, kSize, kSize, 2, 4, false, 4);
        GetReal(ctx, kSize, kSize, 2, 4, false, 4);
        plane = IMG_AllocPlane(kSize, kSize);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> dist(0, 255);
        for (size_t i = 0; i < size_t(kSize) * kSize; ++i) plane[0][i] = static_cast<float>(dist(rng));
    }
    ~Fixture() { IMG_FreePlane(plane); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// Argument: threads (0 = the program's setting).
void BM_FLWT2D_ForwardInverse(benchmark::State& state) {
    Fixture& f = Shared();
    dornakell::ScopedThreadCount threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, 4, false);
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, 4, true);
        benchmark::DoNotOptimize(f.plane[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_FLWT2D_ForwardInverse)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FLWT2D_Forward(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, 4, false);
        state.PauseTiming();
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, 4, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FLWT2D_Forward)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain form: one line at a time through Predict and Update.
void BM_PlainLines_ForwardInverse(benchmark::State& state) {
    Fixture& f = Shared();
    dornakell::ScopedThreadCount threads(1);
    const int levels = LiftLevelCount(kSize, 2, 4, 4);
    for (auto _ : state) {
        for (int k = 0; k < levels; ++k) {
            const int step = 1 << k;
            for (int r = 0; r < kSize; r += step) {
                Predict(f.ctx, f.plane[r], kSize, 1, step, 2);
                Update(f.ctx, f.plane[r], kSize, 1, step, 4, f.ctx.rowCoef[levels - 1 - k]);
            }
            for (int c = 0; c < kSize; c += step) {
                Predict(f.ctx, f.plane[0] + c, kSize, kSize, step, 2);
                Update(f.ctx, f.plane[0] + c, kSize, kSize, step, 4, f.ctx.colCoef[levels - 1 - k]);
            }
        }
        // The inverse through the library (same work, shown for symmetry).
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, 4, true);
        benchmark::DoNotOptimize(f.plane[0][0]);
    }
}
BENCHMARK(BM_PlainLines_ForwardInverse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

namespace {

// One level only (arguments: levels, threads): where the time of the levels goes.
void BM_FLWT2D_Levels(benchmark::State& state) {
    Fixture& f = Shared();
    const int levels = static_cast<int>(state.range(0));
    dornakell::ScopedThreadCount threads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, levels, false);
        FLWT2D(f.ctx, f.plane, kSize, kSize, 2, 4, levels, true);
        benchmark::DoNotOptimize(f.plane[0][0]);
    }
}
BENCHMARK(BM_FLWT2D_Levels)->Args({1, 1})->Args({1, 8})->Args({2, 1})->Args({2, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
