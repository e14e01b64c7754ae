// The signals of the run: one list, one handler for each kind of action.
#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

namespace {

enum class Action : std::uint8_t {
    End,       // from outside: the terminal given back, then the end by the signal
    Fault,     // raised by a failing instruction: the same, but never held
    Stop,      // the terminal given back for the stop, taken again at the continue
    Continue,  // the key wait woken: the terminal is taken again
    Resize,    // the key wait woken: the screen follows the window's size
    Ignore,    // a failing write instead of the end of the process
};

struct Entry {
    int sig;
    Action action;
};

// Every signal whose default action ends or stops the process, and those the terminal follows.
// The real-time signals (their range is known only at run time) are ended like End.
constexpr Entry kSignals[] = {
    {SIGHUP, Action::End},     {SIGINT, Action::End},       {SIGQUIT, Action::End},
    {SIGTERM, Action::End},    {SIGUSR1, Action::End},      {SIGUSR2, Action::End},
    {SIGALRM, Action::End},    {SIGXCPU, Action::End},      {SIGVTALRM, Action::End},
    {SIGPROF, Action::End},
#ifdef SIGSTKFLT
    {SIGSTKFLT, Action::End},
#endif
#ifdef SIGIO
    {SIGIO, Action::End},
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    {SIGPOLL, Action::End},
#endif
#ifdef SIGPWR
    {SIGPWR, Action::End},
#endif
#if defined(SIGLOST) && (!defined(SIGPWR) || SIGLOST != SIGPWR)
    {SIGLOST, Action::End},
#endif
    {SIGSEGV, Action::Fault},  {SIGBUS, Action::Fault},     {SIGFPE, Action::Fault},
    {SIGILL, Action::Fault},   {SIGTRAP, Action::Fault},    {SIGSYS, Action::Fault},
    {SIGABRT, Action::Fault},  {SIGTSTP, Action::Stop},     {SIGTTIN, Action::Stop},
    {SIGTTOU, Action::Stop},   {SIGCONT, Action::Continue}, {SIGWINCH, Action::Resize},
    {SIGPIPE, Action::Ignore}, {SIGXFSZ, Action::Ignore},
};

constexpr int kSlots = NSIG;
struct sigaction gSaved[kSlots];
bool gTaken[kSlots] = {};
bool gInstalled = false;

volatile std::sig_atomic_t gEnding = 0;

// The action of a signal by the list (real-time signals end the process).
bool actionOf(int sig, Action& action) {
    for (const Entry& entry : kSignals) {
        if (entry.sig == sig) {
            action = entry.action;
            return true;
        }
    }
#ifdef SIGRTMIN
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        action = Action::End;
        return true;
    }
#endif
    return false;
}

// The signals held by a SignalHold: the asynchronous ones that a handler acts on with the
// terminal's data.
sigset_t heldSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < kSlots; ++sig) {
        Action action{};
        if (!actionOf(sig, action)) continue;
        if (action == Action::Stop || action == Action::End) sigaddset(&set, sig);
    }
    return set;
}

// Lets the signal's default action happen now: the handler is taken away and the signal, blocked
// while its handler runs, is raised and let through.
void defaultActionNow(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void onEnd(int sig) {
    // A second signal (a fault inside the giving back, say) while we end: no further attempts.
    if (gEnding) _exit(128 + sig);
    gEnding = 1;
    giveBackTerminalForEnd();
    defaultActionNow(sig);
    _exit(128 + sig);  // only if the default action did not end the process
}

void installOne(int sig, void (*handler)(int));

extern "C" void onStop(int sig) {
    const int savedErrno = errno;
    giveBackTerminalForStop();
    // Stop as the signal would without the handler, and carry on here when continued.
    defaultActionNow(sig);
    installOne(sig, onStop);
    noteTerminalContinued();
    errno = savedErrno;
}

extern "C" void onContinue(int) {
    const int savedErrno = errno;
    noteTerminalContinued();
    errno = savedErrno;
}

extern "C" void onResize(int) {
    const int savedErrno = errno;
    noteTerminalResized();
    errno = savedErrno;
}

void installOne(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // While one handler runs, no other of the list interrupts it.
    sigfillset(&action.sa_mask);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&action.sa_mask, fault);
    // No SA_RESTART: a blocked read returns with EINTR, and the key wait follows what happened.
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

[[noreturn]] void endForFailure(const char* line, std::size_t length) {
    if (!gEnding) {
        gEnding = 1;
        giveBackTerminalForEnd();
    }
    const ssize_t ignored = ::write(2, line, length);
    (void)ignored;
    _exit(70);
}

void onOutOfMemory() {
    static constexpr char kLine[] = "aerocalc: out of memory\n";
    endForFailure(kLine, sizeof kLine - 1);
}

void onTerminate() {
    static constexpr char kLine[] = "aerocalc: internal failure\n";
    endForFailure(kLine, sizeof kLine - 1);
}

}  // namespace

void installSignalHandlers() {
    if (gInstalled) return;
    for (int sig = 1; sig < kSlots; ++sig) {
        Action action{};
        if (!actionOf(sig, action) || sigaction(sig, nullptr, &gSaved[sig]) != 0) continue;
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (gSaved[sig].sa_handler == SIG_IGN && action != Action::Ignore) continue;
        switch (action) {
            case Action::End:
            case Action::Fault:
                installOne(sig, onEnd);
                break;
            case Action::Stop:
                installOne(sig, onStop);
                break;
            case Action::Continue:
                installOne(sig, onContinue);
                break;
            case Action::Resize:
                installOne(sig, onResize);
                break;
            case Action::Ignore:
                signal(sig, SIG_IGN);
                break;
        }
        gTaken[sig] = action != Action::Ignore;
    }
    gInstalled = true;
}

void removeSignalHandlers() {
    if (!gInstalled) return;
    for (int sig = 1; sig < kSlots; ++sig) {
        if (gTaken[sig]) sigaction(sig, &gSaved[sig], nullptr);
        gTaken[sig] = false;
    }
    gInstalled = false;
}

SignalHold::SignalHold() {
    static const sigset_t kHeld = heldSet();
    sigprocmask(SIG_BLOCK, &kHeld, &saved_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void installFailureHandlers() {
    std::set_new_handler(onOutOfMemory);
    std::set_terminate(onTerminate);
}

}  // namespace platform
