// The helper threads: a work reaches each free thread at most once, never after finish, and runs
// with every signal blocked; one processor means no helpers.
#include "platform/helper_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace {

// Counts the processors this thread may run on, not those of the machine, so the expected number
// of helpers also holds where the test program is confined to a few.
int processorsOfThisThread() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

// The fields are atomic because helper threads write them while the test reads. Each flag leaves
// its starting value only for the bad one, so a single wrong call stays visible.
struct Work {
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> enteredAfterFinish{false};
    std::atomic<bool> signalsBlocked{true};
    std::atomic<bool> onAnotherThread{true};
    pthread_t caller = pthread_self();

    static void run(void* context) {
        auto& work = *static_cast<Work*>(context);
        // The test sets finished after finish() has returned, so seeing it here means a thread
        // came in too late.
        if (work.finished.load()) work.enteredAfterFinish.store(true);
        sigset_t mask;
        // With a null set the first argument is ignored: the mask is only read.
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT, SIGPIPE}) {
            if (sigismember(&mask, sig) != 1) work.signalsBlocked.store(false);
        }
        if (pthread_equal(pthread_self(), work.caller) != 0) work.onAnotherThread.store(false);
        // Counted last, so a test that sees the call also sees the flags it stored.
        work.calls.fetch_add(1);
    }
};

TEST(HelperThreads, AsManyAsTheOtherProcessorsUpToTwo) {
    platform::HelperThreads helpers;
    // One processor is left to the caller: 1 gives 0 helpers, 2 gives 1, and 8 gives 2.
    EXPECT_EQ(helpers.count(), std::clamp(processorsOfThisThread() - 1, 0, 2));
}

TEST(HelperThreads, NoneOnOneProcessor) {
    int count = -1;
    int calls = -1;
    // A thread of its own, so the pinning ends with it. The helpers are made after the pinning,
    // and the -1 values remain if an assertion leaves early.
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        platform::HelperThreads helpers;
        count = helpers.count();
        Work work;
        helpers.start(&Work::run, &work);
        helpers.finish();
        calls = work.calls.load();
    });
    pinned.join();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(calls, 0);
}

TEST(HelperThreads, EachWorkAtMostOncePerThreadNeverAfterFinishWithSignalsBlocked) {
    platform::HelperThreads helpers;
    if (helpers.count() == 0) GTEST_SKIP() << "one processor: no helper threads";
    const int threads = helpers.count();
    int maxCalls = 0;
    bool everyWorkReached = true;
    for (int round = 0; round < 3000; ++round) {
        Work work;
        helpers.start(&Work::run, &work);
        // Some works are finished at once, others only once a thread has come to them.
        if (round % 3 != 0) {
            // The deadline turns a thread that never comes into a failure, not a hang.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (work.calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            everyWorkReached = everyWorkReached && work.calls.load() > 0;
        }
        helpers.finish();
        work.finished.store(true);
        const int calls = work.calls.load();
        maxCalls = std::max(maxCalls, calls);
        // Nothing enters the work once finish has returned.
        std::this_thread::yield();
        ASSERT_EQ(work.calls.load(), calls) << "round " << round;
        ASSERT_FALSE(work.enteredAfterFinish.load()) << "round " << round;
        ASSERT_TRUE(work.signalsBlocked.load()) << "round " << round;
        ASSERT_TRUE(work.onAnotherThread.load()) << "round " << round;
    }
    EXPECT_TRUE(everyWorkReached);
    // With two threads, 3 calls would mean that one ran the same work twice.
    EXPECT_LE(maxCalls, threads);
    EXPECT_GE(maxCalls, 1);
}

}  // namespace
