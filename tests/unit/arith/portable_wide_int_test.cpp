// The two-word 128-bit integers against the compiler's own 128-bit types (where it has them),
// operator by operator, on edge values and on random ones; and on worked values everywhere.
#include "arith/portable_wide_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using arith::portable::Int128;
using arith::portable::UInt128;

constexpr std::uint64_t kAll = ~std::uint64_t{0};
// In the high word this is bit 127, the sign bit of the signed type.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// The high word comes first: words(1, 0) is 2^64.
UInt128 words(std::uint64_t high, std::uint64_t low) { return UInt128{high, low, 2}; }

::testing::AssertionResult sameWords(const UInt128& x, std::uint64_t high, std::uint64_t low) {
    // Looks at the two words directly, so a wrong comparison operator in the tested type cannot
    // hide a wrong result.
    if (x.high() == high && x.low() == low) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "got " << x.high() << ":" << x.low() << ", expected " << high << ":" << low;
}

// Worked values that need no built-in type: carries and borrows across the words, the whole
// product, long division, the signed forms.
TEST(PortableWideInt, WorkedValues) {
    EXPECT_TRUE(sameWords(words(0, kAll) + 1u, 1, 0));
    EXPECT_TRUE(sameWords(words(1, 0) - 1u, 0, kAll));
    EXPECT_TRUE(sameWords(UInt128{0u} - 1u, kAll, kAll));
    EXPECT_TRUE(sameWords(UInt128{kAll} * kAll, kAll - 1, 1));  // (2^64-1)^2 = 2^128 - 2^65 + 1
    // The product is cut to 128 bits: (2^128 - 1)^2 leaves 1, just as -1 x -1 does.
    EXPECT_TRUE(sameWords(words(kAll, kAll) * words(kAll, kAll), 0, 1));
    EXPECT_TRUE(sameWords(UInt128{1u} << 127, kTop, 0));
    EXPECT_TRUE(sameWords(words(kTop, 0) >> 127, 0, 1));
    EXPECT_TRUE(sameWords(words(0x1234, 0x5678) << 64, 0x5678, 0));
    EXPECT_TRUE(sameWords(words(0x1234, 0x5678) >> 64, 0, 0x1234));
    EXPECT_TRUE(sameWords(words(kAll, kAll) / 3u, 0x5555555555555555u, 0x5555555555555555u));
    EXPECT_TRUE(sameWords(words(kAll, kAll) % 10u, 0, 5));  // 2^128 - 1 ends in ...455
    EXPECT_TRUE(sameWords(words(5, 7) / words(5, 7), 0, 1));
    // Dividend and divisor have equal high words, so the low words must decide that the quotient
    // is 0 and the remainder the whole dividend.
    EXPECT_TRUE(sameWords(words(5, 6) / words(5, 7), 0, 0));
    EXPECT_TRUE(sameWords(words(5, 6) % words(5, 7), 5, 6));
    EXPECT_TRUE(sameWords(UInt128{-1}, kAll, kAll));  // sign-extended from int
    EXPECT_TRUE(sameWords(UInt128{Int128{-2}}, kAll, kAll - 1));

    // Division truncates toward zero and the remainder takes the sign of the dividend: -7 = -3 x 2
    // - 1, while 7 = -3 x -2 + 1.
    EXPECT_EQ(static_cast<std::int64_t>(Int128{-7} / 2), -3);
    EXPECT_EQ(static_cast<std::int64_t>(Int128{-7} % 2), -1);
    EXPECT_EQ(static_cast<std::int64_t>(Int128{7} / -2), -3);
    EXPECT_EQ(static_cast<std::int64_t>(Int128{7} % -2), 1);
    EXPECT_EQ(static_cast<std::int64_t>(Int128{-8} >> 1), -4);
    // A count beyond 64 has to fill both words with copies of the sign bit.
    EXPECT_EQ(static_cast<std::int64_t>(Int128{-1} >> 100), -1);
    EXPECT_TRUE(Int128{-1} < Int128{0});
    EXPECT_TRUE(Int128{Int128{1} << 127} < Int128{-1});  // the most negative value
    EXPECT_TRUE(UInt128{Int128{-1}} > UInt128{1u});      // as unsigned it is the largest
    EXPECT_FALSE(static_cast<bool>(words(0, 0)));
    // The low word is zero here, so the test for nonzero must look at both words.
    EXPECT_TRUE(static_cast<bool>(words(1, 0)));
}

