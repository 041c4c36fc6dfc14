#include "session/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "session/ExitSignals.h"
#include "session/TempDir.h"

namespace dornakell::safefile {
namespace {

std::mutex g_mutex;
std::set<std::string> g_parts;                          // part files open now
std::vector<std::pair<dev_t, ino_t>> g_inputs;          // the command's inputs
std::atomic<unsigned long> g_counter{0};
bool g_ending = false;                                  // no new part files

// The part files again, for the signal handler: fixed slots it can read
// without a lock or an allocation. 0 free, 1 being filled, 2 a path.
constexpr int kSlots = 64;
char g_slotPath[kSlots][PATH_MAX];
std::atomic<int> g_slotState[kSlots];

int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slotState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slotPath[i], path.c_str(), path.size() + 1);
            g_slotState[i].store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int& slot) {
    if (slot >= 0) g_slotState[slot].store(0, std::memory_order_release);
    slot = -1;
}

constexpr const char* kPartPrefix = ".dornakell-";
constexpr const char* kPartSuffix = ".part";
constexpr const char* kJournal = "parts.list";
constexpr const char* kRenames = "renames";  // renames-N: a group's pending renames

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows symbolic links, also one whose target does not exist, to the
// path that is to be written. Empty when the chain loops.
std::string Resolve(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return {};
        std::string link(buf.data(), static_cast<size_t>(n));
        p = link[0] == '/' ? link : FolderOf(p) + "/" + link;
    }
    return {};
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FsyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    (void)::fsync(dfd);
    ::close(dfd);
}

// The folder whose files skip their flushes (DeferFlushesIn), by device
// and inode so that any spelling of its path matches.
bool g_deferSet = false;
dev_t g_deferDev = 0;
ino_t g_deferIno = 0;

bool FlushesDeferredIn(const std::string& folder) {
    if (!g_deferSet) return false;
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && st.st_dev == g_deferDev && st.st_ino == g_deferIno;
}

bool InPrivateFolder(const std::string& folder) {
    try {
        return TempDir::Owns(folder + "/x");
    } catch (...) {
        return false;
    }
}

// The part's path goes into the private folder's list, so that a later
// start can remove it when this process was killed before it could.
void Journal(const std::string& part) {
    try {
        const int fd = ::open(TempDir::File(kJournal).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::string line = part + "\n";
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
    }
}

bool MatchesInput(const struct stat& st) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [dev, ino] : g_inputs)
        if (dev == st.st_dev && ino == st.st_ino) return true;
    return false;
}

} // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& path, bool durable) {
    Abandon();
    failed_ = false;
    why_ = Refusal::None;
    durable_ = durable;
    target_ = Resolve(path);
    if (target_.empty()) {
        why_ = Refusal::NoFolder;
        return false;
    }
    const std::string folder = FolderOf(target_);
    if (!IsDir(folder)) {
        why_ = Refusal::NoFolder;
        return false;
    }
    mode_t mode = 0666;  // the umask applies, as for a new file
    struct stat st {};
    const bool existed = ::stat(target_.c_str(), &st) == 0;
    if (existed) {
        if (!S_ISREG(st.st_mode)) {
            why_ = Refusal::NotRegular;
            return false;
        }
        if (MatchesInput(st)) {
            why_ = Refusal::IsInput;
            return false;
        }
        // As cp: a file this user may not write is not replaced either.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            why_ = Refusal::NotWritable;
            return false;
        }
        mode = st.st_mode & 07777;
    }
    // A short name of its own, whatever the target's length (NAME_MAX).
    const std::string name = kPartPrefix + std::to_string(static_cast<long>(::getpid())) + "-" +
                             std::to_string(g_counter.fetch_add(1)) + kPartSuffix;
    part_ = folder + "/" + name;
    // O_EXCL: never write through something already lying under that name.
    // Listed before it exists, so that a kill at any moment leaves nothing
    // a later start cannot find.
    const bool journal = !InPrivateFolder(folder);
    if (!journal || FlushesDeferredIn(folder)) durable_ = false;  // goes with the folder anyway, or flushed later
    // Made and listed at once, so that the clean-up at a signal either sees
    // it or stops it from being made.
    slot_ = ClaimSlot(part_);  // before the file exists: a signal never misses it
    int fd = -1;
    {
        // A stop's clean-up removes the file once made, or it is not made.
        const exitsignals::Guarded guarded;
        if (exitsignals::Received()) {
            errno = EINTR;
        } else {
            if (journal) Journal(part_);
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_ending) errno = EINTR;
            else fd = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : mode);
            if (fd >= 0) g_parts.insert(part_);
        }
    }
    if (fd < 0) {
        why_ = errno == EACCES || errno == EROFS || errno == EPERM ? Refusal::NotWritable : Refusal::Io;
        ReleaseSlot(slot_);
        part_.clear();
        return false;
    }
    if (existed) (void)::fchmod(fd, mode);  // keep it exactly, whatever the umask
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        why_ = Refusal::Io;
        Abandon();
        return false;
    }
    return true;
}

