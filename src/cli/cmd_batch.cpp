// "batch": lift or classic over a collection, one child process of this same
// program per input (so a crashing input never stops the others), each result
// recorded in its own folder with result.json written last, so a killed batch
// resumes where it stopped and shards of one folder merge themselves.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "Batch.h"
#include "Cli.h"
#include "session/FdIo.h"
#include "session/SafeFile.h"
#include "session/Texts.h"
#include "session/TempDir.h"
#include "session/Threads.h"

extern char** environ;

namespace dornakell::cli {
namespace {

namespace fs = std::filesystem;
using namespace batch;
using Clock = std::chrono::steady_clock;

const char* kUsage =
    "batch --out-dir DIR [--jobs N] [--shard K/N] [--force] [--retry-failed] [--list FILE | INPUT...]\n"
    "      -- lift|classic [OPTIONS]\n"
    "batch --summary DIR\n"
    "  Runs the command on every input (a picture file, or a folder: its picture files,\n"
    "  not recursive, sorted by name; --list FILE: one path a line). Each input's results\n"
    "  go to DIR/<name>/ with the command's JSON in result.json; inputs whose result.json\n"
    "  exists are skipped unless --force (--retry-failed: also redo the failed ones).\n"
    "  --jobs N      inputs at once (default: the CPUs this process may use)\n"
    "  --shard K/N   only the inputs at positions K-1, K-1+N, ... (default: from\n"
    "                SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT when both are set)\n"
    "  --summary DIR rewrites DIR/summary.csv from every result.json under DIR\n"
    "  Exit status 1 when any input failed (see DIR/<name>/error.txt).";

constexpr size_t kMostOutput = 16u << 20;  // a command's JSON is small; more is a fault
constexpr size_t kMostErrors = 1u << 20;

volatile sig_atomic_t g_stop = 0;
extern "C" void OnStop(int) { g_stop = g_stop + 1; }

bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::string ReadSmallFile(const std::string& path, bool& ok) {
    std::ifstream f(path, std::ios::binary);
    ok = static_cast<bool>(f);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The status a finished record holds ("" when there is none or it is unreadable).
std::string RecordedStatus(const std::string& folder) {
    bool ok = false;
    const std::string text = ReadSmallFile(folder + "/result.json", ok);
    if (!ok) return "";
    const auto j = ParseJson(text);
    const JsonValue* b = j ? j->Find("batch") : nullptr;
    const JsonValue* s = b ? b->Find("status") : nullptr;
    return s && s->kind == JsonValue::Kind::String ? s->text : "unreadable";
}

// Leftovers of a run that was killed: our own part files and the codecs'
// "<file>.part-<pid>".
bool IsPartFile(const std::string& name) {
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return true;
    const size_t at = name.rfind(".part-");
    if (at == std::string::npos || at + 6 >= name.size()) return false;
    return name.find_first_not_of("0123456789", at + 6) == std::string::npos;
}

void RemovePartFiles(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && IsPartFile(it->path().filename().string())) fs::remove(it->path(), e2);
    }
}

struct Shard {
    long long k = 1, n = 1;
};

Shard ParseShard(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) throw UsageError("--shard: " + text + ": expected K/N");
    Shard s;
    s.n = ParseInt(text.substr(slash + 1), 1, 1000000, "--shard N");
    s.k = ParseInt(text.substr(0, slash), 1, s.n, "--shard K");
    return s;
}

// Slurm's array variables, for a script that passes no shard of its own.
std::optional<Shard> ShardFromSlurm() {
    const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
    const char* count = std::getenv("SLURM_ARRAY_TASK_COUNT");
    if (!id || !count || !*id || !*count) return std::nullopt;
    const char* minText = std::getenv("SLURM_ARRAY_TASK_MIN");
    const char* stepText = std::getenv("SLURM_ARRAY_TASK_STEP");
    const long long n = ParseInt(count, 1, 1000000, "SLURM_ARRAY_TASK_COUNT");
    const long long task = ParseInt(id, 0, 100000000, "SLURM_ARRAY_TASK_ID");
    const long long first = minText && *minText ? ParseInt(minText, 0, 100000000, "SLURM_ARRAY_TASK_MIN") : 1;
    const long long step = stepText && *stepText ? ParseInt(stepText, 1, 100000000, "SLURM_ARRAY_TASK_STEP") : 1;
    if (task < first || (task - first) % step != 0 || (task - first) / step >= n)
        throw UsageError("SLURM_ARRAY_TASK_ID " + std::string(id) + " is not a task of an array of " +
                         std::string(count) + " starting at " + std::to_string(first));
    return Shard{(task - first) / step + 1, n};
}

