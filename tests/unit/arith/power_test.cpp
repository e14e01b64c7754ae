// The power operation on both units: the case table (negative bases with integer and odd
// exponents, zero bases, the 32767.5 bound), its faults with their errors, and the settings in force
// after every return.
#include <gtest/gtest.h>

#include <cstdint>

#include "arith/evaluation.h"
#include "unit_fixture.h"

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

// Adds nothing to its base; the type gives the suite its name, so every TEST_P below and the
// instantiation at the end must use this same name.
class Power : public OnEachUnit {};

// The highest significand bit, which stands for 1 in a normal value. A significand of kTop alone
// is therefore an exact power of two.
constexpr std::uint64_t kTop = 0x8000000000000000ull;

// significand * 2^(power - 63).
constexpr Extended value(bool negative, int power, std::uint64_t significand) {
    // The cast keeps only 16 bits, so power must leave the biased exponent between 0 and 0x7FFF.
    // Power 1 with 0xA000000000000000 is 1.25 * 2 = 2.5.
    return Extended{negative, static_cast<std::uint16_t>(kExtendedBias + power), significand};
}
// Shifts the magnitude up until its top bit is set, lowering the power once per shift: -3 takes 62
// shifts and ends at power 1 with 0xC000000000000000. n must not be 0, since the loop would never
// end; the tables use kPlusZero instead.
constexpr Extended integer(std::int64_t n) {
    const bool negative = n < 0;
    // Negating in unsigned arithmetic keeps the most negative n defined: its magnitude 2^63 does
    // not fit in int64_t.
    std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    int power = 63;
    while ((m & kTop) == 0) {
        m <<= 1;
        --power;
    }
    return value(negative, power, m);
}

constexpr Extended kPlusZero{false, 0, 0};
constexpr Extended kMinusZero{true, 0, 0};
constexpr Extended kDenormal{false, 0, 0x0000000012345678ull};
constexpr Extended kNegativeDenormal{true, 0, 0x0000000012345678ull};
constexpr Extended kInfinity{false, 0x7FFF, kTop};
constexpr Extended kNaN{false, 0x7FFF, 0xC000000000000000ull};
constexpr Extended kFifth = value(false, -3, 0xCCCCCCCCCCCCCCCDull);  // about 0.2
constexpr Extended kHalf = value(false, -1, kTop);
constexpr Extended kBound = value(false, 14, 0xFFFF000000000000ull);  // 32767.5
// One unit in the last place below kBound, so the two tables test neighbouring values on either
// side of the limit.
constexpr Extended kBelowBound = value(false, 14, 0xFFFEFFFFFFFFFFFFull);

struct Exact {
    const char* what;
    Extended base;
    Extended exponent;
    Extended result;
};

// With z = exponent * log2(base), z = -32767.5 gives +0, while z = +32767.5 is in the faulting
// table. At power 63 the significand is the integer itself, so its lowest bit decides odd or even,
// as in 2^63 + 1.
const Exact kExact[] = {
    {"2^3", integer(2), integer(3), integer(8)},
    {"4^0.5", integer(4), kHalf, integer(2)},
    {"(-2)^3, odd: negated", integer(-2), integer(3), integer(-8)},
    {"(-2)^2, even", integer(-2), integer(2), integer(4)},
    {"(-2)^-1", integer(-2), integer(-1), value(true, -1, kTop)},
    {"(-0.5)^2^63, even and far below the range: +0", value(true, -1, kTop), value(false, 63, kTop),
     kPlusZero},
    {"(-0.5)^(2^63 + 1), odd: the +0 negated", value(true, -1, kTop), value(false, 63, kTop | 1), kMinusZero},
    {"2^16383, the top binade", integer(2), integer(16383), Extended{false, 0x7FFE, kTop}},
    {"2^-16445, the smallest denormal", integer(2), integer(-16445), Extended{false, 0, 1}},
    {"+0 ^ 0.2", kPlusZero, kFifth, kPlusZero},
    {"-0 ^ 0.2", kMinusZero, kFifth, kPlusZero},
    {"a denormal base counts as zero", kDenormal, kFifth, kPlusZero},
    {"a negative denormal base counts as zero", kNegativeDenormal, integer(3), kPlusZero},
    {"0.5 ^ 32767.5: z at the bound, negative", kHalf, kBound, kPlusZero},
    {"2 ^ -32767.5", integer(2), Extended{true, kBound.exponent, kBound.significand}, kPlusZero},
    {"2 ^ just below 32767.5: beyond the range, no fault", integer(2), kBelowBound, kInfinity},
    {"2 ^ 0 (an exponent the formula never passes)", integer(2), kPlusZero, integer(1)},
    {"+inf ^ -0.2", kInfinity, Extended{true, kFifth.exponent, kFifth.significand}, kPlusZero},
    {"0.5 ^ +inf", kHalf, kInfinity, kPlusZero},
};

