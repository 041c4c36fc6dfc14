// Files are never torn or lost, runs end cleanly on signals, special and
// self-overwriting inputs are refused: real processes, real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "support/Scratch.h"
#include "evaluation/MiniJson.h"

namespace fs = std::filesystem;
using dktest::Has;
using dktest::RunCli;

namespace {

std::string Pgm(int w, int h) {
    std::string px(static_cast<size_t>(w) * h, '\0');
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<char>((i * 7 + i / w * 3) % 251);
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + px;
}

// dornakell-cli with args, its private folders under tmp, output silenced.
pid_t Spawn(const std::vector<std::string>& args, const std::string& tmp) { return dktest::SpawnCli(args, tmp); }

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

bool HasPart(const std::string& dir) {
    for (const auto& n : Names(dir))
        if (n.find(".part") != std::string::npos) return true;
    return false;
}

} // namespace

TEST(CliRobust, StopSignalsRemoveThePrivateFolderAndExitWithTheirNumber) {
    dktest::Scratch d("dk_robust_sig");
    const std::string in = d.Write("big.pgm", Pgm(1536, 1536));
    fs::create_directory(d.Path("tmp"));
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // Mid-run: the child is frozen the moment its private folder is
        // there, so the signal lands before the run can end however busy the
        // machine is; a run that got to its end first is started again.
        bool sent = false;
        for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
            const pid_t pid = Spawn({"lift", in, "--out-dir", d.Path("out")}, d.Path("tmp"));
            bool ended = false;
            while (Names(d.Path("tmp")).empty() && !ended) {
                ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
                std::this_thread::yield();
            }
            if (ended) continue;
            ::kill(pid, SIGSTOP);
            if (Names(d.Path("tmp")).empty()) {  // finished in between
                ::kill(pid, SIGCONT);
                Wait(pid);
                continue;
            }
            ::kill(pid, sig);
            ::kill(pid, SIGCONT);
            const int rc = Wait(pid);
            sent = true;
            EXPECT_EQ(rc, 128 + sig) << "signal " << sig;
            EXPECT_TRUE(Names(d.Path("tmp")).empty()) << "signal " << sig << ": " << ::testing::PrintToString(Names(d.Path("tmp"))) << " " << (Names(d.Path("tmp")).empty() ? std::string() : ::testing::PrintToString(Names(d.Path("tmp/" + Names(d.Path("tmp"))[0]))));
            EXPECT_FALSE(HasPart(d.Path("out"))) << "signal " << sig << ": " << ::testing::PrintToString(Names(d.Path("out")));
        }
        EXPECT_TRUE(sent) << "signal " << sig << ": every run ended before it could be stopped";
    }
}

TEST(CliRobust, KilledWhileWritingLeavesTheOldFileOrTheNewOneAndTheNextStartTidiesUp) {
    dktest::Scratch d("dk_robust_kill");
    const std::string in = d.Write("p.pgm", Pgm(1024, 1024));
    fs::create_directory(d.Path("tmp"));
    const std::string old(1000, 'o');
    const std::string out = d.Write("c.f32", old);
    const size_t fresh = size_t{1024} * 1024 * 4;
    for (int run = 0; run < 5; ++run) {
        const pid_t pid = Spawn({"flwt", in, out}, d.Path("tmp"));
        // The moment the output starts to change: its part file appears.
        while (!HasPart(d.Dir()) && ::waitpid(pid, nullptr, WNOHANG) == 0) std::this_thread::yield();
        ::kill(pid, SIGKILL);
        Wait(pid);
        const std::string now = dktest::Scratch::Read(out);
        EXPECT_TRUE(now == old || now.size() == fresh) << "run " << run << ": " << now.size() << " bytes";
    }
    // The next start removes the part files and folders the killed runs left.
    const pid_t pid = Spawn({"version"}, d.Path("tmp"));
    Wait(pid);
    EXPECT_FALSE(HasPart(d.Dir()));
    EXPECT_TRUE(Names(d.Path("tmp")).empty());
}