bool AtomicFile::Write(const void* data, size_t n) {
    if (!file_ || failed_) return false;
    if (n && std::fwrite(data, 1, n, file_) != n) {
        failed_ = true;
        why_ = Refusal::Io;
    }
    return !failed_;
}

bool AtomicFile::Finish() {
    if (finished_) return !failed_;
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0;
    if (ok && durable_) ok = ::fsync(::fileno(file_)) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (!ok) {
        why_ = Refusal::Io;
        Abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool AtomicFile::Commit() { return Finish() && Rename(); }

bool AtomicFile::Rename() {
    if (!finished_ || part_.empty()) return false;
    if (::rename(part_.c_str(), target_.c_str()) != 0) {
        why_ = Refusal::Io;
        Abandon();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_parts.erase(part_);
    }
    ReleaseSlot(slot_);
    part_.clear();
    finished_ = false;
    if (durable_) FsyncFolder(FolderOf(target_));
    return true;
}

void AtomicFile::Abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    finished_ = false;
    if (!part_.empty()) {
        ::unlink(part_.c_str());
        std::lock_guard<std::mutex> lock(g_mutex);
        g_parts.erase(part_);
        part_.clear();
    }
    ReleaseSlot(slot_);
}

AtomicFile& FileGroup::Add() {
    owned_.push_back(std::make_unique<AtomicFile>());
    members_.push_back(owned_.back().get());
    return *owned_.back();
}

void FileGroup::AbandonAll() {
    for (AtomicFile* f : members_) f->Abandon();
    members_.clear();
    owned_.clear();
}

bool FileGroup::CommitAll() {
    for (AtomicFile* f : members_)
        if (!f->Finish()) {
            AbandonAll();
            return false;
        }
    bool ok = true;
    std::set<std::string> folders;
    std::string list;
    {
        // A stop waits for the renames (the part files are the new files'
        // contents: removing some would mix old and new); once its clean-up
        // has begun no group starts renaming.
        const exitsignals::Guarded guarded;
        if (exitsignals::Received()) {
            AbandonAll();
            return false;
        }
        // What is to be renamed, listed before the first rename: a kill among
        // the renames leaves the list, and the next start completes them.
        std::string plan;
        for (AtomicFile* f : members_) plan += f->part_ + '\t' + f->target_ + '\n';
        if (members_.size() > 1) {
            try {
                list = TempDir::File(std::string(kRenames) + "-" + std::to_string(g_counter.fetch_add(1)));
            } catch (...) {
                list.clear();
            }
            if (!list.empty()) {
                plan += "end\n";
                // The list is complete (ends in "end") before any rename.
                const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    const bool whole = ::write(fd, plan.data(), plan.size()) == static_cast<ssize_t>(plan.size());
                    ::close(fd);
                    if (!whole) ::unlink(list.c_str());
                }
            }
        }
        for (AtomicFile* f : members_) {
            const bool durable = f->durable_;
            const std::string folder = FolderOf(f->target_);
            // Each rename on its own; the folders are flushed once at the end.
            f->durable_ = false;
            if (!f->Rename()) ok = false;
            else if (durable) folders.insert(folder);
        }
    }
    for (const auto& folder : folders) FsyncFolder(folder);
    if (!list.empty()) ::unlink(list.c_str());
    members_.clear();
    owned_.clear();
    return ok;
}