TEST_P(Power, CasesWithAResult) {
    for (const Exact& c : kExact) {
        // A pattern that no row expects: if the power faults, the assignment is skipped and the
        // comparison below fails too.
        Extended result{true, 0x1234, 0x5678};
        const auto error = errorOf([&] { result = power(c.base, c.exponent); });
        EXPECT_FALSE(error.has_value()) << c.what << ": error " << error.value_or(0);
        EXPECT_EQ(result, c.result) << c.what;
    }
}

struct Faulting {
    const char* what;
    Extended base;
    Extended exponent;
    std::uint16_t error;
};

// Error 5 marks a domain fault or singularity, 6 a power overflow. (-2)^2^63 gets 6 because its
// exponent is still an even integer and passes the domain check; at 2^64 the same base gets 5.
const Faulting kFaulting[] = {
    {"(-2)^0.2: domain", integer(-2), kFifth, 5},
    {"(-2)^2.5: domain", integer(-2), value(false, 1, 0xA000000000000000ull), 5},
    {"(-2)^2^64: too large to be an integer", integer(-2), value(false, 64, kTop), 5},
    {"(-2)^2^63: an even integer, z beyond the bound", integer(-2), value(false, 63, kTop), 6},
    {"+0 ^ -0.2: singularity", kPlusZero, Extended{true, kFifth.exponent, kFifth.significand}, 5},
    {"-0 ^ -1: singularity", kMinusZero, integer(-1), 5},
    {"a denormal ^ -1: singularity", kDenormal, integer(-1), 5},
    {"2 ^ 32767.5: power overflow", integer(2), kBound, 6},
    {"0.5 ^ -32767.5: power overflow", kHalf, Extended{true, kBound.exponent, kBound.significand}, 6},
    {"+inf ^ 0.2: power overflow", kInfinity, kFifth, 6},
    {"2 ^ +inf: power overflow", integer(2), kInfinity, 6},
    {"1 ^ +inf: domain", integer(1), kInfinity, 5},
    {"NaN base: domain", kNaN, kFifth, 5},
    {"NaN exponent: domain", integer(2), kNaN, 5},
};

TEST_P(Power, FaultsRaiseTheirErrors) {
    for (const Faulting& c : kFaulting) {
        const auto error = errorOf([&] { power(c.base, c.exponent); });
        // Must be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(*error, c.error) << c.what;
    }
}

// Overflow is masked only while the power runs: after a result, after a result that left the
// range, and after a fault, an overflowing product is a fault again.
TEST_P(Power, DefaultSettingsAfterEveryReturn) {
    const Extended one = integer(1);
    // Its square, 2^20000, is past the top binade 2^16383, so the product has to overflow.
    const Extended big = value(false, 10000, kTop);
    const auto overflowAfter = [&](const Extended& base, const Extended& exponent) {
        // The power's own error is dropped on purpose. The 6 expected below is the
        // multiplication's, even after 2 ^ 32767.5, which itself faults with 6.
        errorOf([&] { power(base, exponent); });
        return errorOf([&] { multiply(big, big); });
    };
    EXPECT_EQ(overflowAfter(integer(3), kFifth), std::optional<std::uint16_t>(6));
    EXPECT_EQ(overflowAfter(integer(2), kBelowBound), std::optional<std::uint16_t>(6));
    EXPECT_EQ(overflowAfter(integer(-3), kFifth), std::optional<std::uint16_t>(6));
    EXPECT_EQ(overflowAfter(integer(2), kBound), std::optional<std::uint16_t>(6));
    // And the flags raised inside are gone: a harmless product after the power does not fault.
    errorOf([&] { power(integer(2), kBelowBound); });
    EXPECT_FALSE(errorOf([&] { multiply(one, one); }).has_value());
}

// A TEST_P only registers a pattern; without this line none of the tests above would run.
INSTANTIATE_ON_EACH_UNIT(Power);

}  // namespace
