// Threads beside the program's own that take a share of its work: started at the first work, one
// fewer than the processors the process may run on (and at most two), with every signal blocked,
// so that the signals stay the program thread's.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace platform {

class HelperThreads {
  public:
    HelperThreads() = default;
    ~HelperThreads();  // stops the threads and waits for them
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // How many threads the work is shared with (0: none to use).
    int count();
    // Every thread that is free calls `work(context)` once, from now until finish; returns at once.
    // A thread that comes to the work only after finish does not call it.
    void start(void (*work)(void* context), void* context);
    // Closes the work last started and returns once no thread is inside it.
    void finish() noexcept;

  private:
    void startThreads();
    void helperLoop();

    int planned_ = -1;  // -1: not yet known
    bool started_ = false;
    std::vector<std::thread> threads_;
    void (*work_)(void*) = nullptr;
    void* context_ = nullptr;
    std::uint32_t lastGeneration_ = 0;
    std::atomic<std::uint32_t> generation_{0};  // the latest work started (the threads wait on it)
    // The gate of the works: in the high half the work that threads may still enter (0: none), in
    // the low half how many threads are inside one. Entering and closing change the one word, so
    // every entry comes before the close, which then sees it, or finds the gate shut.
    std::atomic<std::uint64_t> gate_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace platform
