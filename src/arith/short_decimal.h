// A short cut of the exact conversion for the common typed numbers: a decimal of at most 53 bits
// of digits and at most 22 decimals, through one division in double precision.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "arith/single.h"

namespace arith {

// The value digits / 10^decimals (0 < digits < 2^53, decimals <= 22) as convertDecimal gives it
// for the same number (significand and exponent as the field scanner makes them): true with the
// Single in `out`; false, with `out` untouched, where the short cut cannot tell (then
// convertDecimal decides).
//
// Why it is the same Single. x = digits / 10^decimals lies within 10^-22 and 2^53, where every
// step below stays normal. The conversion multiplies the exact significand by at most three
// Extended powers of ten, each within 2^-64 of its value relatively, rounding each product to 64
// bits (2^-64 again): its Extended E is within a relative 2^-61 of x, so 1/256 of a double's unit
// in the last place of x. Rounded to a double, E gives x where x is a double, else one of the two
// doubles around x. The division here is exact in its operands (digits < 2^53, 10^22 < 2^53 x
// 2^22 is a double) and rounded once, so q is also x or one of the two doubles around x: q and the
// conversion's double are the same or neighbours. They then round to different Singles only when
// a rounding boundary of the Single, the point halfway between two Singles, is one of them or lies
// between them; those midpoints are doubles whose 29 bits below the Single's are 1 followed by
// zeros. A q whose 29 low bits are more than 2 away from that pattern has no midpoint within one
// double of it, and its Single is the conversion's. The others (about 5 in 2^29) are left.
// Only where double arithmetic is done in double precision (not on the x87 unit's registers).
inline bool convertShortDecimal(std::uint64_t digits, int decimals, Single& out) {
#if FLT_EVAL_METHOD == 0
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits == 0 || digits >= (std::uint64_t{1} << 53) || decimals < 0 || decimals > 22) return false;
    // A whole number needs no division: below 2^53 it is a double.
    const double whole = static_cast<double>(digits);
    const double q = decimals == 0 ? whole : whole / kPowers[decimals];
    std::uint64_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    const std::uint64_t low = bits & ((std::uint64_t{1} << 29) - 1);
    constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
    if (low + 2 >= kMidpoint && low <= kMidpoint + 2) return false;
    const float f = static_cast<float>(q);
    std::uint32_t single;
    std::memcpy(&single, &f, sizeof single);
    out = Single{single};
    return true;
#else
    (void)digits;
    (void)decimals;
    (void)out;
    return false;
#endif
}

}  // namespace arith
