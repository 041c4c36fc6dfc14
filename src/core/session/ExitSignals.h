#pragma once
// SIGTERM, SIGINT and SIGHUP end the program cleanly: the handler removes
// the part files being written and the private folder, with system calls
// alone on buffers made beforehand (no lock, no allocation: a thread of the
// program would make a forked decoder's memory limit fail), and ends the
// process with 128 + the signal's number.
#include <signal.h>

namespace dornakell::exitsignals {

// Installs the handlers (once). Also removes what earlier processes of this
// program, now gone, left behind.
void Install();
// The signal that asked the program to end, or 0. Once it is set, a
// clean-up has begun (or is about to): nothing it would have to remove is
// to be made any more.
int Received();

// A stretch of work a stop's clean-up must not cut into — making a file the
// clean-up removes, renaming a group of results: the stop signals are held
// back on this thread meanwhile, and a handler running on another thread
// waits (bounded) for every such stretch to end before it cleans up. Check
// Received() inside the stretch before making anything.
class Guarded {
public:
    Guarded();
    ~Guarded();
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

private:
    sigset_t m_before;
};

} // namespace dornakell::exitsignals
