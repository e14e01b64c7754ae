// Evaluation on the floating-point unit chosen at start-up. Both units run with every exception
// masked; after each operation the events it raised are compared with the masks of the settings in
// force (the default control word, or the power's working settings), and an enabled fault raises its
// run-time error: invalid operation 6, zero divide 11, overflow 6, in that order.
#include "arith/evaluation.h"

#include <cstring>

#include "arith/extended_rounding.h"
#include "arith/float_units.h"
#include "runtime/run_time_error.h"

namespace arith {

namespace {

constexpr unsigned kFaultEvents = kEventInvalid | kEventZeroDivide | kEventOverflow;

FloatUnitKind gUnit = hardwareUnitAvailable() ? FloatUnitKind::Hardware : FloatUnitKind::Software;
std::uint16_t gControlWord = kDefaultControlWord;  // the settings in force
#if AEROCALC_HAS_X87
bool gProcessWordSaved = false;
std::uint16_t gProcessWord = 0;  // the unit's control word before the first reset
#endif

// The operations of each unit that the evaluation uses.
struct SoftwareUnit {
    static Extended multiply(const Extended& a, const Extended& b, unsigned& f) {
        return software_unit::multiply(a, b, f);
    }
    static Extended divide(const Extended& a, const Extended& b, unsigned& f) {
        return software_unit::divide(a, b, f);
    }
    static Single storeSingle(const Extended& x, unsigned& f) { return software_unit::storeSingle(x, f); }
    static Extended scaledLog2(const Extended& y, const Extended& x, unsigned& f) {
        return software_unit::scaledLog2(y, x, f);
    }
    static Extended twoToThePower(const Extended& z, unsigned& f) {
        return software_unit::twoToThePower(z, f);
    }
    static void clearFlags() { software_unit::clearFlags(); }
    static void clearFaultFlags() { software_unit::clearFaultFlags(); }
};

#if AEROCALC_HAS_X87
struct HardwareUnit {
    static Extended multiply(const Extended& a, const Extended& b, unsigned& f) {
        return hardware_unit::multiply(a, b, f);
    }
    static Extended divide(const Extended& a, const Extended& b, unsigned& f) {
        return hardware_unit::divide(a, b, f);
    }
    static Single storeSingle(const Extended& x, unsigned& f) { return hardware_unit::storeSingle(x, f); }
    static Extended scaledLog2(const Extended& y, const Extended& x, unsigned& f) {
        return hardware_unit::scaledLog2(y, x, f);
    }
    static Extended twoToThePower(const Extended& z, unsigned& f) {
        return hardware_unit::twoToThePower(z, f);
    }
    static void clearFlags() { hardware_unit::clearFlags(); }
    static void clearFaultFlags() { hardware_unit::clearFaultFlags(); }
};
#endif

// The one place that picks the unit chosen at start-up: runs `step` with the unit's operations.
template <class Step>
inline decltype(auto) onActiveUnit(Step&& step) {
#if AEROCALC_HAS_X87
    if (gUnit == FloatUnitKind::Hardware) return step(HardwareUnit{});
#endif
    return step(SoftwareUnit{});
}

void clearUnitFlags() {
    onActiveUnit([](auto unit) { unit.clearFlags(); });
}

[[noreturn]] void raiseFault(unsigned enabled) {
    clearUnitFlags();
    if ((enabled & kEventInvalid) != 0) runtime::raiseRunTimeError(runtime::kErrorOverflow);
    if ((enabled & kEventZeroDivide) != 0) runtime::raiseRunTimeError(runtime::kErrorDivisionByZero);
    runtime::raiseRunTimeError(runtime::kErrorOverflow);
}

inline void deliver(unsigned events) {
    const unsigned enabled = events & ~static_cast<unsigned>(gControlWord) & kFaultEvents;
    if (enabled != 0) raiseFault(enabled);
}

// Operand classes of the power: a value below the normal range counts as zero.
enum class OperandClass { Zero, Finite, Infinite, NotANumber };

OperandClass classifyOperand(const Extended& x) {
    switch (classify(x)) {
        case ExtendedClass::Zero:
        case ExtendedClass::Denormal:
            return OperandClass::Zero;
        case ExtendedClass::Normal:
            return OperandClass::Finite;
        case ExtendedClass::Infinite:
            return OperandClass::Infinite;
        default:
            return OperandClass::NotANumber;
    }
}

struct IntegerTest {
    bool integer;
    bool odd;
};

// The exponent's binary representation: below 1 is not an integer; 2^64 and above is not a
// suitable one; otherwise no significand bit below the units position may be set.
IntegerTest integerTest(const Extended& y) {
    const int e = static_cast<int>(y.exponent) - kExtendedBias;
    if (e < 0 || e >= 64) return IntegerTest{false, false};
    if (e == 63) return IntegerTest{true, (y.significand & 1) != 0};
    const bool integer = (y.significand << (e + 1)) == 0;
    return IntegerTest{integer, ((y.significand >> (63 - e)) & 1) != 0};
}

constexpr Extended kOne = kExtendedOne;
constexpr Extended kPositiveZero = extendedZero(false);
constexpr Extended kPositiveInfinity = extendedInfinity(false);
constexpr Extended kIndefinite = kExtendedIndefinite;

// |z| >= 32767.5 (exponent 2^14, significand 0xFFFF followed by zeros).
bool beyondPowerRange(const Extended& z) {
    constexpr std::uint16_t kBoundExponent = kExtendedBias + 14;
    constexpr std::uint64_t kBoundSignificand = 0xFFFF000000000000ull;
    return z.exponent > kBoundExponent ||
           (z.exponent == kBoundExponent && z.significand >= kBoundSignificand);
}

enum class PowerFault { Domain, Singularity, Overflow };

// Converted by the settings saved on entry.
Extended powerFault(PowerFault fault, std::uint16_t saved) {
    switch (fault) {
        case PowerFault::Domain:
            if ((saved & kEventInvalid) == 0) runtime::raiseRunTimeError(runtime::kErrorIllegalFunctionCall);
            return kIndefinite;
        case PowerFault::Singularity:
            if ((saved & kEventOverflow) == 0) runtime::raiseRunTimeError(runtime::kErrorIllegalFunctionCall);
            return kPositiveInfinity;
        case PowerFault::Overflow:
            if ((saved & kEventOverflow) == 0) runtime::raiseRunTimeError(runtime::kErrorOverflow);
            return kPositiveInfinity;
    }
    return kIndefinite;
}

template <class Unit>
Extended powerOn(const Extended& base, const Extended& exponent) {
    const std::uint16_t saved = gControlWord;
    // The saved masks with overflow, underflow and precision masked; 64-bit precision, nearest,
    // affine infinity.
    gControlWord = static_cast<std::uint16_t>(0x1300u | (saved & 0x3Fu) | 0x38u);
    struct Restore {
        std::uint16_t saved;
        ~Restore() {
            Unit::clearFaultFlags();
            gControlWord = saved;
        }
    } restore{saved};

    const OperandClass cy = classifyOperand(exponent);
    const OperandClass cx = classifyOperand(base);
    if (cy == OperandClass::NotANumber || cx == OperandClass::NotANumber) {
        return powerFault(PowerFault::Domain, saved);
    }
    if (cy == OperandClass::Zero) return kOne;

    bool negate = false;
    if (base.negative && cx != OperandClass::Zero) {
        if (cy == OperandClass::Infinite) return powerFault(PowerFault::Domain, saved);
        const IntegerTest t = integerTest(exponent);
        if (!t.integer) return powerFault(PowerFault::Domain, saved);
        negate = t.odd;
    }
    if (cx == OperandClass::Zero) {
        return exponent.negative ? powerFault(PowerFault::Singularity, saved) : kPositiveZero;
    }

    Extended x = base;
    x.negative = false;
    unsigned flags = 0;
    Extended z;
    if (cx == OperandClass::Infinite) {
        z = extendedInfinity(exponent.negative);
    } else if (cy == OperandClass::Infinite) {
        if (x == kOne) return powerFault(PowerFault::Domain, saved);  // infinity times log2(1)
        const bool below1 = x.exponent < kExtendedBias;
        z = extendedInfinity(exponent.negative != below1);
    } else {
        z = Unit::scaledLog2(exponent, x, flags);
    }

    Extended v;
    if (beyondPowerRange(z)) {
        if (!z.negative) return powerFault(PowerFault::Overflow, saved);
        v = kPositiveZero;
    } else {
        v = Unit::twoToThePower(z, flags);
        // Under the working settings only an invalid operation or a zero divide could fault, and
        // neither can arise from these operands.
        deliver(flags);
    }
    if (negate) v.negative = !v.negative;
    return v;
}

}  // namespace

bool hardwareUnitAvailable() { return AEROCALC_HAS_X87 != 0; }

FloatUnitKind chooseFloatUnit(const char* const* environment, std::string_view& announce) {
    announce = {};
    if (environment != nullptr) {
        for (const char* const* entry = environment; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "NO87=", 5) != 0) continue;
            std::string_view value(*entry + 5);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            announce = value;
            return FloatUnitKind::Software;
        }
    }
    return hardwareUnitAvailable() ? FloatUnitKind::Hardware : FloatUnitKind::Software;
}

