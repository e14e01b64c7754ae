// The exact conversion of typed numbers into Singles: a decimal significand and exponent, or a
// whole number.
#pragma once

#include <cstdint>

#include "arith/single.h"

namespace arith {

// The significand of a typed decimal number holds its first 18 significant digits.
constexpr int kSignificantDigits = 18;
// The whole powers of ten up to 10^kSignificantDigits, to scale a shorter significand.
constexpr std::uint64_t kWholePowersOfTen[kSignificantDigits + 1] = {1,
                                                                     10,
                                                                     100,
                                                                     1'000,
                                                                     10'000,
                                                                     100'000,
                                                                     1'000'000,
                                                                     10'000'000,
                                                                     100'000'000,
                                                                     1'000'000'000,
                                                                     10'000'000'000,
                                                                     100'000'000'000,
                                                                     1'000'000'000'000,
                                                                     10'000'000'000'000,
                                                                     100'000'000'000'000,
                                                                     1'000'000'000'000'000,
                                                                     10'000'000'000'000'000,
                                                                     100'000'000'000'000'000,
                                                                     1'000'000'000'000'000'000};
constexpr int kLowestDecimalExponent = -346;
constexpr int kHighestDecimalExponent = 314;

// The decimal exponent n = e + p - z - 18 of a typed number, limited to -346..314. `typedExponent`
// may be any value (a long exponent is saturated by the scanner before it gets here).
int decimalExponent(std::int64_t typedExponent, std::int64_t digitsBeforePoint, std::int64_t leadingZeros);

// The value M x 10^n, M the 18-digit significand (below 10^18), n within -346..314, converted to a
// Single with the sign given. Raises error 6.
Single convertDecimal(std::uint64_t significand, int exponent, bool negative);

// A whole number (a 32-bit value) as the Single nearest to it.
Single singleFromInteger(std::int64_t value);

}  // namespace arith
