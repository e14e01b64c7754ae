// The software Extended arithmetic on its own: exact conversions, the special operands and their
// events, rounding at the ends of the range, and the rounding to double. Where the processor has
// the hardware unit, the conversions are also checked against it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "arith/extended.h"

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

// Bit 63 of the significand is the integer bit, which the 80-bit format stores explicitly. A
// normal number has it set, so kTop alone is a significand of exactly 1.0.
constexpr std::uint64_t kTop = 0x8000000000000000ull;
constexpr std::uint16_t kBias = kExtendedBias;

// Builds significand / 2^63 x 2^power. For example, power 1 with 0xC000000000000000 is 1.5 x 2 =
// 3. The sum with the bias is narrowed to 16 bits unchecked, so the power has to stay within the
// format's range; zeros, denormals, infinities and NaNs are written as plain fields below instead.
constexpr Extended value(bool negative, int power, std::uint64_t significand) {
    return Extended{negative, static_cast<std::uint16_t>(kBias + power), significand};
}

constexpr Extended kPlusZero{false, 0, 0};
constexpr Extended kMinusZero{true, 0, 0};
constexpr Extended kOne = value(false, 0, kTop);
constexpr Extended kTwo = value(false, 1, kTop);
constexpr Extended kThree = value(false, 1, 0xC000000000000000ull);
constexpr Extended kInfinity{false, 0x7FFF, kTop};
constexpr Extended kMinusInfinity{true, 0x7FFF, kTop};
constexpr Extended kIndefinite{true, 0x7FFF, 0xC000000000000000ull};
constexpr Extended kQuietNaN{false, 0x7FFF, 0xC000000000000123ull};
// With exponent 0x7FFF, bit 62 separates the two kinds of NaN: set in the quiet one, clear here.
// The low bits 0x123 are a payload, by which a test can see that an operand's own NaN came back
// and not the indefinite.
constexpr Extended kSignalingNaN{false, 0x7FFF, 0x8000000000000123ull};
constexpr Extended kLargest{false, 0x7FFE, ~0ull};
constexpr Extended kSmallestNormal{false, 1, kTop};
// Exponent 0 has the same scale as exponent 1 but no integer bit, so this is one unit in the last
// place of kSmallestNormal.
constexpr Extended kSmallestDenormal{false, 0, 1};

// A 64-bit significand holds every 64-bit integer exactly, so no rounding is expected here. The
// leading 1 is moved up to bit 63 and the power is its old position: 3 has its leading 1 at bit 1,
// which gives power 1.
TEST(ExtendedConversion, FromIntegers) {
    EXPECT_EQ(extendedFromUint64(0), kPlusZero);
    EXPECT_EQ(extendedFromUint64(1), kOne);
    EXPECT_EQ(extendedFromUint64(3), kThree);
    EXPECT_EQ(extendedFromUint64(~0ull), value(false, 63, ~0ull));
    EXPECT_EQ(extendedFromUint64(kTop), value(false, 63, kTop));
    EXPECT_EQ(extendedFromInt64(-1), value(true, 0, kTop));
    EXPECT_EQ(extendedFromInt64(-3), value(true, 1, 0xC000000000000000ull));
    // The magnitude 2^63 does not fit in an int64, so negating the argument as a signed number
    // would overflow. The maximum below needs 63 bits and therefore moves up one place, ending in
    // E at power 62.
    EXPECT_EQ(extendedFromInt64(std::numeric_limits<std::int64_t>::min()), value(true, 63, kTop));
    EXPECT_EQ(extendedFromInt64(std::numeric_limits<std::int64_t>::max()),
              value(false, 62, 0xFFFFFFFFFFFFFFFEull));
}