void selectFloatUnit(FloatUnitKind kind) {
    gUnit = (kind == FloatUnitKind::Hardware && hardwareUnitAvailable()) ? FloatUnitKind::Hardware
                                                                         : FloatUnitKind::Software;
}

FloatUnitKind activeFloatUnit() { return gUnit; }

void resetFloatingPoint() {
    gControlWord = kDefaultControlWord;
#if AEROCALC_HAS_X87
    if (gUnit == FloatUnitKind::Hardware) {
        if (!gProcessWordSaved) {
            gProcessWord = hardware_unit::readControlWord();
            gProcessWordSaved = true;
        }
        hardware_unit::initialise();
    }
#endif
}

void shutDownFloatingPoint() {
#if AEROCALC_HAS_X87
    if (gProcessWordSaved) {
        hardware_unit::clearFlags();
        hardware_unit::loadControlWord(gProcessWord);
        gProcessWordSaved = false;
    }
#endif
    gControlWord = kDefaultControlWord;
}

Extended multiply(const Extended& a, const Extended& b) {
    unsigned flags = 0;
    const Extended r = onActiveUnit([&](auto unit) { return unit.multiply(a, b, flags); });
    deliver(flags);
    return r;
}

Extended divide(const Extended& a, const Extended& b) {
    unsigned flags = 0;
    const Extended r = onActiveUnit([&](auto unit) { return unit.divide(a, b, flags); });
    deliver(flags);
    return r;
}

