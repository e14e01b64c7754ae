// The hardware floating-point unit: the x87 registers, 80-bit format, under a control word with
// every exception masked, 64-bit precision and rounding to nearest. The events of each operation
// are read back from the status word.
#include "arith/float_units.h"

#if AEROCALC_HAS_X87

#include <cstdint>
#include <cstring>

namespace arith {

namespace hardware_unit {
namespace {

// The default settings with all six exceptions masked.
constexpr std::uint16_t kWorkingControlWord = 0x133F;

// One value in the unit's memory layout: 64-bit significand, then sign and exponent.
struct Register80 {
    std::uint64_t significand;
    std::uint16_t signExponent;
};

inline Register80 toRegister(const Extended& x) {
    return Register80{x.significand, static_cast<std::uint16_t>(x.exponent | (x.negative ? 0x8000u : 0u))};
}

inline Extended fromRegister(const Register80& r) {
    return Extended{(r.signExponent & 0x8000u) != 0, static_cast<std::uint16_t>(r.signExponent & 0x7FFFu),
                    r.significand};
}

// A NaN result comes from a NaN (or unsupported) operand or an invalid operation: either way an
// invalid operation for this system, which treats every non-number operand as one.
inline unsigned eventsOf(std::uint16_t status, const Register80& result) {
    unsigned events = status & 0x3Fu;
    if (isNaN(fromRegister(result))) events |= kEventInvalid;
    return events;
}

}  // namespace

// Operands are loaded b first, then a, so that ST(0) = a and ST(1) = b; the non-popping forms
// with ST(0) as destination compute a op b; ST(1) is popped afterwards.
#define AEROCALC_X87_BINARY(name, instruction)                             \
    Extended name(const Extended& a, const Extended& b, unsigned& flags) { \
        const Register80 ra = toRegister(a);                               \
        const Register80 rb = toRegister(b);                               \
        Register80 result;                                                 \
        std::uint16_t status;                                              \
        __asm__ volatile(                                                  \
            "fldt %[b]\n\t"                                                \
            "fldt %[a]\n\t" instruction                                    \
            " %%st(1), %%st\n\t"                                           \
            "fstpt %[r]\n\t"                                               \
            "fstp %%st(0)\n\t"                                             \
            "fnstsw %[s]"                                                  \
            : [r] "=m"(result), [s] "=m"(status)                           \
            : [a] "m"(ra), [b] "m"(rb)                                     \
            : "st", "st(1)");                                              \
        flags |= eventsOf(status, result);                                 \
        return fromRegister(result);                                       \
    }

AEROCALC_X87_BINARY(multiply, "fmul")
AEROCALC_X87_BINARY(divide, "fdiv")
AEROCALC_X87_BINARY(add, "fadd")
AEROCALC_X87_BINARY(subtract, "fsub")

#undef AEROCALC_X87_BINARY

Single storeSingle(const Extended& x, unsigned& flags) {
    // Zeros, values below the smallest denormal and non-numbers follow the store rule directly;
    // the unit rounds every other value.
    if (!isNormal(x) || x.exponent < kExtendedBias - 149) return softStoreSingle(x, flags);
    const Register80 rx = toRegister(x);
    std::uint32_t bits;
    std::uint16_t status;
    __asm__ volatile(
        "fldt %[x]\n\t"
        "fstps %[r]\n\t"
        "fnstsw %[s]"
        : [r] "=m"(bits), [s] "=m"(status)
        : [x] "m"(rx)
        : "st");
    flags |= status & 0x3Fu;
    if ((bits & 0x7FFFFFFFu) == 0x7F800000u) {
        // Rounded past the largest Single: the overflow fault; the value is not stored.
        flags |= kEventOverflow;
        return Single{(bits & 0x80000000u) | 0x7F7FFFFFu};
    }
    return Single{bits};
}

Extended scaledLog2(const Extended& y, const Extended& x, unsigned& flags) {
    const Register80 ry = toRegister(y);
    const Register80 rx = toRegister(x);
    Register80 result;
    std::uint16_t status;
    __asm__ volatile(
        "fldt %[y]\n\t"
        "fldt %[x]\n\t"
        "fyl2x\n\t"
        "fstpt %[r]\n\t"
        "fnstsw %[s]"
        : [r] "=m"(result), [s] "=m"(status)
        : [x] "m"(rx), [y] "m"(ry)
        : "st", "st(1)");
    flags |= eventsOf(status, result);
    return fromRegister(result);
}

#define AEROCALC_X87_UNARY(name, instruction)                 \
    Extended name(const Extended& x, unsigned& flags) {       \
        const Register80 rx = toRegister(x);                  \
        Register80 result;                                    \
        std::uint16_t status;                                 \
        __asm__ volatile("fldt %[x]\n\t" instruction          \
                         "\n\t"                               \
                         "fstpt %[r]\n\t"                     \
                         "fnstsw %[s]"                        \
                         : [r] "=m"(result), [s] "=m"(status) \
                         : [x] "m"(rx)                        \
                         : "st");                             \
        flags |= eventsOf(status, result);                    \
        return fromRegister(result);                          \
    }

AEROCALC_X87_UNARY(twoToXMinusOne, "f2xm1")
AEROCALC_X87_UNARY(roundToInteger, "frndint")

#undef AEROCALC_X87_UNARY

Extended scaleByPowerOfTwo(const Extended& x, int n, unsigned& flags) {
    const Register80 rx = toRegister(x);
    const std::int32_t power = n;
    Register80 result;
    std::uint16_t status;
    __asm__ volatile(
        "fildl %[n]\n\t"
        "fldt %[x]\n\t"
        "fscale\n\t"
        "fstpt %[r]\n\t"
        "fstp %%st(0)\n\t"
        "fnstsw %[s]"
        : [r] "=m"(result), [s] "=m"(status)
        : [x] "m"(rx), [n] "m"(power)
        : "st", "st(1)");
    flags |= eventsOf(status, result);
    return fromRegister(result);
}

// The power's steps on ST(0) = z, giving ST(0) = 2^z with the stack otherwise as before: n =
// frndint(z); f = z - n; u = f2xm1(|f|); v = 1 + u; v = 1 / v when f < 0; v = fscale(v, n).
// 1 / v is computed always and chosen when f < 0 by a conditional move on the comparison of 0
// with f (a branch on the sign of f would be mispredicted half the time); z is finite here, so
// the comparison raises nothing.
#define AEROCALC_X87_TWO_TO_THE_POWER                 \
    "fld %%st(0)\n\t"                                 \
    "frndint\n\t"            /* n, z */               \
    "fxch %%st(1)\n\t"       /* z, n */               \
    "fsub %%st(1), %%st\n\t" /* f, n */               \
    "fld %%st(0)\n\t"                                 \
    "fabs\n\t"                                        \
    "f2xm1\n\t" /* u, f, n */                         \
    "fld1\n\t"                                        \
    "faddp\n\t"                /* v, f, n */          \
    "fxch %%st(1)\n\t"         /* f, v, n */          \
    "fldz\n\t"                 /* 0, f, v, n */       \
    "fcomip %%st(1), %%st\n\t" /* above when 0 > f */ \
    "fstp %%st(0)\n\t"         /* v, n */             \
    "fld1\n\t"                                        \
    "fdiv %%st(1), %%st\n\t" /* 1 / v, v, n */        \
    "fxch %%st(1)\n\t"       /* v, 1 / v, n */        \
    "fcmovnbe %%st(1), %%st\n\t"                      \
    "fstp %%st(1)\n\t" /* v, n */                     \
    "fscale\n\t"                                      \
    "fstp %%st(1)\n\t" /* 2^z */

Extended twoToThePower(const Extended& z, unsigned& flags) {
    const Register80 rz = toRegister(z);
    Register80 result;
    std::uint16_t status;
    __asm__ volatile("fldt %[z]\n\t" AEROCALC_X87_TWO_TO_THE_POWER
                     "fstpt %[r]\n\t"
                     "fnstsw %[s]"
                     : [r] "=m"(result), [s] "=m"(status)
                     : [z] "m"(rz)
                     : "cc", "st", "st(1)", "st(2)", "st(3)");
    flags |= eventsOf(status, result);
    return fromRegister(result);
}

PowerQuotientRun runPowerQuotient(const PowerQuotientOperands& operands) {
    std::uint32_t bits;
    std::uint16_t status;
    __asm__ volatile(
        "flds %[a]\n\t"
        "fmuls %[b]\n\t"
        "fmuls %[c]\n\t"
        "fdivs %[d]\n\t"  // r
        "flds %[y]\n\t"
        "fxch %%st(1)\n\t"  // r, y
        "fyl2x\n\t"         // z
        // The steps of twoToThePower.
        AEROCALC_X87_TWO_TO_THE_POWER  // p
        "fdivrs %[n]\n\t"              // n / p
        "fmuls %[m]\n\t"               // t
        "fstps %[bits]\n\t"
        "fnstsw %[s]"
        : [bits] "=m"(bits), [s] "=m"(status)
        : [a] "m"(operands.a.bits), [b] "m"(operands.b.bits), [c] "m"(operands.c.bits),
          [d] "m"(operands.d.bits), [y] "m"(operands.y.bits), [n] "m"(operands.n.bits),
          [m] "m"(operands.m.bits)
        : "cc", "st", "st(1)", "st(2)", "st(3)");
    return PowerQuotientRun{bits, status};
}

#undef AEROCALC_X87_TWO_TO_THE_POWER

std::uint16_t readStatusWord() {
    std::uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return status;
}

void clearFlags() { __asm__ volatile("fnclex"); }

void clearFaultFlags() {
    std::uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    if ((status & (kEventInvalid | kEventZeroDivide | kEventOverflow)) != 0) clearFlags();
}

std::uint16_t readControlWord() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void loadControlWord(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

void initialise() {
    __asm__ volatile("fninit");
    loadControlWord(kWorkingControlWord);
}

}  // namespace hardware_unit

}  // namespace arith

#endif
