// The FROC evaluation of 10 000 candidate files (20 candidates each) against
// a truth of 10 000 lesions (one circle per image): reading the truth and
// every candidate file, then the sweep. Goal: under 2 s. A second case puts
// 1 000 lesions and 1 000 candidates on each of 10 images (the per-image
// lesion lists are searched by their boxes, never across images).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "evaluation/Froc.h"

namespace fs = std::filesystem;
using namespace dornakell::evaluation;

namespace {

struct Collection {
    fs::path dir;
    std::string truth;
    std::vector<std::string> files;
    Collection(int images, int lesionsPerImage, int candidatesPerImage) {
        char t[] = "/tmp/dk-eval-bench-XXXXXX";
        dir = ::mkdtemp(t);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(0, 1023), score(0, 255);
        truth = (dir / "truth.csv").string();
        std::ofstream tr(truth);
        tr << "image,x,y,radius,label\n";
        for (int i = 0; i < images; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "img%05d", i);
            std::vector<std::pair<double, double>> centres;
            for (int l = 0; l < lesionsPerImage; ++l) {
                centres.emplace_back(pos(rng), pos(rng));
                tr << name << ".pgm," << centres.back().first << ',' << centres.back().second << ",20,CALC\n";
            }
            CandidateFile f;
            f.image = "/data/" + std::string(name) + ".pgm";
            f.width = f.height = 1024;
            for (int c = 0; c < candidatesPerImage; ++c) {
                Candidate k;
                // Every fourth candidate near a lesion.
                if (c % 4 == 0 && !centres.empty()) {
                    k.x = centres[c % centres.size()].first + 3;
                    k.y = centres[c % centres.size()].second;
                } else {
                    k.x = pos(rng);
                    k.y = pos(rng);
                }
                k.score = std::floor(score(rng));
                f.candidates.push_back(k);
            }
            SortCandidates(f.candidates);
            files.push_back((dir / (std::string(name) + ".json")).string());
            WriteCandidateFile(files.back(), f, nullptr);
        }
    }
    ~Collection() { fs::remove_all(dir); }
};

void Run(benchmark::State& state, const Collection& c) {
    for (auto _ : state) {
        const TruthSet truth = ReadTruth(c.truth);
        std::vector<CandidateFile> files(c.files.size());
        for (size_t i = 0; i < files.size(); ++i) ReadCandidateFile(c.files[i], files[i], nullptr);
        const FrocResult r = EvaluateFroc(truth, files, {0.5, 1, 2, 4});
        benchmark::DoNotOptimize(r.froc.data());
    }
}

void TenThousandFiles(benchmark::State& state) {
    static const Collection c(10000, 1, 20);
    Run(state, c);
}
BENCHMARK(TenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void DenseImages(benchmark::State& state) {
    static const Collection c(10, 1000, 1000);
    Run(state, c);
}
BENCHMARK(DenseImages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
