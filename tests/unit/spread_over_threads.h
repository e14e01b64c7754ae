// The tests that compare many values share them out over threads: each thread takes an even share
// of the indexes 0 .. count - 1 and keeps a tally of its own, which the caller merges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace test_support {

// The threads of a sampled comparison: the processors, at most four.
inline unsigned sampleThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

// Calls each(i, tally) for every index, share w on thread w with tallies[w]; returns the tallies.
template <typename Tally, typename Each>
std::vector<Tally> tallyOverThreads(std::uint64_t count, unsigned threads, Each each) {
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
        workers.emplace_back([&, w]() {
            for (std::uint64_t i = count * w / threads; i < count * (w + 1) / threads; ++i)
                each(i, tallies[w]);
        });
    }
    for (std::thread& worker : workers) worker.join();
    return tallies;
}

}  // namespace test_support
