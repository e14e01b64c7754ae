// The formula in one register sequence on the hardware unit against the same formula step by step:
// wherever the one sequence stands it must store the same Single as the steps, without a fault; where
// it does not stand it must leave no fault flag behind, and the formula as a whole must then give the
// steps' own result or run-time error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>

#include "arith/evaluation.h"
#include "arith/float_units.h"
#include "calc/calc_loop.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace arith;    // NOLINT(google-build-using-namespace)
using namespace calc;     // NOLINT(google-build-using-namespace)

#if AEROCALC_HAS_X87

namespace {

constexpr unsigned kFaultEvents = kEventInvalid | kEventZeroDivide | kEventOverflow;

struct Outcome {
    std::optional<std::uint32_t> bits;  // the stored Single, or nothing after an error
    std::uint16_t error = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The formula's steps one by one on the active unit, in their fixed order.
Outcome stepByStep(Single length, Single inlet, Single speed) {
    resetFloatingPoint();
    try {
        const Extended a = multiply(extendedFromSingle(speed), extendedFromSingle(kKnotsToFeetPerSecond));
        const Extended b = multiply(a, extendedFromSingle(length));
        const Extended r = divide(b, extendedFromSingle(kKinematicViscosity));
        const Extended p = power(r, extendedFromSingle(kReynoldsExponent));
        const Extended q = divide(extendedFromSingle(kThicknessCoefficient), p);
        const Extended t = multiply(q, extendedFromSingle(inlet));
        return Outcome{storeSingle(t).bits, 0};
    } catch (const RunTimeError& e) {
        resetFloatingPoint();
        return Outcome{std::nullopt, e.code};
    }
}

// The formula as the calculation runs it: the one sequence where it stands, the steps otherwise.
Outcome asCalculated(Single length, Single inlet, Single speed) {
    resetFloatingPoint();
    try {
        return Outcome{computeThickness(length, inlet, speed).bits, 0};
    } catch (const RunTimeError& e) {
        resetFloatingPoint();
        return Outcome{std::nullopt, e.code};
    }
}

struct Direct {
    bool stands;
    std::uint32_t bits;
    std::uint16_t faultFlagsAfter;
};

Direct directRun(Single length, Single inlet, Single speed) {
    resetFloatingPoint();
    const PowerQuotientOperands operands{
        speed, kKnotsToFeetPerSecond, length, kKinematicViscosity, kReynoldsExponent, kThicknessCoefficient,
        inlet};
    Single result{0xDEADBEEF};
    const bool stands = fusedPowerQuotient(operands, result);
    const auto flags = static_cast<std::uint16_t>(hardware_unit::readStatusWord() & kFaultEvents);
    return Direct{stands, result.bits, flags};
}

class FormulaDirect : public ::testing::Test {
  protected:
    void SetUp() override {
        selectFloatUnit(FloatUnitKind::Hardware);
        resetFloatingPoint();
    }
    void TearDown() override { shutDownFloatingPoint(); }

