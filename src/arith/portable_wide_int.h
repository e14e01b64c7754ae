// 128-bit integers of two 64-bit words, for targets whose compiler has no 128-bit integer type
// (32-bit x86 among them). They behave as the compiler's unsigned __int128 and __int128 do:
// arithmetic modulo 2^128, two's complement for the signed type, division truncating towards
// zero, >> of a negative value filling with ones, a shift count from 0 to 127, and a mixed
// expression of the two types taken as unsigned (the signed type converts to the unsigned one
// implicitly, the other way only explicitly).
#pragma once

#include <cstdint>
#include <type_traits>

#include "arith/word_product.h"

namespace arith::portable {

// Does 128-bit arithmetic on pairs of 64-bit words, usable in constant expressions. The unsigned
// type does the work: sums carry between the words, products start from multiply64, and quotients
// and remainders both come from divide. The signed type wraps an unsigned value as its two's
// complement pattern and passes its operations on to it, looking at the sign for division,
// remainder, right shift and ordering. The two types refer to each other, so the signed one is
// declared first and the conversion from it is defined at the end, once it is complete.
class Int128;

// The value is high_ x 2^64 + low_. The compound assignments and increments are built on the
// binary operators, so a change to one of those reaches them too.
class UInt128 {
  public:
    // Zero, through the member initialisers; unary minus and divide rely on this.
    constexpr UInt128() = default;
    // From any integer type, as a built-in conversion: a negative value is sign-extended.
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr UInt128(T value)  // NOLINT(google-explicit-constructor): converts as the built-in type does
        : high_(signWord(value)), low_(static_cast<std::uint64_t>(value)) {}
    // Takes the high word first; the third argument's value is ignored. {1, 0, 2} is 2^64.
    constexpr UInt128(std::uint64_t high, std::uint64_t low, int /*words*/) : high_(high), low_(low) {}
    constexpr UInt128(const Int128& value);  // NOLINT(google-explicit-constructor): as a built-in

    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr explicit operator T() const {
        // The high word is dropped: 2^64 + 5 converts to 5.
        return static_cast<T>(low_);
    }
    // Tests both words, so 2^64 is true although its low word is zero. As a non-template it is
    // preferred for bool over the conversion above, which reads the low word alone.
    constexpr explicit operator bool() const { return (high_ | low_) != 0; }

    constexpr std::uint64_t high() const { return high_; }
    constexpr std::uint64_t low() const { return low_; }

