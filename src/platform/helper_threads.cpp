// The helper threads: a work is open from start to finish. A thread enters the work it woke for
// only while the gate shows that work open, counting itself inside in the same atomic step; finish
// shuts the gate and then waits until no thread is inside, so no thread enters a finished work.
#include "platform/helper_threads.h"

#include <algorithm>
#include <system_error>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace platform {

namespace {

constexpr int kMostHelpers = 2;
// How long a thread looks for more work, or the program's thread for the helpers to leave one,
// before it sleeps: a block of a batch keeps the program's thread busy far longer than a thread
// takes to wake, so the threads sleep between blocks rather than spin.
constexpr int kSpinsBeforeSleep = 64;

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ volatile("yield");
#endif
}

int processorsToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

}  // namespace

HelperThreads::~HelperThreads() {
    if (threads_.empty()) return;
    stopping_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

int HelperThreads::count() {
    if (planned_ < 0) planned_ = std::clamp(processorsToRunOn() - 1, 0, kMostHelpers);
    return started_ ? static_cast<int>(threads_.size()) : planned_;
}

void HelperThreads::startThreads() {
    started_ = true;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        for (int i = 0; i < planned_; ++i) threads_.emplace_back([this] { helperLoop(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the work is still done, by the threads there are.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void HelperThreads::start(void (*work)(void*), void* context) {
    if (!started_) startThreads();
    if (threads_.empty()) return;
    work_ = work;
    context_ = context;
    ++lastGeneration_;
    if (lastGeneration_ == 0) ++lastGeneration_;        // 0 stands for no work open
    gate_.store(std::uint64_t{lastGeneration_} << 32);  // nobody inside: the last finish saw to it
    generation_.store(lastGeneration_, std::memory_order_release);
    generation_.notify_all();
}

void HelperThreads::finish() noexcept {
    if (threads_.empty()) return;
    constexpr std::uint64_t kInside = 0xFFFFFFFFu;
    std::uint64_t gate = gate_.fetch_and(kInside) & kInside;
    for (int spins = 0; (gate & kInside) != 0; ++spins) {
        if (spins < kSpinsBeforeSleep) {
            spinPause();
        } else {
            gate_.wait(gate);
        }
        gate = gate_.load();
    }
}

void HelperThreads::helperLoop() {
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t generation = generation_.load(std::memory_order_acquire);
        for (int spins = 0; generation == seen; ++spins) {
            if (spins < kSpinsBeforeSleep) {
                spinPause();
            } else {
                generation_.wait(seen, std::memory_order_acquire);
            }
            generation = generation_.load(std::memory_order_acquire);
        }
        seen = generation;
        if (stopping_.load()) return;
        // In through the gate while it shows this work open.
        std::uint64_t gate = gate_.load();
        bool entered = false;
        while (!entered && (gate >> 32) == generation) entered = gate_.compare_exchange_weak(gate, gate + 1);
        if (!entered) continue;
        work_(context_);
        if ((gate_.fetch_sub(1) & 0xFFFFFFFFu) == 1) gate_.notify_all();
    }
}

}  // namespace platform
