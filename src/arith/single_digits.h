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

// The same digits as seven digits with the zeros behind them kept: |value| is about
// 0.d1 d2 ... d7 x 10^decimalExponent, with 10^6 <= digits < 10^7.
struct SevenDigits {
    std::uint32_t digits;
    int decimalExponent;
};
SevenDigits sevenDigitsOf(DecimalDigits decimal);

// A direct route to the seven digits of a normal Single (nonzero, not a denormal), one product by
// a power of ten in place of the steps of singleDigits: true with the digits in `out`, which are
// sevenDigitsOf(singleDigits(value)); false, with `out` untouched, where it cannot tell (the
// denormals, and a product within 2^-20 of a half of the seventh digit), and then singleDigits
// decides.
bool sevenDigitsDirect(Single value, SevenDigits& out);

}  // namespace arith
