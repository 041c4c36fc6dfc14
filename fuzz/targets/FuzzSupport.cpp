/*
 * Gives the fuzz targets their common ground: a list they enter themselves in at start-up, one
 * input folder per process, and checks to run once a reader is done. A target writes its bytes
 * with WriteInput, hands the path to the reader, then asks whether a descriptor or a temporary
 * file was left behind. A failed check throws InvariantBroken through Fail.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <optional>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "gray/PgmFile.h"
#include "session/TempDir.h"

namespace dornakell::fuzz {

bool PgmClaimsAtMost(const std::string& path, long long maxPixels, long long maxSide) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    PgmByteReader rd(f);
    std::optional<long long> w, h;
    if (rd.ReadMagic()) {
        w = rd.ReadNumber();
        if (w) h = rd.ReadNumber();
    }
    std::fclose(f);
    if (!w || !h) return true;
    // The sides are tested first, so a huge claimed side is refused before the multiplication
    // could overflow.
    return *w <= maxSide && *h <= maxSide && *w * *h <= maxPixels;
}

std::vector<Target>& Registry()
{
    // Built on the first call, so registrars in other source files may run in any order during
    // static initialisation.
    static std::vector<Target> targets;
    return targets;
}

Registrar::Registrar(const char* name, Entry entry)
{
    Registry().push_back({name, entry});
}

void Fail(const std::string& what, const char* file, int line)
{
    throw InvariantBroken(what + " (" + file + ":" + std::to_string(line) + ")");
}

const std::string& InputDir()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/dk-fuzz-input-XXXXXX";
        // mkdtemp replaces the X's inside templ itself, so the folder's name is taken from templ
        // only afterwards.
        if (!::mkdtemp(templ.data()))
            Fail("cannot make the input folder " + templ, __FILE__, __LINE__);
        auto* made = new std::string(templ);
        std::atexit([] { RemoveInputDir(); });
        return made;
    }();
    return *dir;
}

void RemoveInputDir()
{
    const std::string& dir = InputDir();
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                ::unlink((dir + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(dir.c_str());
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = InputDir() + "/" + name;
    // Mode "wb" empties the file first, so a short input keeps no tail of a longer one written
    // before it.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write the input file " + path, __FILE__, __LINE__);
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::fclose(f);
        Fail("cannot write the input file " + path, __FILE__, __LINE__);
    }
    std::fclose(f);
    return path;
}

int LowestFreeDescriptor()
{
    // Not dup(2): libFuzzer closes the standard streams (-close_fd_mask).
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd;
}

void CheckNoDescriptorLeak(int /*lowestBefore*/)
{
    // Looks for descriptors on the files the readers were given (the input
    // folder) or wrote (the private folder), rather than at a count: the
    // thread pool's threads may briefly hold descriptors of their own.
    const std::string inputs = InputDir() + "/";
    // The closing slash keeps a sibling folder whose name merely starts the same from matching.
    const std::string temps = TempDir::Path() + "/";
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    std::string open;
    while (const dirent* e = ::readdir(dir)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        // The entries "." and ".." are no links, so readlink fails on them and they are skipped
        // here.
        if (n <= 0)
            continue;
        target[n] = '\0';
        const std::string t = target;
        if (t.rfind(inputs, 0) == 0 || t.rfind(temps, 0) == 0) {
            open = t;
            break;
        }
    }
    ::closedir(dir);
    // Fail throws, so the folder is closed before this point; otherwise the check would leak a
    // descriptor itself.
    if (!open.empty())
        Fail("a file was left open: " + open, __FILE__, __LINE__);
}

void CheckNoTemporaryLeftovers(bool (*mustBeGone)(const std::string& path))
{
    DIR* dir = ::opendir(TempDir::Path().c_str());
    if (!dir)
        return;
    // Names are gathered before anything is deleted, because readdir need not give a steady
    // listing while entries vanish.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::string left;
    for (const auto& name : names) {
        const std::string path = TempDir::File(name);
        if (left.empty() && mustBeGone(path))
            left = name;
        // Removed either way, so that one finding does not repeat for every input.
        ::unlink(path.c_str());
    }
    if (!left.empty())
        Fail("temporary file left behind: " + left, __FILE__, __LINE__);
}

uint8_t Reader::Byte()
{
    // Past the end this yields 0 and leaves m_pos alone, so m_pos never exceeds m_size and
    // RestSize cannot wrap around.
    return m_pos < m_size ? m_data[m_pos++] : 0;
}

int16_t Reader::Int16()
{
    // Separate statements fix the order of the two reads. Bytes 01 04 give 0x0401, which is 1025,
    // and FF FF gives -1.
    const unsigned lo = Byte();
    const unsigned hi = Byte();
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int Bounded(int16_t value, int limit)
{
    // With limit 1024, 1025 becomes 0 and 2000 becomes 975, while -1 passes unchanged.
    return value <= limit ? value : value % (limit + 1);
}

} // namespace dornakell::fuzz
