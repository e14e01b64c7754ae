// The Single format: IEEE 754 binary32, held as its 32 bits.
#pragma once

#include <cstdint>

namespace arith {

// Wraps the raw bits and takes the fields out by shifts and masks, with no floating-point
// arithmetic.
struct Single {
    std::uint32_t bits = 0;

    // Compares encodings, not numbers: +0 and -0 differ, and a NaN equals itself.
    friend constexpr bool operator==(Single a, Single b) { return a.bits == b.bits; }
};

constexpr Single singleFromBits(std::uint32_t bits) { return Single{bits}; }
constexpr bool isNegative(Single s) { return (s.bits >> 31) != 0; }
constexpr std::uint32_t biasedExponent(Single s) { return (s.bits >> 23) & 0xFFu; }
constexpr std::uint32_t fraction(Single s) { return s.bits & 0x7FFFFFu; }
constexpr bool isZero(Single s) { return (s.bits & 0x7FFFFFFFu) == 0; }
// An exponent field of 255 means infinity or NaN.
constexpr bool isFinite(Single s) { return biasedExponent(s) != 0xFFu; }

}  // namespace arith
