// The whole product of two 64-bit words from four products of their 32-bit halves, for targets
// whose processor or compiler gives no 64 x 64 -> 128-bit multiplication: the one home of that
// fact, used by the two-word 128-bit class and by the product of wide_int.h.
#pragma once

#include <cstdint>

namespace arith {

struct WordProduct {
    std::uint64_t high;
    std::uint64_t low;
};

constexpr WordProduct multiplyWordsByHalves(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    return {aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

}  // namespace arith
