// The store rule into a Single on both units: the overflow bound, denormals with every shifted-out
// bit counted, values below the smallest denormal, zeros and ties.
#include <gtest/gtest.h>

#include <cstdint>

#include "arith/evaluation.h"
#include "unit_fixture.h"

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

// Two tables drive two tests, and each test runs once per unit through the parameterised fixture.
// One table pairs an Extended with the exact bits its store must leave; the other lists values
// whose store must raise error 6. Both tests call the store inside errorOf, which turns a raised
// run-time error into a return value and resets the unit, so the next entry starts from a reset
// unit.
class StoreSingle : public OnEachUnit {};

constexpr std::uint16_t kBias = kExtendedBias;
constexpr std::uint64_t kTop = 0x8000000000000000ull;

// value = significand * 2^(power - 63), with the integer bit of significand set.
constexpr Extended value(bool negative, int power, std::uint64_t significand) {
    // Bit 63 weighs 2^power, so with power 0 bit 39 weighs 2^-24, half the last place of a Single
    // in [1, 2).
    return Extended{negative, static_cast<std::uint16_t>(kBias + power), significand};
}

struct Stored {
    const char* what;
    Extended x;
    std::uint32_t bits;
};

// A normal result keeps bits 63 to 40; bit 39 is the half and the bits below it only break ties.
// So 1 + 3 * 2^-24 lies midway between 0x3F800001 and 0x3F800002 and goes to the even one.
// Denormals round to multiples of 2^-149 instead: 2^-140 is 2^9 of them, hence 0x200. The zero
// rule looks at the magnitude before rounding, so a value just below 2^-149 gives +0 although
// 2^-149 is nearest.
const Stored kStored[] = {
    {"+0", Extended{false, 0, 0}, 0x00000000},
    {"-0 stored as +0", Extended{true, 0, 0}, 0x00000000},
    {"an Extended denormal", Extended{false, 0, 0x123456789}, 0x00000000},
    {"one", value(false, 0, kTop), 0x3F800000},
    {"1 + 2^-24 ties to even, down", value(false, 0, kTop | (1ull << 39)), 0x3F800000},
    {"1 + 3 * 2^-24 ties to even, up", value(false, 0, kTop | (3ull << 39)), 0x3F800002},
    {"1 + 2^-24 + 2^-63 rounds up", value(false, 0, kTop | (1ull << 39) | 1), 0x3F800001},
    {"-1 - 2^-24 - 2^-63 rounds away", value(true, 0, kTop | (1ull << 39) | 1), 0xBF800001},
    {"the largest Single", value(false, 127, 0xFFFFFF0000000000ull), 0x7F7FFFFF},
    {"just below 2^128 - 2^103", value(false, 127, 0xFFFFFF7FFFFFFFFFull), 0x7F7FFFFF},
    {"just below -(2^128 - 2^103)", value(true, 127, 0xFFFFFF7FFFFFFFFFull), 0xFF7FFFFF},
    {"the smallest normal", value(false, -126, kTop), 0x00800000},
    {"2^-126 - 2^-150 rounds up to the smallest normal", value(false, -127, 0xFFFFFF0000000000ull),
     0x00800000},
    {"just below 2^-126 - 2^-150", value(false, -127, 0xFFFFFEFFFFFFFFFFull), 0x007FFFFF},
    {"2^-149, the smallest denormal", value(false, -149, kTop), 0x00000001},
    {"-2^-149", value(true, -149, kTop), 0x80000001},
    {"1.5 * 2^-149 ties to even, up", value(false, -149, 0xC000000000000000ull), 0x00000002},
    {"2.5 * 2^-149 ties to even, down", value(false, -148, 0xA000000000000000ull), 0x00000002},
    {"2.5 * 2^-149 and a sticky bit", value(false, -148, 0xA000000000000001ull), 0x00000003},
    {"1.5 * 2^-149 less a sticky bit", value(false, -149, 0xBFFFFFFFFFFFFFFFull), 0x00000001},
    {"a denormal with bits far below", value(false, -140, 0x8000000000000001ull), 0x00000200},
    {"just below 2^-149 is +0", value(false, -150, 0xFFFFFFFFFFFFFFFFull), 0x00000000},
    {"2^-150 is +0", value(false, -150, kTop), 0x00000000},
    {"a negative value below 2^-149 is +0", value(true, -150, 0xFFFFFFFFFFFFFFFFull), 0x00000000},
};

TEST_P(StoreSingle, StoresByTheRule) {
    for (const Stored& s : kStored) {
        // No entry expects this pattern, so a store that raises an error and leaves it in place
        // fails the comparison too.
        std::uint32_t bits = 0xDEADBEEF;
        const auto error = errorOf([&] { bits = storeSingle(s.x).bits; });
        EXPECT_FALSE(error.has_value()) << s.what;
        EXPECT_EQ(bits, s.bits) << s.what;
    }
}

struct Overflowing {
    const char* what;
    Extended x;
};

// The first entry has 24 ones and then the half bit, midway between the largest Single, 2^128 -
// 2^104, and 2^128.
const Overflowing kOverflowing[] = {
    {"2^128 - 2^103, a tie away from the largest Single", value(false, 127, 0xFFFFFF8000000000ull)},
    {"-(2^128 - 2^103)", value(true, 127, 0xFFFFFF8000000000ull)},
    {"2^128", value(false, 128, kTop)},
    {"the largest Extended", Extended{false, 0x7FFE, ~0ull}},
    {"an infinity", Extended{false, 0x7FFF, kTop}},
    {"a NaN", Extended{true, 0x7FFF, 0xC000000000000000ull}},
};

TEST_P(StoreSingle, TooLargeIsOverflow) {
    for (const Overflowing& o : kOverflowing) {
        const auto error = errorOf([&] { storeSingle(o.x); });
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(error.has_value()) << o.what;
        EXPECT_EQ(*error, 6) << o.what;
    }
}

INSTANTIATE_ON_EACH_UNIT(StoreSingle);

}  // namespace
