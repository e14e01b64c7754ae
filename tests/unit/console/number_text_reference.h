// A test-only second route to the number text: exact big-integer arithmetic on the exact value of
// the Single, the scaling products rounded to a 64-bit significand by big-integer rounding, the
// digits taken one at a time, and the reduction and layout done on the digit string itself.
#pragma once

#include <cstdint>
#include <string>

#include "arith/single.h"

struct ReferenceNumberText {
    std::string text;                     // sign character and body
    bool estimateExactOrOneShort = true;  // the decimal exponent estimate is k or k - 1
    bool leadingDigitNonZero = true;      // the sixteen-digit string starts with 1..9
};

ReferenceNumberText referenceNumberText(arith::Single value);

// The product of two positive values m * 2^s rounded to a 64-bit significand (nearest, ties to
// even), as the reference does it; returned as significand and power of two of the last bit.
struct ReferenceScaled {
    std::uint64_t significand;
    int lastBitExponent;
};
ReferenceScaled referenceMultiplyRounded(ReferenceScaled a, ReferenceScaled b);
