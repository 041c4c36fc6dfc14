// The thread setting, and results that do not depend on it: the lifting and
// classical transforms and a whole lifting analysis run with one thread and
// with four, compared bit for bit; the blocked Mallat reordering against its
// plain form (one Reorder1D per line).
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/LiftingAnalysis.h"
#include "analysis/Processing.h"
#include "classic/ClassicWavelet.h"
#include "classic/FilterTable.h"
#include "support/RecordingHost.h"
#include "lifting/Coefficients.h"
#include "lifting/Levels.h"
#include "lifting/Transform.h"
#include "lifting/support/ImgMem.h"
#include "session/TempDir.h"
#include "session/Threads.h"

using namespace dornakell;

namespace {

int Cores() { return AvailableCpus(); }

// CPUs of this process's affinity mask.
int AffinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Sets DORNAKELL_THREADS for the life of the object.
struct ThreadsEnv {
    std::string saved;
    bool had;
    explicit ThreadsEnv(const char* value) {
        const char* old = std::getenv("DORNAKELL_THREADS");
        had = old != nullptr;
        if (had) saved = old;
        if (value) setenv("DORNAKELL_THREADS", value, 1);
        else unsetenv("DORNAKELL_THREADS");
    }
    ~ThreadsEnv() {
        if (had) setenv("DORNAKELL_THREADS", saved.c_str(), 1);
        else unsetenv("DORNAKELL_THREADS");
    }
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Smooth structure with noise, so that every coefficient is different.
std::vector<float> Picture(int w, int h, unsigned seed) {
    std::vector<float> v(static_cast<size_t>(w) * h);
    unsigned s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            v[static_cast<size_t>(y) * w + x] = static_cast<float>((x * 7 + y * 3) % 200) + static_cast<float>(s >> 26);
        }
    return v;
}

struct Plane {
    float** p;
    int w, h;
    Plane(int width, int height, const std::vector<float>& v)
        : p(lifting::IMG_AllocPlane(width, height)), w(width), h(height) {
        std::copy(v.begin(), v.end(), p[0]);
    }
    ~Plane() { lifting::IMG_FreePlane(p); }
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;
    std::vector<float> Copy() const { return std::vector<float>(p[0], p[0] + static_cast<size_t>(w) * h); }
};

} // namespace

TEST(Threads, CountFromTheEnvironment) {
    const struct { const char* text; int expected; } cases[] = {
        {nullptr, Cores()}, {"", Cores()}, {"1", 1}, {"4", 4}, {" 3 ", 3}, {"0", Cores()}, {"-2", Cores()},
        {"+2", Cores()}, {"two", Cores()}, {"3x", Cores()}, {"2.5", Cores()}, {"99999999999999999999", Cores()},
        {"100000", Cores()},
    };
    for (const auto& c : cases) EXPECT_EQ(ThreadCountFrom(c.text), c.expected) << (c.text ? c.text : "(unset)");
    ThreadsEnv env("5");
    EXPECT_EQ(ThreadCount(), 5);
}

