// The seven significant digits of a Single, by the steps of the number text and by a direct route
// for the normal Singles.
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

#include "arith/decimal_conversion.h"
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

namespace arith {

SevenDigits sevenDigitsOf(DecimalDigits decimal) {
    int count = 1;
    std::uint32_t digits = decimal.digits;
    while (digits >= 10 * kWholePowersOfTen[count - 1] && count < kPrintDigits) ++count;
    digits *= static_cast<std::uint32_t>(kWholePowersOfTen[kPrintDigits - count]);
    return {digits, decimal.exponent + count};
}

// Why it gives the digits of singleDigits. Let y be the exact |value| x 10^(7 - k), for the k with
// 10^6 <= y < 10^7. singleDigits scales by its powers of ten (each product within a relative
// 2^-63 of the exact one, three at most), adds the bias of 922 x 2^-64 and reads sixteen digits;
// its seven digits are those sixteen cut to seven, one more when the eighth is 5 or more, that is
// floor(y' + 1/2) for the y' it has scaled to the seventh digit, which lies within 2^-30 of y
// (the bias is 922 x 2^-64 x 10^7 < 2^-30.9 there, the products' errors below 2^-38 at y < 2^24).
// The floor moves only where y' and y lie on both sides of a half of the seventh digit, or of the
// top, 10^7 - 1/2 (10^7 rounds to the digits 1000000 of the next exponent on both routes, whether
// the scaling ended on k or on k + 1). Here y is taken to 32 bits behind the point from one product
// of the Single's significand with the Extended nearest to 10^(7 - k), within a relative 2^-64,
// the bits below the kept word dropped: less than 3 units of 2^-32 from y. So where that y lies
// more than 2^-20 from a half, both routes round y alike; the rest is left to singleDigits. The
// every-bit-pattern check compares the two routes on every normal Single.
bool sevenDigitsDirect(Single value, SevenDigits& out) {
    const std::uint32_t exponentField = biasedExponent(value);
    if (exponentField == 0 || exponentField == 0xFF) return false;
    const std::uint64_t significand = static_cast<std::uint64_t>(fraction(value) | 0x800000u) << 40;
    // The k of the binade's lowest value 2^b: floor(b log10 2) + 1, with 78913 / 2^18 for log10 2
    // (exact for |b| below 1650); a value higher up the binade may need k + 1.
    const int binary = static_cast<int>(exponentField) - 127;
    int k = ((binary * 78913) >> 18) + 1;
    for (int attempt = 0; attempt < 2; ++attempt, ++k) {
        const Extended& power = powerOfTen(kPrintDigits - k);
        // |value| x 10^(7 - k) = product x 2^(binary - 63 + powerExponent - 63), taken with 32
        // bits behind the point from the high word of the product.
        const int shift = 126 - 32 - binary - (static_cast<int>(power.exponent) - kExtendedBias) - 64;
        if (shift < 0 || shift > 63) return false;
        const auto high = static_cast<std::uint64_t>(multiplyWide(significand, power.significand) >> 64);
        const std::uint64_t scaled = high >> shift;
        const std::uint64_t whole = scaled >> 32;
        if (whole >= 10000000u) continue;  // the value lies at or above 10^k: the next k
        if (whole < 1000000u) return false;
        const auto behind = static_cast<std::uint32_t>(scaled);
        constexpr std::uint32_t kHalf = 0x80000000u;
        constexpr std::uint32_t kMargin = 1u << 12;
        if (behind - (kHalf - kMargin) < 2 * kMargin) return false;
        auto digits = static_cast<std::uint32_t>(whole) + (behind >= kHalf ? 1u : 0u);
        if (digits == 10000000u) {
            out = {1000000u, k + 1};
        } else {
            out = {digits, k};
        }
        return true;
    }
    return false;
}

}  // namespace arith
