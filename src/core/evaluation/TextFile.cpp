/*
 * File access and output formatting on top of POSIX calls. Both readers open a path, check the
 * open descriptor and only then read, so the check and the read concern the same file. Writing is
 * left to safefile::WriteWhole, and the formatting functions keep no state.
 */
#include "evaluation/TextFile.h"

#include "session/SafeFile.h"
#include "session/Texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace dornakell::evaluation {

// out is assigned only on success; after a failure it still holds what the caller had in it.
bool ReadTextFile(const std::string& path, long long maxBytes, std::string& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Opened without blocking so a FIFO cannot stall the read; then it must
    // be a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    // Checked before the buffer is allocated, so the size of a file cannot demand more memory than
    // maxBytes.
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail("file too large (" + std::to_string(st.st_size) + " bytes)");
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // One read may return fewer bytes than asked for or be interrupted by a signal, so it repeats
    // until the size seen by fstat is reached.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail(std::string("cannot read: ") + std::strerror(errno));
        }
        // The file became shorter after fstat; the text is then cut to the bytes really read.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    out = std::move(text);
    return true;
}

// Makes a single read and reports no error. A folder also gives an empty string, which lets
// ReadTruth call this before it knows what kind of path it has.
std::string ReadTextHead(const std::string& path, size_t n) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(n);
        const ssize_t got = ::read(fd, head.data(), n);
        head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    ::close(fd);
    return head;
}

bool WriteTextAtomically(const std::string& path, const std::string& text, std::string* error) {
    if (safefile::WriteWhole(path, text.data(), text.size())) return true;
    if (error) *error = texts::CannotWrite(path);
    return false;
}

std::string Number9(double v) {
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(v)) return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string JsonString(const std::string& s) {
    std::string o = "\"";
    for (const unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                o += b;
            } else {
                o += static_cast<char>(c);
            }
        }
    }
    return o + "\"";
}

} // namespace dornakell::evaluation
