// The 64-bit word operations of the exact arithmetic: the division of two words by one by 32-bit
// digits (and the division each target uses) against the long division of the two-word class, and
// the product by 32-bit halves against the compiler's own product where it has one.
#include "arith/wide_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arith/portable_wide_int.h"

namespace {

using arith::divideWide;
using arith::divideWideByDigits;

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

struct Division {
    std::uint64_t high, low, divisor;
};

// Divisors of every normalising shift, those whose low digit makes the first estimate too large
// (once and twice), the ends of the range of the dividend, and random ones.
std::vector<Division> divisions() {
    std::vector<Division> cases = {
        {0, 0, 1},
        {0, kAll, 1},
        {kTop - 1, kAll, kTop},
        {kAll - 1, kAll, kAll},
        {kAll - 1, 0, kAll},
        {0x7FFFFFFF00000000ull, 0, 0x8000000000000001ull},
        {0x7FFFFFFFFFFFFFFFull, kAll, 0x8000000000000001ull},
        {0x80000000FFFFFFFFull, kAll, 0x80000001FFFFFFFFull},
        {0xFFFFFFFEFFFFFFFFull, kAll, 0xFFFFFFFF00000000ull},
        {0xFFFFFFFF00000000ull, 0, 0xFFFFFFFF00000001ull},
        {0, 5, 3},
        {2, 0, 3},
        {0xFFFF, kAll, 0x10000},
    };
    std::mt19937_64 random(21);
    for (int shift = 0; shift < 64; ++shift) {
        for (int i = 0; i < 3000; ++i) {
            std::uint64_t divisor = random() >> shift;
            if (i % 4 == 0) divisor |= kTop >> shift;  // the leading bit alone
            if (i % 4 == 1)
                divisor = (divisor | (kTop >> shift)) | 0xFFFFFFFFu >> (shift / 2);  // a large low digit
            if (divisor == 0) divisor = 1;
            const std::uint64_t high = i % 5 == 0 ? divisor - 1 : random() % divisor;
            cases.push_back({high, i % 7 == 0 ? kAll : random(), divisor});
        }
    }
    return cases;
}

TEST(WideInt, DivisionByDigitsIsTheLongDivision) {
    using arith::portable::UInt128;
    for (const Division& c : divisions()) {
        UInt128 expectedRemainder;
        const UInt128 expected =
            UInt128::divide(UInt128{c.high, c.low, 2}, UInt128{c.divisor}, expectedRemainder);
        std::uint64_t remainder = 0;
        ASSERT_EQ(divideWideByDigits(c.high, c.low, c.divisor, remainder), expected.low())
            << std::hex << c.high << ":" << c.low << " / " << c.divisor;
        ASSERT_EQ(remainder, expectedRemainder.low())
            << std::hex << c.high << ":" << c.low << " / " << c.divisor;
        ASSERT_EQ(divideWide(c.high, c.low, c.divisor, remainder), expected.low());
        ASSERT_EQ(remainder, expectedRemainder.low());
    }
}

TEST(WideInt, ProductByHalvesIsTheWholeProduct) {
    const std::uint64_t kEdges[] = {0, 1, 0xFFFFFFFFu, 0x100000000ull, kTop, kTop + 1, kAll - 1, kAll};
    std::vector<std::uint64_t> operands(std::begin(kEdges), std::end(kEdges));
    std::mt19937_64 random(22);
    for (int i = 0; i < 2000; ++i) operands.push_back(random() >> (i % 64));
    const arith::WordProduct top = arith::multiplyWordsByHalves(kAll, kAll);
    EXPECT_EQ(top.high, kAll - 1);
    EXPECT_EQ(top.low, 1u);
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Native;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        for (const std::uint64_t b : {operands[i], operands[(i * 7 + 3) % operands.size()], kAll}) {
            const Native expected = static_cast<Native>(operands[i]) * b;
            const arith::WordProduct p = arith::multiplyWordsByHalves(operands[i], b);
            ASSERT_EQ(p.high, static_cast<std::uint64_t>(expected >> 64))
                << std::hex << operands[i] << " " << b;
            ASSERT_EQ(p.low, static_cast<std::uint64_t>(expected)) << std::hex << operands[i] << " " << b;
            ASSERT_TRUE(arith::multiplyWideByHalves(operands[i], b) == arith::multiplyWide(operands[i], b));
        }
    }
#endif
}

}  // namespace
