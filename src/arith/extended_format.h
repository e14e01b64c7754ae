// The Extended working format: sign, 15-bit biased exponent, 64-bit significand with an explicit
// integer bit. Its layout, its special values and the one classification of its bit patterns.
#pragma once

#include <cstdint>

namespace arith {

struct Extended {
    bool negative = false;
    std::uint16_t exponent = 0;     // biased by 16383; 0 for zero and denormals, 0x7FFF for inf/NaN
    std::uint64_t significand = 0;  // bit 63 is the explicit integer bit

    friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

constexpr int kExtendedBias = 16383;
constexpr std::uint16_t kExtendedMaxExponent = 0x7FFF;  // infinities and NaNs
constexpr std::uint64_t kIntegerBit = 0x8000000000000000ull;
constexpr std::uint64_t kQuietBit = 0x4000000000000000ull;  // of a NaN's significand

constexpr Extended kExtendedOne{false, static_cast<std::uint16_t>(kExtendedBias), kIntegerBit};
constexpr Extended extendedInfinity(bool negative) {
    return Extended{negative, kExtendedMaxExponent, kIntegerBit};
}
constexpr Extended extendedZero(bool negative) { return Extended{negative, 0, 0}; }
// The default NaN of an invalid operation.
constexpr Extended kExtendedIndefinite{true, kExtendedMaxExponent, kIntegerBit | kQuietBit};

// Every bit pattern falls in one class. Unsupported: the patterns the unit refuses as operands
// (an exponent field that is neither 0 nor 0x7FFF with the integer bit clear, and 0x7FFF with it
// clear: unnormals, pseudo-infinities and pseudo-NaNs). A denormal has the exponent field 0 and a
// nonzero significand (a pseudo-denormal, integer bit set, among them).
enum class ExtendedClass { Zero, Denormal, Normal, Infinite, QuietNaN, SignalingNaN, Unsupported };

inline constexpr ExtendedClass classify(const Extended& x) {
    if (x.exponent == kExtendedMaxExponent) {
        if ((x.significand & kIntegerBit) == 0) return ExtendedClass::Unsupported;
        if (x.significand == kIntegerBit) return ExtendedClass::Infinite;
        return (x.significand & kQuietBit) != 0 ? ExtendedClass::QuietNaN : ExtendedClass::SignalingNaN;
    }
    if (x.exponent == 0) return x.significand == 0 ? ExtendedClass::Zero : ExtendedClass::Denormal;
    if ((x.significand & kIntegerBit) == 0) return ExtendedClass::Unsupported;
    return ExtendedClass::Normal;
}

constexpr bool isZero(const Extended& x) { return x.significand == 0 && x.exponent == 0; }
constexpr bool isInfinite(const Extended& x) {
    return x.exponent == kExtendedMaxExponent && x.significand == kIntegerBit;
}
// Any pattern of the largest exponent other than the infinity (pseudo-NaNs and pseudo-infinities
// among them).
constexpr bool isNaN(const Extended& x) {
    return x.exponent == kExtendedMaxExponent && x.significand != kIntegerBit;
}
// Neither zero, denormal, unsupported, infinite nor a NaN.
// (classify(x) == ExtendedClass::Normal, tested directly.)
constexpr bool isNormal(const Extended& x) {
    return x.exponent != 0 && x.exponent != kExtendedMaxExponent && (x.significand & kIntegerBit) != 0;
}

// The power of two of the integer bit's position, for a normal value.
constexpr int unbiasedExponent(const Extended& x) { return static_cast<int>(x.exponent) - kExtendedBias; }

}  // namespace arith
