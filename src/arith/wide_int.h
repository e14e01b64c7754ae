// The 128-bit integers of the exact arithmetic, and the rounding product of two 64-bit
// significands built on them.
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

// The exact product of two significands with bit 63 set, rounded to 64 bits (nearest, ties to
// even). The result has bit 63 set again; `exponentStep` (0, 1 or 2) is what the power of two of
// the leading bit grows by over the sum of the operands' (1 when the product reaches 2^127, 1 more
// when the rounding carries into a new leading bit).
// The product of two significands with bit 63 set lies in [2^126, 2^128).
struct RoundedProduct {
    std::uint64_t significand;
    int exponentStep;
    bool inexact;  // bits were rounded off
};

inline RoundedProduct multiplyRounded(std::uint64_t a, std::uint64_t b) {
    const UInt128 product = static_cast<UInt128>(a) * b;
    int step = 0;
    std::uint64_t kept;
    std::uint64_t rest;  // the discarded bits, as a fraction of one unit of `kept` times 2^64
    if ((product >> 127) != 0) {
        kept = static_cast<std::uint64_t>(product >> 64);
        rest = static_cast<std::uint64_t>(product);
        step = 1;
    } else {
        kept = static_cast<std::uint64_t>(product >> 63);
        rest = static_cast<std::uint64_t>(product) << 1;
    }
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    if (rest > kHalf || (rest == kHalf && (kept & 1u) != 0)) {
        ++kept;
        if (kept == 0) {
            kept = kHalf;
            ++step;
        }
    }
    return {kept, step, rest != 0};
}

}  // namespace arith
