#include "session/ExitSignals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "session/SafeFile.h"
#include "session/TempDir.h"

namespace dornakell::exitsignals {
namespace {

constexpr int kStops[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> g_signal{0};
std::atomic<int> g_guarded{0};  // Guarded stretches under way

void OnSignal(int sig) {
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, sig)) return;  // already ending
    // Other threads run on: those inside a guarded stretch finish it (a few
    // system calls; bounded all the same, at 10 s), later ones see the signal.
    for (int i = 0; i < 10000 && g_guarded.load() > 0; ++i) {
        const timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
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
    for (int sig : kStops) sigaction(sig, &sa, nullptr);
}

int Received() { return g_signal.load(); }

Guarded::Guarded() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : kStops) sigaddset(&stops, sig);
    ::pthread_sigmask(SIG_BLOCK, &stops, &m_before);
    g_guarded.fetch_add(1);
}

Guarded::~Guarded() {
    g_guarded.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

} // namespace dornakell::exitsignals
