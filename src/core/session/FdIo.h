#pragma once
// Whole reads and writes on a file descriptor (a pipe or a socket between the
// program's processes), going on through interruptions by signals.
#include <cstddef>

namespace dornakell {

// Writes all n bytes; false on an error or when the other end is gone. On a
// socket (socket = true) a gone reader is that error, never a SIGPIPE.
bool WriteAll(int fd, const void* data, size_t n, bool socket = false);
// Reads exactly n bytes; false on an error or an end of stream before them.
bool ReadAll(int fd, void* data, size_t n);

} // namespace dornakell
