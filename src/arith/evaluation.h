// Evaluation on the floating-point unit chosen at start-up, with the faults of the default control
// word turned into run-time errors.
#pragma once

#include <cstdint>
#include <string_view>

#include "arith/extended.h"
#include "arith/power_quotient.h"
#include "arith/single.h"

namespace arith {

enum class FloatUnitKind { Hardware, Software };

constexpr std::uint16_t kDefaultControlWord = 0x1332;
constexpr std::uint16_t kPowerControlWord = 0x133A;

// True where the processor has an x87 unit.
bool hardwareUnitAvailable();

// The "NO87=" rule over an environment (entries "NAME=value", in order). Returns the unit to use
// and sets `announce` to the text to write followed by CR LF (empty for nothing to write).
FloatUnitKind chooseFloatUnit(const char* const* environment, std::string_view& announce);

void selectFloatUnit(FloatUnitKind kind);
FloatUnitKind activeFloatUnit();

// Discards held values, clears every fault flag and loads kDefaultControlWord.
void resetFloatingPoint();
// Gives back what the floating-point unit took at start (the end sequence calls it).
void shutDownFloatingPoint();

// Operations of the active unit. A fault enabled by the settings in force raises its run-time
// error (0/0 and non-numbers: 6, nonzero / 0: 11, overflow: 6) and never returns.
Extended multiply(const Extended& a, const Extended& b);
Extended divide(const Extended& a, const Extended& b);
// y ^ x as the power operation of the system; raises error 5 (domain, singularity) or 6.
Extended power(const Extended& base, const Extended& exponent);
// Stores into a Single; raises error 6 at 2^128 - 2^103 and above.
Single storeSingle(const Extended& value);

// A fused sequence of operations on Singles: r = a x b x c / d, p = r ^ y, t = n / p x m, stored
// into a Single, each step the operation above with the same operands and the association fixed.
// The hardware unit runs it in one go with the intermediate values held in its registers, the
// software unit without the fault checks and settings between the steps. It succeeds only where
// the steps one by one would give the same result without a fault: no step raises one, the power
// takes its plain road (a positive normal base, a result in range) and, on the hardware unit, the
// store needs no special rule. Otherwise it returns false with the fault flags clear as before,
// and the caller evaluates the steps one by one.
bool fusedPowerQuotient(const PowerQuotientOperands& operands, Single& result);

// The same sequence for threads that share the run's work out. The run's thread checks once that
// the settings in force allow it (fusedSequenceAllowed; they change only inside the run's own
// steps); fusedPowerQuotientHere then runs it on the calling thread's unit alone, reading no
// setting of the run, and a thread other than the run's calls prepareThreadUnit first (its unit
// with the working settings, the flags clear). Each gives what fusedPowerQuotient would.
bool fusedSequenceAllowed();
bool fusedPowerQuotientHere(const PowerQuotientOperands& operands, Single& result);
void prepareThreadUnit();

}  // namespace arith
