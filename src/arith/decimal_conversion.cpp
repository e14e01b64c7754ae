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

// The powers of ten by octal digit: entry [k][d] is the Extended nearest to 10^(d x 8^k)
// (up) or to 10^-(d x 8^k) (down), for k = 0, 1 with d = 1..7 and k = 2 with d = 1..5.
struct OctalDigitPowers {
    Extended up[3][8];
    Extended down[3][8];
};

const OctalDigitPowers& octalDigitPowers() {
    static const OctalDigitPowers table = [] {
        OctalDigitPowers t{};
        int weight = 1;
        for (int k = 0; k < 3; ++k, weight *= 8) {
            // |n| <= 346 is at most 532 in octal: the top digit needs 1..5 only.
            for (int d = 1; d < (k < 2 ? 8 : 6); ++d) {
                t.up[k][d] = nearestPowerOfTen(d * weight);
                t.down[k][d] = nearestPowerOfTen(-d * weight);
            }
        }
        return t;
    }();
    return table;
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
inline std::uint64_t roundOff(std::uint64_t x, int drop) { return detail::shiftRounded(x, drop, false).kept; }

// The same steps as the general conversion (each product rounded to 64 bits, then to a double,
// then stored into a Single) for the values that stay in the normal range of every format on the
// way, with the roundings done directly on the significands. Returns false for any other value.
bool convertNormalDecimal(std::uint64_t significand, unsigned rest, const Extended (&entries)[3][8],
                          bool negative, Single& out) {
    const int lead = __builtin_clzll(significand);
    std::uint64_t sig = significand << lead;
    int e = 63 - lead;  // value = sig x 2^(e - 63)
    for (int k = 0; k < 3 && rest != 0; ++k, rest >>= 3) {
        const unsigned digit = rest & 7u;
        if (digit == 0) continue;
        const Extended& factor = entries[k][digit];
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
    const OctalDigitPowers& table = octalDigitPowers();
    const auto& entries = exponent > 0 ? table.up : table.down;
    unsigned rest = static_cast<unsigned>(std::abs(exponent));
    Single fast;
    if (convertNormalDecimal(significand, rest, entries, negative, fast)) return fast;
    Extended value = extendedFromUint64(significand);
    unsigned flags = 0;
    for (int k = 0; k < 3 && rest != 0; ++k, rest >>= 3) {
        const unsigned digit = rest & 7u;
        if (digit != 0) value = softMultiply(value, entries[k][digit], flags);
    }
    if (!belowLargestDouble(value)) runtime::raiseRunTimeError(runtime::kErrorOverflow);
    value = softRoundToDouble(value, flags);
    value.negative = negative;
    return storeSingleOrRaise(value);
}

}  // namespace arith
