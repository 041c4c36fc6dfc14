#include "session/TempDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace dornakell {
namespace {

std::string g_path;
std::once_flag g_once;

void Make() {
    const char* base = std::getenv("TMPDIR");
    // The process id in the name lets a later start tell a folder whose
    // process is gone (killed before it could remove it).
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dornakell-" +
                       std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))  // mkdtemp makes the folder with mode 0700
        throw std::runtime_error("Cannot create a temporary folder under " + tmpl);
    g_path = buf.data();
    std::atexit([] { TempDir::Remove(); });
}

} // namespace

const std::string& TempDir::Path() {
    std::call_once(g_once, Make);
    return g_path;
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

void TempDir::Remove() {
    if (g_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_path, ec);
}

} // namespace dornakell