    // Returns whether the one sequence stood.
    static bool checkAgreement(Single length, Single inlet, Single speed) {
        const Outcome steps = stepByStep(length, inlet, speed);
        const Outcome calculated = asCalculated(length, inlet, speed);
        const Direct direct = directRun(length, inlet, speed);
        EXPECT_EQ(calculated, steps) << std::hex << length.bits << " " << inlet.bits << " " << speed.bits
                                     << ": stored " << calculated.bits.value_or(0) << " error " << std::dec
                                     << calculated.error << ", steps " << std::hex << steps.bits.value_or(0)
                                     << " error " << std::dec << steps.error;
        if (direct.stands) {
            EXPECT_EQ(Outcome{direct.bits}, steps)
                << std::hex << length.bits << " " << inlet.bits << " " << speed.bits
                << ": the one sequence stored " << direct.bits;
        } else {
            EXPECT_EQ(direct.faultFlagsAfter, 0)
                << std::hex << length.bits << " " << inlet.bits << " " << speed.bits;
        }
        return direct.stands;
    }
};

struct Case {
    const char* what;
    std::uint32_t length, inlet, speed;  // Single bits
    bool stands;                         // whether the one sequence may stand
};

constexpr Case kCases[] = {
    {"100, 20, 300", 0x42C80000, 0x41A00000, 0x43960000, true},
    {"60, 10, 120", 0x42700000, 0x41200000, 0x42F00000, true},
    {"1, 1, 1", 0x3F800000, 0x3F800000, 0x3F800000, true},
    {"negative inlet", 0x42C80000, 0xC1A00000, 0x43960000, true},
    {"both negative", 0xC2C80000, 0x41A00000, 0xC3960000, true},
    {"inlet 0", 0x42C80000, 0x00000000, 0x43960000, false},
    {"inlet -0", 0x42C80000, 0x80000000, 0x43960000, false},
    {"length 0", 0x00000000, 0x41A00000, 0x43960000, false},
    {"length -0", 0x80000000, 0x41A00000, 0x43960000, false},
    {"speed 0", 0x42C80000, 0x41A00000, 0x00000000, false},
    {"opposite signs", 0x42C80000, 0x41A00000, 0xC3960000, false},
    {"opposite signs, length negative", 0xC2C80000, 0x41A00000, 0x43960000, false},
    {"denormal length", 0x00000001, 0x41A00000, 0x43960000, false},
    {"denormal speed and length", 0x007FFFFF, 0x41A00000, 0x00400000, false},
    {"denormal inlet", 0x3F800000, 0x00000001, 0x3F800000, false},
    {"denormal result", 0x3F800000, 0x00A355E6, 0x3F800000, false},
    {"result flushed to zero", 0x7E967699, 0x006CE3EE, 0x7E967699, false},
    {"huge length and speed", 0x7E967699, 0x3F800000, 0x7E967699, true},
    {"largest Singles", 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, true},
    {"tiny length and speed", 0x00800000, 0x3F800000, 0x00800000, true},
    {"tiny everything", 0x00800000, 0x00800000, 0x00800000, true},
    {"the largest Single as result", 0x3E800000, 0x7F536977, 0x3E800000, false},
    {"just past the largest Single", 0x3E800000, 0x7F536978, 0x3E800000, false},
    {"overflowing result", 0x3E800000, 0x7F61B1E6, 0x3E800000, false},
    {"overflowing negative result", 0x3E800000, 0xFF61B1E6, 0x3E800000, false},
    {"infinite inlet", 0x42C80000, 0x7F800000, 0x43960000, false},
    {"infinite speed", 0x42C80000, 0x41A00000, 0x7F800000, false},
    {"not a number length", 0x7FC00000, 0x41A00000, 0x43960000, false},
    {"signalling length", 0x7F800001, 0x41A00000, 0x43960000, false},
};

TEST_F(FormulaDirect, TheCasesAgreeWithTheSteps) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const bool stood = checkAgreement(Single{c.length}, Single{c.inlet}, Single{c.speed});
        // Ordinary values must take the one sequence; the others may take either road.
        if (c.stands) {
            EXPECT_TRUE(stood);
        }
    }
}

TEST_F(FormulaDirect, RandomBitPatternsAgreeWithTheSteps) {
    std::mt19937_64 random(0xF0A3D1EC7ull);
    const auto anyBits = [&] { return static_cast<std::uint32_t>(random()); };
    // A finite value between about 1e-6 and 1e6 of either sign.
    const auto everyday = [&] {
        const auto sign = static_cast<std::uint32_t>(random() & 1) << 31;
        return sign | (0x35000000u + static_cast<std::uint32_t>(random() % 0x14000000u));
    };
    long stood = 0;
    long steps = 0;
    const long kPatterns = 300000;
    for (long i = 0; i < kPatterns; ++i) {
        Single length{i % 3 == 0 ? everyday() : anyBits()};
        Single inlet{i % 3 == 1 ? anyBits() : everyday()};
        Single speed{i % 3 == 0 ? everyday() : anyBits()};
        if (i % 2 == 0) {  // mostly a positive Reynolds number
            length.bits &= 0x7FFFFFFFu;
            speed.bits &= 0x7FFFFFFFu;
        }
        (checkAgreement(length, inlet, speed) ? stood : steps) += 1;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(stood, 0);
    EXPECT_GT(steps, 0);
    std::printf("[ figures  ] %ld random inputs: %ld by the one sequence, %ld by the steps\n", stood + steps,
                stood, steps);
}

}  // namespace

#endif
