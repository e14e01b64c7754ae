// Signals from outside and crashes end the process as the signal asks, after the terminal has
// been given back; a signal ignored by whoever started the program stays ignored.
#include <gtest/gtest.h>

#include <csignal>

#include "child_process.h"
#include "platform/system.h"

using namespace platform;  // NOLINT(google-build-using-namespace)

TEST(Signals, AHandledSignalStillEndsTheProcessByThatSignal) {
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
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
