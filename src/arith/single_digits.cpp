// The seven significant digits of a Single.
//
// The magnitude is scaled into [0.1, 1) by the powers of ten below with the Extended rounding (a
// 64-bit significand, nearest, ties to even) after each product; the rounding bias is added and
// sixteen decimal digits are taken exactly; those are reduced to seven with halves going away from
// zero.
//
// The scaled value is held as a 64-bit significand with the power of two of its leading bit; the
// products and the digit taking use 128-bit integer arithmetic, so every step is exact or rounded
// exactly once as stated.
#include "arith/single_digits.h"

#include <cstdint>

#include "arith/decimal_powers.h"
#include "arith/extended_rounding.h"

namespace arith {

namespace {

// A positive value significand * 2^(exponent - 63), bit 63 of the significand set.
struct Scaled {
    std::uint64_t significand;
    int exponent;  // power of two of the leading bit
};

// The exact product rounded to a 64-bit significand, nearest, ties to even. The operands here are
// always positive and far inside the Extended range.
inline Scaled multiplyRounded(Scaled a, Scaled b) {
    const arith::RoundedProduct product = arith::multiplyRounded(a.significand, b.significand);
    return {product.significand, a.exponent + b.exponent + product.exponentStep};
}

// 10^n from the table of the powers of ten, as a Scaled value.
inline Scaled scaledPowerOfTen(int n) {
    const Extended& p = powerOfTen(n);
    return {p.significand, static_cast<int>(p.exponent) - kExtendedBias};
}

constexpr std::uint64_t kDigitRoundingBiasUnits = 922;  // in units of 2^-64

}  // namespace

DecimalDigits singleDigits(Single value) {
    // The magnitude as an exact Extended value.
    const std::uint32_t exponentField = biasedExponent(value);
    const std::uint32_t fractionField = fraction(value);
    Scaled f;
    if (exponentField == 0) {  // denormal: normalised
        const int leading = 31 - __builtin_clz(fractionField);
        f = {static_cast<std::uint64_t>(fractionField) << (63 - leading), leading - 149};
    } else {
        f = {static_cast<std::uint64_t>(fractionField | 0x800000u) << 40,
             static_cast<int>(exponentField) - 127};
    }

    // The decimal exponent k with the value in [10^(k-1), 10^k), estimated from the biased
    // exponent E and the top eight bits t of the significand, in units of 2^-16: the value lies in
    // [2^(E - 16383) t / 128, 2^(E - 16383) (t + 1) / 128), so
    //   log10 value ~ (E - 16383) log10 2 + log10(t / 128).
    // 19728 E + 77 (E >> 8) is 65536 log10 2 = 19728.30 times E (77 / 256 = 0.30); log10(t / 128)
    // is taken on its chord over [128, 256), 154 (t - 128) / 65536, which lies below the curve
    // by up to 0.026. The constant is both terms at E = 16383, t = 128 (19728 x 16383 + 77 x 63 +
    // 154 x 128) less 65536 (the + 1 of k), with 17 units more taken off as a margin. So k is
    // never too large and at most one too small (checked for every Single): the value scaled by
    // 10^-k lies in [0.1, 10), and the scale limit below takes the one step more where it reaches 1.
    const int e = f.exponent + kExtendedBias;
    const int t = static_cast<int>(f.significand >> 56);
    int k = (19728 * e + 77 * (e >> 8) + 154 * t - 323162868) >> 16;  // rounded toward minus infinity

    // f = a * 10^-k, by the entry for x first, then the one for 8y.
    // 10^-x and 10^-8y for k > 0, 10^x and 10^8y for k < 0 (|k| is at most 45).
    const int m = k < 0 ? -k : k;
    const int sign = k > 0 ? -1 : 1;
    const int x = m & 7;
    const int y = m >> 3;
    if (x != 0) f = multiplyRounded(f, scaledPowerOfTen(sign * x));
    if (y != 0) f = multiplyRounded(f, scaledPowerOfTen(sign * 8 * y));

    // At or above the scale limit 1 - 922 * 2^-64: scaled down once more by ten.
    if (f.exponent >= 0 ||
        (f.exponent == -1 && f.significand >= ~std::uint64_t{0} - kDigitRoundingBiasUnits + 1)) {
        f = multiplyRounded(f, scaledPowerOfTen(-1));
        ++k;
    }

    // g = f + bias as a fixed-point number with 70 fraction bits (f lies in [2^-7, 1) here), and
    // the sixteen digits as the integer part of g * 10^16.
    constexpr int kFractionBits = 70;
    const arith::UInt128 g =
        (static_cast<arith::UInt128>(f.significand) << (f.exponent + kFractionBits - 63)) +
        (static_cast<arith::UInt128>(kDigitRoundingBiasUnits) << (kFractionBits - 64));
    constexpr std::uint64_t kTenToSixteen = 10000000000000000u;
    const auto sixteen = static_cast<std::uint64_t>(multiplyByWord(g, kTenToSixteen) >> kFractionBits);

    // Reduction to seven digits; the eighth digit decides, halves go away from zero. Digits beyond
    // the eighth never matter, and a digit string of seven or fewer digits is the same as its
    // first seven digits with zeros behind.
    auto digits = static_cast<std::uint32_t>(sixteen / 1000000000u);
    const auto eighth = static_cast<std::uint32_t>((sixteen / 100000000u) % 10u);
    int exponent = k - kPrintDigits;  // of the last of the seven digits
    if (eighth >= 5) ++digits;        // 9999999 + 1 becomes the single digit 1 below
    while (digits != 0 && digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    return {digits, exponent};
}

}  // namespace arith