// The command's own checks of its options, in this process, before any work:
// a wrong option is a usage error of the batch, not a failure of every input.
void CheckCommandOptions(const std::string& name, const std::vector<std::string>& options) {
    const Command* cmd = nullptr;
    for (const auto& c : Commands())
        if (name == c.name) cmd = &c;
    if (!cmd || (name != "lift" && name != "classic"))
        throw UsageError("the command after -- must be lift or classic, not " + name);
    for (size_t i = 0; i < options.size(); ++i) {
        const auto& o = options[i];
        // The batch gives each run its input and folder after these options.
        if (o == "--") throw UsageError("a second -- after the command: the batch gives every input itself");
        if (o == "--out-dir" || o.rfind("--out-dir=", 0) == 0)
            throw UsageError("--out-dir after -- : the batch gives every input its own folder");
        // One fixed candidate file for every input would keep only the last.
        const std::string cand = o.rfind("--candidates=", 0) == 0 ? o.substr(13)
                                 : o == "--candidates" && i + 1 < options.size() ? options[i + 1]
                                                                                 : std::string();
        if (!cand.empty() && fs::path(cand).is_absolute())
            throw UsageError("--candidates after -- : give a file name; each input's goes into its own folder");
    }
    // A path that can be neither read nor made: the command stops at it.
    const std::string nowhere = "/dev/null/dornakell-batch-check";
    std::vector<std::string> a = {nowhere + "/input.pgm"};
    a.insert(a.end(), options.begin(), options.end());
    a.push_back("--out-dir");
    a.push_back(nowhere);
    Args args(a);
    Context check;
    std::ostringstream sink;
    std::streambuf* saved = std::cerr.rdbuf(sink.rdbuf());
    try {
        cmd->run(args, check);
    } catch (const UsageError& e) {
        std::cerr.rdbuf(saved);
        throw UsageError("-- " + name + ": " + e.what());
    } catch (...) {
    }
    std::cerr.rdbuf(saved);
}

std::string FormatClock(double seconds) {
    long long s = static_cast<long long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

// SIGTERM, SIGINT and SIGHUP, from the first child started until the summary
// is written: blocked, so they arrive only where the pool waits, and counted
// in g_stop instead of ending the program half way through a write.
class StopSignals {
public:
    StopSignals() {
        struct sigaction sa {};
        sa.sa_handler = OnStop;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &m_term);
        sigaction(SIGINT, &sa, &m_int);
        sigaction(SIGHUP, &sa, &m_hup);
        sigset_t block;
        sigemptyset(&block);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, &m_original);
    }
    ~StopSignals() {
        Drain();
        sigprocmask(SIG_SETMASK, &m_original, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGHUP, &m_hup, nullptr);
    }
    // Signals that came while blocked are counted, not left pending.
    void Drain() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
        const struct timespec now = {0, 0};
        while (sigtimedwait(&set, nullptr, &now) > 0) g_stop = g_stop + 1;
    }
    const sigset_t& Original() const { return m_original; }
    // The program's own handlers back (in a child forked without exec).
    void RestoreHandlers() const {
        sigaction(SIGTERM, &m_term, nullptr);
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGHUP, &m_hup, nullptr);
    }

private:
    struct sigaction m_term {}, m_int {}, m_hup {};
    sigset_t m_original;
};

// Records are flushed to disk by a few threads of their own: a flush costs
// milliseconds, and the pool must meanwhile go on starting and reaping
// children (with many jobs it would otherwise become the bottleneck).
class RecordWriter {
public:
    explicit RecordWriter(int threads) {
        for (int i = 0; i < threads; ++i) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (...) {
                break;  // fewer writers; none at all: Put writes itself
            }
        }
    }
    ~RecordWriter() { Finish(); }

    // error.txt first when the input failed, then result.json.
    void Put(std::string folder, std::string error, std::string record) {
        Item item{std::move(folder), std::move(error), std::move(record)};
        if (m_threads.empty()) {
            Write(item);
            return;
        }
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_queue.push_back(std::move(item));
        }
        m_wake.notify_one();
    }
    // Every record written; what could not be.
    std::vector<std::string> Finish() {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_closing = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads) t.join();
        m_threads.clear();
        std::lock_guard<std::mutex> lk(m_lock);
        return m_errors;
    }

private:
    struct Item {
        std::string folder, error, record;
    };
    void Write(const Item& item) {
        std::string why;
        // The input's outputs reach the disk before the record that says
        // they are complete (a forked child leaves their flushes to this).
        bool ok = safefile::FlushFolder(item.folder);
        if (!ok) why = texts::CannotWrite(item.folder + "/result.json");
        ok = ok && (item.error.empty() || WriteAtomically(item.folder + "/error.txt", item.error, why));
        ok = ok && WriteAtomically(item.folder + "/result.json", item.record, why);
        if (!ok) {
            std::lock_guard<std::mutex> lk(m_lock);
            m_errors.push_back(why);
        }
    }
    void Work() {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lk(m_lock);
                m_wake.wait(lk, [&] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty()) return;
                item = std::move(m_queue.front());
                m_queue.pop_front();
            }
            Write(item);
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    std::vector<std::string> m_errors;
    std::vector<std::thread> m_threads;
    bool m_closing = false;
};

// Threads of this process besides the calling one, or -1 when that cannot
// be told.
int OtherThreads() {
    DIR* d = ::opendir("/proc/self/task");
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n - 1;
}

void AddField(std::string& frame, const std::string& field) {
    const uint64_t n = field.size();
    frame.append(reinterpret_cast<const char*>(&n), sizeof n);
    frame += field;
}

