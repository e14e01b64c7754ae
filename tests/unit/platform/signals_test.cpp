// Signals from outside and crashes end the process as the signal asks, after the terminal has
// been given back; a signal ignored by whoever started the program stays ignored.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "../child_process.h"
#include "platform/signals.h"

using namespace platform;  // NOLINT(google-build-using-namespace)

TEST(Signals, EverySignalThatEndsTheProcessIsTakenAndStillEndsItByThatSignal) {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGSEGV, SIGBUS,
                                SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    // A cross build's tests may run under an emulator of another processor, which keeps the last
    // real-time signals of its host for itself and cannot deliver the target's SIGRTMAX; a native
    // build tests it too.
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMIN + 3);
#if !AEROCALC_STATIC_CROSS
    signals.push_back(SIGRTMAX);
#endif
    for (const int sig : signals) {
        const ChildResult r = runInChild([sig] {
            installSignalHandlers();
            struct sigaction now {};
            sigaction(sig, nullptr, &now);
            if (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN) return 1;  // not taken
            raise(sig);
            return 2;
        });
        EXPECT_TRUE(killedBy(r, sig)) << sig << " status " << r.status;
    }
}

TEST(Signals, AFileSizeLimitIsAFailingWriteNotTheEnd) {
    const ChildResult r = runInChild([] {
        installSignalHandlers();
        raise(SIGXFSZ);
        struct sigaction now {};
        sigaction(SIGXFSZ, nullptr, &now);
        removeSignalHandlers();
        struct sigaction after {};
        sigaction(SIGXFSZ, nullptr, &after);
        return now.sa_handler == SIG_IGN && after.sa_handler == SIG_IGN ? 0 : 1;
    });
    EXPECT_TRUE(exitedWith(r, 0)) << r.status;
}

TEST(Signals, RunningOutOfMemoryEndsWithExitCode70) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends a failing allocation itself";
#endif
    const ChildResult r = runInChild([] {
        installFailureHandlers();
        // Three quarters of the address space, more than any object may have: operator new fails
        // (half of it can still be had by a 32-bit program on a 64-bit system).
        const volatile std::size_t huge = SIZE_MAX / 4 * 3;
        void* p = ::operator new(huge);
        ::operator delete(p);
        return 0;
    });
    EXPECT_TRUE(exitedWith(r, 70)) << r.status;
}

TEST(Signals, IgnoredSignalsStayIgnoredAndRemovalGivesBackWhatWasThere) {
    const ChildResult r = runInChild([] {
        signal(SIGINT, SIG_IGN);
        signal(SIGPIPE, SIG_DFL);
        installSignalHandlers();
        raise(SIGINT);   // ignored, as it was
        raise(SIGPIPE);  // ignored while the program runs
        struct sigaction term {};
        sigaction(SIGTERM, nullptr, &term);
        if (term.sa_handler == SIG_DFL) return 1;
        removeSignalHandlers();
        sigaction(SIGTERM, nullptr, &term);
        if (term.sa_handler != SIG_DFL) return 2;
        struct sigaction intr {};
        sigaction(SIGINT, nullptr, &intr);
        if (intr.sa_handler != SIG_IGN) return 3;
        return 0;
    });
    EXPECT_TRUE(exitedWith(r, 0)) << r.status;
}
