// The 128-bit integers of the exact arithmetic.
//
// Code elsewhere uses these types only through their ordinary operators (+ - * / % << >> & | ^,
// comparisons, conversions to and from the 64-bit integers), so that a target without a native
// 128-bit integer can give them a class of two 64-bit words with the same operators.
#pragma once

#include <cstdint>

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

// (high x 2^64 + low) / divisor with high < divisor: the quotient (64 bits) and the remainder.
inline std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
#if defined(__x86_64__)
    std::uint64_t quotient;
    __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [d] "rm"(divisor) : "cc");
    return quotient;
#else
    const UInt128 n = (static_cast<UInt128>(high) << 64) | low;
    remainder = static_cast<std::uint64_t>(n % divisor);
    return static_cast<std::uint64_t>(n / divisor);
#endif
}

}  // namespace arith