// A length and its bytes; false at the end of the stream or a cut frame.
bool ReadField(int fd, std::string& field) {
    uint64_t n = 0;
    if (!ReadAll(fd, &n, sizeof n) || n > (kMostOutput << 2)) return false;
    field.resize(static_cast<size_t>(n));
    return n == 0 || ReadAll(fd, field.data(), field.size());
}

// The RecordWriter's threads in a process of their own, fed through a
// socket: the pool forks its children without exec, which is only sound
// while the forking process has no other thread. Without that process
// (none could be had, or it ended), the records are written here.
class RecordSink {
public:
    // Called while this process has no other thread.
    void Open() {
        if (OtherThreads() != 0) return;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
        const int big = 1 << 20;  // records queue up here, not in the pool
        ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        std::fflush(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // as its threads would, it goes with the batch
            if (::getppid() != parent) ::_exit(127);
            ::close(sv[0]);
            Serve(sv[1]);
        }
        ::close(sv[1]);
        if (pid < 0) {
            ::close(sv[0]);
            return;
        }
        m_fd = sv[0];
        m_pid = pid;
    }

    void Put(const std::string& folder, const std::string& error, const std::string& record) {
        if (m_fd >= 0) {
            std::string frame;
            AddField(frame, folder);
            AddField(frame, error);
            AddField(frame, record);
            if (WriteAll(m_fd, frame.data(), frame.size(), true)) return;
            // The writer is gone: what it had not written yet is lost with
            // it (those inputs are simply redone next time); the rest here.
            ::close(m_fd);
            m_fd = -1;
            m_lost = true;
        }
        m_here.Put(folder, error, record);
    }

    // Every record written; what could not be.
    std::vector<std::string> Finish() {
        std::vector<std::string> errors;
        if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_WR);
            for (std::string why; ReadField(m_fd, why);) errors.push_back(why);
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m_lost = true;
            m_pid = -1;
        }
        if (m_lost)
            errors.push_back("the process writing the records ended early; inputs whose records are missing "
                             "are done again next time");
        for (auto& why : m_here.Finish()) errors.push_back(std::move(why));
        return errors;
    }

private:
    [[noreturn]] static void Serve(int fd) {
        int code = 0;
        {
            // A flush mostly waits for the disk, and the children's are done
            // here (each input's files and folder before its record): enough
            // writers that the flushes of a whole round of inputs overlap.
            RecordWriter writer(16);
            for (;;) {
                std::string folder, error, record;
                if (!ReadField(fd, folder)) break;
                if (!ReadField(fd, error) || !ReadField(fd, record)) {
                    code = 1;
                    break;
                }
                writer.Put(std::move(folder), std::move(error), std::move(record));
            }
            std::string reply;
            for (const auto& why : writer.Finish()) AddField(reply, why);
            if (!WriteAll(fd, reply.data(), reply.size(), true)) code = 1;
        }
        // Not exit(): the batch's clean-up at exit (its private folder) is its own.
        ::_exit(code);
    }

    RecordWriter m_here{0};
    int m_fd = -1;
    pid_t m_pid = -1;
    bool m_lost = false;
};

struct Job {
    const Input* input = nullptr;
    std::string folder;   // DIR/<name>
    bool madeFolder = false;
    pid_t pid = -1;
    int out = -1, err = -1;
    std::string outText, errText;
    bool outCut = false, errCut = false;
    Clock::time_point started;
    struct timespec wallStart {};
    int slot = -1;  // its thread count in the shared page, when it has one
};

