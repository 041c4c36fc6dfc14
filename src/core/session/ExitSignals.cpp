#include "session/ExitSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "session/SafeFile.h"
#include "session/TempDir.h"

namespace dornakell::exitsignals {
namespace {

std::atomic<int> g_signal{0};

void OnSignal(int sig) {
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, sig)) return;  // already ending
    safefile::RemoveOpenPartsInHandler();
    TempDir::RemoveInHandler();
    ::_exit(128 + sig);
}

} // namespace

void Install() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    safefile::RemoveStaleLeftovers();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigfillset(&sa.sa_mask);  // one clean-up at a time
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int Received() { return g_signal.load(); }

} // namespace dornakell::exitsignals
