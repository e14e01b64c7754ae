// The typed-number conversion against an oracle of its own: a finite Single printed with nine
// significant digits ("%.9g", which the C library rounds correctly) lies within a fifth of the
// distance to the next Single's halfway point, so the conversion must give back the same bits.
// The exceptions are the input rules' own: a typed zero is +0 whatever its sign, and a magnitude
// below 2^-149 stores +0, where "1.40129846e-45" lies (2^-149 = 1.4012984643...e-45).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "console/field_scanner.h"

using namespace console;  // NOLINT(google-build-using-namespace)

#ifndef AEROCALC_EXHAUSTIVE
#define AEROCALC_EXHAUSTIVE 0
#endif

namespace {

constexpr std::uint32_t kSmallestDenormal = 0x00000001;

struct Failure {
    std::uint32_t bits;
    std::string text;
    std::uint32_t got;
};

struct Tally {
    std::uint64_t checked = 0;
    std::vector<Failure> failures;  // the first few
    std::uint64_t failed = 0;
};

// What the scanner makes of the text: the bits of the Single, or FFFFFFFF for a refusal or an
// error (no finite Single has those bits).
std::uint32_t scanned(const char* text, std::vector<FieldResult>& results) {
    const std::uint8_t kinds[] = {static_cast<std::uint8_t>(FieldKind::SingleField)};
    const LineScan scan = scanLine(text, kinds, results);
    return scan.verdict == LineVerdict::Accepted ? results[0].value.bits : 0xFFFFFFFFu;
}

// A typed zero is +0 whatever its sign, and so is a typed magnitude below 2^-149.
std::uint32_t expectedBack(std::uint32_t bits) {
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    return magnitude == 0 || magnitude == kSmallestDenormal ? 0 : bits;
}

void checkRange(std::uint64_t begin, std::uint64_t end, std::uint64_t stride, Tally& tally) {
    std::vector<FieldResult> results;
    char text[32];
    for (std::uint64_t i = begin; i < end; i += stride) {
        const auto bits = static_cast<std::uint32_t>(i);
        if ((bits & 0x7F800000u) == 0x7F800000u) continue;  // not finite
        float value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        const std::uint32_t back = scanned(text, results);
        ++tally.checked;
        if (back != expectedBack(bits)) {
            ++tally.failed;
            if (tally.failures.size() < 10) tally.failures.push_back({bits, text, back});
        }
    }
}

// Every `stride`-th bit pattern from `offset` on, on up to `threads` threads.
Tally checkAll(std::uint64_t stride, std::uint64_t offset, unsigned threads) {
    constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    const std::uint64_t steps = (kAll - offset + stride - 1) / stride;
    for (unsigned w = 0; w < threads; ++w) {
        workers.emplace_back([&, w] {
            const std::uint64_t first = offset + steps * w / threads * stride;
            const std::uint64_t last = std::min(kAll, offset + steps * (w + 1) / threads * stride);
            checkRange(first, last, stride, tallies[w]);
        });
    }
    for (std::thread& worker : workers) worker.join();
    Tally total;
    for (const Tally& t : tallies) {
        total.checked += t.checked;
        total.failed += t.failed;
        for (const Failure& f : t.failures) {
            if (total.failures.size() < 10) total.failures.push_back(f);
        }
    }
    return total;
}

void expectNoFailure(const Tally& tally) {
    EXPECT_GT(tally.checked, 0u);
    EXPECT_EQ(tally.failed, 0u);
    for (const Failure& f : tally.failures) {
        ADD_FAILURE() << std::hex << "bits " << f.bits << " printed \"" << f.text << "\" read back as "
                      << f.got;
    }
}

unsigned threadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

TEST(RoundTrip, NineDigitsOfTheEdgesReadBackToTheSameBits) {
    // Zeros, denormals, the ends of every binade and the largest Single, of both signs.
    std::vector<std::uint32_t> edges = {0x00000000, 0x00000001, 0x00000002, 0x00000003, 0x007FFFFF,
                                        0x00400000, 0x00800000, 0x7F7FFFFF, 0x3F800000, 0x3F7FFFFF};
    for (std::uint32_t e = 1; e < 255; ++e) {
        edges.push_back(e << 23);
        edges.push_back((e << 23) | 0x7FFFFFu);
        edges.push_back((e << 23) | 0x400001u);
    }
    Tally tally;
    for (const std::uint32_t bits : edges) {
        checkRange(bits, std::uint64_t{bits} + 1, 1, tally);
        checkRange(bits | 0x80000000u, std::uint64_t{bits | 0x80000000u} + 1, 1, tally);
    }
    expectNoFailure(tally);
    std::vector<FieldResult> results;
    EXPECT_EQ(scanned("1.40129846e-45", results), 0u);   // below 2^-149: +0
    EXPECT_EQ(scanned("1.40129847e-45", results), 1u);   // above it: the smallest denormal
    EXPECT_EQ(scanned("-1.40129846e-45", results), 0u);  // the store gives +0, whatever the sign
    EXPECT_EQ(scanned("2.80259693e-45", results), 2u);
}

#ifdef NDEBUG
constexpr std::uint64_t kSampleStride = 257;
#else
constexpr std::uint64_t kSampleStride = 65537;
#endif

TEST(RoundTrip, EverySampledSingleReadsBackToTheSameBits) {
    const auto start = std::chrono::steady_clock::now();
    const Tally tally = checkAll(kSampleStride, 12345 % kSampleStride, threadCount());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "[ round trip ] " << tally.checked << " Singles (every " << kSampleStride << "th) in "
              << took.count() << " s\n";
    expectNoFailure(tally);
}

#if AEROCALC_EXHAUSTIVE
TEST(RoundTrip, EveryFiniteSingleReadsBackToTheSameBits) {
    const auto start = std::chrono::steady_clock::now();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const Tally tally = checkAll(1, 0, threads);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "[ round trip ] every finite Single on " << threads << " threads in " << took.count()
              << " s\n";
    expectNoFailure(tally);
}
#endif

}  // namespace
