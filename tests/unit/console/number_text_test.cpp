#include "console/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../spread_over_threads.h"
#include "arith/bit_cast.h"
#include "arith/extended.h"
#include "console/print.h"
#include "console/screen_console.h"
#include "number_text_reference.h"

using namespace arith;    // NOLINT(google-build-using-namespace)
using namespace console;  // NOLINT(google-build-using-namespace)

#ifndef AEROCALC_EXHAUSTIVE
#define AEROCALC_EXHAUSTIVE 0
#endif

namespace {

Single singleOf(float f) { return singleFromBits(arith::bitCast<std::uint32_t>(f)); }

// The complete item as printSingle writes it to a redirected output stream.
std::string printedItem(Single value) {
    ScreenConsole screen;
    DisplayInfo display;
    display.outputRedirected = true;
    openScreen(screen, display);
    printSingle(screen, value, PrintEnding::Continue);
    return screen.streamBytes();
}

struct EdgeCase {
    float value;
    const char* item;
};

// The value is the Single nearest to the decimal written (the compiler rounds the literal).
const EdgeCase kEdgeCases[] = {
    {1.769888f, " 1.769888 "},
    {0.0f, " 0 "},
    {-0.0f, " 0 "},
    {1.0f, " 1 "},
    {-1.0f, "-1 "},
    {0.5f, " .5 "},
    {-0.000123f, "-.000123 "},
    {0.1f, " .1 "},
    {2.0f / 3.0f, " .6666667 "},
    {123.456f, " 123.456 "},
    {1.0000001f, " 1 "},
    {1234567.0f, " 1234567 "},
    {1234567.5f, " 1234568 "},
    {-1234567.5f, "-1234568 "},
    {9999999.6f, " 1E+07 "},
    {12345678.0f, " 1.234568E+07 "},
    {99999995.0f, " 9.999999E+07 "},
    {16777216.0f, " 1.677722E+07 "},
    {1E-7f, " .0000001 "},
    {5E-7f, " .0000005 "},
    {1.5E-7f, " 1.5E-07 "},
    {0.0001234f, " .0001234 "},
    {0.00001234f, " 1.234E-05 "},
    {0.1234567f, " .1234567 "},
    {0.01234567f, " 1.234567E-02 "},
    {0.0123456f, " .0123456 "},
    {9.9999999E-5f, " .0001 "},
    {1E-8f, " 1E-08 "},
    {-1.5E-20f, "-1.5E-20 "},
    {FLT_MAX, " 3.402823E+38 "},
    {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
    {FLT_MIN, " 1.175494E-38 "},
    {1000000.0f, " 1000000 "},
    {10000000.0f, " 1E+07 "},
};

TEST(NumberText, EdgeCasesPrintAsTheirCompleteItems) {
    for (const EdgeCase& c : kEdgeCases) {
        const Single value = singleOf(c.value);
        EXPECT_EQ(printedItem(value), c.item) << std::hex << value.bits;
        EXPECT_EQ(formatSingle(value) + " ", c.item) << std::hex << value.bits;
    }
}

// Each constant of the number text pinned by values whose text changes when the constant does.
// The texts are the exact values rounded to seven digits, halves away from zero, checked here
// against their exact decimal expansions (given with each case); they do not come from the code
// or the reference, which both carry the constants.
struct PinnedCase {
    std::uint32_t bits;
    const char* text;
    const char* pins;
};

const PinnedCase kPinned[] = {
    // The rounding bias of 922 units of 2^-64: the text of every Single stays the same for a bias
    // from 2 to 1964, and these are the Singles at both ends.
    {0x44265600, " 665.3438", "bias at least 2: 665.34375 exactly, a half scaled to 2 units below"},
    {0x3F890000, " 1.070313", "bias above 0: 1.0703125 exactly, a half scaled below"},
    {0x614DE861, " 2.373954E+20", "bias below 1965: 2.37395449999999893504E+20"},
    {0x36AFC14F, " 5.23791E-06", "bias below 3436: 5.2379104999999981373...E-06"},
    {0x0B0BBD52, " 2.691285E-32", "bias below 7227: 2.6912854999999960823...E-32"},
    // The estimate (19728 E + 77 q + 154 t - 323162868) / 65536 of the decimal exponent: a
    // change that makes it one too large or two too small for some Single.
    {0x00000005, " 7.006492E-45", "19728 not raised: 7.0064923216240854E-45"},
    {0x000B005C, " 1.010319E-39", "19728 not lowered by 4: 1.0103193771966212E-39"},
    {0x6E0128C9, " 9.993218E+27", "77 not raised by 2, 323162868 not lowered by 90: 9.99321812385E+27"},
    {0x0000373A, " 1.981156E-41", "77 not lowered by 1600: 1.9811557688624264E-41"},
    {0x10FD2511, " 9.984801E-29", "154 not raised: 9.9848014351840151E-29"},
    {0x0001797F, " 1.354201E-40", "154 not lowered by 400: 1.3542008229388600E-40"},
    {0x00003B59, " 2.128993E-41", "323162868 not raised by 102400: 2.1289927568486946E-41"},
    // Seven digits, the eighth deciding: 4 keeps, 5 raises.
    {0x4B3C614A, " 1.234567E+07", "the eighth digit 4 keeps: 12345674"},
    {0x4B3C614B, " 1.234568E+07", "the eighth digit 5 raises: 12345675"},
    {0x3F9E064E, " 1.234567", "seven digits: 1.2345674037933349..."},
    {0x3F9E064F, " 1.234568", "seven digits: 1.2345675230026245..."},
    // Plain notation while the last digit stands within seven places after the point and no more
    // than seven digits stand before it.
    {0x38A10FAF, " .0000768", "7.67999954...E-05: last digit on the seventh place"},
    {0x36808372, " 3.83E-06", "3.82999951...E-06: last digit on the eighth place"},
    {0x49744200, " 1000480", "seven digits before the point"},
    {0x4B18B4BA, " 1.000774E+07", "eight digits before the point: 10007738"},
};

TEST(NumberText, EachConstantIsPinnedByLiteralCases) {
    for (const PinnedCase& c : kPinned) {
        EXPECT_EQ(formatSingle(singleFromBits(c.bits)), c.text) << std::hex << c.bits << ": " << c.pins;
    }
}

// ----- Comparison with the reference -----

struct Mismatch {
    std::uint32_t bits;
    std::string ours;
    std::string reference;
};

struct Tally {
    std::uint64_t compared = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t estimateFaults = 0;  // the decimal exponent estimate was neither k nor k - 1
    std::uint64_t leadingZeros = 0;    // a sixteen-digit string started with 0
    std::vector<Mismatch> firstMismatches;

    void merge(const Tally& other) {
        compared += other.compared;
        mismatches += other.mismatches;
        estimateFaults += other.estimateFaults;
        leadingZeros += other.leadingZeros;
        for (const Mismatch& m : other.firstMismatches) {
            if (firstMismatches.size() < 20) firstMismatches.push_back(m);
        }
    }
};

void compareOne(std::uint32_t bits, Tally& tally) {
    const Single value = singleFromBits(bits);
    if (!isFinite(value)) return;
    char text[16];
    const std::string ours(text, formatSingle(value, text));
    const ReferenceNumberText reference = referenceNumberText(value);
    ++tally.compared;
    if (!reference.estimateExactOrOneShort) ++tally.estimateFaults;
    if (!reference.leadingDigitNonZero) ++tally.leadingZeros;
    if (ours != reference.text) {
        ++tally.mismatches;
        if (tally.firstMismatches.size() < 20) tally.firstMismatches.push_back({bits, ours, reference.text});
    }
}

// Compares the values bitsAt(0) .. bitsAt(count - 1) on `threads` threads.
template <typename BitsAt>
Tally compareMany(std::uint64_t count, unsigned threads, BitsAt bitsAt) {
    const std::vector<Tally> tallies = test_support::tallyOverThreads<Tally>(
        count, threads, [&](std::uint64_t i, Tally& tally) { compareOne(bitsAt(i), tally); });
    Tally total;
    for (const Tally& t : tallies) total.merge(t);
    return total;
}

void expectAgreement(const char* what, const Tally& tally) {
    std::cout << "[ number text ] " << what << ": compared " << tally.compared << " values, "
              << tally.mismatches << " differed\n";
    EXPECT_GT(tally.compared, 0u) << what;
    EXPECT_EQ(tally.mismatches, 0u) << what;
    EXPECT_EQ(tally.estimateFaults, 0u) << what;
    EXPECT_EQ(tally.leadingZeros, 0u) << what;
    for (const Mismatch& m : tally.firstMismatches) {
        ADD_FAILURE() << what << ": bits 0x" << std::hex << m.bits << " gives \"" << m.ours
                      << "\", reference \"" << m.reference << "\"";
    }
}

std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// Ten million in an optimised build; far fewer under the sanitizers. The environment entry
// AEROCALC_NUMBER_TEXT_SAMPLES sets the count.
std::uint64_t randomSampleCount() {
    if (const char* text = std::getenv("AEROCALC_NUMBER_TEXT_SAMPLES"))
        return std::strtoull(text, nullptr, 10);
#ifdef NDEBUG
    return 10'000'000;
#else
    return 200'000;
#endif
}

std::uint32_t bitsOf(float f) { return arith::bitCast<std::uint32_t>(f); }

TEST(NumberTextReference, AgreesOnRandomBitPatterns) {
    const std::uint64_t count = randomSampleCount();
    const Tally tally = compareMany(count, test_support::sampleThreads(), [](std::uint64_t i) {
        return static_cast<std::uint32_t>(splitMix(i) >> 32);
    });
    expectAgreement("random bit patterns", tally);
}

TEST(NumberTextReference, AgreesOnPowersOfTwoAndTheNeighboursOfPowersOfTen) {
    std::vector<std::uint32_t> values;
    for (int e = -149; e <= 127; ++e) {
        const std::uint32_t bits = e >= -126 ? static_cast<std::uint32_t>(e + 127) << 23 : 1u << (e + 149);
        values.push_back(bits);
        values.push_back(bits | 0x80000000u);
    }
    for (int n = -46; n <= 39; ++n) {
        const std::string decimal = "1e" + std::to_string(n);
        const std::uint32_t nearest = bitsOf(std::strtof(decimal.c_str(), nullptr));
        for (std::uint32_t d = 0; d <= 4; ++d) {
            const std::uint32_t bits = nearest + d - 2;
            if (bits <= 0x7F7FFFFFu) values.push_back(bits);
        }
    }
    const Tally tally = compareMany(values.size(), 1, [&](std::uint64_t i) { return values[i]; });
    expectAgreement("powers of two and neighbours of powers of ten", tally);
}

TEST(NumberTextReference, AgreesWhereTheEighthDigitIs459) {
    std::vector<std::uint32_t> values;
#ifdef NDEBUG
    const std::uint32_t stride = 1;
#else
    const std::uint32_t stride = 97;
#endif
    // Exact values whose eighth digit is the last one: whole numbers of eight digits and
    // numbers with seven digits before the point and a half, below 2^24.
    for (std::uint32_t n = 10000000; n <= 16777216; n += stride) {
        const std::uint32_t last = n % 10;
        if (last == 4 || last == 5 || last == 9) values.push_back(bitsOf(static_cast<float>(n)));
    }
    for (std::uint32_t n = 1000000; n < 8388608; n += 2 * stride) {
        values.push_back(bitsOf(static_cast<float>(n) + 0.5f));
    }
    // The Singles nearest to eight-digit decimals ending in 4, 5 or 9, and their neighbours, at
    // every decimal exponent.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::uint32_t> seven(1000000, 9999999);
    const char lastDigits[] = {'4', '5', '9'};
    for (int exponent = -52; exponent <= 31; ++exponent) {
        for (int i = 0; i < 200; ++i) {
            for (char last : lastDigits) {
                const std::string decimal =
                    std::to_string(seven(random)) + last + "e" + std::to_string(exponent);
                const std::uint32_t nearest = bitsOf(std::strtof(decimal.c_str(), nullptr));
                for (std::uint32_t d = 0; d <= 2; ++d) {
                    const std::uint32_t bits = nearest + d - 1;
                    if (bits <= 0x7F7FFFFFu) values.push_back(bits);
                }
            }
        }
    }
    const Tally tally =
        compareMany(values.size(), test_support::sampleThreads(), [&](std::uint64_t i) { return values[i]; });
    expectAgreement("eighth digit 4, 5 or 9", tally);
}

#if AEROCALC_EXHAUSTIVE
TEST(NumberTextReference, AgreesOnEveryFiniteSingle) {
    const auto start = std::chrono::steady_clock::now();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const Tally tally = compareMany(std::uint64_t{1} << 32, threads,
                                    [](std::uint64_t i) { return static_cast<std::uint32_t>(i); });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "[ number text ] every bit pattern on " << threads << " threads in " << took.count()
              << " s\n";
    expectAgreement("every finite Single", tally);
}
#endif

// The reference's product rounding is the Extended multiplication of the arithmetic module.
TEST(NumberTextReference, ProductRoundingIsTheExtendedMultiplication) {
    std::mt19937_64 random(77);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t sa = random() | (std::uint64_t{1} << 63);
        std::uint64_t sb = random() | (std::uint64_t{1} << 63);
        if (i % 4 == 0) sb &= ~std::uint64_t{0} << 40;  // a Single's significand: products near ties
        const int ea = static_cast<int>(random() % 200) - 100;
        const int eb = static_cast<int>(random() % 200) - 100;
        const ReferenceScaled r = referenceMultiplyRounded({sa, ea - 63}, {sb, eb - 63});
        Extended a{false, static_cast<std::uint16_t>(ea + kExtendedBias), sa};
        Extended b{false, static_cast<std::uint16_t>(eb + kExtendedBias), sb};
        unsigned flags = 0;
        const Extended p = softMultiply(a, b, flags);
        ASSERT_EQ(p.significand, r.significand) << std::hex << sa << " " << sb;
        ASSERT_EQ(static_cast<int>(p.exponent) - kExtendedBias - 63, r.lastBitExponent)
            << std::hex << sa << " " << sb;
    }
}

}  // namespace
