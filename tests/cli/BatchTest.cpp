/*
 * Runs the command-line program's `batch` command as a real process and checks what it leaves
 * behind: exit status, JSON on standard output, per-input folders with result.json or error.txt,
 * and summary.csv. Each test works in its own Scratch folder, fills it with generated or copied
 * pictures, runs the batch through RunCli and reads the output back. The tests that interrupt a
 * run start it with Spawn instead, poll the output folder or /proc for the right moment, send a
 * signal, reap the process with waitpid and then inspect the folder or run the batch again.
 * Environment variables are shared by the whole test process, so a test that sets one for the
 * program has to unset it afterwards.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "support/Scratch.h"

using dktest::Has;
using dktest::RunCli;
using dktest::Scratch;

namespace fs = std::filesystem;

namespace {

// DK_SOURCE_DIR has to be defined as a string by the build. If the picture is not there, copy_file
// throws and the test that wanted it fails.
const std::string kSample = std::string(DK_SOURCE_DIR) + "/samples/mammo512.pgm";

// A small gray picture whose figures depend on seed.
std::string Pgm(int w, int h, int seed) {
    // Values wrap at 256, so each pixel fits the one byte that the header's maximum of 255
    // promises. With seed 1 the pixel at x=1, y=0 is 1*8 + 0 + 1 = 9; with seed 2 it is 1*9 + 0 +
    // 2 = 11.
    std::string px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px += static_cast<char>((x * (7 + seed) + y * 3 + (x * y + seed) % 11) % 256);
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + px;
}

// summary.csv without its seconds column: the only one that differs between
// two runs of the same inputs (the test paths hold no commas or quotes).
std::string WithoutSeconds(const std::string& csv) {
    std::istringstream in(csv);
    std::string line, out;
    // Splits at every comma without regard to quotes, so it suits only paths like those described
    // above. A row "p.pgm,done,1,40 dB,0.2,p" comes out as "p.pgm,done,1,40 dB,p".
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t at; (at = line.find(',', start)) != std::string::npos; start = at + 1)
            f.push_back(line.substr(start, at - start));
        // The text after the last comma has no comma to end it, so the loop leaves it for this
        // line; an empty last column still counts as a field.
        f.push_back(line.substr(start));
        EXPECT_EQ(f.size(), 6u) << line;
        // Index 4 is the seconds column. A row with another number of fields has already failed
        // the check above and is kept whole, so that erase never reaches past the end.
        if (f.size() == 6) f.erase(f.begin() + 4);
        for (size_t i = 0; i < f.size(); ++i) out += (i ? "," : "") + f[i];
        out += "\n";
    }
    return out;
}

// Every file under dir whose name marks an unfinished write.
std::vector<std::string> PartFiles(const std::string& dir) {
    std::vector<std::string> found;
    // Looks at every depth and matches ".part" anywhere in the last path component, directories
    // included. The folder must exist, since this iterator throws when it cannot open it.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".part") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// Counts the direct subfolders of dir that hold a result.json. A failed input can have one too, so
// the number covers recorded inputs, not only successful ones.
int CountRecords(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    // WaitForRecords calls this while the batch may not have created the folder yet. With the
    // error code, a folder that cannot be opened gives an iterator equal to end and a count of 0
    // instead of an exception.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (fs::exists(it->path() / "result.json")) ++n;
    return n;
}

// The batch started in the background, for the tests that stop it.
pid_t Spawn(const std::vector<std::string>& args) { return dktest::SpawnCli(args); }

// Polls until at least n records exist, or gives up after 30 seconds. The batch keeps running
// meanwhile, so there may be more than n when the caller acts; a test that needs the exact number
// counts again after the process has ended.
bool WaitForRecords(const std::string& dir, int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The steady clock keeps the deadline right even if the system time is changed during the
    // wait.
    while (std::chrono::steady_clock::now() < until) {
        if (CountRecords(dir) >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Sends sig to the batch's child that runs the input whose path holds
// marker, once that child is the program (after exec) and still running.
// /proc files of a process that may end while they are read.
std::string ProcFile(const std::string& path) {
    // A failed read becomes empty text. In SignalChild an empty child list means another round of
    // polling, and an empty stat has no ')' and so skips that process.
    try {
        return Scratch::Read(path);
    } catch (const std::exception&) {
        return "";
    }
}

// Returns true only if the signal was delivered. It gives up after 30 seconds, and a child that
// vanishes between the look at /proc and the kill gives false without another try.
bool SignalChild(pid_t batch, const std::string& marker, int sig) {
    // The kernel lists here the children of one thread, and the main thread's id equals the
    // process id. Children started by another thread of the batch would not be in this list.
    const std::string children = "/proc/" + std::to_string(batch) + "/task/" + std::to_string(batch) + "/children";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        std::istringstream list(ProcFile(children));
        // The list is process ids separated by spaces. It is read afresh in each round, because
        // the wanted child may not have been started yet.
        for (pid_t child; list >> child;) {
            const std::string proc = "/proc/" + std::to_string(child);
            // The callers give the batch a folder, so the marker "slow.pgm" is absent from the
            // batch's own command line. A child matches only once its own command line names the
            // input.
            const std::string cmd = ProcFile(proc + "/cmdline");
            const std::string stat = ProcFile(proc + "/stat");
            // The command name in stat stands in parentheses and may itself contain ')', so the
            // last one marks its end. In "123 (a) b) R 1" the state letter R is two characters
            // after that last parenthesis.
            const size_t paren = stat.rfind(')');
            // Z is a process that has ended but is not yet reaped. A signal to it would succeed
            // without any effect, and the caller would wait for a crash or stop that never
            // happens.
            if (!Has(cmd, marker) || paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0) continue;
            return kill(child, sig) == 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Films plus one large picture whose analysis takes long enough to be
// caught running.
std::string SlowInput(const Scratch& d) {
    // 2048 x 2048 is 4,194,304 pixels against the 1,024 of the 32 x 32 pictures. The name sorts
    // after every filmNN.pgm in the same folder.
    return d.Write("films/slow.pgm", Pgm(2048, 2048, 9));
}

// Copies the sample n times under distinct names, so each film is an input of its own with the
// same pixels. copy_file refuses to overwrite, so this can be called only once per Scratch folder.
std::vector<std::string> Films(const Scratch& d, int n) {
    fs::create_directories(d.Path("films"));
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        char name[32];
        // Two digits keep the order by name equal to the order by number for up to 100 films:
        // film02 comes before film10.
        std::snprintf(name, sizeof name, "films/film%02d.pgm", i);
        fs::copy_file(kSample, d.Path(name));
        out.push_back(d.Path(name));
    }
    return out;
}

} // namespace

TEST(CliBatch, FolderInputsNamesCollisionsAndSummaryOrder) {
    Scratch d("dk_batch_names");
    fs::create_directories(d.Path("a/sub"));
    fs::create_directories(d.Path("b"));
    d.Write("a/b2.pgm", Pgm(32, 32, 2));
    d.Write("a/B1.pgm", Pgm(32, 32, 1));
    d.Write("a/same.pgm", Pgm(32, 32, 3));
    d.Write("a/we,ird.pgm", Pgm(32, 32, 4));
    d.Write("a/notes.txt", "not a picture");
    d.Write("a/.hidden.pgm", Pgm(32, 32, 5));
    d.Write("a/sub/deep.pgm", Pgm(32, 32, 6));
    d.Write("b/same.pgm", Pgm(32, 32, 7));
    const std::string out = d.Path("out");
    // The folder a yields four inputs: notes.txt, the hidden file and everything in a/sub are
    // passed over. b/same.pgm adds the fifth, and a/b2.pgm is already among the four.
    auto r = RunCli({"batch", "--out-dir", out, d.Path("a"), d.Path("b/same.pgm"), d.Path("a/b2.pgm"), "--", "lift"});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string csv = Scratch::Read(out + "/summary.csv");
    std::istringstream lines(csv);
    std::vector<std::string> rows;
    for (std::string l; std::getline(lines, l);) rows.push_back(l);
    ASSERT_EQ(rows.size(), 6u) << csv;  // header and five inputs: the repeated a/b2.pgm is one
    EXPECT_EQ(rows[0], "image,status,mse,psnr,seconds,result");
    // A folder's files sorted by name (bytes: capitals first), then the arguments in order.
    EXPECT_EQ(rows[1].substr(0, rows[1].find(',')), d.Path("a") + "/B1.pgm");
    EXPECT_EQ(rows[2].substr(0, rows[2].find(',')), d.Path("a") + "/b2.pgm");
    EXPECT_EQ(rows[3].substr(0, rows[3].find(',')), d.Path("a") + "/same.pgm");
    // This path contains a comma, so it must be quoted in the CSV and cutting at the first comma
    // would split it. rfind with position 0 tests whether the row starts with the given text.
    EXPECT_EQ(rows[4].rfind("\"" + d.Path("a") + "/we,ird.pgm\",done,", 0), 0u) << rows[4];
    EXPECT_EQ(rows[5].substr(0, rows[5].find(',')), d.Path("b/same.pgm"));
    // Both inputs named "same" get the hash of their full path.
    const std::string sameA = rows[3].substr(rows[3].rfind(',') + 1);
    // The result column is the last one and names the input's folder under out, so the text after
    // the last comma is enough even for a row with a quoted path.
    const std::string sameB = rows[5].substr(rows[5].rfind(',') + 1);
    // "same-" is 5 characters, which leaves 8 for the hash.
    EXPECT_EQ(sameA.size(), 13u);
    EXPECT_EQ(sameA.rfind("same-", 0), 0u);
    EXPECT_EQ(sameB.rfind("same-", 0), 0u);
    EXPECT_NE(sameA, sameB);
    // Neither of the two inputs may take the plain name; both are renamed as soon as they collide.
    EXPECT_FALSE(fs::exists(out + "/same"));
    EXPECT_TRUE(Has(rows[1], ",done,"));
    EXPECT_TRUE(Has(rows[1], " dB,"));
    EXPECT_TRUE(fs::exists(out + "/B1/Obraz po Transformacie Odwrotnej 0.syy"));
    EXPECT_FALSE(fs::exists(out + "/deep"));
    EXPECT_FALSE(fs::exists(out + "/.hidden"));

    // result.json is the command's JSON with the batch's record added.
    const std::string rec = Scratch::Read(out + "/B1/result.json");
    EXPECT_TRUE(Has(rec, "\"image\":\"" + d.Path("a") + "/B1.pgm\"")) << rec;
    // Positions count from 0 in the sorted input order, so B1.pgm, the first data row of the
    // summary, has position 0.
    EXPECT_TRUE(Has(rec, "\"batch\":{\"input\":\"" + d.Path("a") + "/B1.pgm\",\"position\":0,")) << rec;
    EXPECT_TRUE(Has(rec, "\"status\":\"done\"")) << rec;
    EXPECT_TRUE(PartFiles(out).empty());

    // --summary only rewrites the summary, to the same bytes.
    fs::remove(out + "/summary.csv");
    r = RunCli({"batch", "--summary", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The comparison includes the seconds column, so the times must come from the stored records
    // and not from the new run.
    EXPECT_EQ(Scratch::Read(out + "/summary.csv"), csv);
}

TEST(CliBatch, FailuresAreRecordedResumeSkipsForceRedoes) {
    Scratch d("dk_batch_resume");
    fs::create_directories(d.Path("in"));
    d.Write("in/good1.pgm", Pgm(32, 32, 1));
    d.Write("in/bad.pgm", "junk");
    d.Write("in/good2.pgm", Pgm(32, 32, 2));
    const std::string out = d.Path("out");
    // Four inputs: two readable pictures, one file that is no picture and one path that does not
    // exist. A path that cannot be opened is a failed input, not a usage error, so the rest is
    // still analysed.
    auto r = RunCli({"batch", "--out-dir", out, "--jobs", "2", d.Path("in"), d.Path("in/missing.pgm"), "--", "lift", "--json"});
    EXPECT_EQ(r.status, 1) << r.err;  // some inputs failed, the others went on
    EXPECT_TRUE(Has(r.out, "\"done\":2")) << r.out;
    EXPECT_TRUE(Has(r.out, "\"failed\":2")) << r.out;
    EXPECT_TRUE(Has(r.err, "bad.pgm failed")) << r.err;
    EXPECT_FALSE(Has(r.err, "\r")) << "a progress line on a standard error that is no terminal";
    EXPECT_TRUE(fs::exists(out + "/good1/result.json"));
    EXPECT_TRUE(fs::exists(out + "/good2/result.json"));
    EXPECT_FALSE(Scratch::Read(out + "/bad/error.txt").empty());
    EXPECT_TRUE(Has(Scratch::Read(out + "/missing/error.txt"), "missing.pgm"));
    EXPECT_FALSE(fs::exists(out + "/good1/error.txt"));
    const std::string csv = Scratch::Read(out + "/summary.csv");
    // After "failed" the mse and psnr columns are empty. The pattern ends before the seconds,
    // which are not fixed by this check.
    EXPECT_TRUE(Has(csv, d.Path("in") + "/bad.pgm,failed,,,")) << csv;
    EXPECT_TRUE(Has(csv, d.Path("in/missing.pgm") + ",failed,,,")) << csv;

    // Again: nothing is redone, the recorded failures still count.
    const auto stamp = fs::last_write_time(out + "/good1/result.json");
    r = RunCli({"batch", "--out-dir", out, d.Path("in"), d.Path("in/missing.pgm"), "--", "lift", "--json"});
    EXPECT_EQ(r.status, 1);
    // The two recorded failures count among the four skipped inputs, yet they still make the exit
    // status 1. A plain rerun does not try them again.
    EXPECT_TRUE(Has(r.out, "\"ran\":0,\"skipped\":4")) << r.out;
    // An unchanged modification time shows that the record was left alone, which equal contents
    // alone would not prove.
    EXPECT_EQ(fs::last_write_time(out + "/good1/result.json"), stamp);
    EXPECT_EQ(Scratch::Read(out + "/summary.csv"), csv);

    // The bad file mended: --retry-failed redoes only the failures.
    d.Write("in/bad.pgm", Pgm(32, 32, 3));
    d.Write("in/missing.pgm", Pgm(32, 32, 4));
    r = RunCli({"batch", "--out-dir", out, "--retry-failed", d.Path("in"), d.Path("in/missing.pgm"), "--", "lift", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\"ran\":2,\"skipped\":2")) << r.out;
    // A success has to remove the error text of the earlier failure, otherwise the folder would
    // hold both outcomes.
    EXPECT_FALSE(fs::exists(out + "/bad/error.txt"));
    EXPECT_FALSE(Has(Scratch::Read(out + "/summary.csv"), "failed"));

    r = RunCli({"batch", "--out-dir", out, "--force", d.Path("in"), d.Path("in/missing.pgm"), "--", "lift", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\"ran\":4,\"skipped\":0")) << r.out;

    // A record that is no longer readable is left out of the summary, said so,
    // and its input redone.
    d.Write("out/good1/result.json", "{\"batch\":");
    r = RunCli({"batch", "--summary", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "good1/result.json")) << r.err;
    EXPECT_FALSE(Has(Scratch::Read(out + "/summary.csv"), "good1"));
    r = RunCli({"batch", "--out-dir", out, d.Path("in"), d.Path("in/missing.pgm"), "--", "lift", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Neither --force nor --retry-failed is given: the damaged record counts as no record, so only
    // good1 is run.
    EXPECT_TRUE(Has(r.out, "\"ran\":1,\"skipped\":3")) << r.out;
    EXPECT_TRUE(Has(Scratch::Read(out + "/summary.csv"), "good1"));
}

TEST(CliBatch, ClassicRunsWithItsOptions) {
    Scratch d("dk_batch_classic");
    d.Write("p.pgm", Pgm(64, 64, 1));
    // What follows "--" belongs to the analysis command. The record has to show bank 3, which
    // proves that the option travelled through the batch to the run.
    auto r = RunCli({"batch", "--out-dir", d.Path("out"), d.Path("p.pgm"), "--", "classic", "--bank", "3", "--levels", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rec = Scratch::Read(d.Path("out/p/result.json"));
    EXPECT_TRUE(Has(rec, "\"bank\":3")) << rec;
    EXPECT_TRUE(Has(rec, "\"command\":\"classic\"")) << rec;
}

TEST(CliBatch, WrongUsageStopsBeforeAnyWork) {
    Scratch d("dk_batch_usage");
    const std::string in = d.Write("p.pgm", Pgm(16, 16, 1));
    const std::string out = d.Path("out");
    const std::vector<std::vector<std::string>> cases = {
        {"batch", in, "--", "lift"},                                         // no --out-dir
        {"batch", "--out-dir", out, in},                                     // no command
        {"batch", "--out-dir", out, in, "--"},                               // no command
        {"batch", "--out-dir", out, "--", "lift"},                           // no inputs
        {"batch", "--out-dir", out, in, "--", "info"},                       // not an analysis
        {"batch", "--out-dir", out, in, "--", "lift", "--N", "99"},          // the command's own range
        {"batch", "--out-dir", out, in, "--", "lift", "--out-dir", "x"},     // folders are the batch's
        {"batch", "--out-dir", out, in, "--", "classic", "--bank", "0"},
        {"batch", "--out-dir", out, "--jobs", "0", in, "--", "lift"},
        {"batch", "--out-dir", out, "--shard", "0/3", in, "--", "lift"},
        {"batch", "--out-dir", out, "--shard", "4/3", in, "--", "lift"},
        {"batch", "--out-dir", out, "--shard", "2", in, "--", "lift"},
        {"batch", "--out-dir", out, "--list", in, in, "--", "lift"},         // both kinds of input
        {"batch", "--out-dir", out, "--frobnicate", in, "--", "lift"},
        {"batch", "--summary", out, in},
    };
    // All cases share one out path, and each must leave it uncreated with exit status 2. That sets
    // wrong usage apart from status 1, which means that inputs failed or were left unfinished.
    for (const auto& c : cases) {
        auto r = RunCli(c);
        std::string line;
        for (const auto& a : c) line += a + " ";
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << line;
        EXPECT_FALSE(fs::exists(out)) << line;
    }
    // An array task that is not one of its array's.
    setenv("SLURM_ARRAY_TASK_ID", "5", 1);
    setenv("SLURM_ARRAY_TASK_COUNT", "4", 1);
    auto r = RunCli({"batch", "--out-dir", out, in, "--", "lift"});
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_TASK_COUNT");
    EXPECT_EQ(r.status, 2) << r.err;
}

TEST(CliBatch, ShardsOfOneFolderMergeToTheOneMachineSummary) {
    Scratch d("dk_batch_shards");
    fs::create_directories(d.Path("in"));
    std::string list;
    for (int i = 0; i < 7; ++i) {
        const std::string p = d.Write("in/p" + std::to_string(i) + ".pgm", Pgm(32, 32, i));
        list += p + "\n";
    }
    d.Write("list.txt", list);
    // One run over the whole list gives the reference. The sharded runs below write other output
    // folders but take the same input paths, so only the seconds may differ.
    auto whole = RunCli({"batch", "--out-dir", d.Path("whole"), "--list", d.Path("list.txt"), "--", "lift"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string expected = WithoutSeconds(Scratch::Read(d.Path("whole/summary.csv")));

    // By option, the last shard first: the order comes from the records.
    for (const char* k : {"3/3", "1/3", "2/3"}) {
        auto r = RunCli({"batch", "--out-dir", d.Path("sharded"), "--shard", k, "--list", d.Path("list.txt"), "--", "lift",
                         "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Seven inputs in three shards make 3 + 2 + 2, and the first shard gets the extra one.
        EXPECT_TRUE(Has(r.out, std::string(k) == "1/3" ? "\"in_shard\":3" : "\"in_shard\":2")) << r.out;
    }
    // Each shard ran only its own inputs, so the last run has to build the summary from all
    // records in the shared folder, in input order.
    EXPECT_EQ(WithoutSeconds(Scratch::Read(d.Path("sharded/summary.csv"))), expected);

    // By Slurm's array variables.
    for (const char* id : {"2", "1"}) {
        setenv("SLURM_ARRAY_TASK_ID", id, 1);
        setenv("SLURM_ARRAY_TASK_COUNT", "2", 1);
        auto r = RunCli({"batch", "--out-dir", d.Path("slurm"), "--list", d.Path("list.txt"), "--", "lift", "--json"});
        // Unset before the ASSERT, which leaves the test at once on failure and would let the
        // variables reach later tests.
        unsetenv("SLURM_ARRAY_TASK_ID");
        unsetenv("SLURM_ARRAY_TASK_COUNT");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, std::string("\"shard\":\"") + id + "/2\"")) << r.out;
    }
    EXPECT_EQ(WithoutSeconds(Scratch::Read(d.Path("slurm/summary.csv"))), expected);
}

TEST(CliBatch, GnuParallelShardsMergeToTheOneMachineSummary) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    Scratch d("dk_batch_parallel");
    Films(d, 8);
    auto whole = RunCli({"batch", "--out-dir", d.Path("whole"), d.Path("films"), "--", "lift"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Three batch processes share one output folder at the same time, each with up to two jobs.
    // parallel puts 1, 2 and 3 in place of {}, and its input is /dev/null so that it does not read
    // the test's own standard input.
    const std::string cmd = "parallel --will-cite --jobs 3 " + std::string(DK_CLI_PATH) + " batch --out-dir " +
                            d.Path("par") + " --jobs 2 --shard {}/3 " + d.Path("films") + " -- lift ::: 1 2 3 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The shards finish in no fixed order, so whichever writes the summary last must still leave
    // all eight films in it.
    EXPECT_EQ(WithoutSeconds(Scratch::Read(d.Path("par/summary.csv"))),
              WithoutSeconds(Scratch::Read(d.Path("whole/summary.csv"))));
    EXPECT_TRUE(PartFiles(d.Path("par")).empty());
}

// SIGKILL leaves no chance to tidy up: the next run must find its way anyway.
TEST(CliBatch, KilledBatchResumesToTheUninterruptedResult) {
    Scratch d("dk_batch_kill");
    Films(d, 40);
    auto whole = RunCli({"batch", "--out-dir", d.Path("whole"), "--jobs", "2", d.Path("films"), "--", "lift"});
    ASSERT_EQ(whole.status, 0) << whole.err;

    const pid_t pid = Spawn({"batch", "--out-dir", d.Path("killed"), "--jobs", "2", d.Path("films"), "--", "lift"});
    // Waiting for three of forty records puts the kill in the middle of the work: some inputs are
    // finished and others are under way or not started.
    ASSERT_TRUE(WaitForRecords(d.Path("killed"), 3));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Tells a batch that was killed from one that had already exited by itself, in which case the
    // resume would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    const int before = CountRecords(d.Path("killed"));
    EXPECT_LT(before, 40) << "the batch ended before it was killed";

    auto again = RunCli({"batch", "--out-dir", d.Path("killed"), "--jobs", "2", d.Path("films"), "--", "lift", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Every input recorded before the restart must be skipped, so finished work is neither lost
    // nor done twice.
    EXPECT_TRUE(Has(again.out, "\"skipped\":" + std::to_string(before))) << again.out;
    EXPECT_EQ(WithoutSeconds(Scratch::Read(d.Path("killed/summary.csv"))),
              WithoutSeconds(Scratch::Read(d.Path("whole/summary.csv"))));
    EXPECT_EQ(PartFiles(d.Path("killed")), std::vector<std::string>{});
    // Every result file is whole: the same bytes as the uninterrupted run's.
    for (const auto& e : fs::recursive_directory_iterator(d.Path("whole"))) {
        // result.json holds figures of its own run, such as the time taken, and so cannot match
        // byte for byte. The summaries were already compared without their seconds.
        if (!e.is_regular_file() || e.path().filename() == "result.json" || e.path().filename() == "summary.csv")
            continue;
        const std::string rel = fs::relative(e.path(), d.Path("whole")).string();
        EXPECT_EQ(Scratch::Read(d.Path("killed/" + rel)), Scratch::Read(e.path().string())) << rel;
    }
}

// SIGTERM (scancel, a shutdown): children stopped, what they half wrote removed.
TEST(CliBatch, TerminatedBatchStopsCleanly) {
    Scratch d("dk_batch_term");
    Films(d, 40);
    const pid_t pid = Spawn({"batch", "--out-dir", d.Path("out"), "--jobs", "3", d.Path("films"), "--", "lift"});
    ASSERT_TRUE(WaitForRecords(d.Path("out"), 2));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The batch must catch SIGTERM and exit by itself. The exit status read next has a meaning
    // only when this holds.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(PartFiles(d.Path("out")), std::vector<std::string>{});
    // Only finished inputs have folders; the summary lists exactly them.
    int folders = 0;
    for (const auto& e : fs::directory_iterator(d.Path("out"))) {
        if (!e.is_directory()) continue;
        ++folders;
        // A folder without a record would be the remains of an input that was stopped halfway.
        EXPECT_TRUE(fs::exists(e.path() / "result.json")) << e.path();
    }
    std::istringstream csv(Scratch::Read(d.Path("out/summary.csv")));
    // Starts at -1 so that the header line is not counted as an input.
    int rows = -1;
    for (std::string l; std::getline(csv, l);) ++rows;
    EXPECT_EQ(rows, folders);
    auto again = RunCli({"batch", "--out-dir", d.Path("out"), d.Path("films"), "--", "lift"});
    EXPECT_EQ(again.status, 0) << again.err << Scratch::Read(d.Path("out/summary.csv"));
    EXPECT_EQ(CountRecords(d.Path("out")), 40);
}

// A child that dies by a signal (a crash) fails its own input only: a child
// forked without exec (the default) as one started anew.
TEST(CliBatch, CrashingInputFailsAloneTheOthersGoOn) {
  for (const bool exec : {false, true}) {
    SCOPED_TRACE(exec ? "started anew (DORNAKELL_BATCH_EXEC=1)" : "forked");
    // The variable has to be set before Spawn, because the new process takes its environment at
    // the start; it is removed right after, so the second round does not affect other tests.
    if (exec) setenv("DORNAKELL_BATCH_EXEC", "1", 1);
    Scratch d("dk_batch_crash");
    Films(d, 29);
    SlowInput(d);
    const std::string out = d.Path("out");
    const pid_t pid = Spawn({"batch", "--out-dir", out, "--jobs", "2", d.Path("films"), "--", "lift"});
    unsetenv("DORNAKELL_BATCH_EXEC");
    // The test sends the signal itself, so the crash hits a known input while that input is being
    // analysed.
    ASSERT_TRUE(SignalChild(pid, "slow.pgm", SIGSEGV));
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string csv = Scratch::Read(out + "/summary.csv");
    int done = 0, failed = 0;
    std::string failedFolder;
    std::istringstream lines(csv);
    for (std::string l; std::getline(lines, l);) {
        // The commas on both sides tie the match to a whole column; the header has ",status,"
        // there and counts as neither.
        if (Has(l, ",done,")) ++done;
        if (Has(l, ",failed,")) {
            ++failed;
            failedFolder = l.substr(l.rfind(',') + 1);
        }
    }
    EXPECT_EQ(failed, 1) << csv;
    EXPECT_EQ(done, 29) << csv;
    EXPECT_EQ(failedFolder, "slow");
    EXPECT_TRUE(Has(Scratch::Read(out + "/" + failedFolder + "/error.txt"), "signal 11")) << failedFolder;
    // A crash is a recorded failure with a result.json of its own, unlike a child ended by
    // SIGTERM, which leaves no record.
    EXPECT_TRUE(Has(Scratch::Read(out + "/" + failedFolder + "/result.json"), "\"signal\":11"));
  }
}

// A child stopped from outside (scancel signals every process of the job):
// its input is left unfinished for the next run, not recorded as failed.
TEST(CliBatch, ChildStoppedFromOutsideIsLeftUnfinished) {
    Scratch d("dk_batch_stopped");
    Films(d, 29);
    SlowInput(d);
    const std::string out = d.Path("out");
    const pid_t pid = Spawn({"batch", "--out-dir", out, "--jobs", "2", d.Path("films"), "--", "lift"});
    // Only the child gets the signal, not the batch, which must go on with the other 29 films and
    // still exit with 1 because one input is unfinished.
    ASSERT_TRUE(SignalChild(pid, "slow.pgm", SIGTERM));
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(CountRecords(out), 29);
    EXPECT_FALSE(Has(Scratch::Read(out + "/summary.csv"), "failed"));
    auto again = RunCli({"batch", "--out-dir", out, d.Path("films"), "--", "lift", "--json"});
    EXPECT_EQ(again.status, 0) << again.err;
    // Without a record for slow.pgm a plain rerun takes it up again, with no need for
    // --retry-failed.
    EXPECT_TRUE(Has(again.out, "\"ran\":1,")) << again.out;
    EXPECT_TRUE(fs::exists(out + "/slow/result.json"));
}

// More threads than one reach the children when CPUs are idle (fewer jobs
// than CPUs, and the last inputs once none waits), forked or started anew:
// every result file is the same bytes as a lone one-thread `lift` of the
// picture, and the children's private folders go with them.
TEST(CliBatch, ResultsEqualLoneOneThreadRunsAndNothingStaysInTheTemporaryFolder) {
    Scratch d("dk_batch_same");
    // Small, odd and uneven sizes, so that the work does not divide evenly among threads.
    const struct { int w, h; } shapes[] = {{33, 17}, {64, 64}, {250, 130}, {517, 389}};
    std::vector<std::string> names;
    fs::create_directories(d.Path("in"));
    for (size_t i = 0; i < std::size(shapes); ++i) {
        names.push_back("p" + std::to_string(i));
        d.Write("in/" + names.back() + ".pgm", Pgm(shapes[i].w, shapes[i].h, static_cast<int>(i)));
    }
    fs::copy_file(kSample, d.Path("in/mammo.pgm"));
    names.push_back("mammo");
    fs::create_directories(d.Path("tmp"));
    for (const char* mode : {"forked", "exec"}) {
        // A fresh, empty TMPDIR means that whatever is found there after a run was left by that
        // run.
        setenv("TMPDIR", d.Path("tmp").c_str(), 1);
        if (std::string(mode) == "exec") setenv("DORNAKELL_BATCH_EXEC", "1", 1);
        auto r = RunCli({"batch", "--out-dir", d.Path(mode), "--jobs", "2", d.Path("in"), "--", "lift", "--levels", "3"});
        unsetenv("DORNAKELL_BATCH_EXEC");
        unsetenv("TMPDIR");
        ASSERT_EQ(r.status, 0) << mode << "\n" << r.err;
        EXPECT_TRUE(fs::is_empty(d.Path("tmp"))) << mode;
    }
    // Set only after the batches, which must stay free to use more threads; the lone runs are the
    // one-thread reference.
    setenv("DORNAKELL_THREADS", "1", 1);
    for (const auto& n : names) {
        auto r = RunCli({"lift", d.Path("in/" + n + ".pgm"), "--out-dir", d.Path("lone/" + n), "--levels", "3", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Cuts the text from "mse": up to the comma before "psnr", for example "mse":0.25, and
        // looks for exactly those characters in the batch's record. The value is thus compared as
        // printed, with no tolerance.
        const std::string mse = r.out.substr(r.out.find("\"mse\":"), r.out.find(",\"psnr\"") - r.out.find("\"mse\":"));
        for (const char* mode : {"forked", "exec"})
            EXPECT_TRUE(Has(Scratch::Read(d.Path(std::string(mode) + "/" + n + "/result.json")), mse)) << mode << " " << n;
    }
    unsetenv("DORNAKELL_THREADS");
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(d.Path("lone"))) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string rel = fs::relative(e.path(), d.Path("lone")).string();
        const std::string lone = Scratch::Read(e.path().string());
        for (const char* mode : {"forked", "exec"})
            EXPECT_TRUE(Scratch::Read(d.Path(std::string(mode) + "/" + rel)) == lone) << mode << " " << rel;
    }
    // Two files for each of the five pictures, ten in all. Without this count the loop above would
    // also pass if the lone runs had written nothing.
    EXPECT_EQ(files, 2 * static_cast<int>(names.size()));
}