class Pool {
public:
    Pool(std::string dir, std::string command, std::vector<std::string> options, int jobs, const StopSignals& signals)
        : m_dir(std::move(dir)), m_command(std::move(command)), m_options(std::move(options)), m_jobs(jobs),
          m_childMask(signals.Original()), m_signals(signals) {}
    ~Pool() {
        if (m_slots) ::munmap(m_slots, m_slotBytes);
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int failed = 0, done = 0, interrupted = 0;
    std::vector<std::string> unrecorded;  // records that could not be written (redone next time)
    size_t total = 0, finishedBefore = 0;  // for the progress line
    long long m_count = 0;                 // inputs in the whole list, recorded with each

    void Run(const std::vector<const Input*>& todo);

private:
    bool Start(const Input* in);
    bool Postpone(Job& j);
    void Finish(Job& j, int status);
    void Abandon(Job& j);
    void Progress(bool force);
    void Note(const std::string& line);
    void ShareIdleCpus();
    void ReleaseSlot(Job& j);
    [[noreturn]] void RunHere(const std::vector<std::string>& argv, char** env, int slot,
                              const std::string& folder) noexcept;

    std::string m_dir, m_command;
    std::vector<std::string> m_options;
    int m_jobs;
    std::vector<Job> m_running;
    RecordSink m_writer;
    std::vector<std::string> m_env;
    sigset_t m_childMask;  // the mask the program started with, for the children
    const StopSignals& m_signals;
    // Children forked without exec (RunHere), unless DORNAKELL_BATCH_EXEC=1
    // asks for a new start of the program for each input.
    bool m_forkOnly = true;
    // One thread count a running child, in memory it shares with this
    // process (forked children only): the tail's idle CPUs go through it.
    std::atomic<int>* m_slots = nullptr;
    size_t m_slotBytes = 0;
    std::vector<char> m_slotUsed;
    int m_cpus = 1, m_baseThreads = 1;
    bool m_shareIdle = false;
    bool m_tty = ::isatty(2) == 1;
    Clock::time_point m_begin = Clock::now(), m_lastDraw{};
    size_t m_ranHere = 0;
    bool m_drawn = false;
};

void Pool::Note(const std::string& line) {
    if (m_drawn) std::cerr << "\r\033[K";
    std::cerr << line << "\n";
    m_drawn = false;
    Progress(true);
}

void Pool::Progress(bool force) {
    if (!m_tty) return;
    const auto now = Clock::now();
    if (!force && now - m_lastDraw < std::chrono::milliseconds(200)) return;
    m_lastDraw = now;
    const double elapsed = std::chrono::duration<double>(now - m_begin).count();
    const size_t finished = finishedBefore + static_cast<size_t>(done + failed);
    std::string line = "batch: " + std::to_string(finished) + "/" + std::to_string(total) + " done, " +
                       std::to_string(failed) + " failed, " + FormatClock(elapsed) + " elapsed";
    if (m_ranHere > 0 && finished < total) {
        const double left = elapsed / static_cast<double>(m_ranHere) * static_cast<double>(total - finished);
        line += ", about " + FormatClock(left) + " left";
    }
    std::cerr << "\r\033[K" << line << std::flush;
    m_drawn = true;
}

// False when no process could be had now (too many files or processes)
// while others run: the input waits for one of them to end.
bool Pool::Postpone(Job& j) {
    std::error_code ec;
    if (j.madeFolder) fs::remove(j.folder, ec);  // empty: nothing ran yet
    return false;
}

bool Pool::Start(const Input* in) {
    Job j;
    j.input = in;
    j.folder = m_dir + "/" + in->folder;
    j.madeFolder = !Exists(j.folder);
    std::error_code ec;
    fs::create_directories(j.folder, ec);
    // A record of an earlier run goes first, so that a stop from here on
    // leaves the input unfinished, never half old and half new.
    std::remove((j.folder + "/result.json").c_str());
    std::remove((j.folder + "/error.txt").c_str());
    RemovePartFiles(j.folder);
    j.started = Clock::now();
    clock_gettime(CLOCK_REALTIME, &j.wallStart);

    std::vector<std::string> argv = {"dornakell-cli", m_command, in->full};
    argv.insert(argv.end(), m_options.begin(), m_options.end());
    // A relative candidate file is written into the input's own folder.
    for (size_t i = 3; i < argv.size(); ++i) {
        if (argv[i] == "--candidates" && i + 1 < argv.size() && fs::path(argv[i + 1]).is_relative())
            argv[i + 1] = j.folder + "/" + argv[i + 1];
        else if (argv[i].rfind("--candidates=", 0) == 0 && fs::path(argv[i].substr(13)).is_relative())
            argv[i] = "--candidates=" + j.folder + "/" + argv[i].substr(13);
    }
    argv.insert(argv.end(), {"--out-dir", j.folder, "--json"});
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (auto& e : m_env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    int outp[2] = {-1, -1}, errp[2] = {-1, -1};
    if (::pipe2(outp, O_CLOEXEC) != 0 || ::pipe2(errp, O_CLOEXEC) != 0) {
        const int e = errno;
        for (int fd : {outp[0], outp[1], errp[0], errp[1]})
            if (fd >= 0) ::close(fd);
        if (!m_running.empty()) return Postpone(j);
        j.errText = std::string("cannot start the command: ") + std::strerror(e);
        Finish(j, -1);
        return true;
    }
    // Without exec only while this process has no other thread: a lock
    // another thread held at the fork would stay held in the child for ever.
    const bool here = m_forkOnly && OtherThreads() == 0;
    if (here && m_slots) {
        const auto free = std::find(m_slotUsed.begin(), m_slotUsed.end(), 0);
        if (free != m_slotUsed.end()) {
            *free = 1;
            j.slot = static_cast<int>(free - m_slotUsed.begin());
            m_slots[j.slot].store(m_shareIdle ? m_baseThreads : 0);
        }
    }
    if (here) {
        std::cout.flush();
        std::fflush(nullptr);  // nothing of ours is written twice
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Until exec, or in RunHere, only async-signal-safe calls (or, when
        // here, calls made safe by there being no other thread).
        // The batch's own stop handlers go before the mask opens: a stop
        // must end this child as it ends a program started anew.
        if (here) {
            for (int sig = 1; sig < NSIG; ++sig) {
                struct sigaction old {};
                if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &old) != 0) continue;
                if (!(old.sa_flags & SA_SIGINFO) && (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN))
                    continue;  // exec keeps these too
                struct sigaction dfl {};
                dfl.sa_handler = SIG_DFL;
                sigemptyset(&dfl.sa_mask);
                ::sigaction(sig, &dfl, nullptr);
            }
            m_signals.RestoreHandlers();
        }
        ::sigprocmask(SIG_SETMASK, &m_childMask, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a killed batch takes its children along
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);  // the terminal's Ctrl-C reaches the batch, which stops them
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // fd 0, its copy, stays open
        if (null >= 0) ::dup2(null, 0);
        ::dup2(outp[1], 1);
        ::dup2(errp[1], 2);
        if (here) RunHere(argv, cenv.data(), j.slot, j.folder);
        ::execve("/proc/self/exe", cargv.data(), cenv.data());
        ::_exit(127);
    }
    const int e = errno;
    ::close(outp[1]);
    ::close(errp[1]);
    if (pid < 0) {
        ReleaseSlot(j);
        ::close(outp[0]);
        ::close(errp[0]);
        if (!m_running.empty()) return Postpone(j);
        j.errText = std::string("cannot start the command: ") + std::strerror(e);
        Finish(j, -1);
        return true;
    }
    j.pid = pid;
    j.out = outp[0];
    j.err = errp[0];
    m_running.push_back(std::move(j));
    return true;
}

// The child's side of a fork without exec: what a new start of the program
// would have, then the command through the program's own main. The fork
// copied this process with one thread (checked before it), so its locks and
// heap are whole; the signals were set as exec sets them. What is still the
// parent's goes: other open files, the private folder (the child makes its
// own under TMPDIR, which is the parent's), the files a reader noted as
// inputs. The environment is the one the program would have been given.
// _exit at the end: the parent's handlers at exit and its static objects'
// destructors are not the child's; the program's own clean-up at exit (its
// private folder) and the flush of its output are done here.
void Pool::RunHere(const std::vector<std::string>& argv, char** env, int slot, const std::string& folder) noexcept {
    ::close_range(3, ~0U, 0);
    environ = env;
    TempDir::ForgetAfterFork();
    safefile::ClearInputs();
    // What a crashed sibling left in the batch's folder goes, as at a start.
    safefile::RemoveStaleLeftovers();
    // The input's outputs are flushed by the batch before its record
    // (RecordWriter), not one by one while the child holds a CPU: on a busy
    // disk the children's flushes were most of a batch's waiting.
    safefile::DeferFlushesIn(folder);
    SetThreadCountSource(slot >= 0 ? &m_slots[slot] : nullptr);
    SetProcessTitle(argv);  // ps shows the input, as for a program started anew
    const int code = Main(argv);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    TempDir::Remove();
    ::_exit(code);
}

void Pool::ReleaseSlot(Job& j) {
    if (j.slot < 0) return;
    m_slots[j.slot].store(0);
    m_slotUsed[static_cast<size_t>(j.slot)] = 0;
    j.slot = -1;
}

// No input waits any more: the CPUs the finished ones left idle go to those
// still running, evenly, never taking a thread from one (results do not
// depend on the thread count; a child reads its count at each parallel loop).
void Pool::ShareIdleCpus() {
    if (!m_shareIdle || m_running.empty()) return;
    std::vector<Job*> order;
    for (auto& j : m_running)
        if (j.slot >= 0) order.push_back(&j);
    if (order.empty()) return;
    // The spare threads to those that have most already: fewest rises.
    std::stable_sort(order.begin(), order.end(),
                     [&](const Job* a, const Job* b) { return m_slots[a->slot].load() > m_slots[b->slot].load(); });
    const int n = static_cast<int>(order.size());
    const int each = std::max(1, m_cpus / n), extra = m_cpus > n ? m_cpus % n : 0;
    for (int i = 0; i < n; ++i) {
        const int want = each + (i < extra ? 1 : 0);
        std::atomic<int>& slot = m_slots[order[static_cast<size_t>(i)]->slot];
        if (want > slot.load()) slot.store(want);
    }
}

std::string SignalText(int sig) {
    const char* name = ::strsignal(sig);
    return "ended by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
}

void Pool::Finish(Job& j, int status) {
    const double seconds = std::chrono::duration<double>(Clock::now() - j.started).count();
    ++m_ranHere;
    const bool exited = status >= 0 && WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    const int sig = status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::string out = j.outText;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    std::optional<JsonValue> json;
    if (!j.outCut) json = ParseJson(out);
    const bool isObject = json && json->kind == JsonValue::Kind::Object;
    bool ok = exited && code == 0 && isObject;

    std::string error;
    if (!ok) {
        error = j.errText;
        if (j.errCut) error += "\n(further messages cut)";
        if (error.empty() && isObject)
            if (const JsonValue* e = json->Find("error"); e && e->kind == JsonValue::Kind::String) error = e->text;
        if (!error.empty() && error.back() != '\n') error += '\n';
        if (sig) error += "dornakell-cli " + m_command + " " + SignalText(sig) + "\n";
        else if (exited) error += "dornakell-cli " + m_command + " exited with status " + std::to_string(code) + "\n";
        if (exited && code == 0) error += "its output was no JSON object\n";
    }

    char secs[32];
    std::snprintf(secs, sizeof secs, "%.3f", seconds);
    std::string record = "\"batch\":{\"input\":\"" + JsonEscape(j.input->given) + "\",\"position\":" +
                         std::to_string(j.input->position) + ",\"count\":" + std::to_string(m_count) + ",\"folder\":\"" + JsonEscape(j.input->folder) +
                         "\",\"command\":\"" + JsonEscape(m_command) + "\",\"status\":\"" +
                         (ok ? "done" : "failed") + "\",\"exit\":" + (exited ? std::to_string(code) : "null") +
                         ",\"signal\":" + (sig ? std::to_string(sig) : "null") + ",\"seconds\":" + secs + "}";
    std::string text;
    if (isObject) {
        // The command's JSON as it printed it, with the batch's record added.
        text = out.substr(0, out.size() - 1);
        text += json->members.empty() ? record + "}" : "," + record + "}";
    } else {
        std::string firstLine = error.substr(0, error.find('\n'));
        text = "{\"image\":\"" + JsonEscape(j.input->full) + "\",\"error\":\"" + JsonEscape(firstLine) +
               "\",\"messages\":[]," + record + "}";
    }
    text += "\n";

    m_writer.Put(j.folder, ok ? std::string() : error, text);
    if (ok) {
        ++done;
    } else {
        ++failed;
        Note("dornakell-cli batch: " + j.input->given + " failed (" + j.folder + "/error.txt)");
    }
}

// A child stopped by the batch: what it wrote goes, so no half-written result
// stays behind; the input is simply unfinished.
void Pool::Abandon(Job& j) {
    ++interrupted;
    std::error_code ec;
    if (j.madeFolder) {
        fs::remove_all(j.folder, ec);
        return;
    }
    RemovePartFiles(j.folder);
    for (fs::directory_iterator it(j.folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Files changed since a second before it started (timestamps are coarse).
        if (st.st_mtim.tv_sec + 1 >= j.wallStart.tv_sec) {
            std::error_code e2;
            fs::remove(it->path(), e2);
        }
    }
}

void Pool::Run(const std::vector<const Input*>& todo) {
    // Children: one thread each when the CPUs are shared out, their temporary
    // files inside this process's private folder (removed with it).
    const int cpus = AvailableCpus();
    int jobs = std::max(1, std::min<int>(m_jobs, static_cast<int>(std::max<size_t>(todo.size(), 1))));
    // Two pipes a child: never more children than open files allow.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const long long open = static_cast<long long>(std::min<rlim_t>(files.rlim_cur, 1 << 20));
        jobs = static_cast<int>(std::max(1LL, std::min<long long>(jobs, (open - 32) / 4)));
    }
    // A thread count the user set stays theirs.
    const char* own = std::getenv("DORNAKELL_THREADS");
    const bool ownThreads = own && *own;
    const std::string threads =
        "DORNAKELL_THREADS=" + (ownThreads ? std::string(own) : std::to_string(std::max(1, cpus / jobs)));
    const std::string tmp = "TMPDIR=" + TempDir::Path();
    for (char** e = environ; e && *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DORNAKELL_THREADS=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0) continue;
        m_env.push_back(v);
    }
    m_env.push_back(tmp);
    m_env.push_back(threads);
    const char* exec = std::getenv("DORNAKELL_BATCH_EXEC");
    m_forkOnly = !(exec && std::strcmp(exec, "1") == 0);
    m_cpus = cpus;
    m_baseThreads = std::max(1, cpus / jobs);
    if (m_forkOnly) {
        m_slotBytes = sizeof(std::atomic<int>) * static_cast<size_t>(jobs);
        void* page = ::mmap(nullptr, m_slotBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) {
            m_slots = new (page) std::atomic<int>[static_cast<size_t>(jobs)]();
            m_slotUsed.assign(static_cast<size_t>(jobs), 0);
            m_shareIdle = !ownThreads;
        }
    }
    // The last inputs would leave most workers idle: once fewer inputs wait
    // than there are jobs, each one started shares the CPUs out with the
    // others still waiting (results do not depend on the thread count).
    const auto tailThreads = [&](size_t waiting) {
        if (ownThreads || m_shareIdle || waiting == 0 || waiting >= static_cast<size_t>(jobs)) return threads;
        return "DORNAKELL_THREADS=" + std::to_string(std::max<size_t>(1, static_cast<size_t>(cpus) / waiting));
    };