#if defined(__SIZEOF_INT128__)

// The __extension__ keyword keeps a pedantic build from warning about a type outside the standard.
__extension__ typedef unsigned __int128 Native;
__extension__ typedef __int128 NativeSigned;

UInt128 fromNative(Native x) {
    return words(static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x));
}

::testing::AssertionResult same(const UInt128& x, Native expected, const char* what, Native a, Native b) {
    // The expected value is split by the built-in shift and cast. The message prints it in halves
    // as well, because standard streams have no output for 128-bit integers.
    if (x.high() == static_cast<std::uint64_t>(expected >> 64) &&
        x.low() == static_cast<std::uint64_t>(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << std::hex << what << " of " << static_cast<std::uint64_t>(a >> 64) << ":"
           << static_cast<std::uint64_t>(a) << " and " << static_cast<std::uint64_t>(b >> 64) << ":"
           << static_cast<std::uint64_t>(b) << ": got " << x.high() << ":" << x.low() << ", expected "
           << static_cast<std::uint64_t>(expected >> 64) << ":" << static_cast<std::uint64_t>(expected);
}

// Operands: words near 0, near 2^63 and near 2^64 in either half, numbers of every length, and
// random bits.
std::vector<Native> operands() {
    std::vector<Native> values;
    const std::uint64_t edges[] = {
        0,        1,    2,        3,        0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x100000000u,
        kTop - 1, kTop, kTop + 1, kAll - 1, kAll};
    // The 13 edge words in either half give 169 values, to which the loop below adds 400 random
    // ones. The tests pair each of the 569 with every other and with itself.
    for (const std::uint64_t high : edges) {
        for (const std::uint64_t low : edges) values.push_back((static_cast<Native>(high) << 64) | low);
    }
    std::mt19937_64 rng(20261224);
    for (int i = 0; i < 400; ++i) {
        const Native bits = (static_cast<Native>(rng()) << 64) | rng();
        // The random shift varies the length of the number. Without it nearly every random value
        // would fill both words, and short divisors would come from the edges alone.
        values.push_back(bits >> (rng() % 128));
    }
    return values;
}

TEST(PortableWideInt, UnsignedOperatorsAgreeWithTheBuiltInType) {
    const std::vector<Native> values = operands();
    for (const Native a : values) {
        const UInt128 pa = fromNative(a);
        // The last argument just fills the message, as a unary operator has no second operand.
        ASSERT_TRUE(same(~pa, ~a, "~", a, 0));
        ASSERT_TRUE(same(-pa, -a, "-", a, 0));
        // The step grows with n: each count up to 8, then 10, 12, 14, 16, 19 and so on, through 56
        // and exactly 64, where a whole word moves, up to 120. Counts stay below 128, since the
        // built-in shift is undefined from there on.
        for (int n = 0; n < 128; n += 1 + n / 8) {
            ASSERT_TRUE(same(pa << n, a << n, "<<", a, static_cast<Native>(n)));
            ASSERT_TRUE(same(pa >> n, a >> n, ">>", a, static_cast<Native>(n)));
        }
        for (const Native b : values) {
            const UInt128 pb = fromNative(b);
            ASSERT_TRUE(same(pa + pb, a + b, "+", a, b));
            ASSERT_TRUE(same(pa - pb, a - b, "-", a, b));
            ASSERT_TRUE(same(pa * pb, a * b, "*", a, b));
            ASSERT_TRUE(same(pa & pb, a & b, "&", a, b));
            ASSERT_TRUE(same(pa | pb, a | b, "|", a, b));
            ASSERT_TRUE(same(pa ^ pb, a ^ b, "^", a, b));
            // Division by zero is undefined for the built-in type, so there is no reference for
            // it.
            if (b != 0) {
                ASSERT_TRUE(same(pa / pb, a / b, "/", a, b));
                ASSERT_TRUE(same(pa % pb, a % b, "%", a, b));
            }
            ASSERT_EQ(pa == pb, a == b);
            ASSERT_EQ(pa < pb, a < b);
            ASSERT_EQ(pa <= pb, a <= b);
            ASSERT_EQ(pa > pb, a > b);
        }
    }
}

TEST(PortableWideInt, SignedOperatorsAgreeWithTheBuiltInType) {
    const std::vector<Native> values = operands();
    for (const Native ua : values) {
        // The cast keeps the bit pattern, so the upper half of the operands serve as negative
        // numbers.
        const auto a = static_cast<NativeSigned>(ua);
        const Int128 pa{fromNative(ua)};
        for (int n = 0; n < 128; n += 1 + n / 8) {
            ASSERT_TRUE(
                same(UInt128{pa >> n}, static_cast<Native>(a >> n), "signed >>", ua, static_cast<Native>(n)));
        }
        for (const Native ub : values) {
            const auto b = static_cast<NativeSigned>(ub);
            const Int128 pb{fromNative(ub)};
            // The reference multiplies as unsigned, because signed overflow is undefined; the low
            // 128 bits of the product are the same either way.
            ASSERT_TRUE(same(UInt128{pa * pb},
                             static_cast<Native>(static_cast<Native>(a) * static_cast<Native>(b)), "signed *",
                             ua, ub));
            // The one quotient that overflows (the most negative value by -1) is left out.
            const bool overflows = ub == ~Native{0} && ua == (Native{1} << 127);
            // The excluded quotient would be 2^127, one more than the largest signed value, and
            // its remainder is undefined along with it.
            if (b != 0 && !overflows) {
                ASSERT_TRUE(same(UInt128{pa / pb}, static_cast<Native>(a / b), "signed /", ua, ub));
                ASSERT_TRUE(same(UInt128{pa % pb}, static_cast<Native>(a % b), "signed %", ua, ub));
            }
            ASSERT_EQ(pa < pb, a < b);
            ASSERT_EQ(pa == pb, a == b);
            ASSERT_EQ(pa >= pb, a >= b);
        }
    }
}

// Conversions to and from the 64-bit and 32-bit integers, and mixed expressions with them.
TEST(PortableWideInt, ConversionsAgreeWithTheBuiltInType) {
    // Values around the limits of both widths. Cast to 32 bits below, -0x80000000 becomes
    // 0x80000000 and INT64_MIN becomes 0.
    const std::int64_t smalls[] = {0, 1, -1, 5, -5, INT64_MAX, INT64_MIN, 0x7FFFFFFF, -0x80000000LL};
    for (const std::int64_t v : smalls) {
        // A signed source extends its sign, so -1 fills both words with ones, while the uint32
        // conversion below fills with zeros and gives 0xFFFFFFFF.
        EXPECT_TRUE(same(UInt128{v}, static_cast<Native>(v), "from int64", 0, 0));
        EXPECT_TRUE(
            same(UInt128{Int128{v}}, static_cast<Native>(static_cast<NativeSigned>(v)), "from int64", 0, 0));
        EXPECT_TRUE(
            same(UInt128{static_cast<std::uint32_t>(v)}, static_cast<std::uint32_t>(v), "from uint32", 0, 0));
        // Three times INT64_MAX no longer fits in 64 bits but does in 128; the cast then keeps the
        // low word, so this checks the narrowing too.
        EXPECT_EQ(static_cast<std::int64_t>(Int128{v} * 3 - 1),
                  static_cast<std::int64_t>(static_cast<NativeSigned>(v) * 3 - 1));
        EXPECT_EQ(static_cast<std::uint32_t>(UInt128{v} + 7u),
                  static_cast<std::uint32_t>(static_cast<Native>(v) + 7u));
        EXPECT_EQ(Int128{v} < 0, v < 0);
    }
}

#endif

}  // namespace
