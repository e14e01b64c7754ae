// The one rounding step shared by the software operations: an exact magnitude (an integer times a
// power of two, plus a sticky bit for anything below it) rounded to nearest, ties to even, into a
// binary format with gradual underflow.
#pragma once

#include <cstdint>

#include "arith/extended.h"
#include "arith/wide_int.h"

namespace arith {

namespace detail {

// Leading zero bits of a nonzero 128-bit value.
inline int leadingZeros(UInt128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    return high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<std::uint64_t>(x));
}

struct RoundFormat {
    int precision;    // significand bits, the leading one included
    int minExponent;  // exponent of the smallest normal value
    int maxExponent;  // exponent of the largest finite values
};

constexpr RoundFormat kExtendedFormat{64, -16382, 16383};
constexpr RoundFormat kDoubleFormat{53, -1022, 1023};
constexpr RoundFormat kSingleFormat{24, -126, 127};

struct Rounded {
    UInt128 significand = 0;  // below 2^precision; below 2^(precision-1) for denormals
    int lsbExponent = 0;      // value = significand * 2^lsbExponent
    bool inexact = false;
    bool tiny = false;      // the exact value lies below the normal range (tininess before rounding)
    bool overflow = false;  // the rounded value lies beyond the largest finite value
};

Rounded roundMagnitude(UInt128 magnitude, int lsbExponent, bool sticky, const RoundFormat& format);

// Rounds into Extended and records the events (precision, underflow when tiny and inexact,
// overflow to infinity).
Extended roundToExtended(bool negative, UInt128 magnitude, int lsbExponent, bool sticky, unsigned& flags);

}  // namespace detail

}  // namespace arith
