// Powers of ten as the Extended values nearest to them (64-bit significand, nearest, ties to even),
// computed exactly once.
#pragma once

#include "arith/extended.h"

namespace arith {

// 10^n for -400 <= n <= 400, the Extended value nearest to the exact power.
Extended nearestPowerOfTen(int n);

}  // namespace arith
