// Evaluation on the floating-point unit chosen at start-up. Both units run with every exception
// masked; after each operation the events it raised are compared with the masks of the settings in
// force (the default control word, or the power's working settings), and an enabled fault raises its
// run-time error: invalid operation 6, zero divide 11, overflow 6, in that order.
#include "arith/evaluation.h"

#include <cstring>

#include "arith/float_units.h"
#include "runtime/run_time_error.h"

namespace arith {

namespace {

constexpr std::uint64_t kIntegerBit = 0x8000000000000000ull;
constexpr unsigned kFaultEvents = kEventInvalid | kEventZeroDivide | kEventOverflow;

FloatUnitKind gUnit = hardwareUnitAvailable() ? FloatUnitKind::Hardware : FloatUnitKind::Software;
std::uint16_t gControlWord = kDefaultControlWord;  // the settings in force
#if AEROCALC_HAS_X87
bool gProcessWordSaved = false;
std::uint16_t gProcessWord = 0;  // the unit's control word before the first reset
#endif

void clearUnitFlags() {
#if AEROCALC_HAS_X87
    if (gUnit == FloatUnitKind::Hardware) hardware_unit::clearFlags();
#endif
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

// The steps of one unit that the power uses.
struct SoftwareOps {
    static Extended scaledLog2(const Extended& y, const Extended& x, unsigned& f) {
        return software_unit::scaledLog2(y, x, f);
    }
    static Extended twoToThePower(const Extended& z, unsigned& f) {
        return software_unit::twoToThePower(z, f);
    }
    static void clearFaultFlags() {}
};

#if AEROCALC_HAS_X87
struct HardwareOps {
    static Extended scaledLog2(const Extended& y, const Extended& x, unsigned& f) {
        return hardware_unit::scaledLog2(y, x, f);
    }
    static Extended twoToThePower(const Extended& z, unsigned& f) {
        return hardware_unit::twoToThePower(z, f);
    }
    static void clearFaultFlags() { hardware_unit::clearFaultFlags(); }
};
#endif

// Operand classes of the power: a value below the normal range counts as zero.
enum class OperandClass { Zero, Finite, Infinite, NotANumber };

OperandClass classify(const Extended& x) {
    if (x.exponent == 0x7FFF) {
        return x.significand == kIntegerBit ? OperandClass::Infinite : OperandClass::NotANumber;
    }
    if (x.exponent == 0) return OperandClass::Zero;
    if ((x.significand & kIntegerBit) == 0) return OperandClass::NotANumber;  // unnormal
    return OperandClass::Finite;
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

constexpr Extended kOne{false, static_cast<std::uint16_t>(kExtendedBias), kIntegerBit};
constexpr Extended kPositiveZero{};
constexpr Extended kPositiveInfinity{false, 0x7FFF, kIntegerBit};
constexpr Extended kIndefinite{true, 0x7FFF, 0xC000000000000000ull};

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

template <class Ops>
Extended powerOn(const Extended& base, const Extended& exponent) {
    const std::uint16_t saved = gControlWord;
    // The saved masks with overflow, underflow and precision masked; 64-bit precision, nearest,
    // affine infinity.
    gControlWord = static_cast<std::uint16_t>(0x1300u | (saved & 0x3Fu) | 0x38u);
    struct Restore {
        std::uint16_t saved;
        ~Restore() {
            Ops::clearFaultFlags();
            gControlWord = saved;
        }
    } restore{saved};

    const OperandClass cy = classify(exponent);
    const OperandClass cx = classify(base);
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
        z = Extended{exponent.negative, 0x7FFF, kIntegerBit};
    } else if (cy == OperandClass::Infinite) {
        if (x == kOne) return powerFault(PowerFault::Domain, saved);  // infinity times log2(1)
        const bool below1 = x.exponent < kExtendedBias;
        z = Extended{exponent.negative != below1, 0x7FFF, kIntegerBit};
    } else {
        z = Ops::scaledLog2(exponent, x, flags);
    }

    Extended v;
    if (beyondPowerRange(z)) {
        if (!z.negative) return powerFault(PowerFault::Overflow, saved);
        v = kPositiveZero;
    } else {
        v = Ops::twoToThePower(z, flags);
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
#if AEROCALC_HAS_X87
    const Extended r = gUnit == FloatUnitKind::Hardware ? hardware_unit::multiply(a, b, flags)
                                                        : software_unit::multiply(a, b, flags);
#else
    const Extended r = software_unit::multiply(a, b, flags);
#endif
    deliver(flags);
    return r;
}

Extended divide(const Extended& a, const Extended& b) {
    unsigned flags = 0;
#if AEROCALC_HAS_X87
    const Extended r = gUnit == FloatUnitKind::Hardware ? hardware_unit::divide(a, b, flags)
                                                        : software_unit::divide(a, b, flags);
#else
    const Extended r = software_unit::divide(a, b, flags);
#endif
    deliver(flags);
    return r;
}

Extended power(const Extended& base, const Extended& exponent) {
#if AEROCALC_HAS_X87
    if (gUnit == FloatUnitKind::Hardware) return powerOn<HardwareOps>(base, exponent);
#endif
    return powerOn<SoftwareOps>(base, exponent);
}

bool fusedPowerQuotient(const PowerQuotientOperands& in, Single& result) {
#if AEROCALC_HAS_X87
    if (gUnit != FloatUnitKind::Hardware || gControlWord != kDefaultControlWord) return false;
    const auto finite = [](Single s) { return biasedExponent(s) != 0xFF; };
    const auto normal = [](Single s) { return biasedExponent(s) != 0 && biasedExponent(s) != 0xFF; };
    if (!finite(in.a) || !finite(in.b) || !finite(in.c) || !finite(in.d) || !normal(in.y) || !finite(in.n) ||
        !finite(in.m)) {
        return false;
    }
    // Fault flags already raised belong to the steps one by one.
    if ((hardware_unit::readStatusWord() & kFaultEvents) != 0) return false;
    const hardware_unit::PowerQuotientRun run = hardware_unit::runPowerQuotient(in);
    const bool plainBase = !run.r.negative && run.r.exponent != 0 && run.r.exponent != 0x7FFF &&
                           (run.r.significand & kIntegerBit) != 0;
    const bool plainStore = run.t.exponent != 0x7FFF && run.t.exponent >= kExtendedBias - 149 &&
                            (run.t.significand & kIntegerBit) != 0 &&
                            (run.singleBits & 0x7FFFFFFFu) != 0x7F800000u;
    if ((run.status & kFaultEvents) != 0 || !plainBase || beyondPowerRange(run.z) || !plainStore) {
        hardware_unit::clearFlags();
        return false;
    }
    result = Single{run.singleBits};
    return true;
#else
    (void)in;
    (void)result;
    return false;
#endif
}

Single storeSingle(const Extended& value) {
    unsigned flags = 0;
#if AEROCALC_HAS_X87
    const Single r = gUnit == FloatUnitKind::Hardware ? hardware_unit::storeSingle(value, flags)
                                                      : software_unit::storeSingle(value, flags);
#else
    const Single r = software_unit::storeSingle(value, flags);
#endif
    deliver(flags);
    return r;
}

}  // namespace arith
