// The one rounding of the system: an exact magnitude (an integer times a power of two, plus a
// sticky bit for anything below it) rounded to nearest, ties to even, and packed into a binary
// format with gradual underflow. Every rounding of the arithmetic, the conversions and the digit
// taking goes through the decision `roundsUp`, most through `shiftRounded` and the packing below.
#pragma once

#include <cstdint>

#include "arith/extended.h"
#include "arith/wide_int.h"

namespace arith {

namespace detail {

// The rounding rule: to nearest, ties to even. `keptOdd` is the last retained bit, `roundBit` the
// first dropped one, `sticky` whether anything below that is nonzero.
constexpr bool roundsUp(bool keptOdd, bool roundBit, bool sticky) { return roundBit && (sticky || keptOdd); }

template <typename U>
struct ShiftRounded {
    U kept;  // may have carried into one bit more than x >> drop has
    bool inexact;
};

// x without its `drop` lowest bits (1 <= drop < the width of U), rounded by the rule, `sticky`
// standing for a nonzero remainder below x.
template <typename U>
constexpr ShiftRounded<U> shiftRounded(U x, int drop, bool sticky) {
    constexpr int kWidth = static_cast<int>(sizeof(U) * 8);
    const U kept = x >> drop;
    const bool roundBit = ((x >> (drop - 1)) & 1u) != 0;
    const bool rest = sticky || (drop > 1 && (x << (kWidth + 1 - drop)) != 0);
    const bool up = roundsUp((kept & 1u) != 0, roundBit, rest);
    return {up ? kept + 1u : kept, roundBit || rest};
}

// Leading zero bits of a nonzero 128-bit value.
constexpr int leadingZeros(UInt128 x) {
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

// Any magnitude into any of the formats, denormals and overflow included.
Rounded roundMagnitude(UInt128 magnitude, int lsbExponent, bool sticky, const RoundFormat& format);

// Rounds into Extended and records the events (precision, underflow when tiny and inexact,
// overflow to infinity): the common case of a normal result inline, the others by roundMagnitude.
Extended roundToExtendedSpecial(bool negative, UInt128 magnitude, int lsbExponent, bool sticky,
                                unsigned& flags);

inline Extended roundToExtended(bool negative, UInt128 magnitude, int lsbExponent, bool sticky,
                                unsigned& flags) {
    // A result inside the normal range, below the largest exponent so that a carry of the
    // rounding cannot overflow, on the two 64-bit words of the magnitude.
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    const auto low = static_cast<std::uint64_t>(magnitude);
    if (high != 0) {
        const int lead = __builtin_clzll(high);
        const int topExponent = lsbExponent + 127 - lead;
        if (topExponent >= kExtendedFormat.minExponent && topExponent < kExtendedFormat.maxExponent) {
            // The top 64 bits are kept; `dropped` holds the others, left-aligned.
            const std::uint64_t kept = lead == 0 ? high : (high << lead) | (low >> (64 - lead));
            const std::uint64_t dropped = low << lead;
            const bool roundBit = (dropped >> 63) != 0;
            const bool rest = sticky || (dropped << 1) != 0;
            if (roundBit || rest) flags |= kEventPrecision;
            if (!roundsUp((kept & 1u) != 0, roundBit, rest)) {
                return Extended{negative, static_cast<std::uint16_t>(topExponent + kExtendedBias), kept};
            }
            if (kept == ~std::uint64_t{0}) {
                return Extended{negative, static_cast<std::uint16_t>(topExponent + 1 + kExtendedBias),
                                kIntegerBit};
            }
            return Extended{negative, static_cast<std::uint16_t>(topExponent + kExtendedBias), kept + 1};
        }
    } else if (low != 0) {
        const int lead = __builtin_clzll(low);
        const int topExponent = lsbExponent + 63 - lead;
        if (topExponent >= kExtendedFormat.minExponent && topExponent < kExtendedFormat.maxExponent) {
            // At most 64 bits: exact, whatever the sticky part below says.
            if (sticky) flags |= kEventPrecision;
            return Extended{negative, static_cast<std::uint16_t>(topExponent + kExtendedBias), low << lead};
        }
    }
    return roundToExtendedSpecial(negative, magnitude, lsbExponent, sticky, flags);
}

}  // namespace detail

// The exact product of two significands with bit 63 set, rounded to 64 bits. The result has bit
// 63 set again; `exponentStep` (0, 1 or 2) is what the power of two of the leading bit grows by
// over the sum of the operands' (1 when the product reaches 2^127, 1 more when the rounding
// carries into a new leading bit). The product of two such significands lies in [2^126, 2^128).
struct RoundedProduct {
    std::uint64_t significand;
    int exponentStep;
    bool inexact;  // bits were rounded off
};

constexpr RoundedProduct multiplyRounded(std::uint64_t a, std::uint64_t b) {
    const UInt128 product = multiplyWide(a, b);
    int step = 0;
    std::uint64_t kept;
    std::uint64_t rest;  // the dropped bits, as a fraction of one unit of `kept` times 2^64
    if ((product >> 127) != 0) {
        kept = static_cast<std::uint64_t>(product >> 64);
        rest = static_cast<std::uint64_t>(product);
        step = 1;
    } else {
        kept = static_cast<std::uint64_t>(product >> 63);
        rest = static_cast<std::uint64_t>(product) << 1;
    }
    // The round bit is set when rest reaches a half; anything below it when rest is not exactly one.
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    if (detail::roundsUp((kept & 1u) != 0, rest >= kHalf, rest != kHalf) && ++kept == 0) {
        kept = kHalf;
        ++step;
    }
    return {kept, step, rest != 0};
}

// The exact quotient of two significands with bit 63 set, rounded to 64 bits (bit 63 set again).
// `exponentStep` is 0 when a >= b (the quotient lies in [1, 2)) and -1 otherwise (in (1/2, 1)).
// The 64-bit quotient q and remainder r < b give the rounding: the dropped part is r / b of a
// unit, at least a half when 2r >= b, more than a half when 2r > b. The rounding never carries:
// q = 2^64 - 1 only for a = 2^64 - 1, b = 2^63, which divide exactly.
inline RoundedProduct divideRounded(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    int step;
    std::uint64_t q;
    if (a >= b) {
        q = divideWide(a >> 1, a << 63, b, r);
        step = 0;
    } else {
        q = divideWide(a, 0, b, r);
        step = -1;
    }
    const bool roundBit = r >= b - r;
    const bool sticky = roundBit ? r != b - r : r != 0;
    return {detail::roundsUp((q & 1u) != 0, roundBit, sticky) ? q + 1 : q, step, r != 0};
}

}  // namespace arith