void DeferFlushesIn(const std::string& folder) {
    struct stat st {};
    g_deferSet = !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    g_deferDev = g_deferSet ? st.st_dev : 0;
    g_deferIno = g_deferSet ? st.st_ino : 0;
}

bool FlushFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    bool ok = true;
    if (DIR* dir = ::fdopendir(::dup(dfd))) {
        while (const dirent* e = ::readdir(dir)) {
            // Regular files only: never through a link, never opening a
            // special file (opening some has effects of its own).
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) != 0) ok = false;
            ::close(fd);
        }
        ::closedir(dir);
    } else {
        ok = false;
    }
    if (::fsync(dfd) != 0) ok = false;
    ::close(dfd);
    return ok;
}

bool WriteWhole(const std::string& path, const void* data, size_t n, bool durable, Refusal* why) {
    AtomicFile f;
    const bool ok = f.Open(path, durable) && f.Write(data, n) && f.Commit();
    if (why) *why = f.Why();
    return ok;
}

void NoteInput(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inputs.emplace_back(st.st_dev, st.st_ino);
}

void ClearInputs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inputs.clear();
}

bool IsNotedInput(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && MatchesInput(st);
}

void RemoveOpenParts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& p : g_parts) ::unlink(p.c_str());
    g_parts.clear();
    g_ending = true;
}

void RemoveOpenPartsInHandler() {
    for (int i = 0; i < kSlots; ++i)
        if (g_slotState[i].load(std::memory_order_acquire) == 2) ::unlink(g_slotPath[i]);
}

void RemoveStaleLeftovers() {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base && *base ? base : "/tmp";
    DIR* d = ::opendir(root.c_str());
    if (!d) return;
    const uid_t me = ::geteuid();
    std::vector<std::pair<std::string, long>> stale;
    while (const dirent* e = ::readdir(d)) {
        // dornakell-PID-XXXXXX, made by TempDir.
        const char* name = e->d_name;
        if (std::strncmp(name, "dornakell-", 10) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name + 10, &end, 10);
        if (pid <= 0 || !end || *end != '-' || std::strlen(end + 1) != 6) continue;
        if (pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to tell
        const std::string folder = root + "/" + name;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
        stale.emplace_back(folder, pid);
    }
    ::closedir(d);
    for (const auto& [folder, pid] : stale) {
        const std::string prefix = std::string(kPartPrefix) + std::to_string(pid) + "-";
        auto isPart = [&](const std::string& path) {
            const std::string leaf = path.substr(path.rfind('/') + 1);
            struct stat st {};
            return leaf.rfind(prefix, 0) == 0 && leaf.size() > std::strlen(kPartSuffix) &&
                   leaf.compare(leaf.size() - std::strlen(kPartSuffix), std::string::npos, kPartSuffix) == 0 &&
                   ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me;
        };
        // A group killed among its renames: the rest of them are done, so
        // that its files are all new (a list without its "end" was cut
        // short before any rename and is ignored).
        if (DIR* fd = ::opendir(folder.c_str())) {
            std::vector<std::string> lists;
            while (const dirent* e = ::readdir(fd))
                if (std::strncmp(e->d_name, kRenames, std::strlen(kRenames)) == 0) lists.push_back(folder + "/" + e->d_name);
            ::closedir(fd);
            for (const auto& l : lists) {
                std::ifstream in(l);
                std::vector<std::pair<std::string, std::string>> moves;
                bool complete = false;
                for (std::string line; std::getline(in, line);) {
                    if (line == "end") { complete = true; break; }
                    const size_t tab = line.find('\t');
                    if (tab != std::string::npos) moves.emplace_back(line.substr(0, tab), line.substr(tab + 1));
                }
                if (!complete) continue;
                for (const auto& [part, target] : moves)
                    if (isPart(part)) (void)::rename(part.c_str(), target.c_str());
            }
        }
        // Only part files of that process's own name pattern, owned by us.
        std::ifstream list(folder + "/" + kJournal);
        for (std::string line; std::getline(list, line);)
            if (isPart(line)) ::unlink(line.c_str());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

} // namespace dornakell::safefile