// The default is the CPUs the process may run on, not the machine's: the
// affinity mask, cut to the control group's quota where one is set.
TEST(Threads, DefaultIsTheCpusThisProcessMayUse) {
    const int mask = AffinityCount();
    ASSERT_GT(mask, 0);
    EXPECT_GE(AvailableCpus(), 1);
    EXPECT_LE(AvailableCpus(), mask);
    const struct { const char* text; int expected; } cases[] = {
        {"max 100000", 0}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
        {"100000 100000\n", 1}, {"", 0}, {"garbage", 0}, {"-1 100000", 0}, {"100000 0", 0}, {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CpusFromCpuMax(c.text), c.expected) << (c.text ? c.text : "(null)");
    EXPECT_EQ(CpusFromQuota(-1, 100000), 0);
    EXPECT_EQ(CpusFromQuota(250000, 100000), 3);
}

// A count the program fixes wins over the environment until it is dropped.
TEST(Threads, FixedCountWinsOverTheEnvironment) {
    ThreadsEnv env("5");
    {
        ScopedThreadCount fixed(3);
        EXPECT_EQ(ThreadCount(), 3);
        {
            ScopedThreadCount inner(1);
            EXPECT_EQ(ThreadCount(), 1);
        }
        EXPECT_EQ(ThreadCount(), 3);
    }
    EXPECT_EQ(ThreadCount(), 5);
}

// A source another process changes (the batch's idle CPUs) is read at each
// call, between a fixed count and the environment; unset or out of range, it
// counts for nothing or is cut.
TEST(Threads, CountSourceIsReadAtEachCallBelowAFixedCount) {
    ThreadsEnv env("5");
    std::atomic<int> slot{0};
    SetThreadCountSource(&slot);
    EXPECT_EQ(ThreadCount(), 5);  // 0: the environment's
    slot = 3;
    EXPECT_EQ(ThreadCount(), 3);
    slot = 7;
    EXPECT_EQ(ThreadCount(), 7);
    slot = -1;
    EXPECT_EQ(ThreadCount(), 5);
    slot = 100000;
    EXPECT_EQ(ThreadCount(), 256);
    slot = 2;
    {
        ScopedThreadCount fixed(4);
        EXPECT_EQ(ThreadCount(), 4);
    }
    EXPECT_EQ(ThreadCount(), 2);
    SetThreadCountSource(nullptr);
    EXPECT_EQ(ThreadCount(), 5);
}

TEST(Threads, ParallelForCoversEachItemOnceAndRethrows) {
    for (int threads : {1, 3, 4, 16}) {
        for (long long count : {0LL, 1LL, 7LL, 1000LL}) {
            std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
            ParallelFor(count, 1, [&](long long a, long long b) {
                for (long long i = a; i < b; ++i) ++seen[static_cast<size_t>(i)];
            }, threads);
            for (long long i = 0; i < count; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)].load(), 1) << i;
        }
    }
    EXPECT_THROW(ParallelFor(100, 1, [](long long a, long long) {
        if (a > 0) throw std::runtime_error("block failed");
    }, 4), std::runtime_error);
}

// The kept threads under load: passes of every size back to back (as the
// transforms hand them out), from several threads at once, with calls made
// from inside a block, each covering its items once with the documented
// blocks whoever runs them.
TEST(Threads, BackToBackPassesFromManyCallersCoverEachBlockOnce) {
    auto pass = [](long long count, int threads, bool nest) {
        const long long nt = std::min<long long>(threads, count);
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        std::atomic<int> wrongBlock{0};
        ParallelFor(count, 1, [&](long long a, long long b) {
            // A block is one of count * t / nt ... count * (t + 1) / nt.
            bool known = false;
            for (long long t = 0; t < nt; ++t) known |= a == count * t / nt && b == count * (t + 1) / nt;
            if (!known) ++wrongBlock;
            for (long long i = a; i < b; ++i) ++seen[static_cast<size_t>(i)];
            if (nest) ParallelFor(8, 1, [](long long, long long) {}, 4);
        }, threads);
        int wrong = wrongBlock.load();
        for (auto& v : seen) wrong += v.load() != 1;
        return wrong;
    };
    std::atomic<int> wrong{0};
    auto caller = [&](int seed) {
        for (int i = 0; i < 300; ++i) {
            const long long count = 1 + (i * 37 + seed * 11) % 70;
            wrong += pass(count, 1 + (i + seed) % 16, i % 5 == 0);
        }
    };
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) callers.emplace_back(caller, c);
    caller(3);
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The blocked reordering (row pieces through a buffer, threads over tiles)
// against one Reorder1D per row and per column, as the layout is defined.
namespace {
int HalveUp(int v, int times) {
    for (int i = 0; i < times; ++i) v = v - v / 2;
    return v;
}
void PlainMallat(float** plane, int width, int height, int N, int Nt, int maxLevels, bool merge) {
    const bool haar = N == 1 || Nt == 1;
    const int lx = haar ? lifting::HaarLevelCount(width, maxLevels) : lifting::LiftLevelCount(width, N, Nt, maxLevels);
    const int ly = haar ? lifting::HaarLevelCount(height, maxLevels) : lifting::LiftLevelCount(height, N, Nt, maxLevels);
    const int L = std::max(lx, ly);
    for (int i = 0; i < L; ++i) {
        const int level = merge ? L - 1 - i : i;
        const int nx = HalveUp(width, level), ny = HalveUp(height, level);
        auto rows = [&] { if (level < lx) for (int r = 0; r < ny; ++r) lifting::Reorder1D(plane[r], nx, 1, merge); };
        auto cols = [&] { if (level < ly) for (int c = 0; c < nx; ++c) lifting::Reorder1D(plane[0] + c, ny, width, merge); };
        if (!merge) { rows(); cols(); } else { cols(); rows(); }
    }
}
} // namespace

