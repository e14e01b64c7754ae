// The 128-bit integers of the exact arithmetic.
//
// Code elsewhere uses these types only through their ordinary operators (+ - * / % << >> & | ^,
// comparisons, conversions to and from the 64-bit integers), so that a target without a native
// 128-bit integer can give them a class of two 64-bit words with the same operators.
#pragma once

#include <cstdint>
#include <type_traits>

#include "arith/word_product.h"

#if !defined(__SIZEOF_INT128__) || defined(AEROCALC_PORTABLE_WIDE_INT)
#include "arith/portable_wide_int.h"
#endif

namespace arith {

// The compiler's own 128-bit types where it has them (64-bit targets); the two-word class of the
// same operators otherwise (32-bit x86), or everywhere with AEROCALC_PORTABLE_WIDE_INT (the CMake
// option of that name).
#if defined(__SIZEOF_INT128__) && !defined(AEROCALC_PORTABLE_WIDE_INT)
__extension__ typedef unsigned __int128 UInt128;
__extension__ typedef __int128 Int128;
#else
using UInt128 = portable::UInt128;
using Int128 = portable::Int128;
#endif

// The whole product of two 64-bit words from four products of 32-bit halves.
constexpr UInt128 multiplyWideByHalves(std::uint64_t a, std::uint64_t b) {
    const WordProduct product = multiplyWordsByHalves(a, b);
    return (static_cast<UInt128>(product.high) << 64) | product.low;
}

// The whole product of two 64-bit words: the compiler's 128-bit multiplication where the
// processor multiplies 64 x 64 to 128 bits itself (and in constant evaluation); the halves
// elsewhere: WebAssembly, whose compiler calls a helper for a full 128 x 128 product, and the
// two-word class.
constexpr UInt128 multiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(AEROCALC_PORTABLE_WIDE_INT)
#if defined(__wasm__)
    if (!std::is_constant_evaluated()) return multiplyWideByHalves(a, b);
#endif
    return static_cast<UInt128>(a) * b;
#else
    return multiplyWideByHalves(a, b);
#endif
}

// x times a 64-bit word, modulo 2^128.
constexpr UInt128 multiplyByWord(UInt128 x, std::uint64_t w) {
    return multiplyWide(static_cast<std::uint64_t>(x), w) +
           (static_cast<UInt128>(static_cast<std::uint64_t>(x >> 64) * w) << 64);
}

// The same for two signed words: the unsigned product of their two's complement bits, less each
// operand's bits in the high word where the other one is negative.
constexpr Int128 multiplyWideSigned(std::int64_t a, std::int64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(AEROCALC_PORTABLE_WIDE_INT) && !defined(__wasm__)
    return static_cast<Int128>(a) * b;
#else
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    UInt128 product = multiplyWide(ua, ub);
    if (a < 0) product -= static_cast<UInt128>(ub) << 64;
    if (b < 0) product -= static_cast<UInt128>(ua) << 64;
    return static_cast<Int128>(product);
#endif
}

// (high x 2^64 + low) / divisor with high < divisor: the quotient (64 bits) and the remainder, by
// two 64-bit divisions of 32-bit digits (the long division by a two-digit divisor, normalised so
// that each estimate of a quotient digit is at most 2 too large).
constexpr std::uint64_t divideWideByDigits(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                           std::uint64_t& remainder) {
    constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
    const int shift = __builtin_clzll(divisor);
    const std::uint64_t v = divisor << shift;
    const std::uint64_t vHigh = v >> 32, vLow = v & 0xFFFFFFFFu;
    const std::uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    const std::uint64_t rest = low << shift;
    // One quotient digit of (n x 2^32 + digit) / v, for n below v.
    const auto digitOf = [&](std::uint64_t n, std::uint64_t digit) {
        std::uint64_t q = n / vHigh;
        std::uint64_t r = n - q * vHigh;
        while (q >= kDigit || q * vLow > ((r << 32) | digit)) {  // q * vLow only for q below 2^32
            --q;
            r += vHigh;
            if (r >= kDigit) break;
        }
        return q;
    };
    const std::uint64_t q1 = digitOf(top, rest >> 32);
    const std::uint64_t middle = (top << 32) + (rest >> 32) - q1 * v;  // below v: exact modulo 2^64
    const std::uint64_t q0 = digitOf(middle, rest & 0xFFFFFFFFu);
    remainder = ((middle << 32) + (rest & 0xFFFFFFFFu) - q0 * v) >> shift;
    return (q1 << 32) | q0;
}

// The same by the processor's own division where it divides 128 bits by 64 (x86-64); elsewhere by
// the digits above, in place of a 128-bit division, which the compiler leaves to a slow helper.
inline std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
#if defined(__x86_64__)
    std::uint64_t quotient;
    __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [d] "rm"(divisor) : "cc");
    return quotient;
#else
    return divideWideByDigits(high, low, divisor, remainder);
#endif
}

}  // namespace arith