// A run's results land together: killed at any moment, a lift or classic
// run into a folder holding an earlier run's results leaves all of those or
// all of its own (once the next start has finished what the kill cut short).
TEST(CliRobust, KilledRunsLeaveTheOldResultsOrTheNewOnesNeverAMix) {
    dktest::Scratch d("dk_robust_set");
    const std::string oldIn = d.Write("old.pgm", Pgm(640, 640));
    std::string fresh = Pgm(640, 640);
    for (size_t i = fresh.size() - 640 * 640; i < fresh.size(); ++i) fresh[i] = static_cast<char>(255 - fresh[i]);
    const std::string newIn = d.Write("new.pgm", fresh);
    fs::create_directory(d.Path("tmp"));
    struct Case {
        std::vector<std::string> command;  // before IN
        std::vector<std::string> options;  // after --out-dir DIR
    };
    const std::vector<Case> cases = {{{"lift"}, {"--pgm", "--arith", "or"}}, {{"classic"}, {"--bank", "3"}}};
    for (const auto& c : cases) {
        auto args = [&](const std::string& in, const std::string& dir) {
            std::vector<std::string> a = c.command;
            a.push_back(in);
            a.push_back("--out-dir");
            a.push_back(dir);
            a.insert(a.end(), c.options.begin(), c.options.end());
            return a;
        };
        auto set = [&](const std::string& dir) {
            std::vector<std::string> v;
            for (const auto& n : Names(dir))
                if (n.find(".part") == std::string::npos) v.push_back(n + "=" + dktest::Scratch::Read(dir + "/" + n));
            return v;
        };
        // The two complete sets, each made by a run of its own.
        ASSERT_EQ(RunCli(args(newIn, d.Path("new-" + c.command[0]))).status, 0);
        const auto newSet = set(d.Path("new-" + c.command[0]));
        ASSERT_GE(newSet.size(), 2u);
        const std::string out = d.Path("out-" + c.command[0]);
        ASSERT_EQ(RunCli(args(oldIn, out)).status, 0);
        const auto oldSet = set(out);
        ASSERT_EQ(oldSet.size(), newSet.size());
        ASSERT_NE(oldSet, newSet);
        // Moments: the first part file appears; several are there; the first
        // result has changed (the renames are under way); a few delays.
        for (int moment = 0; moment < 6; ++moment) {
            const pid_t pid = Spawn(args(newIn, out), d.Path("tmp"));
            auto parts = [&] {
                int n = 0;
                for (const auto& name : Names(out)) n += name.find(".part") != std::string::npos;
                return n;
            };
            const auto t0 = std::chrono::steady_clock::now();
            while (::waitpid(pid, nullptr, WNOHANG) == 0) {
                if (moment == 0 && parts() >= 1) break;
                if (moment == 1 && parts() >= 2) break;
                if (moment == 2 && set(out) != oldSet) break;
                if (moment >= 3 && std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(40 * moment)) break;
                std::this_thread::yield();
            }
            ::kill(pid, SIGKILL);
            Wait(pid);
            // The next start removes the parts (or finishes the renames).
            Wait(Spawn({"version"}, d.Path("tmp")));
            const auto now = set(out);
            EXPECT_TRUE(now == oldSet || now == newSet) << c.command[0] << " moment " << moment << ": "
                                                        << (now.size() == oldSet.size() ? "a mix" : "files missing or left");
            // Back to the old set for the next moment.
            if (now != oldSet) {
                ASSERT_EQ(RunCli(args(oldIn, out)).status, 0);
            }
        }
        EXPECT_TRUE(Names(d.Path("tmp")).empty());
    }
}

TEST(CliRobust, SpecialFilesAreRefusedAtOnce) {
    dktest::Scratch d("dk_robust_special");
    ASSERT_EQ(::mkfifo(d.Path("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", d.Path("zero.pgm"));
    for (const std::string& in : {std::string("/dev/zero"), d.Path("fifo"), d.Path("zero.pgm")}) {
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"classic", in, "--out-dir", d.Path("o")},
                 {"lift", in, "--out-dir", d.Path("o")},
                 {"dwt", in, d.Path("x.f32"), "--bank", "1", "--levels", "1"},
                 {"flwt", in, d.Path("x.f32")},
                 {"convert", in, d.Path("x.bmp")}}) {
            // The refusal itself shows nothing was read: an endless read
            // would never get to it (and the suite's time limit ends it).
            const auto r = RunCli(args);
            EXPECT_EQ(r.status, 1) << args[0] << " " << in;
            EXPECT_TRUE(Has(r.err, "nie jest zwykły plik")) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(d.Path("x.f32")));
    EXPECT_FALSE(fs::exists(d.Path("x.bmp")));
}

TEST(CliRobust, AnInputAmongTheOutputsIsRefusedAndNothingIsWritten) {
    dktest::Scratch d("dk_robust_self");
    const std::string pic = Pgm(32, 16);
    const std::string in = d.Write("Obraz po Transformacie 0.sxx.pgm", pic);
    const auto before = Names(d.Dir());
    auto r = RunCli({"lift", in, "--out-dir", d.Dir(), "--pgm"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "Nie można zapisać pliku")) << r.err;
    EXPECT_EQ(Names(d.Dir()), before);
    EXPECT_EQ(dktest::Scratch::Read(in), pic);
    // The same file under another name (a link) as the output of flwt and dwt.
    fs::create_symlink(in, d.Path("same.f32"));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"flwt", in, d.Path("same.f32")}, {"dwt", in, d.Path("same.f32"), "--bank", "1", "--levels", "1"}}) {
        r = RunCli(args);
        EXPECT_EQ(r.status, 1) << args[0] << r.err;
        EXPECT_EQ(dktest::Scratch::Read(in), pic) << args[0];
    }
}