Extended power(const Extended& base, const Extended& exponent) {
    return onActiveUnit([&](auto unit) { return powerOn<decltype(unit)>(base, exponent); });
}

namespace {

// A nonzero finite value as its sign, the power of two of its leading bit and its significand with
// bit 63 set: the multiplications and divisions of the sequence on such values, each the
// software unit's operation (the exact result rounded once) for operands whose result stays well
// inside the normal range, where the operation raises no event but the precision event.
struct Operand {
    bool negative;
    int exponent;
    std::uint64_t significand;
};

[[gnu::always_inline]] inline Operand operandOf(Single s) {  // exact; a denormal normalised
    const std::uint32_t e = biasedExponent(s);
    const std::uint32_t f = fraction(s);
    if (e != 0)
        return {isNegative(s), static_cast<int>(e) - 127,
                kIntegerBit | (static_cast<std::uint64_t>(f) << 40)};
    const int top = 31 - __builtin_clz(f);
    return {isNegative(s), top - 149, static_cast<std::uint64_t>(f) << (63 - top)};
}

inline Operand operandOf(const Extended& x) {  // a normal x
    return {x.negative, unbiasedExponent(x), x.significand};
}

inline Extended extendedOf(const Operand& x) {
    return Extended{x.negative, static_cast<std::uint16_t>(x.exponent + kExtendedBias), x.significand};
}

inline Operand productOf(const Operand& a, const Operand& b) {
    const RoundedProduct p = multiplyRounded(a.significand, b.significand);
    return {a.negative != b.negative, a.exponent + b.exponent + p.exponentStep, p.significand};
}

inline Operand quotientOf(const Operand& a, const Operand& b) {
    const RoundedProduct q = divideRounded(a.significand, b.significand);
    return {a.negative != b.negative, a.exponent - b.exponent + q.exponentStep, q.significand};
}

// The sequence on the software unit: its steps are the unit's operations on the same operands,
// pure functions of them, so where no step faults and the power takes its plain road the result
// is the steps' result; otherwise nothing has changed and the steps run one by one.
bool softwarePowerQuotient(const PowerQuotientOperands& in, Single& result) {
    const auto nonzero = [](Single s) { return (s.bits & 0x7FFFFFFFu) != 0; };
    if (nonzero(in.a) && nonzero(in.b) && nonzero(in.c) && nonzero(in.d) && nonzero(in.n) && nonzero(in.m)) {
        // Finite nonzero Singles lie within 2^-149 and 2^128: r within 2^-600 and 2^600, and with
        // a power p within 2^-1000 and 2^1000, n / p and t within 2^-1300 and 2^1300; every step
        // a normal value, none faults.
        const Operand r = quotientOf(productOf(productOf(operandOf(in.a), operandOf(in.b)), operandOf(in.c)),
                                     operandOf(in.d));
        if (r.negative) return false;
        unsigned powerFlags = 0;  // under the power's working settings: overflow masked
        const Extended z = software_unit::scaledLog2(extendedFromSingle(in.y), extendedOf(r), powerFlags);
        if (beyondPowerRange(z)) return false;
        const Extended p = software_unit::twoToThePower(z, powerFlags);
        if ((powerFlags & (kEventInvalid | kEventZeroDivide)) != 0) return false;
        if (isNormal(p) && p.exponent >= kExtendedBias - 1000 && p.exponent <= kExtendedBias + 1000) {
            const Operand t = productOf(quotientOf(operandOf(in.n), operandOf(p)), operandOf(in.m));
            unsigned storeFlags = 0;
            const Single stored = softStoreSingle(extendedOf(t), storeFlags);
            if ((storeFlags & kFaultEvents) != 0) return false;
            result = stored;
            return true;
        }
    }
    unsigned flags = 0;  // under the default settings
    const Extended r =
        softDivide(softMultiply(softMultiply(extendedFromSingle(in.a), extendedFromSingle(in.b), flags),
                                extendedFromSingle(in.c), flags),
                   extendedFromSingle(in.d), flags);
    if ((flags & kFaultEvents) != 0 || r.negative || !isNormal(r)) return false;
    unsigned powerFlags = 0;  // under the power's working settings: overflow masked
    const Extended z = software_unit::scaledLog2(extendedFromSingle(in.y), r, powerFlags);
    if (beyondPowerRange(z)) return false;
    const Extended p = software_unit::twoToThePower(z, powerFlags);
    if ((powerFlags & (kEventInvalid | kEventZeroDivide)) != 0) return false;
    const Extended t =
        softMultiply(softDivide(extendedFromSingle(in.n), p, flags), extendedFromSingle(in.m), flags);
    const Single stored = softStoreSingle(t, flags);
    if ((flags & kFaultEvents) != 0) return false;
    result = stored;
    return true;
}

#if AEROCALC_HAS_X87
// The operands for which the hardware unit's run needs none of its intermediate values to be
// checked (the caller has checked that every operand is finite and y normal):
// - r = a x b x c / d with a, b, c, d nonzero lies within 2^-575 .. 2^533 (three Singles of at
//   most 2^128 over one of at least 2^-149, or the other way round): always a normal Extended, and
//   nonzero; its sign is the parity of the four signs, so an even parity is the positive base.
// - z = y x log2 r with |y| < 32: |z| < 32 x 575 < 2^15 - 2^-1, inside the power's range.
// - t: a normal Single stored (the biased exponent neither 0 nor FFh) is a normal t of at least
//   2^-127, which the store rounded itself, and not an overflow; a run that stores anything else
//   is left to the steps one by one (the other paths give the same result, only more slowly).
bool plainHardwareOperands(const PowerQuotientOperands& in) {
    if (isZero(in.a) || isZero(in.b) || isZero(in.c) || isZero(in.d)) return false;
    if (((in.a.bits ^ in.b.bits ^ in.c.bits ^ in.d.bits) & 0x80000000u) != 0) return false;
    return biasedExponent(in.y) < 127 + 5;
}
#endif

}  // namespace

