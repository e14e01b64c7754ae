// The Extended working format (sign, 15-bit biased exponent, 64-bit significand with an
// explicit integer bit) and its exact software operations.
//
// The software operations are the reference arithmetic of the system: every result is the exact
// result rounded once to a 64-bit significand, to nearest, ties to even, exactly as the hardware
// unit delivers it under the default control word. Each operation ORs the floating-point events it
// raised into `flags` (the bit layout of the x87 status word, below). Faults are not raised here:
// the evaluation layer compares the flags with the exception masks in force.
#pragma once

#include <cstdint>

#include "arith/extended_format.h"
#include "arith/single.h"

namespace arith {

// Floating-point events, in the bit positions of the x87 status word and of the mask bits of the
// control word.
enum FloatEvent : unsigned {
    kEventInvalid = 0x01,
    kEventDenormal = 0x02,
    kEventZeroDivide = 0x04,
    kEventOverflow = 0x08,
    kEventUnderflow = 0x10,
    kEventPrecision = 0x20,
};

// Exact conversions into Extended.
Extended extendedFromSingle(Single s);             // exact; a denormal is normalised silently
Extended extendedFromUint64(std::uint64_t value);  // exact
Extended extendedFromInt64(std::int64_t value);    // exact

// Arithmetic, exact result rounded to a 64-bit significand, nearest, ties to even.
Extended softMultiply(const Extended& a, const Extended& b, unsigned& flags);
Extended softDivide(const Extended& a, const Extended& b, unsigned& flags);
Extended softAdd(const Extended& a, const Extended& b, unsigned& flags);
Extended softSubtract(const Extended& a, const Extended& b, unsigned& flags);

// The store rule into a Single (zeros and magnitudes below 2^-149 give +0, denormals rounded with
// all shifted-out bits counted, overflow at 2^128 - 2^103 and above). On overflow kEventOverflow is
// set and the returned bits are those of the largest Single (the caller raises the fault).
Single softStoreSingle(const Extended& x, unsigned& flags);

// Rounds to double precision (53-bit significand, nearest even; results below the normal double
// range become subnormal or zero), returned as the exact Extended value of that double.
// On overflow past the largest double kEventOverflow is set.
Extended softRoundToDouble(const Extended& x, unsigned& flags);

}  // namespace arith
