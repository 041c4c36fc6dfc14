#include "session/TempDir.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "session/ExitSignals.h"

namespace dornakell {
namespace {

std::string g_path;
char g_cpath[4096];  // g_path for the signal handler
std::mutex g_lock;
bool g_made = false;
bool g_removeAtExit = false;

void Make() {
    const char* base = std::getenv("TMPDIR");
    // The process id in the name lets a later start tell a folder whose
    // process is gone (killed before it could remove it).
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dornakell-" +
                       std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    bool made;
    {
        // A stop's clean-up never finds the folder made but not yet named.
        const exitsignals::Guarded guarded;
        made = ::mkdtemp(buf.data()) != nullptr;  // mode 0700
        if (made && std::strlen(buf.data()) < sizeof g_cpath) std::memcpy(g_cpath, buf.data(), std::strlen(buf.data()) + 1);
    }
    if (!made) throw std::runtime_error("Cannot create a temporary folder under " + tmpl);
    g_path = buf.data();
    if (!g_removeAtExit) std::atexit([] { TempDir::Remove(); });
    g_removeAtExit = true;
}

} // namespace

const std::string& TempDir::Path() {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!g_made) {
        Make();
        g_made = true;
    }
    return g_path;
}

void TempDir::ForgetAfterFork() {
    g_made = false;
    g_cpath[0] = '\0';
    g_path.clear();
}

std::string TempDir::File(const std::string& name) { return Path() + "/" + name; }

bool TempDir::Owns(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    auto canon = std::filesystem::weakly_canonical(parent, ec);
    if (ec) return false;
    auto mine = std::filesystem::weakly_canonical(Path(), ec);
    return !ec && canon == mine;
}

void TempDir::RemoveInHandler() {
    if (!g_cpath[0]) return;
    // Other threads run on while this one cleans up: a file one of them was
    // just making is swept on the next round (bounded, at about 0.2 s).
    for (int round = 0; round < 200; ++round) {
        SweepInHandler();
        if (::rmdir(g_cpath) == 0 || errno != ENOTEMPTY) return;
        const timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
}

void TempDir::SweepInHandler() {
    const int fd = ::open(g_cpath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buf[8192];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
                unsigned short reclen;
                std::memcpy(&reclen, buf + off + 16, sizeof reclen);
                const char* name = buf + off + 19;
                if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                    ::unlinkat(fd, name, 0);
                off += reclen;
            }
        }
        ::close(fd);
    }
}

void TempDir::Remove() {
    if (g_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_path, ec);
}

} // namespace dornakell