    if (!todo.empty()) m_writer.Open();
    sigset_t waitMask = m_childMask;  // the stop signals arrive only inside ppoll
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);

    size_t next = 0;
    int stopSeen = 0;
    Clock::time_point stopAt{};
    Progress(true);
    while (next < todo.size() || !m_running.empty()) {
        if (g_stop && !stopSeen) {
            stopSeen = 1;
            stopAt = Clock::now();
            for (auto& j : m_running) ::kill(j.pid, SIGTERM);
        }
        const bool hurry = stopSeen && (g_stop > 1 || Clock::now() - stopAt > std::chrono::seconds(5));
        if (hurry && stopSeen == 1) {
            stopSeen = 2;
            for (auto& j : m_running) ::kill(j.pid, SIGKILL);
        }
        while (!g_stop && next < todo.size() && static_cast<int>(m_running.size()) < jobs) {
            m_env.back() = tailThreads(todo.size() - next);
            if (!Start(todo[next])) break;
            ++next;
        }
        if (m_running.empty()) {
            if (g_stop) break;
            continue;
        }
        std::vector<pollfd> fds;
        for (auto& j : m_running) {
            fds.push_back({j.out, j.out >= 0 ? static_cast<short>(POLLIN) : static_cast<short>(0), 0});
            fds.push_back({j.err, j.err >= 0 ? static_cast<short>(POLLIN) : static_cast<short>(0), 0});
        }
        struct timespec wait = {0, 200 * 1000 * 1000};
        const int n = ::ppoll(fds.data(), fds.size(), m_tty || stopSeen ? &wait : nullptr, &waitMask);
        if (n < 0 && errno != EINTR) break;
        char buf[65536];
        for (size_t i = 0; n > 0 && i < m_running.size(); ++i) {
            Job& j = m_running[i];
            for (int k = 0; k < 2; ++k) {
                const pollfd& p = fds[2 * i + static_cast<size_t>(k)];
                if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = ::read(p.fd, buf, sizeof buf);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (got <= 0) {
                    ::close(p.fd);
                    (k == 0 ? j.out : j.err) = -1;
                    continue;
                }
                std::string& text = k == 0 ? j.outText : j.errText;
                bool& cut = k == 0 ? j.outCut : j.errCut;
                const size_t most = k == 0 ? kMostOutput : kMostErrors;
                const size_t keep = std::min(static_cast<size_t>(got), most - std::min(most, text.size()));
                text.append(buf, keep);
                if (keep < static_cast<size_t>(got)) cut = true;
            }
        }
        for (size_t i = 0; i < m_running.size();) {
            Job& j = m_running[i];
            if (j.out >= 0 || j.err >= 0) { ++i; continue; }
            int status = 0;
            while (::waitpid(j.pid, &status, 0) < 0 && errno == EINTR) {}
            // Stopped by us, or by whoever stops jobs (scancel, a shutdown
            // signals every process): unfinished, not failed. A crash, or a
            // kill for memory, is the input's own failure and is recorded.
            int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // A child that caught the stop signal cleans up and exits with
            // 128 + its number: that is the same stop, not a failure.
            if (!sig && WIFEXITED(status)) {
                const int code = WEXITSTATUS(status);
                if (code == 128 + SIGTERM || code == 128 + SIGINT || code == 128 + SIGHUP) sig = code - 128;
            }
            const bool stopped = sig == SIGTERM || sig == SIGINT || sig == SIGHUP;
            if ((stopSeen && sig) || stopped) Abandon(j);
            else Finish(j, status);
            ReleaseSlot(j);
            m_running.erase(m_running.begin() + static_cast<long>(i));
        }
        if (next == todo.size()) ShareIdleCpus();
        Progress(false);
    }
    unrecorded = m_writer.Finish();
    for (const auto& why : unrecorded) Note("dornakell-cli batch: " + why);
    if (m_drawn) {
        Progress(true);
        std::cerr << "\n";
    }
}

