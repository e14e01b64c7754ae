// The software unit's operations for the power: y * log2(x) and 2^f - 1, each computed to about
// 2^-110 relative or better (table reduction, then a short series in 128-bit fixed point) and
// rounded once; the nearest integer and the scaling by a power of two, exact integer work.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "arith/extended_rounding.h"
#include "arith/float_units.h"

namespace arith {

namespace software_unit {
namespace {

using detail::leadingZeros;
using detail::roundToExtended;

constexpr UInt128 kOne128 = 1;

// A working value with a 128-bit significand: mant * 2^(exponent - 127), bit 127 of mant set
// (mant == 0 for zero). Operations truncate; their error is below 2^-127 relative.
struct Wide {
    bool negative = false;
    int exponent = 0;
    UInt128 mant = 0;
};

constexpr Wide normalised(bool negative, int exponent, UInt128 mant) {
    if (mant == 0) return Wide{};
    const int shift = leadingZeros(mant);
    return Wide{negative, exponent - shift, mant << shift};
}

// value = magnitude * 2^lsbExponent.
constexpr Wide wideFromInteger(bool negative, UInt128 magnitude, int lsbExponent) {
    return normalised(negative, lsbExponent + 127, magnitude);
}

constexpr Wide wideFromSigned(Int128 value, int lsbExponent) {
    const bool negative = value < 0;
    const UInt128 magnitude = negative ? static_cast<UInt128>(-value) : static_cast<UInt128>(value);
    return wideFromInteger(negative, magnitude, lsbExponent);
}

constexpr Wide wideFromExtended(const Extended& x) {
    const int e = x.exponent == 0 ? 1 : x.exponent;
    return wideFromInteger(x.negative, x.significand, e - kExtendedBias - 63);
}

constexpr Wide wideMultiply(const Wide& a, const Wide& b) {
    if (a.mant == 0 || b.mant == 0) return Wide{};
    const auto ah = static_cast<std::uint64_t>(a.mant >> 64), al = static_cast<std::uint64_t>(a.mant);
    const auto bh = static_cast<std::uint64_t>(b.mant >> 64), bl = static_cast<std::uint64_t>(b.mant);
    UInt128 hh, hl, lh, ll;
    if (std::is_constant_evaluated()) {
        // The tables: the fewest steps for the compiler.
        hh = static_cast<UInt128>(ah) * bh, hl = static_cast<UInt128>(ah) * bl;
        lh = static_cast<UInt128>(al) * bh, ll = static_cast<UInt128>(al) * bl;
    } else {
        hh = multiplyWide(ah, bh), hl = multiplyWide(ah, bl), lh = multiplyWide(al, bh),
        ll = multiplyWide(al, bl);
    }
    const UInt128 mid = (ll >> 64) + static_cast<std::uint64_t>(hl) + static_cast<std::uint64_t>(lh);
    const UInt128 high = hh + (hl >> 64) + (lh >> 64) + (mid >> 64);
    const bool negative = a.negative != b.negative;
    if ((high >> 127) != 0) return Wide{negative, a.exponent + b.exponent + 1, high};
    const UInt128 low = mid << 64;
    return Wide{negative, a.exponent + b.exponent, (high << 1) | (low >> 127)};
}

constexpr Wide wideNegate(Wide a) {
    a.negative = !a.negative;
    return a;
}

constexpr Wide wideAdd(Wide a, Wide b) {
    if (a.mant == 0) return b;
    if (b.mant == 0) return a;
    if (b.exponent > a.exponent || (b.exponent == a.exponent && b.mant > a.mant)) std::swap(a, b);
    const int d = a.exponent - b.exponent;
    const UInt128 small = d >= 128 ? 0 : b.mant >> d;
    if (a.negative == b.negative) {
        const UInt128 sum = a.mant + small;
        if (sum < a.mant) return Wide{a.negative, a.exponent + 1, (sum >> 1) | (kOne128 << 127)};
        return Wide{a.negative, a.exponent, sum};
    }
    return normalised(a.negative, a.exponent, a.mant - small);
}

constexpr Wide wideSubtract(const Wide& a, const Wide& b) { return wideAdd(a, wideNegate(b)); }

// floor(a x 2^63 / (d x 2^shift)) for d below 2^32, as floor((a x 2^63 / 2^shift) / d): the
// dividend in 32-bit digits, divided from the top with 64-bit words only (cheap for the compiler
// on every target). The quotient must lie below 2^128.
constexpr UInt128 divideBySmall(UInt128 a, std::uint64_t d, int shift) {
    // a x 2^63 in three 64-bit words, then shifted right by `shift` (32..63).
    const auto low = static_cast<std::uint64_t>(a);
    const auto high = static_cast<std::uint64_t>(a >> 64);
    std::uint64_t w0 = low << 63;
    std::uint64_t w1 = (low >> 1) | (high << 63);
    std::uint64_t w2 = high >> 1;
    w0 = (w0 >> shift) | (w1 << (64 - shift));
    w1 = (w1 >> shift) | (w2 << (64 - shift));
    w2 >>= shift;
    const std::uint32_t digits[6] = {static_cast<std::uint32_t>(w2 >> 32), static_cast<std::uint32_t>(w2),
                                     static_cast<std::uint32_t>(w1 >> 32), static_cast<std::uint32_t>(w1),
                                     static_cast<std::uint32_t>(w0 >> 32), static_cast<std::uint32_t>(w0)};
    std::uint64_t remainder = 0;
    UInt128 quotient = 0;
    for (const std::uint32_t digit : digits) {
        const std::uint64_t current = (remainder << 32) | digit;
        quotient = (quotient << 32) | (current / d);
        remainder = current % d;
    }
    return quotient;
}

// The quotient floor(a.mant x 2^127 / b.mant), used only while the tables are built: by 32-bit
// digits when the divisor has at most 32 significant bits (every divisor of the series and of
// (r - 1) / (r + 1) below), otherwise by long division, one bit at a time.
constexpr Wide wideDivide(const Wide& a, const Wide& b) {
    if (a.mant == 0) return Wide{};
    UInt128 quotient = 0;
    const auto divisorHigh = static_cast<std::uint64_t>(b.mant >> 64);
    if (static_cast<std::uint64_t>(b.mant) == 0 && (divisorHigh & 0xFFFFFFFFu) == 0) {
        // b.mant = D x 2^64 with D = d x 2^shift, d odd and below 2^32: a.mant x 2^127 / b.mant
        // is a.mant x 2^63 / D.
        int shift = 32;
        while (((divisorHigh >> shift) & 1u) == 0) ++shift;
        quotient = divideBySmall(a.mant, divisorHigh >> shift, shift);
    } else {
        UInt128 remainder = a.mant;
        bool carry = false;
        for (int i = 0; i < 128; ++i) {
            const bool bit = carry || remainder >= b.mant;
            if (bit) remainder -= b.mant;
            quotient = (quotient << 1) | (bit ? 1 : 0);
            carry = (remainder >> 127) != 0;
            remainder <<= 1;
        }
    }
    return normalised(a.negative != b.negative, a.exponent - b.exponent, quotient);
}

constexpr Wide wideInteger(std::int64_t v) { return wideFromSigned(v, 0); }

// ln(r) for r in (0.5, 2), by 2 atanh((r - 1) / (r + 1)).
constexpr Wide lnSlow(const Wide& r) {
    const Wide one = wideInteger(1);
    const Wide s = wideDivide(wideSubtract(r, one), wideAdd(r, one));
    if (s.mant == 0) return Wide{};
    const Wide s2 = wideMultiply(s, s);
    Wide power = s;
    Wide sum = s;
    for (int k = 3; k < 400; k += 2) {
        power = wideMultiply(power, s2);
        const Wide term = wideDivide(power, wideInteger(k));
        if (term.mant == 0 || term.exponent < sum.exponent - 132) break;
        sum = wideAdd(sum, term);
    }
    sum.exponent += 1;
    return sum;
}

// e^w - 1 by its series, for |w| below 1.
constexpr Wide expm1Slow(const Wide& w) {
    Wide term = w;
    Wide sum = w;
    for (int n = 2; n < 400; ++n) {
        term = wideDivide(wideMultiply(term, w), wideInteger(n));
        if (term.mant == 0 || term.exponent < sum.exponent - 132) break;
        sum = wideAdd(sum, term);
    }
    return sum;
}

constexpr int kLogSeriesTerms = 9;      // ln(1 + t) for |t| <= 2^-13.9: truncation below 2^-128 relative
constexpr int kExpSeriesTerms = 8;      // e^w - 1 for |w| <= 2^-14.4: truncation below 2^-145 absolute
constexpr int kSeriesScale = 139;       // the series argument in fixed point
constexpr int kCoefficientScale = 126;  // the series coefficients in fixed point
// The innermost Horner steps, whose results need far less precision (each later step multiplies
// their error by the argument, below 2^-13.9), run on 64-bit values: the argument scaled by
// 2^(kSeriesScale - 64), the coefficients and partial sums by 2^kShortScale, errors below 2^-60.
constexpr int kShortScale = 62;
constexpr int kLogShortFrom = 6;    // the partial sums of ln from the term t^4 / 6 on: needed to 2^-56
constexpr int kExpShortFrom = 6;    // those of e^w - 1 from the term w^4 / 6! on: needed to 2^-58
constexpr int kFirstIndexLow = 96;  // m * 128 for m in [0.75, 1.5]
constexpr int kFirstIndexHigh = 192;
constexpr int kSecondIndexRange = 128;

struct Tables {
    Wide ln2;
    Wide inverseLn2;
    std::uint32_t firstReciprocal[kFirstIndexHigh + 1] = {};  // round(2^23 / k), so about 2^16 / m
    Wide lnFirst[kFirstIndexHigh + 1];                        // ln(firstReciprocal / 2^16)
    Wide lnSecond[2 * kSecondIndexRange + 1];                 // ln(1 - j / 2^14)
    Int128 ln2Fixed = 0;                                      // ln 2 scaled by 2^127
    Int128 logSeries[kLogSeriesTerms + 1] = {};               // (-1)^(n-1) / n, scaled
    Int128 expSeries[kExpSeriesTerms + 1] = {};               // 1 / n!, scaled
    std::int64_t logSeriesShort[kLogSeriesTerms + 1] = {};    // the same scaled by 2^kShortScale
    std::int64_t expSeriesShort[kExpSeriesTerms + 1] = {};
    Wide expCoefficient[kExpSeriesTerms + 1];  // 1 / n!
    Wide expFirst[65];                         // 2^(k/64) - 1, k in [-32, 32]
    Wide expSecond[129];                       // 2^(j/8192) - 1, j in [-64, 64]
    // The same tables in fixed point, scaled by 2^128 (every entry lies below 1/2 in magnitude).
    Int128 lnFirstFixed[kFirstIndexHigh + 1] = {};
    Int128 lnSecondFixed[2 * kSecondIndexRange + 1] = {};
    Int128 expFirstFixed[65] = {};
    Int128 expSecondFixed[129] = {};
};

// A Wide below 1/2 in magnitude, scaled by 2^128 and truncated.
constexpr Int128 fixedFromWide(const Wide& w) {
    const int shift = -(w.exponent + 1);
    if (w.mant == 0 || shift >= 128) return 0;
    const auto magnitude = static_cast<Int128>(w.mant >> shift);
    return w.negative ? -magnitude : magnitude;
}

constexpr Tables buildTables() {
    Tables t;
    // ln 2 = 2 atanh(1/3).
    t.ln2 = lnSlow(wideInteger(2));
    t.inverseLn2 = wideDivide(wideInteger(1), t.ln2);
    for (int k = kFirstIndexLow; k <= kFirstIndexHigh; ++k) {
        const std::uint32_t r = ((1u << 24) / static_cast<std::uint32_t>(k) + 1) / 2;
        t.firstReciprocal[k] = r;
        t.lnFirst[k] = lnSlow(wideFromInteger(false, r, -16));
    }
    for (int j = -kSecondIndexRange; j <= kSecondIndexRange; ++j) {
        t.lnSecond[j + kSecondIndexRange] = lnSlow(wideFromSigned((1 << 14) - j, -14));
    }
    t.ln2Fixed = static_cast<Int128>(t.ln2.mant >> -t.ln2.exponent);
    const UInt128 unit = kOne128 << kCoefficientScale;
    for (int n = 2; n <= kLogSeriesTerms; ++n) {
        const auto magnitude =
            static_cast<Int128>((unit + static_cast<UInt128>(n / 2)) / static_cast<UInt128>(n));
        t.logSeries[n] = n % 2 == 0 ? -magnitude : magnitude;
    }
    UInt128 factorial = 1;
    for (int n = 2; n <= kExpSeriesTerms; ++n) {
        factorial *= static_cast<UInt128>(n);
        t.expSeries[n] = static_cast<Int128>((unit + factorial / 2) / factorial);
    }
    for (int n = 2; n <= kLogSeriesTerms; ++n) {
        t.logSeriesShort[n] = static_cast<std::int64_t>(t.logSeries[n] >> (kCoefficientScale - kShortScale));
    }
    for (int n = 2; n <= kExpSeriesTerms; ++n) {
        t.expSeriesShort[n] = static_cast<std::int64_t>(t.expSeries[n] >> (kCoefficientScale - kShortScale));
    }
    Wide wideFactorial = wideInteger(1);
    for (int n = 1; n <= kExpSeriesTerms; ++n) {
        wideFactorial = wideMultiply(wideFactorial, wideInteger(n));
        t.expCoefficient[n] = wideDivide(wideInteger(1), wideFactorial);
    }
    for (int k = -32; k <= 32; ++k) {
        t.expFirst[k + 32] = expm1Slow(wideMultiply(wideFromSigned(k, -6), t.ln2));
    }
    for (int j = -64; j <= 64; ++j) {
        t.expSecond[j + 64] = expm1Slow(wideMultiply(wideFromSigned(j, -13), t.ln2));
    }
    for (int k = kFirstIndexLow; k <= kFirstIndexHigh; ++k) t.lnFirstFixed[k] = fixedFromWide(t.lnFirst[k]);
    for (int j = 0; j <= 2 * kSecondIndexRange; ++j) t.lnSecondFixed[j] = fixedFromWide(t.lnSecond[j]);
    for (int k = 0; k <= 64; ++k) t.expFirstFixed[k] = fixedFromWide(t.expFirst[k]);
    for (int j = 0; j <= 128; ++j) t.expSecondFixed[j] = fixedFromWide(t.expSecond[j]);
    return t;
}

constexpr Tables kTables = buildTables();
static_assert(kTables.inverseLn2.exponent == 0, "1 / ln 2 lies in [1, 2): its significand is it by 2^127");

constexpr const Tables& tables() { return kTables; }

// (a * b) / 2^(128 + extra), rounded toward minus infinity (an error below one unit of the result,
// as a truncation toward zero would make): the high half of the unsigned product of the two's
// complement words, less b where a is negative and a where b is negative, then an arithmetic
// shift.
[[gnu::always_inline]] inline Int128 mulShift(Int128 a, Int128 b, int extra) {
    const auto ua = static_cast<UInt128>(a);
    const auto ub = static_cast<UInt128>(b);
    const auto ah = static_cast<std::uint64_t>(ua >> 64), al = static_cast<std::uint64_t>(ua);
    const auto bh = static_cast<std::uint64_t>(ub >> 64), bl = static_cast<std::uint64_t>(ub);
    const UInt128 hl = multiplyWide(ah, bl), lh = multiplyWide(al, bh);
    const UInt128 mid =
        (multiplyWide(al, bl) >> 64) + static_cast<std::uint64_t>(hl) + static_cast<std::uint64_t>(lh);
    UInt128 high = multiplyWide(ah, bh) + (hl >> 64) + (lh >> 64) + (mid >> 64);
    if (a < 0) high -= ub;
    if (b < 0) high -= ua;
    return static_cast<Int128>(high) >> extra;
}

// c[from] + t (c[from + 1] + t (... + t c[last])) on 64-bit values, scaled by 2^kShortScale, for
// t64 = t scaled by 2^(kSeriesScale - 64). Each step truncates by less than 2^-kShortScale.
std::int64_t shortHorner64(std::int64_t t64, const std::int64_t* c, int from, int last) {
    std::int64_t r = c[last];
    for (int n = last - 1; n >= from; --n) {
        r = c[n] + static_cast<std::int64_t>(multiplyWideSigned(t64, r) >> (kSeriesScale - 64));
    }
    return r;
}

// The same for t scaled by 2^kSeriesScale.
std::int64_t shortHorner(Int128 t, const std::int64_t* c, int from, int last) {
    return shortHorner64(static_cast<std::int64_t>(t >> 64), c, from, last);
}

// For |t| <= 2^-13.9: t R(t) with R = -1/2 + t/3 - t^2/4 + ..., so that ln(1 + t) = t (1 + t R),
// in fixed point (t scaled by 2^kSeriesScale, the coefficients by 2^kCoefficientScale); the
// result is scaled by 2^(kSeriesScale + kCoefficientScale - 128), truncation below 2^-125.
Int128 logSeries(Int128 t, const Tables& tb) {
    Int128 r = static_cast<Int128>(shortHorner(t, tb.logSeriesShort, kLogShortFrom, kLogSeriesTerms))
               << (kCoefficientScale - kShortScale);
    for (int n = kLogShortFrom - 1; n >= 2; --n) {
        r = tb.logSeries[n] + mulShift(t, r, kSeriesScale - 128);
    }
    return mulShift(t, r, 0);
}

// e^w - 1 for |w| below 2^-15: w (1 + w (1/2 + w (1/6 + ...))).
Wide expm1(const Wide& w, const Tables& tb) {
    Wide p = tb.expCoefficient[kExpSeriesTerms];
    for (int n = kExpSeriesTerms - 1; n >= 1; --n) {
        p = wideAdd(tb.expCoefficient[n], wideMultiply(w, p));
    }
    return wideMultiply(w, p);
}

// e^w - 1 for |w| <= 2^-14.4, w = wFixed * 2^-kSeriesScale: w (1 + w E(w)) with
// E = 1/2 + w/6 + w^2/24 + ..., in fixed point; the result scaled by 2^kSeriesScale, absolute error
// a few units of 2^-kSeriesScale.
Int128 expm1Fixed(Int128 w, const Tables& tb) {
    Int128 e = static_cast<Int128>(shortHorner(w, tb.expSeriesShort, kExpShortFrom, kExpSeriesTerms))
               << (kCoefficientScale - kShortScale);
    for (int n = kExpShortFrom - 1; n >= 2; --n) {
        e = tb.expSeries[n] + mulShift(w, e, kSeriesScale - 128);
    }
    const Int128 we = mulShift(w, e, 0);  // scaled by 2^(kSeriesScale + kCoefficientScale - 128)
    return w + mulShift(w, we, kCoefficientScale + kSeriesScale - 256);
}

// The fast roads of y * log2(x) and 2^f - 1 below are accurate to a bound written beside each, far
// short of the slow roads' but well within one unit in the last place. Such an approximation
// settles the rounding when every value within its bound (and the slow road's error, below 2^-100
// of a unit) lies in the same rounding interval and is inexact; then it gives the slow road's own
// result. Otherwise the slow road decides.
//
// `mant` holds the approximation with bit 127 set, worth mant x 2^(top - 127): the 64 bits kept
// above its low word, and the low word the fraction of a unit in the last place by 2^64. The
// rounding is settled when that fraction lies at least `tolerance` from 0, from a half and from 1.
bool roundSettled(bool negative, UInt128 mant, int top, std::uint64_t tolerance, Extended& out,
                  unsigned& flags) {
    auto kept = static_cast<std::uint64_t>(mant >> 64);
    const auto fraction = static_cast<std::uint64_t>(mant);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    const std::uint64_t fromHalf = fraction >= kHalf ? fraction - kHalf : kHalf - fraction;
    if (fraction < tolerance || fraction > ~tolerance || fromHalf < tolerance) return false;
    int biased = top + kExtendedBias;
    if (fraction > kHalf && ++kept == 0) {
        kept = kIntegerBit;
        ++biased;
    }
    if (biased <= 0 || biased >= kExtendedMaxExponent) return false;  // out of the normal range
    flags |= kEventPrecision;
    out = Extended{negative, static_cast<std::uint16_t>(biased), kept};
    return true;
}

// The high 128 bits of the 256-bit product a x b, without the product of the low words: less than
// the true high half by at most 1 (the carry that product could have made).
UInt128 highProduct(UInt128 a, UInt128 b) {
    const auto ah = static_cast<std::uint64_t>(a >> 64), al = static_cast<std::uint64_t>(a);
    const auto bh = static_cast<std::uint64_t>(b >> 64), bl = static_cast<std::uint64_t>(b);
    const UInt128 hl = multiplyWide(ah, bl), lh = multiplyWide(al, bh);
    const UInt128 mid = static_cast<UInt128>(static_cast<std::uint64_t>(hl)) + static_cast<std::uint64_t>(lh);
    return multiplyWide(ah, bh) + (hl >> 64) + (lh >> 64) + (mid >> 64);
}

constexpr int kFastLogTerms = 6;  // R = -1/2 + t/3 - ... + t^4/6: the rest below 2^-72 (x t^2: 2^-100)
constexpr int kFastExpTerms = 5;  // E = 1/2 + w/6 + w^2/24 + w^3/120: the rest below 2^-67 (x w^2: 2^-96)
constexpr std::uint64_t kFastLogTolerance = std::uint64_t{1} << 46;
constexpr std::uint64_t kFastExpTolerance = std::uint64_t{1} << 50;

// y * log2(x) for x = m 2^e with e nonzero, m reduced as in scaledLog2 to
// 1 + t = m r1 (1 - j / 2^14), t = t2 / 2^94 exact, |t| < 2^-13.9. ln(1 + t) = t + t^2 R(t) with
// R on 64-bit values; then ln m, log2 x = e + ln m / ln 2 and z = y log2 x. Errors (absolute, of
// ln m): t^2 from t truncated to 2^-76 and the product to 2^-88, below 2^-87.4; R below 2^-60.5
// (coefficients and steps truncated to 2^-62, t to 2^-75, the rest of the series), so t^2 R is
// within 2^-87.3 (|R| <= 0.5001, t^2 < 2^-27.8); the tables within 2^-126. Divided by ln 2: within
// 2^-86.4. Since e is nonzero and m lies in [0.75, 1.5), |log2 x| >= 0.415: a relative error below
// 2^-85, in z too (the product with y's significand drops below 2^-120). In units of z's last
// place that is below 2^-21, 2^43 of the low word: the tolerance 2^46 leaves a factor 8.
bool fastScaledLog2(const Extended& y, int e, int k, int j, Int128 t2, const Tables& tb, Extended& out,
                    unsigned& flags) {
    if (e == 0 || !isNormal(y)) return false;
    const auto tHigh = static_cast<std::int64_t>(t2 >> 18);  // t by 2^76, |tHigh| < 2^62.1
    const auto squared = static_cast<std::int64_t>(multiplyWideSigned(tHigh, tHigh) >> 64);  // t^2 by 2^88
    const std::int64_t r =
        shortHorner64(static_cast<std::int64_t>(t2 >> 19), tb.logSeriesShort, 2, kFastLogTerms);  // by 2^62
    // ln m by 2^128.
    const Int128 lnM = t2 * (static_cast<Int128>(1) << 34) + (multiplyWideSigned(squared, r) >> 22) -
                       tb.lnFirstFixed[k] - tb.lnSecondFixed[j + kSecondIndexRange];
    const bool lnNegative = lnM < 0;
    // |ln m| / ln 2 by 2^112 (1 / ln 2 by 2^127).
    const UInt128 quotient =
        highProduct(static_cast<UInt128>(lnNegative ? -lnM : lnM), tb.inverseLn2.mant) >> 15;
    const Int128 log2X = static_cast<Int128>(e) * (static_cast<Int128>(1) << 112) +
                         (lnNegative ? -static_cast<Int128>(quotient) : static_cast<Int128>(quotient));
    const bool logNegative = log2X < 0;
    const auto magnitude = static_cast<UInt128>(logNegative ? -log2X : log2X);  // below 2^126.1
    // |log2 x| x y's significand / 2^64: z = sum x 2^(unbiased y exponent - 111).
    const UInt128 low = multiplyWide(static_cast<std::uint64_t>(magnitude), y.significand);
    const UInt128 sum =
        multiplyWide(static_cast<std::uint64_t>(magnitude >> 64), y.significand) + (low >> 64);
    const int lead = leadingZeros(sum);  // 1 to 17
    const UInt128 mant = (sum << lead) | (static_cast<std::uint64_t>(low) >> (64 - lead));
    return roundSettled(logNegative != y.negative, mant, unbiasedExponent(y) + 16 - lead, kFastLogTolerance,
                        out, flags);
}

// 2^f - 1 for f = k / 64 + j / 8192 + h with k nonzero (|f| >= 1/128), h = hFixed / 2^80 exact,
// |h| <= 2^-14, as (1 + a)(1 + b)(1 + e) - 1 with a and b from the tables and e = e^w - 1,
// w = h ln 2: e = w + w^2 E(w) with E on 64-bit values. Errors (absolute): w within 2^-137; w^2
// from w truncated to 2^-77 and the product to 2^-90, below 2^-89.2; E below 2^-60.5; w^2 E and
// so e within 2^-88.8 (|E| <= 0.5002, w^2 < 2^-29); times 1 + a + b + ab <= 1.42: 2^-88.3, the
// tables' part below 2^-125. |2^f - 1| >= 2^-7.53, so a relative error below 2^-80.7: in units of
// the last place below 2^-16.7, 2^47.3 of the low word; the tolerance 2^50 leaves a factor 6.
bool fastTwoToXMinusOne(int k, int j, Int128 hFixed, const Tables& tb, Extended& out, unsigned& flags) {
    if (k == 0) return false;
    const Int128 w = mulShift(hFixed * (static_cast<Int128>(1) << (kSeriesScale + 1 - 80)), tb.ln2Fixed, 0);
    const std::int64_t series =
        shortHorner64(static_cast<std::int64_t>(w >> 64), tb.expSeriesShort, 2, kFastExpTerms);  // by 2^62
    const auto wHigh = static_cast<std::int64_t>(w >> 62);  // w by 2^77, |wHigh| < 2^62.5
    const auto squared = static_cast<std::int64_t>(multiplyWideSigned(wHigh, wHigh) >> 64);      // by 2^90
    const Int128 e = (w >> (kSeriesScale - 128)) + (multiplyWideSigned(squared, series) >> 24);  // by 2^128
    const Int128 a = tb.expFirstFixed[k + 32];
    const Int128 b = tb.expSecondFixed[j + 64];
    const Int128 ab = a + b + mulShift(a, b, 0);
    const Int128 v = ab + e + mulShift(ab, e, 0);
    const bool negative = v < 0;
    const auto magnitude = static_cast<UInt128>(negative ? -v : v);  // in [2^120.4, 2^126.8)
    const int lead = leadingZeros(magnitude);
    return roundSettled(negative, magnitude << lead, -1 - lead, kFastExpTolerance, out, flags);
}

Extended toExtended(const Wide& w, unsigned& flags) {
    if (w.mant == 0) return Extended{w.negative, 0, 0};
    return roundToExtended(w.negative, w.mant, w.exponent - 127, false, flags);
}

// An infinity passes unchanged; a NaN is an invalid operation and comes back quiet.
Extended notANumberOrInfinity(Extended x, unsigned& flags) {
    if (isNaN(x)) {
        flags |= kEventInvalid;
        x.significand |= kIntegerBit | kQuietBit;
    }
    return x;
}

}  // namespace

namespace {

Extended scaledLog2On(const Extended& y, const Extended& x, bool fastRoad, unsigned& flags) {
    const Tables& tb = tables();
    // x = m * 2^e with m in [0.75, 1.5), held as m * 2^64.
    int e = x.exponent - kExtendedBias;
    UInt128 m = static_cast<UInt128>(x.significand) << 1;
    if ((x.significand >> 62) == 3) {
        m >>= 1;
        ++e;
    }
    // First reduction: (1 + t1) = m * r1 exactly, |t1| below 2^-7.5, 80 fraction bits.
    const int k = static_cast<int>((m + (kOne128 << 56)) >> 57);
    const UInt128 p1 = multiplyByWord(m, tb.firstReciprocal[k]);
    const Int128 t1 = static_cast<Int128>(p1) - static_cast<Int128>(kOne128 << 80);
    // Second reduction: (1 + t2) = (1 + t1) (1 - j / 2^14) exactly, |t2| about 2^-14.
    const int j = static_cast<int>((t1 + static_cast<Int128>(kOne128 << 65)) >> 66);
    const UInt128 p2 = multiplyByWord(p1, static_cast<std::uint64_t>((1 << 14) - j));
    const Int128 t2 = static_cast<Int128>(p2) - static_cast<Int128>(kOne128 << 94);
    Extended fast;
    if (fastRoad && fastScaledLog2(y, e, k, j, t2, tb, fast, flags)) return fast;
    const Int128 t = t2 * (static_cast<Int128>(1) << (kSeriesScale - 94));
    const Int128 tr = logSeries(t, tb);
    constexpr int kTrScale = kSeriesScale + kCoefficientScale - 128;
    Wide lnM;
    if (k == 128 && j == 0) {
        // m within 2^-15 of 1, ln m = ln(1 + t2) alone: kept relative, as t2 times 1 + t R.
        if (t2 != 0) {
            const UInt128 onePlus = static_cast<UInt128>((static_cast<Int128>(1) << kCoefficientScale) +
                                                         (tr >> (kTrScale - kCoefficientScale)));
            lnM = wideMultiply(wideFromSigned(t2, -94), normalised(false, 127 - kCoefficientScale, onePlus));
        }
    } else {
        // |ln m| above 2^-15.2: in fixed point scaled by 2^128, t + t (t R) less the table parts.
        const Int128 l = (t >> (kSeriesScale - 128)) + mulShift(t, tr, kSeriesScale + kTrScale - 256) -
                         tb.lnFirstFixed[k] - tb.lnSecondFixed[j + kSecondIndexRange];
        lnM = wideFromSigned(l, -128);
    }
    const Wide log2X = wideAdd(wideInteger(e), wideMultiply(lnM, tb.inverseLn2));
    Wide z = wideMultiply(log2X, wideFromExtended(y));
    if (z.mant == 0) z.negative = y.negative;  // log2(1) is +0
    return toExtended(z, flags);
}

Extended twoToXMinusOneOn(const Extended& f, bool fastRoad, unsigned& flags) {
    if (f.significand == 0) return f;
    if (f.exponent == 0) flags |= kEventDenormal;
    const Tables& tb = tables();
    const Wide wf = wideFromExtended(f);
    if (wf.exponent < -15) {
        return toExtended(expm1(wideMultiply(wf, tb.ln2), tb), flags);
    }
    // |f| >= 2^-15: f is exact in 80 fraction bits.
    const int shift = 80 + (f.exponent - kExtendedBias - 63);
    const UInt128 magnitude = shift >= 0 ? static_cast<UInt128>(f.significand) << shift
                                         : static_cast<UInt128>(f.significand >> -shift);
    const Int128 fixed = f.negative ? -static_cast<Int128>(magnitude) : static_cast<Int128>(magnitude);
    const int k = static_cast<int>((fixed + (static_cast<Int128>(1) << 73)) >> 74);
    const Int128 g = fixed - (static_cast<Int128>(k) << 74);
    const int j = static_cast<int>((g + (static_cast<Int128>(1) << 66)) >> 67);
    const Int128 h = g - (static_cast<Int128>(j) << 67);
    Extended fast;
    if (fastRoad && fastTwoToXMinusOne(k, j, h, tb, fast, flags)) return fast;
    // w = h ln 2, scaled by 2^kSeriesScale (|h| <= 2^-14, 80 fraction bits).
    const Int128 w = mulShift(h * (static_cast<Int128>(1) << (kSeriesScale + 1 - 80)), tb.ln2Fixed, 0);
    const Int128 e = expm1Fixed(w, tb);
    // 2^f = (1 + a)(1 + b)(1 + e): the table parts first, then the series part, in fixed point
    // scaled by 2^128 (2^f - 1 lies between -0.3 and 0.42, and above 2^-15.6 in magnitude).
    const Int128 a = tb.expFirstFixed[k + 32];
    const Int128 b = tb.expSecondFixed[j + 64];
    const Int128 ab = a + b + mulShift(a, b, 0);
    const Int128 v = ab + (e >> (kSeriesScale - 128)) + mulShift(ab, e, kSeriesScale - 128);
    const bool negative = v < 0;
    return roundToExtended(negative, negative ? static_cast<UInt128>(-v) : static_cast<UInt128>(v), -128,
                           false, flags);
}

}  // namespace

Extended scaledLog2(const Extended& y, const Extended& x, unsigned& flags) {
    return scaledLog2On(y, x, true, flags);
}

Extended scaledLog2Precise(const Extended& y, const Extended& x, unsigned& flags) {
    return scaledLog2On(y, x, false, flags);
}

Extended twoToXMinusOne(const Extended& f, unsigned& flags) { return twoToXMinusOneOn(f, true, flags); }

Extended twoToXMinusOnePrecise(const Extended& f, unsigned& flags) {
    return twoToXMinusOneOn(f, false, flags);
}

Extended roundToInteger(const Extended& x, unsigned& flags) {
    if (x.exponent == kExtendedMaxExponent) return notANumberOrInfinity(x, flags);
    if (x.significand == 0) return x;
    if (x.exponent == 0) flags |= kEventDenormal;
    const int e = x.exponent == 0 ? 1 : x.exponent;
    const int lsb = e - kExtendedBias - 63;
    if (lsb >= 0) return x;
    const int shift = -lsb;
    std::uint64_t kept;
    bool roundBit;
    bool rest;
    if (shift > 64) {
        kept = 0;
        roundBit = false;
        rest = true;
    } else if (shift == 64) {
        kept = 0;
        roundBit = (x.significand >> 63) != 0;
        rest = (x.significand << 1) != 0;
    } else {
        kept = x.significand >> shift;
        roundBit = ((x.significand >> (shift - 1)) & 1) != 0;
        rest = shift > 1 && (x.significand << (65 - shift)) != 0;
    }
    if (roundBit || rest) flags |= kEventPrecision;
    UInt128 value = kept;
    if (detail::roundsUp((kept & 1) != 0, roundBit, rest)) ++value;
    if (value == 0) return Extended{x.negative, 0, 0};
    return roundToExtended(x.negative, value, 0, false, flags);
}

Extended scaleByPowerOfTwo(const Extended& x, int n, unsigned& flags) {
    if (x.exponent == kExtendedMaxExponent) return notANumberOrInfinity(x, flags);
    if (x.significand == 0) return x;
    if (x.exponent == 0) flags |= kEventDenormal;
    const int e = x.exponent == 0 ? 1 : x.exponent;
    return roundToExtended(x.negative, x.significand, e - kExtendedBias - 63 + n, false, flags);
}

Extended twoToThePower(const Extended& z, unsigned& flags) {
    constexpr Extended kOne = kExtendedOne;
    if (isNormal(z) && z.exponent >= kExtendedBias && z.exponent <= kExtendedBias + 14) {
        // 1 <= |z| < 2^15: the nearest integer n and f = z - n straight from the significand's
        // integer and fraction bits. They are the values of the steps below: n is |z| rounded by
        // the rule (the precision event when fraction bits are dropped), and z - n is exact (its
        // magnitude is the fraction, or one less it, in 64 bits), +0 when z is an integer.
        const int e = unbiasedExponent(z);
        const std::uint64_t whole = z.significand >> (63 - e);
        const std::uint64_t fraction = z.significand << (e + 1);  // left-aligned
        if (fraction != 0) flags |= kEventPrecision;
        const bool up = detail::roundsUp((whole & 1u) != 0, (fraction >> 63) != 0, (fraction << 1) != 0);
        const int magnitudeOfN = static_cast<int>(whole) + (up ? 1 : 0);
        Extended v = kOne;
        if (fraction != 0) {
            const std::uint64_t f = up ? 0 - fraction : fraction;  // |z - n| x 2^64
            const int lead = __builtin_clzll(f);
            const Extended magnitude{false, static_cast<std::uint16_t>(kExtendedBias - 1 - lead), f << lead};
            const Extended u = twoToXMinusOne(magnitude, flags);
            // u is normal, positive and below 1/2: 1 + u and 1 / v as softAdd and softDivide
            // take them on their plain roads, written out (u below 2^-63: softAdd itself).
            const int d = -unbiasedExponent(u);  // 2 or more
            v = d <= 63 ? roundToExtended(false,
                                          (static_cast<UInt128>(1) << 126) +
                                              (static_cast<UInt128>(u.significand) << (63 - d)),
                                          -126, false, flags)
                        : softAdd(kOne, u, flags);
            if (up != z.negative) {  // f < 0
                const RoundedProduct q = divideRounded(kIntegerBit, v.significand);
                if (q.inexact) flags |= kEventPrecision;
                v = Extended{false,
                             static_cast<std::uint16_t>(2 * kExtendedBias - v.exponent + q.exponentStep),
                             q.significand};
            }
        }
        const int n = z.negative ? -magnitudeOfN : magnitudeOfN;
        // v lies in [1/2, 2]: the scaling is exact while the exponent stays normal.
        const int exponent = static_cast<int>(v.exponent) + n;
        if (exponent > 0 && exponent < kExtendedMaxExponent) {
            v.exponent = static_cast<std::uint16_t>(exponent);
            return v;
        }
        return scaleByPowerOfTwo(v, n, flags);
    }
    const Extended n = roundToInteger(z, flags);
    const Extended f = softSubtract(z, n, flags);
    Extended magnitude = f;
    magnitude.negative = false;
    Extended v = softAdd(kOne, twoToXMinusOne(magnitude, flags), flags);
    if (f.negative && f.significand != 0) v = softDivide(kOne, v, flags);
    if (n.significand == 0) return v;
    // |n| is at most 32767 here.
    const int e = static_cast<int>(n.exponent) - kExtendedBias;
    const int magnitudeOfN = static_cast<int>(n.significand >> (63 - e));
    return scaleByPowerOfTwo(v, n.negative ? -magnitudeOfN : magnitudeOfN, flags);
}

}  // namespace software_unit

}  // namespace arith
