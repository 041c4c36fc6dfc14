#include "session/ExitSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "session/SafeFile.h"
#include "session/TempDir.h"

namespace dornakell::exitsignals {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
std::function<void(int)> g_onSignal;

void OnSignal(int sig) {
    // Only what is safe in a handler: record it and wake the watcher.
    int expected = 0;
    g_signal.compare_exchange_strong(expected, sig);
    const unsigned char b = static_cast<unsigned char>(sig);
    const int saved = errno;
    (void)!::write(g_pipe[1], &b, 1);
    errno = saved;
}

[[noreturn]] void CleanUpAndEnd(int sig) {
    safefile::RemoveOpenParts();
    TempDir::Remove();
    ::_exit(128 + sig);
}

void Watch() {
    unsigned char b = 0;
    while (::read(g_pipe[0], &b, 1) != 1) {
    }
    const int sig = g_signal.load();
    if (g_onSignal) {
        g_onSignal(sig);
        // The program ends itself; if it cannot (a long computation holds
        // its loop), it is ended here, clean all the same.
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    CleanUpAndEnd(sig);
}

} // namespace

void Install(std::function<void(int)> onSignal) {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    safefile::RemoveStaleLeftovers();
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    g_onSignal = std::move(onSignal);
    // The watcher blocks the signals, so they reach the threads that work
    // (and a caller that waits for them in sigtimedwait still gets them).
    sigset_t all, old;
    sigemptyset(&all);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread(Watch).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int Received() { return g_signal.load(); }

} // namespace dornakell::exitsignals
