// The formula as the calculation loop evaluates it on the hardware unit (in one register sequence
// where that stands, step by step otherwise) against the software unit, which always takes the
// steps one by one: the same Single or the same run-time error (every byte the program writes is
// the same on both units), and no fault flag of the hardware unit left behind a stored result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "formula_on_units.h"

#if AEROCALC_HAS_X87

namespace {

using arith::Single;

std::string describe(const FormulaOutcome& o) {
    char text[40];
    if (o.bits) {
        std::snprintf(text, sizeof text, "stored %08X", static_cast<unsigned>(*o.bits));
    } else {
        std::snprintf(text, sizeof text, "error %u", static_cast<unsigned>(o.error));
    }
    return text;
}

class FormulaDirect : public ::testing::Test {
  protected:
    void TearDown() override { arith::shutDownFloatingPoint(); }
};

struct Case {
    const char* what;
    std::uint32_t length, inlet, speed;  // Single bits
};

constexpr Case kCases[] = {
    {"100, 20, 300", 0x42C80000, 0x41A00000, 0x43960000},
    {"60, 10, 120", 0x42700000, 0x41200000, 0x42F00000},
    {"1, 1, 1", 0x3F800000, 0x3F800000, 0x3F800000},
    {"negative inlet", 0x42C80000, 0xC1A00000, 0x43960000},
    {"both negative", 0xC2C80000, 0x41A00000, 0xC3960000},
    {"inlet 0", 0x42C80000, 0x00000000, 0x43960000},
    {"inlet -0", 0x42C80000, 0x80000000, 0x43960000},
    {"length 0", 0x00000000, 0x41A00000, 0x43960000},
    {"length -0", 0x80000000, 0x41A00000, 0x43960000},
    {"speed 0", 0x42C80000, 0x41A00000, 0x00000000},
    {"opposite signs", 0x42C80000, 0x41A00000, 0xC3960000},
    {"opposite signs, length negative", 0xC2C80000, 0x41A00000, 0x43960000},
    {"denormal length", 0x00000001, 0x41A00000, 0x43960000},
    {"denormal speed and length", 0x007FFFFF, 0x41A00000, 0x00400000},
    {"denormal inlet", 0x3F800000, 0x00000001, 0x3F800000},
    {"denormal result", 0x3F800000, 0x00A355E6, 0x3F800000},
    {"result flushed to zero", 0x7E967699, 0x006CE3EE, 0x7E967699},
    {"huge length and speed", 0x7E967699, 0x3F800000, 0x7E967699},
    {"largest Singles", 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
    {"tiny length and speed", 0x00800000, 0x3F800000, 0x00800000},
    {"tiny everything", 0x00800000, 0x00800000, 0x00800000},
    {"the largest Single as result", 0x3E800000, 0x7F536977, 0x3E800000},
    {"just past the largest Single", 0x3E800000, 0x7F536978, 0x3E800000},
    {"overflowing result", 0x3E800000, 0x7F61B1E6, 0x3E800000},
    {"overflowing negative result", 0x3E800000, 0xFF61B1E6, 0x3E800000},
    {"infinite inlet", 0x42C80000, 0x7F800000, 0x43960000},
    {"infinite speed", 0x42C80000, 0x41A00000, 0x7F800000},
    {"not a number length", 0x7FC00000, 0x41A00000, 0x43960000},
    {"signalling length", 0x7F800001, 0x41A00000, 0x43960000},
};

TEST_F(FormulaDirect, TheCasesGiveTheSameOnBothUnits) {
    for (const Case& c : kCases) {
        const FormulaOnUnits r = formulaOnUnits(Single{c.length}, Single{c.inlet}, Single{c.speed});
        EXPECT_EQ(r.hardware, r.software)
            << c.what << ": hardware " << describe(r.hardware) << ", software " << describe(r.software);
        EXPECT_EQ(r.faultFlagsLeft, 0) << c.what;
    }
}

TEST_F(FormulaDirect, RandomBitPatternsGiveTheSameOnBothUnits) {
    std::mt19937_64 random(0xF0A3D1EC7ull);
    const auto anyBits = [&] { return static_cast<std::uint32_t>(random()); };
    // A finite value between about 1e-6 and 1e6 of either sign.
    const auto everyday = [&] {
        const auto sign = static_cast<std::uint32_t>(random() & 1) << 31;
        return sign | (0x35000000u + static_cast<std::uint32_t>(random() % 0x14000000u));
    };
    long stored = 0;
    long faulted = 0;
    const long kPatterns = 300000;
    for (long i = 0; i < kPatterns; ++i) {
        Single length{i % 3 == 0 ? everyday() : anyBits()};
        Single inlet{i % 3 == 1 ? anyBits() : everyday()};
        Single speed{i % 3 == 0 ? everyday() : anyBits()};
        if (i % 2 == 0) {  // mostly a positive Reynolds number
            length.bits &= 0x7FFFFFFFu;
            speed.bits &= 0x7FFFFFFFu;
        }
        const FormulaOnUnits r = formulaOnUnits(length, inlet, speed);
        ASSERT_EQ(r.hardware, r.software)
            << std::hex << length.bits << " " << inlet.bits << " " << speed.bits << ": hardware "
            << describe(r.hardware) << ", software " << describe(r.software);
        ASSERT_EQ(r.faultFlagsLeft, 0) << std::hex << length.bits << " " << inlet.bits << " " << speed.bits;
        (r.hardware.bits.has_value() ? stored : faulted) += 1;
    }
    std::printf("[ figures  ] %ld random inputs alike on both units: %ld stored, %ld faulted\n",
                stored + faulted, stored, faulted);
}

// The fused operation of arith against its own definition: r = a x b x c / d, p = r ^ y,
// t = n / p x m, each step the unit's operation, stored into a Single. On operands of every kind
// (not the loop's): where the one sequence stands it stores what the steps store, without a
// fault; where it does not stand it leaves no fault flag behind.
struct FusedCheck {
    long stood = 0;
    long declined = 0;
};

void checkFused(const arith::PowerQuotientOperands& o, arith::FloatUnitKind unit, FusedCheck& tally) {
    using namespace arith;  // NOLINT(google-build-using-namespace)
    constexpr unsigned kFaultEvents = kEventInvalid | kEventZeroDivide | kEventOverflow;
    selectFloatUnit(unit);
    resetFloatingPoint();
    Single fused{0xDEADBEEF};
    const bool stands = fusedPowerQuotient(o, fused);
    const auto flags = unit == FloatUnitKind::Hardware
                           ? static_cast<std::uint16_t>(hardware_unit::readStatusWord() & kFaultEvents)
                           : std::uint16_t{0};  // the software unit holds no flags between operations
    resetFloatingPoint();
    std::optional<std::uint32_t> steps;
    try {
        const Extended r = divide(
            multiply(multiply(extendedFromSingle(o.a), extendedFromSingle(o.b)), extendedFromSingle(o.c)),
            extendedFromSingle(o.d));
        const Extended p = power(r, extendedFromSingle(o.y));
        const Extended t = multiply(divide(extendedFromSingle(o.n), p), extendedFromSingle(o.m));
        steps = storeSingle(t).bits;
    } catch (const runtime::RunTimeError&) {
        resetFloatingPoint();
    }
    if (stands) {
        ++tally.stood;
        EXPECT_EQ(std::optional<std::uint32_t>{fused.bits}, steps)
            << std::hex << o.a.bits << " " << o.b.bits << " " << o.c.bits << " " << o.d.bits << " "
            << o.y.bits << " " << o.n.bits << " " << o.m.bits << ": the one sequence stored " << fused.bits;
    } else {
        ++tally.declined;
        EXPECT_EQ(flags, 0) << std::hex << o.a.bits << " " << o.b.bits << " " << o.c.bits << " " << o.d.bits
                            << " " << o.y.bits << " " << o.n.bits << " " << o.m.bits;
    }
}

TEST_F(FormulaDirect, FusedPowerQuotientStandsOnlyWhereTheStepsAgree) {
    std::mt19937_64 random(0xF05EDull);
    const auto anyBits = [&] { return Single{static_cast<std::uint32_t>(random())}; };
    const auto everyday = [&] {
        const auto sign = static_cast<std::uint32_t>(random() % 8 == 0) << 31;
        return Single{sign | (0x35000000u + static_cast<std::uint32_t>(random() % 0x14000000u))};
    };
    // Exponents as a power takes them: small fractions, whole numbers, negatives, any.
    const std::uint32_t exponents[] = {0x3E4CCCCD, 0x3F000000, 0x40000000,
                                       0xBE99999A, 0x3F800000, 0x41200000};
    FusedCheck tally;
    FusedCheck softwareTally;
    for (int i = 0; i < 200000 && !HasFailure(); ++i) {
        const Single y = i % 4 == 3 ? anyBits() : Single{exponents[random() % 6]};
        const bool wild = i % 5 == 0;
        const arith::PowerQuotientOperands o{wild ? anyBits() : everyday(),
                                             everyday(),
                                             wild ? anyBits() : everyday(),
                                             everyday(),
                                             y,
                                             everyday(),
                                             wild ? anyBits() : everyday()};
        checkFused(o, arith::FloatUnitKind::Hardware, tally);
        checkFused(o, arith::FloatUnitKind::Software, softwareTally);
    }
    EXPECT_GT(tally.stood, 0);
    EXPECT_GT(tally.declined, 0);
    EXPECT_GT(softwareTally.stood, 0);
    EXPECT_GT(softwareTally.declined, 0);
    std::printf(
        "[ figures  ] fused operation: %ld stood and agreed with the steps, %ld declined (hardware); "
        "%ld and %ld (software)\n",
        tally.stood, tally.declined, softwareTally.stood, softwareTally.declined);
}

// The edges of the range in which the hardware unit's one sequence needs no intermediate value
// checked: the largest and smallest bases, exponents just inside and at |y| = 32, zero and
// negative operands, results that store as a denormal, a zero or an overflow.
TEST_F(FormulaDirect, FusedPowerQuotientAtTheEdgesOfItsRange) {
    const std::uint32_t largest = 0x7F7FFFFF;
    const std::uint32_t smallest = 0x00000001;
    const std::uint32_t one = 0x3F800000;
    const std::uint32_t bases[][4] = {{largest, largest, largest, smallest},
                                      {smallest, smallest, smallest, largest},
                                      {largest, 0x80000001, largest, 0x80000001},
                                      {one, one, 0x80000000, one},
                                      {one, one, one, 0xBF800000},
                                      {0x40490FDB, one, one, one}};
    const std::uint32_t exponents[] = {0x41FFFFFF, 0xC1FFFFFF, 0x42000000,
                                       0xC2000000, 0x3E4CCCCD, 0xBE4CCCCD};
    const std::uint32_t factors[] = {one, largest, smallest, 0x00800000, 0x00400000};
    FusedCheck tally;
    for (const auto& base : bases)
        for (const std::uint32_t y : exponents)
            for (const std::uint32_t n : factors)
                for (const std::uint32_t m : factors) {
                    const arith::PowerQuotientOperands o{Single{base[0]}, Single{base[1]}, Single{base[2]},
                                                         Single{base[3]}, Single{y},       Single{n},
                                                         Single{m}};
                    checkFused(o, arith::FloatUnitKind::Hardware, tally);
                    checkFused(o, arith::FloatUnitKind::Software, tally);
                }
    EXPECT_GT(tally.stood, 0);
    EXPECT_GT(tally.declined, 0);
}

}  // namespace

#endif
