// The short cut of the conversion against the conversion itself: the same Single for every number
// it takes.
#include "arith/short_decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

#include "arith/decimal_conversion.h"

namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 53;

// The number of decimal digits of 0 < v < 10^19.
int digitCount(std::uint64_t v) {
    int n = 0;
    for (; v != 0; v /= 10) ++n;
    return n;
}

// The conversion of digits / 10^decimals with the significand and exponent the field scanner makes
// of it (its first 18 significant digits; every number here has at most 16).
arith::Single converted(std::uint64_t digits, int decimals) {
    const int significant = digitCount(digits);
    std::uint64_t significand = digits;
    for (int i = significant; i < arith::kSignificantDigits; ++i) significand *= 10;
    return arith::convertDecimal(significand, arith::decimalExponent(0, significant, decimals), false);
}

// Checks the short cut on one number; returns whether it took it.
bool checked(std::uint64_t digits, int decimals) {
    arith::Single quick{0xDEADBEEF};
    if (!arith::convertShortDecimal(digits, decimals, quick)) {
        EXPECT_EQ(quick.bits, 0xDEADBEEFu);
        return false;
    }
    EXPECT_EQ(quick.bits, converted(digits, decimals).bits) << digits << " / 10^" << decimals;
    return true;
}

#if FLT_EVAL_METHOD == 0

TEST(ShortDecimal, TheEdgesOfItsDomain) {
    EXPECT_TRUE(checked(1, 0));
    EXPECT_TRUE(checked(kTop - 1, 0));
    EXPECT_TRUE(checked(kTop - 1, 22));
    EXPECT_TRUE(checked(1, 22));
    EXPECT_FALSE(checked(kTop, 0));
    EXPECT_FALSE(checked(0, 0));
    EXPECT_FALSE(checked(5, 23));
    EXPECT_FALSE(checked(5, -1));
    // Halfway between two Singles: left to the conversion.
    EXPECT_FALSE(checked((std::uint64_t{1} << 24) + 1, 0));
    EXPECT_FALSE(checked(((std::uint64_t{1} << 24) + 1) * 1000, 3));
}

// Every number of a few digits with every count of decimals, and numbers of up to 53 bits.
TEST(ShortDecimal, SameSingleAsTheConversion) {
    const std::uint64_t below = AEROCALC_EXHAUSTIVE ? 100'000'000 : 1'000'000;
    const int decimals = AEROCALC_EXHAUSTIVE ? 9 : 8;
    // Left to the conversion among the numbers below 10^6 (above 2^24 every odd whole number is
    // halfway between two Singles, and is left).
    constexpr std::uint64_t kCounted = 1'000'000;
    std::uint64_t left = 0;
    for (std::uint64_t digits = 1; digits < below; ++digits) {
        for (int d = 0; d < decimals; ++d) {
            if (!checked(digits, d) && digits < kCounted) ++left;
        }
        if (::testing::Test::HasFailure()) return;
    }
    std::uint64_t state = 1225;
    for (int n = 0; n < 1'000'000; ++n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t digits = (state >> 11) >> (state % 53);
        if (digits == 0) continue;
        checked(digits, static_cast<int>((state >> 3) % 23));
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_LT(left, kCounted * static_cast<std::uint64_t>(decimals) / 10000);
}

#else

TEST(ShortDecimal, LeftToTheConversionWithoutDoublePrecision) { EXPECT_FALSE(checked(5, 1)); }

#endif

}  // namespace