TEST(ExtendedConversion, FromSingles) {
    struct Case {
        std::uint32_t bits;
        Extended x;
    };
    // The 24 significant bits go to the top of the significand. 0x408E147B has exponent field 129,
    // so power 2, and 0x8E147B with the hidden bit lands 40 places up. A denormal has no hidden
    // bit and is normalized: 0x6CE3EE moves one place to 0xD9C7DC and the power drops from -126 to
    // -127.
    const Case kCases[] = {
        {0x00000000, kPlusZero},
        {0x80000000, kMinusZero},
        {0x3F800000, kOne},
        {0x408E147B, value(false, 2, 0x8E147B0000000000ull)},     // 4.44
        {0x7F7FFFFF, value(false, 127, 0xFFFFFF0000000000ull)},   // the largest Single
        {0x00800000, value(false, -126, kTop)},                   // the smallest normal
        {0x00000001, value(false, -149, kTop)},                   // the smallest denormal
        {0x807FFFFF, value(true, -127, 0xFFFFFE0000000000ull)},   // the largest denormal
        {0x00A355E6, value(false, -126, 0xA355E60000000000ull)},  // 1.5E-38, normal
        {0x006CE3EE, value(false, -127, 0xD9C7DC0000000000ull)},  // 1E-38, a denormal
        {0x7F800000, kInfinity},
        {0xFF800000, kMinusInfinity},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(extendedFromSingle(Single{c.bits}), c.x) << std::hex << c.bits;
    }
    // One quiet and one signalling pattern; the class alone is checked, so the sign and payload of
    // the result are left open.
    EXPECT_TRUE(isNaN(extendedFromSingle(Single{0x7FC00000})));
    EXPECT_TRUE(isNaN(extendedFromSingle(Single{0x7F800001})));
}

using Binary = Extended (*)(const Extended&, const Extended&, unsigned&);

struct Operation {
    const char* what;
    Binary op;
    // Passed in this order, so a is the dividend or the minuend.
    Extended a, b;
    Extended result;
    unsigned events;
};

// Near 1 the last place is worth 2^-63 above and 2^-64 below. So 1 + 2^-64 is a tie, 1 - 2^-64 is
// exact, and 1 - 2^-65 is again a tie. Underflow needs a result that is both tiny and inexact:
// half the smallest normal fits a denormal and raises nothing. The product that rounds up to the
// smallest normal is (1 - 2^-64) x 2^-16382, still below the normal range before it is fitted to
// the denormal spacing, so it underflows.
const Operation kOperations[] = {
    {"3 * 3", softMultiply, kThree, kThree, value(false, 3, 0x9000000000000000ull), 0},
    {"1 / 3 rounds", softDivide, kOne, kThree, value(false, -2, 0xAAAAAAAAAAAAAAABull), kEventPrecision},
    {"2 / 3 rounds", softDivide, kTwo, kThree, value(false, -1, 0xAAAAAAAAAAAAAAABull), kEventPrecision},
    {"0 / 0 is invalid", softDivide, kPlusZero, kPlusZero, kIndefinite, kEventInvalid},
    {"1 / 0 is a zero divide", softDivide, kOne, kPlusZero, kInfinity, kEventZeroDivide},
    {"-1 / +0", softDivide, value(true, 0, kTop), kPlusZero, kMinusInfinity, kEventZeroDivide},
    {"inf / 0 is no fault", softDivide, kInfinity, kPlusZero, kInfinity, 0},
    {"inf / inf is invalid", softDivide, kInfinity, kInfinity, kIndefinite, kEventInvalid},
    {"1 / inf", softDivide, kOne, kInfinity, kPlusZero, 0},
    {"inf * 0 is invalid", softMultiply, kInfinity, kPlusZero, kIndefinite, kEventInvalid},
    {"inf * -3", softMultiply, kInfinity, value(true, 1, 0xC000000000000000ull), kMinusInfinity, 0},
    {"a quiet NaN operand is invalid", softMultiply, kQuietNaN, kOne, kQuietNaN, kEventInvalid},
    {"a signalling NaN comes back quiet", softAdd, kOne, kSignalingNaN,
     Extended{false, 0x7FFF, 0xC000000000000123ull}, kEventInvalid},
    {"an unnormal operand is invalid", softMultiply, value(false, 0, 0x4000000000000000ull), kOne,
     kIndefinite, kEventInvalid},
    {"overflow gives infinity", softMultiply, kLargest, kTwo, kInfinity, kEventOverflow | kEventPrecision},
    {"the largest value stays", softMultiply, kLargest, kOne, kLargest, 0},
    {"an exact denormal result: no underflow", softDivide, kSmallestNormal, kTwo,
     Extended{false, 0, 0x4000000000000000ull}, 0},
    {"an inexact denormal result underflows", softMultiply, kSmallestNormal,
     value(false, -1, 0xC000000000000001ull), Extended{false, 0, 0x6000000000000000ull},
     kEventUnderflow | kEventPrecision},
    {"below the smallest denormal: zero, underflow", softMultiply, kSmallestDenormal, value(false, -2, kTop),
     kPlusZero, kEventUnderflow | kEventPrecision | kEventDenormal},
    {"a tiny value rounding up to the smallest normal still underflows", softMultiply,
     value(false, -8191, ~0ull), value(false, -8192, kTop), kSmallestNormal,
     kEventUnderflow | kEventPrecision},
    {"a denormal operand", softMultiply, kSmallestDenormal, kTwo, Extended{false, 0, 2}, kEventDenormal},
    {"-0 + -0 is -0", softAdd, kMinusZero, kMinusZero, kMinusZero, 0},
    {"+0 + -0 is +0", softAdd, kPlusZero, kMinusZero, kPlusZero, 0},
    {"3 - 3 is +0", softSubtract, kThree, kThree, kPlusZero, 0},
    {"-0 - +0 is -0", softSubtract, kMinusZero, kPlusZero, kMinusZero, 0},
    {"inf - inf is invalid", softSubtract, kInfinity, kInfinity, kIndefinite, kEventInvalid},
    {"1 + 2^-64 ties to even", softAdd, kOne, value(false, -64, kTop), kOne, kEventPrecision},
    {"1 + 3 * 2^-64 ties to even, up", softAdd, kOne, value(false, -63, 0xC000000000000000ull),
     value(false, 0, kTop | 2), kEventPrecision},
    {"1 - 2^-65 rounds to 1", softSubtract, kOne, value(false, -65, kTop), kOne, kEventPrecision},
    {"1 - 2^-64 is exact", softSubtract, kOne, value(false, -64, kTop), value(false, -1, ~0ull), 0},
    {"far apart: the larger rounded", softAdd, kOne, kSmallestDenormal, kOne,
     kEventPrecision | kEventDenormal},
};

