// The lexer of the common number forms: a typed number that is nothing but digits, with at most
// one decimal point, read in one pass and handed to the exact conversion as the field scanner
// would hand it. Every other form is left to the field scanner.
#pragma once

#include <cstdint>

#include "arith/single.h"

namespace console {

// The most digits of a common number: all of them fit in the significand of the conversion.
constexpr int kCommonNumberDigits = 18;

// The bytes [first, last) as a whole number field: digits with at most one decimal point, at least
// one digit and at most kCommonNumberDigits of them, nothing else (no blank, sign, exponent or
// suffix). Converts them into `value` and returns true; returns false, with `value` untouched, for
// any other text. The value is the one scanNumberField gives for the same text: the same
// significand, decimal exponent and sign go to the same conversion, which cannot fail for these
// magnitudes (10^-36 to below 10^18).
bool lexCommonNumber(const std::uint8_t* first, const std::uint8_t* last, arith::Single& value);

// The same for a line read straight from a window [first, end): the number is the bytes up to the
// first that is neither a digit nor a point, which must be a carriage return. Returns the position
// of that carriage return with the value in `value`, or nil (`value` untouched) when the line is
// not a common number or has no carriage return in the window.
const std::uint8_t* lexCommonNumberLine(const std::uint8_t* first, const std::uint8_t* end,
                                        arith::Single& value);

}  // namespace console
