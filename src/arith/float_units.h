// The two floating-point units behind the evaluation: their primitive operations, each the exact
// result rounded once to a 64-bit significand (nearest, ties to even), with every exception masked.
// Each primitive ORs the events it raised into `flags` (x87 status-word bits); faults are turned
// into run-time errors by the evaluation, never here.
//
// The software unit's events are exactly those of the one operation. The hardware unit's are the
// unit's status flags, which accumulate until `clearFlags`.
#pragma once

#include "arith/extended.h"
#include "arith/power_quotient.h"
#include "arith/single.h"

namespace arith {

namespace software_unit {

inline Extended multiply(const Extended& a, const Extended& b, unsigned& flags) {
    return softMultiply(a, b, flags);
}
inline Extended divide(const Extended& a, const Extended& b, unsigned& flags) {
    return softDivide(a, b, flags);
}
inline Extended add(const Extended& a, const Extended& b, unsigned& flags) { return softAdd(a, b, flags); }
inline Extended subtract(const Extended& a, const Extended& b, unsigned& flags) {
    return softSubtract(a, b, flags);
}
inline Single storeSingle(const Extended& x, unsigned& flags) { return softStoreSingle(x, flags); }

// y * log2(x) as one operation, for x finite, positive and normal, y finite.
Extended scaledLog2(const Extended& y, const Extended& x, unsigned& flags);
// 2^f - 1 as one operation, for |f| <= 1/2.
Extended twoToXMinusOne(const Extended& f, unsigned& flags);
// The same two on their slow roads alone (about 2^-110 relative, then rounded), which the fast roads
// must give bit for bit: for the tests.
Extended scaledLog2Precise(const Extended& y, const Extended& x, unsigned& flags);
Extended twoToXMinusOnePrecise(const Extended& f, unsigned& flags);
// The nearest integer, ties to even (the sign of a zero result is kept).
Extended roundToInteger(const Extended& x, unsigned& flags);
// x * 2^n, rounded only when it leaves the normal range.
Extended scaleByPowerOfTwo(const Extended& x, int n, unsigned& flags);
// 2^z for |z| below 32767.5 by the power's steps: n = the nearest integer of z, f = z - n,
// u = 2^|f| - 1, v = 1 + u, v = 1 / v when f < 0, v * 2^n.
Extended twoToThePower(const Extended& z, unsigned& flags);

inline void clearFlags() {}
inline void clearFaultFlags() {}

}  // namespace software_unit

// AEROCALC_WITHOUT_X87 builds the software unit alone, as on processors without the x87 unit.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(AEROCALC_WITHOUT_X87)
#define AEROCALC_HAS_X87 1

namespace hardware_unit {

Extended multiply(const Extended& a, const Extended& b, unsigned& flags);
Extended divide(const Extended& a, const Extended& b, unsigned& flags);
Extended add(const Extended& a, const Extended& b, unsigned& flags);
Extended subtract(const Extended& a, const Extended& b, unsigned& flags);
// The store rule into a Single, the unit's own rounding for the values it rounds.
Single storeSingle(const Extended& x, unsigned& flags);
Extended scaledLog2(const Extended& y, const Extended& x, unsigned& flags);
Extended twoToXMinusOne(const Extended& f, unsigned& flags);
Extended roundToInteger(const Extended& x, unsigned& flags);
Extended scaleByPowerOfTwo(const Extended& x, int n, unsigned& flags);
// The same steps as the software unit's, in the unit's registers.
Extended twoToThePower(const Extended& z, unsigned& flags);

// The fused sequence of fusedPowerQuotient in the unit's registers, each step the operation above
// with the same operands: r = a x b x c / d, z = y x log2 r, p = 2^z by twoToThePower's steps,
// t = n / p x m, and t stored into a Single. Gives the stored bits and the status word at the end;
// whether the run stands is for the caller, from its operands, the status and the Single.
struct PowerQuotientRun {
    std::uint32_t singleBits;
    std::uint16_t status;
};
PowerQuotientRun runPowerQuotient(const PowerQuotientOperands& operands);
std::uint16_t readStatusWord();

void clearFlags();
// Clears the flags when an invalid operation, a zero divide or an overflow is among them (the
// other events never fault and need not be cleared).
void clearFaultFlags();
// The unit's own control word.
std::uint16_t readControlWord();
void loadControlWord(std::uint16_t word);
// Empties the register stack, clears the flags and loads the working control word: the default
// settings with every exception masked (faults are read from the flags instead).
void initialise();

}  // namespace hardware_unit

#else
#define AEROCALC_HAS_X87 0
#endif

}  // namespace arith