TEST(ExtendedArithmetic, SpecialOperandsRoundingAndEvents) {
    for (const Operation& o : kOperations) {
        // Starts from zero for each row, so that the comparison below sees the events of this one
        // operation.
        unsigned events = 0;
        const Extended r = o.op(o.a, o.b, events);
        EXPECT_EQ(r, o.result) << o.what;
        // Compared for equality, so a surplus event fails the row just as a missing one does.
        EXPECT_EQ(events, o.events) << o.what;
    }
}

// The pairs sit on either side of each boundary: zero and the smallest denormal share exponent 0,
// infinity and the NaNs share 0x7FFF and differ in the significand, and kLargest is one exponent
// below them.
TEST(ExtendedArithmetic, Classification) {
    EXPECT_TRUE(isZero(kPlusZero));
    EXPECT_TRUE(isZero(kMinusZero));
    EXPECT_FALSE(isZero(kSmallestDenormal));
    EXPECT_TRUE(isInfinite(kMinusInfinity));
    EXPECT_FALSE(isInfinite(kQuietNaN));
    EXPECT_TRUE(isNaN(kQuietNaN));
    EXPECT_TRUE(isNaN(kSignalingNaN));
    EXPECT_FALSE(isNaN(kInfinity));
    EXPECT_FALSE(isNaN(kLargest));
}

