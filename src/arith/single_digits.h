// The decimal digits of a Single: its value rounded to seven significant digits, by the steps of
// the system's number text.
#pragma once

#include <cstdint>

#include "arith/single.h"

namespace arith {

constexpr int kPrintDigits = 7;

// The magnitude of a finite nonzero Single as digits x 10^exponent: `digits` has at most seven
// digits and no trailing zero (9999999.5 and above round to 1 with the exponent one higher).
struct DecimalDigits {
    std::uint32_t digits;
    int exponent;  // of the last digit
};
DecimalDigits singleDigits(Single value);

}  // namespace arith
