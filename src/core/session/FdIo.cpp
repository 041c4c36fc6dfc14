/*
 * Repeats partial transfers, moving the pointer on and lowering the count until nothing is left,
 * so a false result may come after some bytes have already passed.
 */
#include "session/FdIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace dornakell {

bool WriteAll(int fd, const void* data, size_t n, bool socket) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t k = ::read(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        // Zero means end of stream, which sets no errno.
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

} // namespace dornakell