    friend constexpr UInt128 operator+(const UInt128& a, const UInt128& b) {
        const std::uint64_t low = a.low_ + b.low_;
        // An unsigned sum that wrapped is smaller than either operand, which gives the carry: 2^64
        // - 1 plus 1 leaves a low word of 0, and the high word gains 1.
        return {a.high_ + b.high_ + (low < a.low_ ? 1u : 0u), low, 2};
    }
    friend constexpr UInt128 operator-(const UInt128& a, const UInt128& b) {
        // Borrows from the high word when the low difference wraps: 2^64 - 1 gives high 1 - 0 - 1
        // = 0 and a low word of all ones.
        return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1u : 0u), a.low_ - b.low_, 2};
    }
    friend constexpr UInt128 operator*(const UInt128& a, const UInt128& b) {
        UInt128 product = multiply64(a.low_, b.low_);
        // The cross products weigh 2^64, so only their low 64 bits can matter; the product of the
        // two high words weighs 2^128 and vanishes from the result.
        product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
        return product;
    }
    friend constexpr UInt128 operator/(const UInt128& a, const UInt128& b) {
        UInt128 remainder;
        return divide(a, b, remainder);
    }
    friend constexpr UInt128 operator%(const UInt128& a, const UInt128& b) {
        UInt128 remainder;
        divide(a, b, remainder);
        return remainder;
    }
    friend constexpr UInt128 operator&(const UInt128& a, const UInt128& b) {
        return {a.high_ & b.high_, a.low_ & b.low_, 2};
    }
    friend constexpr UInt128 operator|(const UInt128& a, const UInt128& b) {
        return {a.high_ | b.high_, a.low_ | b.low_, 2};
    }
    friend constexpr UInt128 operator^(const UInt128& a, const UInt128& b) {
        return {a.high_ ^ b.high_, a.low_ ^ b.low_, 2};
    }
    friend constexpr UInt128 operator<<(const UInt128& a, int n) {
        // Without this exit the last line would shift a word by 64 - 0 = 64, which is undefined
        // for a 64-bit type.
        if (n == 0) return a;
        // The low word moves up whole: for n = 68 the high word becomes low_ << 4 and the low word
        // 0.
        if (n >= 64) return {a.low_ << (n - 64), 0, 2};
        return {(a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n, 2};
    }
    friend constexpr UInt128 operator>>(const UInt128& a, int n) {
        // Kept apart for the same reason as in the left shift: the word shift by 64 - n must stay
        // below 64.
        if (n == 0) return a;
        if (n >= 64) return {0, a.high_ >> (n - 64), 2};
        return {a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n)), 2};
    }
    constexpr UInt128 operator~() const { return {~high_, ~low_, 2}; }
    constexpr UInt128 operator-() const { return UInt128{} - *this; }
    constexpr UInt128 operator+() const { return *this; }

    friend constexpr bool operator==(const UInt128& a, const UInt128& b) {
        return a.high_ == b.high_ && a.low_ == b.low_;
    }
    friend constexpr bool operator<(const UInt128& a, const UInt128& b) {
        // The low words count only when the high words are equal.
        return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
    }
    friend constexpr bool operator!=(const UInt128& a, const UInt128& b) { return !(a == b); }
    friend constexpr bool operator>(const UInt128& a, const UInt128& b) { return b < a; }
    friend constexpr bool operator<=(const UInt128& a, const UInt128& b) { return !(b < a); }
    friend constexpr bool operator>=(const UInt128& a, const UInt128& b) { return !(a < b); }

    constexpr UInt128& operator+=(const UInt128& b) { return *this = *this + b; }
    constexpr UInt128& operator-=(const UInt128& b) { return *this = *this - b; }
    constexpr UInt128& operator*=(const UInt128& b) { return *this = *this * b; }
    constexpr UInt128& operator/=(const UInt128& b) { return *this = *this / b; }
    constexpr UInt128& operator%=(const UInt128& b) { return *this = *this % b; }
    constexpr UInt128& operator&=(const UInt128& b) { return *this = *this & b; }
    constexpr UInt128& operator|=(const UInt128& b) { return *this = *this | b; }
    constexpr UInt128& operator^=(const UInt128& b) { return *this = *this ^ b; }
    constexpr UInt128& operator<<=(int n) { return *this = *this << n; }
    constexpr UInt128& operator>>=(int n) { return *this = *this >> n; }
    constexpr UInt128& operator++() { return *this += 1u; }
    constexpr UInt128& operator--() { return *this -= 1u; }
    constexpr UInt128 operator++(int) {
        const UInt128 old = *this;
        ++*this;
        return old;
    }
    constexpr UInt128 operator--(int) {
        const UInt128 old = *this;
        --*this;
        return old;
    }

    // The whole product of two 64-bit words.
    static constexpr UInt128 multiply64(std::uint64_t a, std::uint64_t b) {
        const WordProduct product = multiplyWordsByHalves(a, b);
        return {product.high, product.low, 2};
    }

    // Quotient and remainder; a divisor of zero divides as the hardware's 64-bit division does
    // (the caller never divides by zero).
    static constexpr UInt128 divide(const UInt128& a, const UInt128& b, UInt128& remainder) {
        if (a.high_ == 0 && b.high_ == 0) {
            // Written before the quotient is computed, so the remainder must be a different object
            // from a and b, as it is in / and %.
            remainder = UInt128{a.low_ % b.low_};
            return UInt128{a.low_ / b.low_};
        }
        // Past this test b <= a, so b has at least as many leading zeros as a and the shift below
        // is not negative.
        if (b > a) {
            remainder = a;
            return UInt128{};
        }
        // Long division one bit at a time from the dividend's leading bit.
        const int shift = leadingZeros(b) - leadingZeros(a);
        // Lines up the leading bits; no bit is lost, as the shift is at most b's leading zeros.
        // For a = 2^64 + 1 and b = 2^63 the shift is 64 - 63 = 1: the first pass subtracts 2^64
        // and leaves 1, the second subtracts nothing, giving quotient 2 and remainder 1.
        UInt128 divisor = b << shift;
        UInt128 quotient;
        UInt128 rest = a;
        // Runs shift + 1 times, the last with b itself. Before each pass rest is below twice the
        // divisor, so one subtraction at most is needed for each quotient bit.
        for (int i = shift; i >= 0; --i) {
            quotient = quotient << 1;
            if (rest >= divisor) {
                rest -= divisor;
                quotient.low_ |= 1u;
            }
            divisor = divisor >> 1;
        }
        remainder = rest;
        return quotient;
    }

    // Counts zeros above the highest set bit, from 0 to 128: the value 1 gives 64 + 63 = 127.
    static constexpr int leadingZeros(const UInt128& x) {
        int n = 0;
        std::uint64_t word = x.high_ != 0 ? x.high_ : x.low_;
        if (x.high_ == 0) n = 64;
        // Must come before the loop, which would never end on a zero word.
        if (word == 0) return 128;
        while ((word & (std::uint64_t{1} << 63)) == 0) {
            word <<= 1;
            ++n;
        }
        return n;
    }

  private:
    template <typename T>
    static constexpr std::uint64_t signWord(T value) {
        // The high word of a sign extension: all ones for a negative value, so that -1 fills both
        // words with ones.
        if constexpr (std::is_signed_v<T>) {
            return value < 0 ? ~std::uint64_t{0} : 0;
        } else {
            return 0;
        }
    }

    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