std::vector<std::string> ReadList(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Failure("cannot read the list " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

int Summary(const std::string& dirText, Context& ctx) {
    const std::string dir = fs::absolute(dirText).lexically_normal().string();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw Failure("no folder " + dir);
    std::vector<Row> rows;
    std::vector<std::string> warnings;
    std::string error;
    const bool ok = RewriteSummary(dir, rows, warnings, error);
    for (const auto& w : warnings) std::cerr << "dornakell-cli batch: " << w << "\n";
    if (!ok) throw Failure(error);
    long long done = 0, failed = 0;
    for (const auto& r : rows) (r.status == "done" ? done : failed) += 1;
    ctx.out.Set("out_dir", dir);
    ctx.out.Set("summary", dir + "/summary.csv");
    ctx.out.Set("rows", static_cast<long long>(rows.size()));
    ctx.out.Set("done", done);
    ctx.out.Set("failed", failed);
    ctx.Print(dir + "/summary.csv: " + std::to_string(rows.size()) + " inputs, " + std::to_string(done) +
              " done, " + std::to_string(failed) + " failed");
    return 0;
}

int Run(Args& args, Context& ctx) {
    std::vector<std::string> raw = args.Raw();
    args.MarkAllUsed();
    const auto dash = std::find(raw.begin(), raw.end(), "--");
    std::vector<std::string> mine(raw.begin(), dash);
    std::vector<std::string> after;
    if (dash != raw.end()) after.assign(dash + 1, raw.end());

    std::optional<std::string> outDir, jobsText, shardText, listPath, summaryDir;
    bool force = false, retryFailed = false;
    std::vector<std::string> inputs;
    for (size_t i = 0; i < mine.size(); ++i) {
        const std::string& a = mine[i];
        auto value = [&](const char* name, std::optional<std::string>& into) {
            const std::string opt = std::string("--") + name;
            if (a == opt) {
                if (i + 1 >= mine.size()) throw UsageError("option " + opt + " needs a value");
                into = mine[++i];
                return true;
            }
            if (a.rfind(opt + "=", 0) == 0) {
                into = a.substr(opt.size() + 1);
                return true;
            }
            return false;
        };
        if (value("out-dir", outDir) || value("jobs", jobsText) || value("shard", shardText) ||
            value("list", listPath) || value("summary", summaryDir))
            continue;
        if (a == "--force") force = true;
        else if (a == "--retry-failed") retryFailed = true;
        else if (a.rfind("--", 0) == 0) throw UsageError("unknown option " + a);
        else inputs.push_back(a);
    }

    if (summaryDir) {
        if (outDir || jobsText || shardText || listPath || force || retryFailed || !inputs.empty() ||
            dash != raw.end())
            throw UsageError("--summary DIR takes nothing else");
        return Summary(*summaryDir, ctx);
    }
    if (!outDir || outDir->empty()) throw UsageError("--out-dir DIR is required");
    if (dash == raw.end() || after.empty()) throw UsageError("expected -- lift|classic [OPTIONS] after the inputs");
    if (listPath && !inputs.empty()) throw UsageError("give the inputs either with --list FILE or as arguments");
    if (!listPath && inputs.empty()) throw UsageError("no inputs (INPUT... or --list FILE)");
    const std::string command = after[0];
    const std::vector<std::string> options(after.begin() + 1, after.end());
    CheckCommandOptions(command, options);
    int jobs = AvailableCpus();
    if (jobsText) jobs = static_cast<int>(ParseInt(*jobsText, 1, 4096, "--jobs"));
    Shard shard;
    if (shardText) shard = ParseShard(*shardText);
    else if (auto s = ShardFromSlurm()) shard = *s;

    std::vector<Input> all = ExpandInputs(listPath ? ReadList(*listPath) : inputs);
    NameFolders(all);  // over the whole list, so every shard agrees on the names

    std::error_code ec;
    fs::create_directories(*outDir, ec);
    const std::string dir = fs::absolute(*outDir).lexically_normal().string();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw Failure("cannot use the folder " + dir);

    std::vector<const Input*> todo;
    size_t skipped = 0, skippedFailed = 0, mineCount = 0;
    for (const auto& in : all) {
        if (in.position % shard.n != shard.k - 1) continue;
        ++mineCount;
        const std::string folder = dir + "/" + in.folder;
        if (!force && Exists(folder + "/result.json")) {
            const std::string status = RecordedStatus(folder);
            if (status == "done" || (status == "failed" && !retryFailed)) {
                ++skipped;
                if (status == "failed") ++skippedFailed;
                continue;
            }
        }
        todo.push_back(&in);
    }

    StopSignals signals;
    Pool pool(dir, command, options, jobs, signals);
    pool.total = mineCount;
    pool.finishedBefore = skipped;
    pool.m_count = static_cast<long long>(all.size());
    pool.Run(todo);

    std::vector<Row> rows;
    std::vector<std::string> warnings;
    std::string error;
    const bool wrote = RewriteSummary(dir, rows, warnings, error);
    for (const auto& w : warnings) std::cerr << "dornakell-cli batch: " << w << "\n";
    if (!wrote) std::cerr << "dornakell-cli batch: " << error << "\n";
    signals.Drain();

    const long long failed = pool.failed + static_cast<long long>(skippedFailed);
    ctx.out.Set("out_dir", dir);
    ctx.out.Set("command", command);
    ctx.out.Set("shard", std::to_string(shard.k) + "/" + std::to_string(shard.n));
    ctx.out.Set("inputs", static_cast<long long>(all.size()));
    ctx.out.Set("in_shard", static_cast<long long>(mineCount));
    ctx.out.Set("ran", static_cast<long long>(pool.done + pool.failed));
    ctx.out.Set("skipped", static_cast<long long>(skipped));
    ctx.out.Set("done", static_cast<long long>(pool.done));
    ctx.out.Set("failed", failed);
    ctx.out.Set("interrupted", static_cast<long long>(pool.interrupted));
    ctx.out.Set("summary", dir + "/summary.csv");
    ctx.Print("batch: " + std::to_string(mineCount) + " inputs, " + std::to_string(pool.done) + " done, " +
              std::to_string(skipped) + " skipped, " + std::to_string(failed) + " failed; " + dir + "/summary.csv");
    if (g_stop) throw Failure("stopped by a signal; " + std::to_string(pool.interrupted) +
                              " inputs left unfinished (run the same batch again to resume)");
    if (!pool.unrecorded.empty())
        throw Failure(std::to_string(pool.unrecorded.size()) +
                      " results could not be recorded; those inputs are done again next time");
    if (pool.interrupted > 0)
        throw Failure(std::to_string(pool.interrupted) +
                      " inputs were stopped by a signal from outside and are left unfinished "
                      "(run the same batch again to do them)");
    if (!wrote) throw Failure("");
    return failed > 0 ? 1 : 0;
}

Register reg({"batch", "lift or classic over a collection: resumable, sharded, one folder per input", kUsage,
              Run});

} // namespace
} // namespace dornakell::cli
