// The classical and lifting analyses and transforms keep to memory by pixels on pictures
// of absurd shape: the child runs under an address-space limit of 24 bytes
// a pixel + 64 MiB (what the analyses promise) plus room for the program's
// own mappings, and must finish. Sizing a work buffer from the longest side
// (eight 20-byte lanes a sample once took 160 bytes a pixel) fails here.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WritePgm(const std::string& path, int w, int h) {
    std::ofstream f(path, std::ios::binary);
    f << "P5\n" << w << ' ' << h << "\n255\n";
    std::string row(static_cast<size_t>(w) * static_cast<size_t>(h), '\0');
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>((i * 37) & 0xFF);
    f.write(row.data(), static_cast<std::streamsize>(row.size()));
}

// Exit status of dornakell-cli args under RLIMIT_AS = limit bytes (-1: a signal).
int RunLimited(const std::vector<std::string>& args, rlim_t limit) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Two threads and two malloc arenas: each arena reserves 64 MiB of
        // address space, which says nothing about the memory used.
        setenv("DORNAKELL_THREADS", "2", 1);
        setenv("MALLOC_ARENA_MAX", "2", 1);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        std::string exe = DK_CLI_PATH;
        argv.push_back(exe.data());
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(125);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs each command on each absurd shape under the bound, expecting its exit
// status: in (the picture), out (a folder) stand for their paths.
struct Run {
    std::vector<std::string> args;
    int narrowStatus;  // on 5 x 400 000 (too narrow a picture for a lifting level: 16)
};

void ExpectWithinPixels(const std::vector<Run>& runs) {
    const fs::path dir = fs::path(testing::TempDir()) / (std::string("memory-bound-") + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Shape { int w, h; } shapes[] = {{1 << 21, 1}, {1, 1 << 21}, {5, 400000}};
    // The program's own mappings (code, libraries, two thread stacks, two
    // arenas' first heaps) come on top of the bound.
    constexpr rlim_t kOwn = rlim_t{96} << 20;
    for (const auto& s : shapes) {
        const std::string in = (dir / "in.pgm").string();
        WritePgm(in, s.w, s.h);
        const rlim_t pixels = static_cast<rlim_t>(s.w) * static_cast<rlim_t>(s.h);
        const rlim_t limit = 24 * pixels + (rlim_t{64} << 20) + kOwn;
        const std::string out = (dir / "out").string();
        for (const Run& run : runs) {
            fs::create_directories(out);
            std::vector<std::string> args = run.args;
            for (std::string& a : args) {
                if (a == "in") a = in;
                else if (a.rfind("out", 0) == 0) a = out + a.substr(3);
            }
            SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << " " << run.args[0]);
            EXPECT_EQ(RunLimited(args, limit), s.w == 5 ? run.narrowStatus : 0);
            fs::remove_all(out);
        }
        fs::remove(in);
    }
    fs::remove_all(dir);
}

} // namespace

TEST(MemoryBound, ClassicOnAbsurdShapesWithinPixels) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow address space, which no RLIMIT_AS admits";
#endif
    ExpectWithinPixels({{{"classic", "in", "--out-dir", "out"}, 0},
                        {{"dwt", "in", "out/t.f32", "--bank", "12", "--levels", "2"}, 0}});
}

// The lifting weights of a long line share their interior and its moments
// are kept in runs: per-sample rows and tables once took 50 bytes a pixel.
TEST(MemoryBound, LiftingOnAbsurdShapesWithinPixels) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow address space, which no RLIMIT_AS admits";
#endif
    ExpectWithinPixels({{{"lift", "in", "--out-dir", "out", "--pgm"}, 16},
                        {{"lift", "in", "--out-dir", "out", "--N", "4", "--Nt", "6", "--arith", "or"}, 16},
                        {{"flwt", "in", "out/t.f32", "--mallat"}, 16}});
}