TEST(Threads, BlockedMallatReorderMatchesPlainForm) {
    const struct { int w, h, N, Nt, levels; } cases[] = {
        {256, 256, 2, 4, 4}, {257, 131, 2, 4, 4}, {600, 40, 2, 4, 4}, {131, 300, 1, 1, 6}, {1030, 777, 2, 4, 4},
        {5, 3, 2, 2, 3}, {1, 9, 1, 1, 4},
    };
    for (const auto& c : cases) {
        for (const char* threads : {"1", "4"}) {
            ThreadsEnv env(threads);
            const std::vector<float> in = Picture(c.w, c.h, 11);
            Plane fast(c.w, c.h, in), plain(c.w, c.h, in);
            for (bool merge : {false, true}) {
                lifting::MallatReorder2D(fast.p, c.w, c.h, c.N, c.Nt, c.levels, merge);
                PlainMallat(plain.p, c.w, c.h, c.N, c.Nt, c.levels, merge);
                EXPECT_TRUE(SameBits(fast.Copy(), plain.Copy()))
                    << c.w << "x" << c.h << (merge ? " merge" : " split") << ", threads " << threads;
            }
            EXPECT_TRUE(SameBits(fast.Copy(), in));
        }
    }
}

TEST(Threads, LiftingTransformSameForOneAndFourThreads) {
    const int w = 1030, h = 777;
    const std::vector<float> in = Picture(w, h, 3);
    std::vector<std::vector<float>> forward, back;
    for (const char* threads : {"1", "4"}) {
        ThreadsEnv env(threads);
        lifting::LiftContext ctx;  // threads = 0: the setting
        lifting::GetDual(ctx, w, h, 2, 4, false, 4);
        lifting::GetReal(ctx, w, h, 2, 4, false, 4);
        Plane p(w, h, in);
        lifting::FLWT2D(ctx, p.p, w, h, 2, 4, 4, false);
        forward.push_back(p.Copy());
        lifting::FLWT2D(ctx, p.p, w, h, 2, 4, 4, true);
        back.push_back(p.Copy());
    }
    EXPECT_FALSE(SameBits(forward[0], in));
    EXPECT_TRUE(SameBits(forward[0], forward[1]));
    EXPECT_TRUE(SameBits(back[0], back[1]));
}

TEST(Threads, ClassicTransformSameForOneAndFourThreads) {
    const int w = 1030, h = 777;
    const std::vector<float> in = Picture(w, h, 5);
    std::vector<std::vector<float>> coef, back;
    for (const char* threads : {"1", "4"}) {
        ThreadsEnv env(threads);
        ClassicWavelet engine(FilterTable::Get().Bank(12));  // threads = 0: the setting
        std::vector<float> c(in.size()), b(in.size());
        engine.Forward(in.data(), c.data(), w, h, 2);
        engine.Inverse(c.data(), b.data(), w, h, 2);
        coef.push_back(c);
        back.push_back(b);
    }
    EXPECT_TRUE(SameBits(coef[0], coef[1]));
    EXPECT_TRUE(SameBits(back[0], back[1]));
}

TEST(Threads, LiftingAnalysisSameForOneAndFourThreads) {
    const int w = 1030, h = 777;
    std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (float v : Picture(w, h, 9)) pgm += static_cast<char>(static_cast<int>(v) & 255);
    const std::string path = TempDir::File("threads_analysis.pgm");
    std::ofstream(path, std::ios::binary) << pgm;
    struct Outcome { std::vector<float> coef, inverse; std::vector<uint8_t> coefBytes, inverseBytes; float mse; };
    std::vector<Outcome> runs;
    for (const char* threads : {"1", "4"}) {
        ThreadsEnv env(threads);
        settings::ParametersSettings dlg;
        settings::AnalysisViewState view;
        AppState app;
        dktest::RecordingHost host;
        analysis::LiftingRun run{dlg, view, app, host};
        view.m_strSourceName = app.currentImagePath = path;
        analysis::OpenParametersDialog(dlg, view);
        dlg.m_mallat = 1;  // the reordering both ways, as well as the defaults
        analysis::OnLiftingAnalysis(run);
        ASSERT_EQ(run.results.size(), 2u) << "threads " << threads;
        runs.push_back({view.m_pCoefFloats, view.m_pInverseFloats, view.m_pCoefBytes, view.m_pInverseBytes,
                        static_cast<float>(dlg.m_mse)});
    }
    EXPECT_EQ(runs[0].coef.size(), static_cast<size_t>(w) * h);
    EXPECT_TRUE(SameBits(runs[0].coef, runs[1].coef));
    EXPECT_TRUE(SameBits(runs[0].inverse, runs[1].inverse));
    EXPECT_EQ(runs[0].coefBytes, runs[1].coefBytes);
    EXPECT_EQ(runs[0].inverseBytes, runs[1].inverseBytes);
    EXPECT_EQ(std::memcmp(&runs[0].mse, &runs[1].mse, sizeof(float)), 0);
    std::remove(path.c_str());
}

