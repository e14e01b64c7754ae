// One evaluation of the thickness formula (three inputs to the stored Single) on each
// floating-point unit, and the power operation alone; nanoseconds per evaluation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arith/evaluation.h"
#include "calc/calc_loop.h"

using namespace arith;  // NOLINT(google-build-using-namespace)
using namespace calc;   // NOLINT(google-build-using-namespace)

namespace {

// Each benchmark selects a floating-point unit, resets it, and cycles through the same 1024 input
// triples, so the runs differ only in the unit and in how much of the calculation is timed. The
// selected unit is shared state that the arithmetic calls take no argument for, so the selection
// comes before the first of them. A run that passes the hardware check ends by shutting the
// floating point down.
struct Inputs {
    Single length, inlet, speed;
};

// Positive lengths and speeds of everyday sizes, so that every evaluation gives a result.
std::vector<Inputs> makeInputs() {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> length(1.0f, 400.0f);
    std::uniform_real_distribution<float> inlet(0.5f, 100.0f);
    std::uniform_real_distribution<float> speed(50.0f, 900.0f);
    std::vector<Inputs> inputs(1024);
    for (Inputs& in : inputs) {
        // Declarators are initialised left to right, so the draws keep a fixed order and the seed
        // gives every run the same triples.
        const float l = length(random), i = inlet(random), s = speed(random);
        std::uint32_t b;
        // Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000, not 1.
        __builtin_memcpy(&b, &l, 4);
        in.length = Single{b};
        __builtin_memcpy(&b, &i, 4);
        in.inlet = Single{b};
        __builtin_memcpy(&b, &s, 4);
        in.speed = Single{b};
    }
    return inputs;
}

void formula(benchmark::State& state, FloatUnitKind unit) {
    if (unit == FloatUnitKind::Hardware && !hardwareUnitAvailable()) {
        state.SkipWithError("no hardware unit");
        return;
    }
    selectFloatUnit(unit);
    resetFloatingPoint();
    const std::vector<Inputs> inputs = makeInputs();
    std::size_t next = 0;
    for (auto _ : state) {
        const Inputs& in = inputs[next];
        // The mask wraps only because the size is a power of two: 1023 + 1 = 1024, and 1024 & 1023
        // = 0.
        next = (next + 1) & (inputs.size() - 1);
        benchmark::DoNotOptimize(computeThickness(in.length, in.inlet, in.speed));
    }
    state.SetItemsProcessed(state.iterations());
    shutDownFloatingPoint();
}

void powerOnly(benchmark::State& state, FloatUnitKind unit) {
    if (unit == FloatUnitKind::Hardware && !hardwareUnitAvailable()) {
        state.SkipWithError("no hardware unit");
        return;
    }
    selectFloatUnit(unit);
    resetFloatingPoint();
    const std::vector<Inputs> inputs = makeInputs();
    const Extended exponent = extendedFromSingle(kReynoldsExponent);
    std::vector<Extended> bases;
    for (const Inputs& in : inputs) {
        // Multiplied before the loop so that only the power is timed. The products lie between 25
        // (50 * 1 * 0.5) and 36,000,000 (900 * 400 * 100), so every base is positive.
        bases.push_back(multiply(multiply(extendedFromSingle(in.speed), extendedFromSingle(in.length)),
                                 extendedFromSingle(in.inlet)));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(power(bases[next], exponent));
        next = (next + 1) & (bases.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    shutDownFloatingPoint();
}

BENCHMARK_CAPTURE(formula, hardware, FloatUnitKind::Hardware);
BENCHMARK_CAPTURE(formula, software, FloatUnitKind::Software);
BENCHMARK_CAPTURE(powerOnly, hardware, FloatUnitKind::Hardware);
BENCHMARK_CAPTURE(powerOnly, software, FloatUnitKind::Software);

}  // namespace
