#pragma once
// SIGTERM, SIGINT and SIGHUP end the program through its own clean-up: the
// handler only records the signal (a byte down a self-pipe); a watcher
// thread then removes the part files and the private folder and ends the
// process with 128 + the signal's number. A program with an event loop can
// ask to be told first (onSignal), and ends itself on its normal exit path;
// when it has not done so within a few seconds the watcher ends it.
#include <functional>

namespace dornakell::exitsignals {

// Installs the handlers and starts the watcher (once). Also removes what
// earlier processes of this program, now gone, left behind.
void Install(std::function<void(int)> onSignal = {});
// The signal that asked the program to end, or 0.
int Received();

} // namespace dornakell::exitsignals
