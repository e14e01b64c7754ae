// The table of the powers of ten, computed by the compiler with a small unsigned big integer of
// fixed size: 10^n for n >= 0 is an integer whose top bits are rounded; 10^-n is the quotient
// q = floor(2^(L + 64) / 10^n), L the bit length of 10^n, rounded off by its last bit with the
// (never zero) remainder as the sticky part. q is first estimated from the top 64 bits of 10^n
// and then corrected until q x 10^n < 2^(L + 64) <= (q + 1) x 10^n holds, checked exactly.
#include "arith/decimal_powers.h"

#include <cstdint>
#include <stdexcept>

#include "arith/extended_rounding.h"

namespace arith {

namespace {

// 10^400 has 1329 bits; a product by q (65 bits) 1394.
constexpr int kLimbs = 46;

struct Big {
    std::uint32_t limb[kLimbs] = {};  // least significant first
    int size = 1;                     // limbs in use, the top one nonzero unless the value is 0

    constexpr int bitLength() const {
        std::uint32_t top = limb[size - 1];
        int length = (size - 1) * 32;
        while (top != 0) {
            ++length;
            top >>= 1;
        }
        return length;
    }
    constexpr bool bit(int index) const { return ((limb[index / 32] >> (index % 32)) & 1u) != 0; }
    constexpr bool anyBitBelow(int index) const {
        for (int i = 0; i < index / 32; ++i) {
            if (limb[i] != 0) return true;
        }
        return index % 32 != 0 && (limb[index / 32] & ((1u << (index % 32)) - 1u)) != 0;
    }
    // The bits [from, from + 64) as a 64-bit value.
    constexpr std::uint64_t bits64(int from) const {
        std::uint64_t value = 0;
        for (int i = 63; i >= 0; --i) value = (value << 1) | (from + i >= 0 && bit(from + i) ? 1u : 0u);
        return value;
    }
};

constexpr Big timesTen(const Big& x) {
    Big out;
    std::uint64_t carry = 0;
    for (int i = 0; i < x.size; ++i) {
        const std::uint64_t product = static_cast<std::uint64_t>(x.limb[i]) * 10u + carry;
        out.limb[i] = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    out.size = x.size;
    if (carry != 0) out.limb[out.size++] = static_cast<std::uint32_t>(carry);
    return out;
}

// The bit length of x * q for q below 2^96.
constexpr int productBitLength(const Big& x, UInt128 q) {
    const std::uint32_t factor[3] = {static_cast<std::uint32_t>(q), static_cast<std::uint32_t>(q >> 32),
                                     static_cast<std::uint32_t>(q >> 64)};
    Big out;
    for (int j = 0; j < 3; ++j) {
        std::uint64_t carry = 0;
        for (int i = 0; i < x.size; ++i) {
            const std::uint64_t sum =
                static_cast<std::uint64_t>(x.limb[i]) * factor[j] + out.limb[i + j] + carry;
            out.limb[i + j] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        for (int k = x.size + j; carry != 0; ++k) {
            const std::uint64_t sum = static_cast<std::uint64_t>(out.limb[k]) + carry;
            out.limb[k] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    out.size = x.size + 3;
    while (out.size > 1 && out.limb[out.size - 1] == 0) --out.size;
    return out.bitLength();
}

// A 65-bit value q (leading bit 2^64) and a sticky part rounded to 64 bits, with the unbiased
// exponent of its leading bit.
constexpr Extended rounded65(UInt128 q, bool sticky, int exponent) {
    const detail::ShiftRounded<UInt128> r = detail::shiftRounded(q, 1, sticky);
    if ((r.kept >> 64) != 0)
        return Extended{false, static_cast<std::uint16_t>(exponent + 1 + kExtendedBias), kIntegerBit};
    return Extended{false, static_cast<std::uint16_t>(exponent + kExtendedBias),
                    static_cast<std::uint64_t>(r.kept)};
}

constexpr Extended positivePower(const Big& power) {
    const int length = power.bitLength();
    if (length <= 64) {
        const std::uint64_t value = power.bits64(0);
        return Extended{false, static_cast<std::uint16_t>(length - 1 + kExtendedBias),
                        value << (64 - length)};
    }
    // The top 65 bits and whether anything below them is set.
    const UInt128 top =
        (static_cast<UInt128>(power.bit(length - 1) ? 1u : 0u) << 64) | power.bits64(length - 65);
    return rounded65(top, power.anyBitBelow(length - 65), length - 1);
}

constexpr Extended reciprocalPower(const Big& power) {
    const int length = power.bitLength();
    // 2^(length + 64) / power from the top 64 bits t of power: (2^128 - 1) / t, within a few units.
    const std::uint64_t top = power.bits64(length - 64);
    UInt128 q = ~UInt128{0} / top;
    while (productBitLength(power, q) > length + 64) --q;
    while (productBitLength(power, q + 1u) <= length + 64) ++q;
    // q in (2^64, 2^65); the remainder is never zero: 10^n does not divide a power of two. The
    // leading bit of q stands for 2^-length.
    return rounded65(q, true, -length);
}

constexpr std::array<Extended, kHighestPowerOfTen - kLowestPowerOfTen + 1> makePowers() {
    std::array<Extended, kHighestPowerOfTen - kLowestPowerOfTen + 1> powers{};
    Big power;
    power.limb[0] = 1;
    for (int n = 0; n <= kHighestPowerOfTen; ++n) {
        powers[static_cast<std::size_t>(n - kLowestPowerOfTen)] = positivePower(power);
        if (n > 0) powers[static_cast<std::size_t>(-n - kLowestPowerOfTen)] = reciprocalPower(power);
        power = timesTen(power);
    }
    return powers;
}

}  // namespace

constexpr std::array<Extended, kHighestPowerOfTen - kLowestPowerOfTen + 1> kPowersOfTen = makePowers();

Extended nearestPowerOfTen(int n) {
    if (n < kLowestPowerOfTen || n > kHighestPowerOfTen) throw std::out_of_range("nearestPowerOfTen");
    return powerOfTen(n);
}

}  // namespace arith
