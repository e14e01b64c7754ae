#include "arith/decimal_powers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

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

// An independent reference for the whole table, at run time: a big integer of variable size, 10^n
// taken bit by bit, 10^-n by binary long division of 1, one quotient bit at a time.
class BigUnsigned {
  public:
    explicit BigUnsigned(std::uint32_t value) : limbs_{value} {}

    void multiplySmall(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void doubleValue() {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint32_t next = limb >> 31;
            limb = (limb << 1) | carry;
            carry = next;
        }
        if (carry != 0) limbs_.push_back(carry);
    }

    // Requires *this >= other.
    void subtract(const BigUnsigned& other) {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint64_t rhs = (i < other.limbs_.size() ? other.limbs_[i] : 0u) + borrow;
            const std::uint64_t lhs = limbs_[i];
            borrow = lhs < rhs ? 1u : 0u;
            limbs_[i] = static_cast<std::uint32_t>(lhs + (borrow << 32) - rhs);
        }
        trim();
    }

    int compare(const BigUnsigned& other) const {
        if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

    bool isZero() const { return limbs_.size() == 1 && limbs_[0] == 0; }

    int bitLength() const {
        int length = static_cast<int>(limbs_.size() - 1) * 32;
        for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++length;
        return length;
    }

    bool bit(int index) const {
        if (index < 0) return false;
        const auto limb = static_cast<std::size_t>(index / 32);
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
    }

    // True when any bit below `index` is set.
    bool anyBitBelow(int index) const {
        for (int i = 0; i < index; ++i) {
            if (bit(i)) return true;
        }
        return false;
    }

  private:
    void trim() {
        while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

// Rounds a 64-bit significand with its guard bit and sticky part to nearest, ties to even.
Extended roundedExtended(std::uint64_t significand, bool guard, bool sticky, int unbiasedExponent) {
    if (guard && (sticky || (significand & 1u) != 0)) {
        ++significand;
        if (significand == 0) {  // carried out of the top bit
            significand = std::uint64_t{1} << 63;
            ++unbiasedExponent;
        }
    }
    Extended result;
    result.negative = false;
    result.exponent = static_cast<std::uint16_t>(unbiasedExponent + kExtendedBias);
    result.significand = significand;
    return result;
}

Extended positivePower(const BigUnsigned& power) {
    const int length = power.bitLength();
    std::uint64_t significand = 0;
    for (int i = 0; i < 64; ++i) {
        significand = (significand << 1) | (power.bit(length - 1 - i) ? 1u : 0u);
    }
    const int guardIndex = length - 65;
    const bool guard = guardIndex >= 0 && power.bit(guardIndex);
    const bool sticky = guardIndex > 0 && power.anyBitBelow(guardIndex);
    return roundedExtended(significand, guard, sticky, length - 1);
}

Extended reciprocalPower(const BigUnsigned& power) {
    // Quotient bits of 1 / power after the binary point, one per step.
    BigUnsigned remainder(1);
    int step = 0;
    auto nextBit = [&]() {
        remainder.doubleValue();
        ++step;
        if (remainder.compare(power) >= 0) {
            remainder.subtract(power);
            return true;
        }
        return false;
    };
    while (!nextBit()) {
    }
    const int leadingStep = step;  // the leading bit has the weight 2^-leadingStep
    std::uint64_t significand = 1;
    for (int i = 1; i < 64; ++i) significand = (significand << 1) | (nextBit() ? 1u : 0u);
    const bool guard = nextBit();
    const bool sticky = !remainder.isZero();
    return roundedExtended(significand, guard, sticky, -leadingStep);
}

TEST(NearestPowerOfTen, TheWholeTableMatchesTheLongDivision) {
    BigUnsigned power(1);
    for (int n = 0; n <= kHighestPowerOfTen; ++n) {
        EXPECT_EQ(nearestPowerOfTen(n), positivePower(power)) << n;
        if (n > 0) {
            EXPECT_EQ(nearestPowerOfTen(-n), reciprocalPower(power)) << -n;
        }
        power.multiplySmall(10);
    }
}

TEST(NearestPowerOfTen, RefusesPowersOutsideItsRange) {
    EXPECT_THROW(nearestPowerOfTen(-401), std::out_of_range);
    EXPECT_THROW(nearestPowerOfTen(401), std::out_of_range);
}

}  // namespace