bool fusedSequenceAllowed() { return gControlWord == kDefaultControlWord; }

void prepareThreadUnit() {
#if AEROCALC_HAS_X87
    if (gUnit == FloatUnitKind::Hardware) hardware_unit::initialise();
#endif
}

namespace {

// The sequence on the calling thread's unit, whichever function asks for it (one body, inlined
// into both).
inline bool fusedOnThisThread(const PowerQuotientOperands& in, Single& result) {
    const bool normalY = biasedExponent(in.y) != 0 && isFinite(in.y);
    if (!isFinite(in.a) || !isFinite(in.b) || !isFinite(in.c) || !isFinite(in.d) || !normalY ||
        !isFinite(in.n) || !isFinite(in.m)) {
        return false;
    }
#if AEROCALC_HAS_X87
    if (gUnit == FloatUnitKind::Hardware) {
        // Fault flags already raised belong to the steps one by one.
        if (!plainHardwareOperands(in) || (hardware_unit::readStatusWord() & kFaultEvents) != 0) return false;
        const hardware_unit::PowerQuotientRun run = hardware_unit::runPowerQuotient(in);
        const std::uint32_t stored = biasedExponent(Single{run.singleBits});
        if ((run.status & kFaultEvents) != 0 || stored == 0 || stored == 0xFF) {
            hardware_unit::clearFlags();
            return false;
        }
        result = Single{run.singleBits};
        return true;
    }
#endif
    return softwarePowerQuotient(in, result);
}

}  // namespace

bool fusedPowerQuotient(const PowerQuotientOperands& in, Single& result) {
    return fusedSequenceAllowed() && fusedOnThisThread(in, result);
}

bool fusedPowerQuotientHere(const PowerQuotientOperands& in, Single& result) {
    return fusedOnThisThread(in, result);
}

Single storeSingle(const Extended& value) {
    unsigned flags = 0;
    const Single r = onActiveUnit([&](auto unit) { return unit.storeSingle(value, flags); });
    deliver(flags);
    return r;
}

}  // namespace arith
