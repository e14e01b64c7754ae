#include "arith/decimal_powers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

// Expected values worked out independently with exact rational arithmetic: the biased exponent and
// the 64-bit significand of the Extended nearest to 10^n.
struct PowerCase {
    int n;
    std::uint16_t exponent;
    std::uint64_t significand;
};

constexpr PowerCase kPowerCases[] = {
    {-400, 0x3ACE, 0x95FE7E07C91EFAFAu}, {-308, 0x3BFF, 0xE61ACF033D1A45DFu},
    {-45, 0x3F69, 0xB6B00D69BB55C8D1u},  {-40, 0x3F7A, 0x8B61313BBABCE2C6u},
    {-32, 0x3F94, 0xCFB11EAD453994BAu},  {-27, 0x3FA5, 0x9E74D1B791E07E48u},
    {-8, 0x3FE4, 0xABCC77118461CEFDu},   {-2, 0x3FF8, 0xA3D70A3D70A3D70Au},
    {-1, 0x3FFB, 0xCCCCCCCCCCCCCCCDu},   {0, 0x3FFF, 0x8000000000000000u},
    {1, 0x4002, 0xA000000000000000u},    {7, 0x4016, 0x9896800000000000u},
    {27, 0x4058, 0xCECB8F27F4200F3Au},   {28, 0x405C, 0x813F3978F8940984u},
    {40, 0x4083, 0xEB194F8E1AE525FDu},   {308, 0x43FE, 0x8E679C2F5E44FF8Fu},
    {400, 0x452F, 0xDA763FC8CB9FF9E6u},
};

TEST(NearestPowerOfTen, MatchesExactlyRoundedValues) {
    for (const PowerCase& c : kPowerCases) {
        const Extended p = nearestPowerOfTen(c.n);
        EXPECT_FALSE(p.negative) << c.n;
        EXPECT_EQ(p.exponent, c.exponent) << c.n;
        EXPECT_EQ(p.significand, c.significand) << std::hex << c.n << " got " << p.significand;
    }
}

TEST(NearestPowerOfTen, ExactPowersHaveOnlyTheirOwnBits) {
    // 10^n = 5^n * 2^n is exact in 64 bits up to n = 27: the significand is 5^n shifted up.
    std::uint64_t five = 1;
    for (int n = 0; n <= 27; ++n) {
        const Extended p = nearestPowerOfTen(n);
        int shift = 0;
        while (((five << shift) >> 63) == 0) ++shift;
        EXPECT_EQ(p.significand, five << shift) << n;
        five *= 5;
    }
}

TEST(NearestPowerOfTen, RefusesPowersOutsideItsRange) {
    EXPECT_THROW(nearestPowerOfTen(-401), std::out_of_range);
    EXPECT_THROW(nearestPowerOfTen(401), std::out_of_range);
}

}  // namespace
