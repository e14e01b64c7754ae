// Powers of ten as the Extended values nearest to them (64-bit significand, nearest, ties to even),
// one table made by the compiler: the conversions and the digit taking read it directly.
#pragma once

#include <array>
#include <cstddef>

#include "arith/extended.h"

namespace arith {

constexpr int kLowestPowerOfTen = -400;
constexpr int kHighestPowerOfTen = 400;

// [n - kLowestPowerOfTen] = the Extended value nearest to 10^n.
extern const std::array<Extended, kHighestPowerOfTen - kLowestPowerOfTen + 1> kPowersOfTen;

// 10^n for kLowestPowerOfTen <= n <= kHighestPowerOfTen, unchecked.
inline const Extended& powerOfTen(int n) {
    return kPowersOfTen[static_cast<std::size_t>(n - kLowestPowerOfTen)];
}

// The same, checked: std::out_of_range outside the table.
Extended nearestPowerOfTen(int n);

}  // namespace arith