TEST(CliRobust, TwentyConcurrentLiftRunsIntoOneFolderAllSucceed) {
    dktest::Scratch d("dk_robust_many");
    const int w = 96, h = 64;
    const std::string in = d.Write("p.pgm", Pgm(w, h));
    fs::create_directory(d.Path("tmp"));
    fs::create_directory(d.Path("out"));
    std::vector<pid_t> pids;
    for (int i = 0; i < 20; ++i) pids.push_back(Spawn({"lift", in, "--out-dir", d.Path("out"), "--pgm"}, d.Path("tmp")));
    int failed = 0;
    for (pid_t p : pids) failed += Wait(p) != 0;
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(HasPart(d.Path("out")));
    const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    int copies = 0;
    for (const auto& n : Names(d.Path("out"))) {
        if (n.size() < 4 || n.compare(n.size() - 4, 4, ".pgm") != 0) continue;
        ++copies;
        const std::string c = dktest::Scratch::Read(d.Path("out/" + n));
        EXPECT_EQ(c.size(), header.size() + size_t{w} * h) << n;
        EXPECT_EQ(c.compare(0, header.size(), header), 0) << n;
    }
    EXPECT_GE(copies, 2);
}

TEST(CliRobust, NamesThatAreNotUtf8OrLookLikeOptionsOrAreLong) {
    dktest::Scratch d("dk_robust_names");
    const std::string pic = Pgm(16, 8);
    // A Latin-1 name: the JSON stays valid, the bytes come back exactly.
    const std::string latin = d.Write("caf\xe9.pgm", pic);
    auto r = RunCli({"lift", latin, "--out-dir", d.Path("o"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string error;
    const auto doc = dornakell::evaluation::json::Parse(r.out, &error);
    ASSERT_TRUE(doc) << error << "\n" << r.out;
    const auto* image = doc->Find("image");
    ASSERT_TRUE(image);
    EXPECT_TRUE(Has(image->text, "caf\xef\xbf\xbd.pgm")) << image->text;
    const auto* bytes = doc->Find("path_bytes");
    ASSERT_TRUE(bytes);
    std::string hex;
    for (const unsigned char c : latin) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    EXPECT_EQ(bytes->text, hex);

    // Two such names in one object: each keeps its own bytes.
    const std::string out = d.Path("t\xf1.f32");
    r = RunCli({"flwt", latin, out, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto flwt = dornakell::evaluation::json::Parse(r.out, &error);
    ASSERT_TRUE(flwt) << error << "\n" << r.out;
    const auto hexOf = [](const std::string& s) {
        std::string h;
        for (const unsigned char c : s) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", c);
            h += b;
        }
        return h;
    };
    ASSERT_TRUE(flwt->Find("path_bytes") && flwt->Find("output_bytes")) << r.out;
    EXPECT_EQ(flwt->Find("path_bytes")->text, hexOf(latin));
    EXPECT_EQ(flwt->Find("output_bytes")->text, hexOf(out));

    // "--" ends the options: a file named like one is an input.
    d.Write("--x.pgm", pic);
    r = RunCli({"lift", "--out-dir", d.Path("o2"), "--", "--x.pgm"}, d.Dir());
    EXPECT_EQ(r.status, 0) << r.err;

    // Also after the command's name: a file called --json or --help is an
    // input, not the program's option.
    for (const std::string name : {"--json", "--help"}) {
        d.Write(name, pic);
        r = RunCli({"lift", "--out-dir", d.Path("o" + name), "--", name}, d.Dir());
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_TRUE(Has(r.out, "MSE")) << name << r.out;  // the text report, not JSON or the usage
        EXPECT_TRUE(fs::exists(d.Path("o" + name + "/Obraz po Transformacie Odwrotnej 0.syy"))) << name;
    }
    r = RunCli({"lift", "--json", "--out-dir", d.Path("o-j"), "--", "--json"}, d.Dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dornakell::evaluation::json::Parse(r.out, &error)) << r.out;

    // A 255-byte name is read, and its results are written.
    const std::string longName = d.Write(std::string(251, 'n') + ".pgm", pic);
    r = RunCli({"lift", longName, "--out-dir", d.Path("o3"), "--pgm"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunCli({"flwt", longName, d.Path(std::string(251, 'n') + ".f32")});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunCli({"convert", longName, d.Path(std::string(251, 'n') + ".bmp"), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\"title\":\"" + std::string(251, 'n') + ".pgm\"")) << r.out;  // the user's name

    // Raw library texts never reach the user.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"lift", "", "--out-dir", d.Path("o")},
             {"lift", latin, "--out-dir", d.Path(std::string(300, 'x'))},
             {"classic", latin, "--out-dir", d.Path(std::string(300, 'x'))}}) {
        r = RunCli(args);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(Has(r.err, "filesystem error")) << r.err;
    }
}
