// The number text of a Single beside the C library's "%.7G" on the same values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "arith/bit_cast.h"
#include "console/number_text.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// Finite Singles from random bit patterns (every magnitude), and values of the size the
// calculation prints (0.01 to 1000).
std::vector<std::uint32_t> makeValues(bool everyMagnitude) {
    // The fixed seed gives both formatters the same values for the same flag, which makes their
    // times comparable.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> usual(0.01f, 1000.0f);
    std::vector<std::uint32_t> values;
    while (values.size() < 4096) {
        const std::uint32_t bits = everyMagnitude ? static_cast<std::uint32_t>(random())
                                                  : arith::bitCast<std::uint32_t>(usual(random));
        // An exponent field of all ones means infinity or NaN, about one random pattern in 256.
        // Such a pattern is dropped and another drawn, so the list still reaches 4096 values.
        if (arith::isFinite(arith::singleFromBits(bits))) values.push_back(bits);
    }
    return values;
}

void runFormatSingle(benchmark::State& state, bool everyMagnitude) {
    const std::vector<std::uint32_t> values = makeValues(everyMagnitude);
    char text[16];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatSingle(arith::singleFromBits(values[i]), text));
        // Nothing reads the buffer, so the clobber makes the compiler treat the written characters
        // as used.
        benchmark::ClobberMemory();
        // Wraps from 4095 to 0. The other loop takes the same index step, so its cost does not
        // favour either formatter.
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void runPrintf(benchmark::State& state, bool everyMagnitude) {
    const std::vector<std::uint32_t> values = makeValues(everyMagnitude);
    // Seven significant digits need at most 13 characters, as in -1.234567E-38, and the
    // terminating null.
    char text[32];
    std::size_t i = 0;
    for (auto _ : state) {
        // A variadic call passes a float as a double in any case, and the widening is exact, so
        // the digits are those of the Single.
        benchmark::DoNotOptimize(
            std::snprintf(text, sizeof text, "%.7G", static_cast<double>(arith::bitCast<float>(values[i]))));
        benchmark::ClobberMemory();
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatSingle_AllMagnitudes(benchmark::State& state) { runFormatSingle(state, true); }
void BM_Snprintf7G_AllMagnitudes(benchmark::State& state) { runPrintf(state, true); }
void BM_FormatSingle_Results(benchmark::State& state) { runFormatSingle(state, false); }
void BM_Snprintf7G_Results(benchmark::State& state) { runPrintf(state, false); }

}  // namespace

BENCHMARK(BM_FormatSingle_AllMagnitudes);
BENCHMARK(BM_Snprintf7G_AllMagnitudes);
BENCHMARK(BM_FormatSingle_Results);
BENCHMARK(BM_Snprintf7G_Results);
