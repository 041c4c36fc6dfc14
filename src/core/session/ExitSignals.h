#pragma once
// SIGTERM, SIGINT and SIGHUP end the program cleanly: the handler removes
// the part files being written and the private folder, with system calls
// alone on buffers made beforehand (no lock, no allocation: a thread of the
// program would make a forked decoder's memory limit fail), and ends the
// process with 128 + the signal's number.
namespace dornakell::exitsignals {

// Installs the handlers (once). Also removes what earlier processes of this
// program, now gone, left behind.
void Install();
// The signal that asked the program to end, or 0.
int Received();

} // namespace dornakell::exitsignals
