// The exact conversion of a typed decimal number: its significand digits and decimal exponent to
// the Single it stands for, by the steps of the system (products of powers of ten rounded to 64
// bits, a rounding to double, the store into a Single).
#include "arith/decimal_conversion.h"

#include <cstdlib>

#include "arith/decimal_powers.h"
#include "arith/extended_rounding.h"
#include "runtime/run_time_error.h"

namespace arith {

namespace {

// The factor for octal digit d (1..7) at position k (0, 1, 2) of the decimal exponent's magnitude:
// 10^(d x 8^k), or 10^-(d x 8^k) for a negative exponent. |n| <= 346 is at most 532 in octal.
inline const Extended& octalDigitPower(int k, unsigned digit, bool up) {
    const int magnitude = static_cast<int>(digit) << (3 * k);
    return powerOfTen(up ? magnitude : -magnitude);
}

// The largest finite double, (2 - 2^-52) x 2^1023, as an Extended.
constexpr std::uint16_t kLargestDoubleExponent = 1023 + kExtendedBias;
constexpr std::uint64_t kLargestDoubleSignificand = 0xFFFF'FFFF'FFFF'F800u;

bool belowLargestDouble(const Extended& magnitude) {
    return magnitude.exponent < kLargestDoubleExponent || (magnitude.exponent == kLargestDoubleExponent &&
                                                           magnitude.significand < kLargestDoubleSignificand);
}

Single storeSingleOrRaise(const Extended& value) {
    unsigned flags = 0;
    const Single result = softStoreSingle(value, flags);
    if ((flags & kEventOverflow) != 0) runtime::raiseRunTimeError(runtime::kErrorOverflow);
    return result;
}

}  // namespace

Single singleFromInteger(std::int64_t value) { return storeSingleOrRaise(extendedFromInt64(value)); }

int decimalExponent(std::int64_t typedExponent, std::int64_t digitsBeforePoint, std::int64_t leadingZeros) {
    constexpr std::int64_t kTermLimit = std::int64_t{1} << 60;
    const auto limitTerm = [](std::int64_t v) {
        return v < -kTermLimit ? -kTermLimit : (v > kTermLimit ? kTermLimit : v);
    };
    const std::int64_t n = limitTerm(typedExponent) + limitTerm(digitsBeforePoint) - limitTerm(leadingZeros) -
                           kSignificantDigits;
    if (n < kLowestDecimalExponent) return kLowestDecimalExponent;
    if (n > kHighestDecimalExponent) return kHighestDecimalExponent;
    return static_cast<int>(n);
}

namespace {

// Keeps the top bits of `x` with `drop` low bits rounded off, to nearest, ties to even (the kept
// part may carry into one bit more).
inline std::uint64_t roundOff(std::uint64_t x, int drop) {
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const std::uint64_t rest = x & ((half << 1) - 1);
    const std::uint64_t kept = x >> drop;
    return detail::roundsUp((kept & 1u) != 0, (rest & half) != 0, (rest & (half - 1)) != 0) ? kept + 1 : kept;
}

// The same steps as the general conversion (each product rounded to 64 bits, then to a double,
// then stored into a Single) for the values that stay in the normal range of every format on the
// way, with the roundings done directly on the significands. Returns false for any other value.
bool convertNormalDecimal(std::uint64_t significand, unsigned rest, bool up, bool negative, Single& out) {
    const int lead = __builtin_clzll(significand);
    std::uint64_t sig = significand << lead;
    int e = 63 - lead;  // value = sig x 2^(e - 63)
    for (int k = 0; k < 3 && rest != 0; ++k, rest >>= 3) {
        const unsigned digit = rest & 7u;
        if (digit == 0) continue;
        const Extended& factor = octalDigitPower(k, digit, up);
        const arith::RoundedProduct product = arith::multiplyRounded(sig, factor.significand);
        e += static_cast<int>(factor.exponent) - kExtendedBias + product.exponentStep;
        sig = product.significand;
    }
    // A double, then a Single, both normal and finite for these exponents.
    if (e < -125 || e > 126) return false;
    std::uint64_t d = roundOff(sig, 11);
    if ((d >> 53) != 0) {
        d >>= 1;
        ++e;
    }
    std::uint64_t f = roundOff(d, 29);
    if ((f >> 24) != 0) {
        f >>= 1;
        ++e;
    }
    const auto bits = static_cast<std::uint32_t>((negative ? 0x80000000u : 0u) |
                                                 (static_cast<std::uint32_t>(e + 127) << 23) |
                                                 (static_cast<std::uint32_t>(f) & 0x7FFFFFu));
    out = Single{bits};
    return true;
}

}  // namespace

Single convertDecimal(std::uint64_t significand, int exponent, bool negative) {
    if (significand == 0) return Single{};
    const bool up = exponent > 0;
    unsigned rest = static_cast<unsigned>(std::abs(exponent));
    Single fast;
    if (convertNormalDecimal(significand, rest, up, negative, fast)) return fast;
    Extended value = extendedFromUint64(significand);
    unsigned flags = 0;
    for (int k = 0; k < 3 && rest != 0; ++k, rest >>= 3) {
        const unsigned digit = rest & 7u;
        if (digit != 0) value = softMultiply(value, octalDigitPower(k, digit, up), flags);
    }
    if (!belowLargestDouble(value)) runtime::raiseRunTimeError(runtime::kErrorOverflow);
    value = softRoundToDouble(value, flags);
    value.negative = negative;
    return storeSingleOrRaise(value);
}

}  // namespace arith
