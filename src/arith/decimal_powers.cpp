// Powers of ten as the Extended values nearest to them. Each is computed once, exactly, with a
// small unsigned big integer: 10^n for n >= 0 is an integer whose top 64 bits are rounded, and
// 10^-n is found by binary long division of 1 by 10^n, 64 quotient bits plus a guard bit and the
// remainder as the sticky part.
#include "arith/decimal_powers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace arith {

namespace {

constexpr int kLowestPower = -400;
constexpr int kHighestPower = 400;

// Unsigned big integer, 32-bit limbs, least significant first.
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

std::array<Extended, kHighestPower - kLowestPower + 1> makePowers() {
    std::array<Extended, kHighestPower - kLowestPower + 1> powers{};
    BigUnsigned power(1);
    for (int n = 0; n <= kHighestPower; ++n) {
        powers[static_cast<std::size_t>(n - kLowestPower)] = positivePower(power);
        if (n > 0) powers[static_cast<std::size_t>(-n - kLowestPower)] = reciprocalPower(power);
        power.multiplySmall(10);
    }
    return powers;
}

}  // namespace

Extended nearestPowerOfTen(int n) {
    static const std::array<Extended, kHighestPower - kLowestPower + 1> powers = makePowers();
    if (n < kLowestPower || n > kHighestPower) throw std::out_of_range("nearestPowerOfTen");
    return powers[static_cast<std::size_t>(n - kLowestPower)];
}

}  // namespace arith
