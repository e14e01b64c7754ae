// The direct route to the seven digits of a Single against the steps of the number text: the same
// digits wherever it takes a value, and the values it leaves are the ones near a half.
#include "arith/single_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <thread>
#include <vector>

#include "../spread_over_threads.h"
#include "arith/bit_cast.h"

#ifndef AEROCALC_EXHAUSTIVE
#define AEROCALC_EXHAUSTIVE 0
#endif

namespace {

using arith::SevenDigits;
using arith::singleFromBits;

constexpr std::uint32_t kDeclined = 0;

struct DirectCase {
    std::uint32_t bits;
    std::uint32_t digits;  // kDeclined: the direct route leaves the value
    int decimalExponent;
    const char* what;
};

// The digits are the exact values rounded to seven digits, halves up, worked out by hand.
const DirectCase kDirectCases[] = {
    {0x3FE28BB1, 1769888, 1, "1.76988804340362548828125"},
    {0x3F800000, 1000000, 1, "1"},
    {0x3DCCCCCD, 1000000, 0, "0.100000001490116119384765625"},
    {0x41200000, 1000000, 2, "10: the binade 8 to 16 needs the next exponent"},
    {0x4B189680, 1000000, 8, "10^7: the binade's higher exponent"},
    {0x4B18967F, 9999999, 7, "9999999 exactly"},
    {0x4B3C614A, 1234567, 8, "12345674: the eighth digit 4 keeps"},
    {0x3F9E064F, 1234568, 1, "1.2345675230026245: above the half"},
    {0x3F9E064E, 1234567, 1, "1.2345674037933349: below the half"},
    {0x7F7FFFFF, 3402823, 39, "the largest Single, 3.4028234663852886E+38"},
    {0x00800000, 1175494, -37, "the smallest normal Single, 1.1754943508222875E-38"},
    {0x3727C5AC, 1000000, -4, "1E-5, 9.9999997473787516E-6: 9999999.7 rounds up to the next power"},
    {0xBF800000, 1000000, 1, "-1: the magnitude"},
    // Left to the steps: exact halves of the seventh digit, denormals.
    {0x4B3C614B, kDeclined, 0, "12345675: an exact half"},
    {0x4996B43C, kDeclined, 0, "1234567.5: an exact half"},
    {0x3F890000, kDeclined, 0, "1.0703125: an exact half"},
    {0x00000001, kDeclined, 0, "the smallest denormal"},
    {0x007FFFFF, kDeclined, 0, "the largest denormal"},
};

TEST(SingleDigitsDirect, DigitsAndTheValuesLeftToTheSteps) {
    for (const DirectCase& c : kDirectCases) {
        SevenDigits direct{123, 456};
        const bool taken = arith::sevenDigitsDirect(singleFromBits(c.bits), direct);
        const SevenDigits steps = arith::sevenDigitsOf(arith::singleDigits(singleFromBits(c.bits)));
        if (c.digits == kDeclined) {
            EXPECT_FALSE(taken) << c.what;
            EXPECT_EQ(direct.digits, 123u) << c.what;
            EXPECT_EQ(direct.decimalExponent, 456) << c.what;
        } else {
            ASSERT_TRUE(taken) << c.what;
            EXPECT_EQ(direct.digits, c.digits) << c.what;
            EXPECT_EQ(direct.decimalExponent, c.decimalExponent) << c.what;
            EXPECT_EQ(steps.digits, c.digits) << c.what;
            EXPECT_EQ(steps.decimalExponent, c.decimalExponent) << c.what;
        }
    }
}

TEST(SingleDigitsDirect, SevenDigitsOfTheShortForm) {
    struct Case {
        arith::DecimalDigits decimal;
        SevenDigits seven;
    };
    const Case cases[] = {
        {{1, 0}, {1000000, 1}},       {{1, 7}, {1000000, 8}},    {{1234567, -6}, {1234567, 1}},
        {{15, -8}, {1500000, -6}},    {{999, -3}, {9990000, 0}}, {{3402823, 32}, {3402823, 39}},
        {{123456, -1}, {1234560, 5}},
    };
    for (const Case& c : cases) {
        const SevenDigits seven = arith::sevenDigitsOf(c.decimal);
        EXPECT_EQ(seven.digits, c.seven.digits) << c.decimal.digits << "E" << c.decimal.exponent;
        EXPECT_EQ(seven.decimalExponent, c.seven.decimalExponent)
            << c.decimal.digits << "E" << c.decimal.exponent;
    }
}

struct Tally {
    std::uint64_t taken = 0;
    std::uint64_t declinedNormal = 0;
    std::uint64_t mismatches = 0;
    std::uint32_t firstMismatch = 0;
};

void compareOne(std::uint32_t bits, Tally& tally) {
    const arith::Single value = singleFromBits(bits);
    const std::uint32_t field = arith::biasedExponent(value);
    SevenDigits direct{};
    if (!arith::sevenDigitsDirect(value, direct)) {
        if (field != 0 && field != 0xFF) ++tally.declinedNormal;
        return;
    }
    ++tally.taken;
    const SevenDigits steps = arith::sevenDigitsOf(arith::singleDigits(value));
    if (direct.digits != steps.digits || direct.decimalExponent != steps.decimalExponent) {
        if (tally.mismatches++ == 0) tally.firstMismatch = bits;
    }
}

template <typename BitsAt>
Tally compareMany(std::uint64_t count, unsigned threads, BitsAt bitsAt) {
    const std::vector<Tally> tallies = test_support::tallyOverThreads<Tally>(
        count, threads, [&](std::uint64_t i, Tally& tally) { compareOne(bitsAt(i), tally); });
    Tally total;
    for (const Tally& t : tallies) {
        total.taken += t.taken;
        total.declinedNormal += t.declinedNormal;
        if (t.mismatches != 0 && total.mismatches == 0) total.firstMismatch = t.firstMismatch;
        total.mismatches += t.mismatches;
    }
    return total;
}

// The same digits on both routes; the direct one takes all but a few in a thousand of the normal
// values (most of those left are exact halves: whole numbers of eight digits ending in 5, numbers of
// seven digits and a half, and the like).
void expectAgreement(const char* what, const Tally& tally) {
    std::cout << "[ seven digits ] " << what << ": direct " << tally.taken << ", left to the steps "
              << tally.declinedNormal << " normal values, " << tally.mismatches << " differed\n";
    EXPECT_EQ(tally.mismatches, 0u) << what << ": first at bits 0x" << std::hex << tally.firstMismatch;
    EXPECT_GT(tally.taken, 0u) << what;
    EXPECT_LT(tally.declinedNormal * 100, tally.taken + tally.declinedNormal) << what;
}

// Random bit patterns, and the Singles around the exact halves of the seventh digit (whole
// numbers of eight digits ending in 5, seven-digit numbers and a half) and the powers of ten.
TEST(SingleDigitsDirect, SameDigitsAsTheSteps) {
#ifdef NDEBUG
    const std::uint64_t samples = 4'000'000;
#else
    const std::uint64_t samples = 100'000;
#endif
    const Tally randomTally = compareMany(samples, test_support::sampleThreads(), [&](std::uint64_t i) {
        return static_cast<std::uint32_t>((i * 0x9E3779B97F4A7C15u) >> 32);
    });
    expectAgreement("random bit patterns", randomTally);

    std::vector<std::uint32_t> near;
    for (std::uint32_t n = 10000005; n <= 16777215; n += 10 * 997) {
        for (std::uint32_t d = 0; d < 3; ++d)
            near.push_back(arith::bitCast<std::uint32_t>(static_cast<float>(n)) + d - 1);
    }
    for (std::uint32_t n = 1000000; n < 8388608; n += 2 * 997) {
        for (std::uint32_t d = 0; d < 3; ++d)
            near.push_back(arith::bitCast<std::uint32_t>(static_cast<float>(n) + 0.5f) + d - 1);
    }
    const Tally nearTally =
        compareMany(near.size(), test_support::sampleThreads(), [&](std::uint64_t i) { return near[i]; });
    std::cout << "[ seven digits ] near halves: direct " << nearTally.taken << ", left "
              << nearTally.declinedNormal << ", " << nearTally.mismatches << " differed\n";
    EXPECT_EQ(nearTally.mismatches, 0u) << "first at bits 0x" << std::hex << nearTally.firstMismatch;
}

#if AEROCALC_EXHAUSTIVE
TEST(SingleDigitsDirect, SameDigitsAsTheStepsOnEverySingle) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const Tally tally = compareMany(std::uint64_t{1} << 32, threads,
                                    [](std::uint64_t i) { return static_cast<std::uint32_t>(i); });
    expectAgreement("every bit pattern", tally);
}
#endif

}  // namespace
