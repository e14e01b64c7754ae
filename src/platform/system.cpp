// The operating system as the run time sees it: version, environment, code base, signals.
#include "platform/system.h"

#include <csignal>
#include <cstddef>

#include <signal.h>
#include <unistd.h>

#include "platform/terminal.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): not every C library declares it

namespace platform {

namespace {

// Signals from outside, and crashes. Either way the terminal is given back and the signal then
// ends the process as it would have without us. SIGWINCH belongs to the terminal.
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kHandledCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

struct sigaction gSavedActions[kHandledCount];
bool gHandlerInstalled[kHandledCount] = {};
bool gInstalled = false;

volatile std::sig_atomic_t gEnding = 0;

extern "C" void onFatalSignal(int sig) {
    // A second signal (a fault inside the restoring, say) while we end: no further attempts.
    if (gEnding) _exit(128 + sig);
    gEnding = 1;
    emergencyRestoreTerminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its handler runs: raise it again and let it through.
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);  // only if the default action did not end the process
}

}  // namespace

SystemVersion systemVersion() {
    // Every system this runs on offers all the run time needs of a version 2.10 or later.
    return {5, 0};
}

const char* const* processEnvironment() {
    static const char* const kEmpty[] = {nullptr};
    if (environ == nullptr) return kEmpty;
    return environ;
}

std::uint16_t codeBase() {
    // The paragraph (address / 16) at which a function of the program was loaded, in 16 bits:
    // fixed for the run, different between builds and, with address-space randomisation, between
    // runs.
    const auto address = reinterpret_cast<std::uintptr_t>(&codeBase);
    return static_cast<std::uint16_t>((address >> 4) & 0xFFFFu);
}

void installSignalHandlers() {
    if (gInstalled) return;
    // A write to a closed pipe fails with EPIPE and becomes a run-time error instead of ending
    // the process. It stays ignored to the very end, as the last flush of the output comes after
    // the handlers are removed.
    signal(SIGPIPE, SIG_IGN);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (std::size_t i = 0; i < kHandledCount; ++i) {
        const int sig = kHandledSignals[i];
        if (sigaction(sig, nullptr, &gSavedActions[i]) != 0) continue;
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (gSavedActions[i].sa_handler == SIG_IGN) continue;
        gHandlerInstalled[i] = sigaction(sig, &action, nullptr) == 0;
    }
    gInstalled = true;
}

void removeSignalHandlers() {
    if (!gInstalled) return;
    for (std::size_t i = 0; i < kHandledCount; ++i) {
        if (gHandlerInstalled[i]) sigaction(kHandledSignals[i], &gSavedActions[i], nullptr);
        gHandlerInstalled[i] = false;
    }
    gInstalled = false;
}

}  // namespace platform