// Addition, subtraction and multiplication modulo 2^128 give the same bits for signed and unsigned
// operands, so these go to the unsigned type unchanged and wrap on overflow.
class Int128 {
  public:
    constexpr Int128() = default;
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr Int128(T value)  // NOLINT(google-explicit-constructor): converts as the built-in type does
        : bits_(value) {}
    // Keeps the bits as they are: a value of 2^127 or more becomes negative.
    constexpr explicit Int128(const UInt128& bits) : bits_(bits) {}

    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr explicit operator T() const {
        return static_cast<T>(bits_);
    }
    constexpr explicit operator bool() const { return static_cast<bool>(bits_); }
    constexpr const UInt128& bits() const { return bits_; }
    constexpr bool negative() const { return (bits_.high() >> 63) != 0; }

    friend constexpr Int128 operator+(const Int128& a, const Int128& b) { return Int128{a.bits_ + b.bits_}; }
    friend constexpr Int128 operator-(const Int128& a, const Int128& b) { return Int128{a.bits_ - b.bits_}; }
    friend constexpr Int128 operator*(const Int128& a, const Int128& b) { return Int128{a.bits_ * b.bits_}; }
    friend constexpr Int128 operator/(const Int128& a, const Int128& b) {
        const UInt128 quotient = a.magnitude() / b.magnitude();
        // Dividing magnitudes and then setting the sign truncates towards zero: -7 / 2 gives 7 / 2
        // = 3, then -3.
        return Int128{a.negative() != b.negative() ? -quotient : quotient};
    }
    friend constexpr Int128 operator%(const Int128& a, const Int128& b) {
        const UInt128 remainder = a.magnitude() % b.magnitude();
        // The remainder takes the dividend's sign, whatever the divisor's: -7 % 2 is -1 and 7 % -2
        // is 1, so quotient x divisor + remainder gives back the dividend.
        return Int128{a.negative() ? -remainder : remainder};
    }
    friend constexpr Int128 operator&(const Int128& a, const Int128& b) { return Int128{a.bits_ & b.bits_}; }
    friend constexpr Int128 operator|(const Int128& a, const Int128& b) { return Int128{a.bits_ | b.bits_}; }
    friend constexpr Int128 operator^(const Int128& a, const Int128& b) { return Int128{a.bits_ ^ b.bits_}; }
    friend constexpr Int128 operator<<(const Int128& a, int n) { return Int128{a.bits_ << n}; }
    friend constexpr Int128 operator>>(const Int128& a, int n) {
        if (!a.negative()) return Int128{a.bits_ >> n};
        // The complement of a negative value has a clear top bit, so the zeros shifted in become
        // ones when complemented back. -5 >> 1 goes through 4 and 2 to -3, rounding down where
        // division by 2 gives -2.
        return Int128{~(~a.bits_ >> n)};
    }
    constexpr Int128 operator~() const { return Int128{~bits_}; }
    constexpr Int128 operator-() const { return Int128{-bits_}; }
    constexpr Int128 operator+() const { return *this; }

    friend constexpr bool operator==(const Int128& a, const Int128& b) { return a.bits_ == b.bits_; }
    friend constexpr bool operator<(const Int128& a, const Int128& b) {
        if (a.negative() != b.negative()) return a.negative();
        // With equal signs the unsigned order of the patterns is the signed order: -2 has the
        // smaller pattern than -1.
        return a.bits_ < b.bits_;
    }
    friend constexpr bool operator!=(const Int128& a, const Int128& b) { return !(a == b); }
    friend constexpr bool operator>(const Int128& a, const Int128& b) { return b < a; }
    friend constexpr bool operator<=(const Int128& a, const Int128& b) { return !(b < a); }
    friend constexpr bool operator>=(const Int128& a, const Int128& b) { return !(a < b); }

    constexpr Int128& operator+=(const Int128& b) { return *this = *this + b; }
    constexpr Int128& operator-=(const Int128& b) { return *this = *this - b; }
    constexpr Int128& operator*=(const Int128& b) { return *this = *this * b; }
    constexpr Int128& operator/=(const Int128& b) { return *this = *this / b; }
    constexpr Int128& operator%=(const Int128& b) { return *this = *this % b; }
    constexpr Int128& operator&=(const Int128& b) { return *this = *this & b; }
    constexpr Int128& operator|=(const Int128& b) { return *this = *this | b; }
    constexpr Int128& operator^=(const Int128& b) { return *this = *this ^ b; }
    constexpr Int128& operator<<=(int n) { return *this = *this << n; }
    constexpr Int128& operator>>=(int n) { return *this = *this >> n; }
    constexpr Int128& operator++() { return *this += 1; }
    constexpr Int128& operator--() { return *this -= 1; }
    constexpr Int128 operator++(int) {
        const Int128 old = *this;
        ++*this;
        return old;
    }
    constexpr Int128 operator--(int) {
        const Int128 old = *this;
        --*this;
        return old;
    }

  private:
    // Unsigned so that the lowest value fits: -2^127 has magnitude 2^127. Dividing it by -1
    // therefore yields the pattern of 2^127, which reads as -2^127 again.
    constexpr UInt128 magnitude() const { return negative() ? -bits_ : bits_; }

    UInt128 bits_;
};

// The pattern is copied unchanged, so -1 becomes 2^128 - 1.
constexpr UInt128::UInt128(const Int128& value) : UInt128(value.bits()) {}

}  // namespace arith::portable