TEST(ExtendedArithmetic, RoundToDouble) {
    struct Case {
        const char* what;
        Extended x;
        // Still an Extended, so a value that is subnormal as a double appears here normalized,
        // with its integer bit set.
        Extended result;
        unsigned events;
    };
    // A double keeps 53 of the 64 bits, so one unit is 1 << 11 and 1 << 10 is half of it. 3 << 10
    // is one and a half units and goes to the even two, 4 << 10. The significand ending in FC00
    // lies halfway between the largest double and 2^1024, and the tie goes to infinity. Under the
    // normal range the unit stays at 2^-1074: a little over 1.5 units becomes 2 units, which is
    // power -1073.
    const Case kCases[] = {
        {"one", kOne, kOne, 0},
        {"1 + 2^-53 ties to even", value(false, 0, kTop | (1ull << 10)), kOne, kEventPrecision},
        {"1 + 3 * 2^-53 ties up", value(false, 0, kTop | (3ull << 10)), value(false, 0, kTop | (4ull << 10)),
         kEventPrecision},
        {"the largest double", value(false, 1023, 0xFFFFFFFFFFFFF800ull),
         value(false, 1023, 0xFFFFFFFFFFFFF800ull), 0},
        {"beyond the largest double", value(false, 1023, 0xFFFFFFFFFFFFFC00ull), kInfinity,
         kEventOverflow | kEventPrecision},
        {"the smallest subnormal double", value(false, -1074, kTop), value(false, -1074, kTop), 0},
        {"half of it, a tie to zero", value(false, -1075, kTop), kPlusZero,
         kEventUnderflow | kEventPrecision},
        {"a subnormal with a sticky bit", value(false, -1074, 0xC000000000000001ull),
         value(false, -1073, kTop), kEventUnderflow | kEventPrecision},
        {"-0", kMinusZero, kMinusZero, 0},
    };
    for (const Case& c : kCases) {
        unsigned events = 0;
        EXPECT_EQ(softRoundToDouble(c.x, events), c.result) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The hardware's own conversions as the reference: float and double to and from long double.
Extended fromLongDouble(long double v) {
    // The first eight bytes hold the significand, low byte first, and the next two the sign and
    // exponent. The type is larger than these ten bytes, and the padding after them is left
    // unread.
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    Extended x;
    std::memcpy(&x.significand, bytes, 8);
    std::uint16_t signExponent;
    std::memcpy(&signExponent, bytes + 8, 2);
    x.negative = (signExponent & 0x8000u) != 0;
    x.exponent = signExponent & 0x7FFFu;
    return x;
}

long double toLongDouble(const Extended& x) {
    // Zero-filled so that the padding bytes copied into v below have a defined value.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &x.significand, 8);
    // The sign joins the 15-bit exponent as bit 15; minus infinity gives 0x7FFF | 0x8000 = 0xFFFF.
    const std::uint16_t signExponent = static_cast<std::uint16_t>(x.exponent | (x.negative ? 0x8000u : 0u));
    std::memcpy(bytes + 8, &signExponent, 2);
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// A failed ASSERT leaves this helper alone, so the calling loop goes on with the next pattern.
void expectSingleConvertsExactly(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    const Extended mine = extendedFromSingle(Single{bits});
    const Extended reference = fromLongDouble(static_cast<long double>(f));
    // NaNs are matched by class, anything else field for field.
    if (isNaN(reference)) {
        ASSERT_TRUE(isNaN(mine)) << std::hex << bits;
    } else {
        ASSERT_EQ(mine, reference) << std::hex << bits;
    }
}

TEST(ExtendedConversion, SinglesAgreeWithTheHardware) {
    std::mt19937 random(20240);
    // Takes every 257th pattern, 65281 in all, with exponent fields 0 and 1, so the step from
    // denormals to normals is crossed for both signs.
    for (std::uint32_t bits = 0; bits < 0x01000000u; bits += 0x101u) {  // all denormals' shapes
        expectSingleConvertsExactly(bits);
        expectSingleConvertsExactly(bits | 0x80000000u);
    }
    for (int i = 0; i < 1000000; ++i) expectSingleConvertsExactly(static_cast<std::uint32_t>(random()));
#if AEROCALC_EXHAUSTIVE
    // The counter is 64 bits wide because a 32-bit one would wrap to 0 after 0xFFFFFFFF and the
    // loop would not end.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; ++bits) {
        expectSingleConvertsExactly(static_cast<std::uint32_t>(bits));
    }
#endif
}

TEST(ExtendedArithmetic, RoundToDoubleAgreesWithTheHardware) {
    std::mt19937_64 random(20241);
    for (int i = 0; i < 1000000; ++i) {
        Extended x;
        x.negative = (random() & 1) != 0;
        // Around the double range, its subnormals and beyond it.
        x.exponent = static_cast<std::uint16_t>(kBias - 1200 + random() % 2400);
        // The integer bit is forced on, since without it the nonzero exponent would make an
        // unnormal, which is an invalid operand.
        x.significand = random() | kTop;
        // In about a quarter of the rounds up to 63 low bits are cleared; bit 63 survives. This
        // makes exact values and ties frequent: in fully random bits a tie at bit 10 turns up
        // about once in 2048.
        if ((random() & 3) == 0) x.significand &= ~0ull << (random() % 64);
        unsigned events = 0;
        const Extended mine = softRoundToDouble(x, events);
        // The cast to double does the rounding in question, and widening back is exact, so the
        // reference can be compared as an Extended. The events are not compared here.
        const Extended reference =
            fromLongDouble(static_cast<long double>(static_cast<double>(toLongDouble(x))));
        ASSERT_EQ(mine, reference) << std::hex << x.exponent << " " << x.significand;
    }
}
#endif

}  // namespace