// The blocked minimum and maximum against the single scan they replace:
// NaN never chosen (also first in a block), the later of 0 and -0 kept.
TEST(Threads, BlockedMinMaxMatchesSingleScan) {
    const int w = 700, h = 800;  // more than one block of values
    std::vector<float> v = Picture(w, h, 21);
    const size_t block = 1 << 18;
    v[0] = std::nanf("");
    v[block] = std::nanf("");
    v[5] = 0.0f;
    v[block + 7] = -0.0f;
    for (float& x : v) x -= 100.0f;  // bring 0 inside the range of values
    v[5] = -0.0f;
    v[block + 7] = 0.0f;
    for (const char* threads : {"1", "4"}) {
        ThreadsEnv env(threads);
        for (int variant = 0; variant < 2; ++variant) {
            if (variant == 1)  // the extremes on the signed zeros
                for (float& x : v) if (!std::isnan(x) && x != 0.0f) x = std::fabs(x) + 1.0f;
            analysis::MinMax plain;
            for (float x : v) {
                if (x <= plain.min) plain.min = x;
                if (x >= plain.max) plain.max = x;
            }
            const analysis::MinMax fast = analysis::FindMinMax(v.data(), w, h);
            EXPECT_EQ(std::memcmp(&fast.min, &plain.min, sizeof(float)), 0) << threads << " " << variant;
            EXPECT_EQ(std::memcmp(&fast.max, &plain.max, sizeof(float)), 0) << threads << " " << variant;
        }
    }
}

// The Haar transform by blocks of columns (and threads over rows) against one
// HaarForwardStep / HaarInverseStep per line, as it is defined.
namespace {
void PlainHaar2D(float** plane, int width, int height, int maxLevels, bool inverse) {
    const int lx = lifting::HaarLevelCount(width, maxLevels), ly = lifting::HaarLevelCount(height, maxLevels);
    const int L = std::max(lx, ly);
    for (int i = 0; i < L; ++i) {
        const int k = inverse ? L - 1 - i : i;
        const int step = 1 << k;
        auto rows = [&] {
            if (k < lx)
                for (int r = 0; r < height; r += step)
                    inverse ? lifting::HaarInverseStep(plane[r], width, 1, step)
                            : lifting::HaarForwardStep(plane[r], width, 1, step);
        };
        auto cols = [&] {
            if (k < ly)
                for (int c = 0; c < width; c += step)
                    inverse ? lifting::HaarInverseStep(plane[0] + c, height, width, step)
                            : lifting::HaarForwardStep(plane[0] + c, height, width, step);
        };
        if (!inverse) { rows(); cols(); } else { cols(); rows(); }
    }
}
} // namespace

TEST(Threads, BlockedHaarMatchesPlainForm) {
    const struct { int w, h, levels; } cases[] = {{256, 256, 4}, {257, 131, 9}, {600, 40, 3}, {1, 9, 4}, {9, 1, 4},
                                                  {1030, 777, 5}, {3, 5, 2}};
    for (const auto& c : cases) {
        for (const char* threads : {"1", "4"}) {
            ThreadsEnv env(threads);
            const std::vector<float> in = Picture(c.w, c.h, 17);
            Plane fast(c.w, c.h, in), plain(c.w, c.h, in);
            for (bool inverse : {false, true}) {
                lifting::HaarFLWT2D(fast.p, c.w, c.h, c.levels, inverse);
                PlainHaar2D(plain.p, c.w, c.h, c.levels, inverse);
                EXPECT_TRUE(SameBits(fast.Copy(), plain.Copy()))
                    << c.w << "x" << c.h << (inverse ? " inverse" : " forward") << ", threads " << threads;
            }
        }
    }
}
