// The thickness formula on both floating-point units: the worked results (the bits of the stored
// Single) and the faults that end an evaluation with their run-time error numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "arith/evaluation.h"
#include "calc/calc_loop.h"
#include "runtime/run_time_error.h"
#include "unit_fixture.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace arith;    // NOLINT(google-build-using-namespace)
using namespace calc;     // NOLINT(google-build-using-namespace)

namespace {

class ThicknessOnUnit : public OnEachUnit {
  protected:
    // The stored bits, or the run-time error raised instead.
    static std::optional<std::uint16_t> errorOf(std::uint32_t length, std::uint32_t inlet,
                                                std::uint32_t speed, std::uint32_t* bits) {
        return OnEachUnit::errorOf(
            [&] { *bits = computeThickness(Single{length}, Single{inlet}, Single{speed}).bits; });
    }
};

struct Worked {
    std::uint32_t length, inlet, speed;  // Single bits
    std::uint32_t thickness;
};

// 100 = 0x42C80000, 20 = 0x41A00000, 300 = 0x43960000, ...
constexpr Worked kWorked[] = {
    {0x42C80000, 0x41A00000, 0x43960000, 0x3FE28485},  // 100, 20, 300
    {0x43480000, 0x42480000, 0x43E10000, 0x40634B3E},  // 200, 50, 450
    {0x42700000, 0x41200000, 0x42F00000, 0x3F96ABCA},  // 60, 10, 120
    {0x3F800000, 0x3F800000, 0x3F800000, 0x3F320B28},  // 1, 1, 1
    {0x3F000000, 0x43960000, 0x43480000, 0x42A62041},  // 0.5, 300, 200
    {0x42C80000, 0xC1A00000, 0x43960000, 0xBFE28485},  // 100, -20, 300
    {0xC2C80000, 0x41A00000, 0xC3960000, 0x3FE28485},  // -100, 20, -300
    {0x7E967699, 0x3F800000, 0x7E967699, 0x25FCF65C},  // 1E+38, 1, 1E+38
    {0x3F800000, 0x00A355E6, 0x3F800000, 0x007198D8},  // 1, 1.5E-38, 1: a denormal
    {0x7E967699, 0x006CE3EE, 0x7E967699, 0x00000000},  // 1E+38, 1E-38, 1E+38
    {0x42C80000, 0x00000000, 0x43960000, 0x00000000},  // 100, 0, 300
    {0x3E800000, 0x7F536977, 0x3E800000, 0x7F7FFFFF},  // 0.25, 2.81E+38, 0.25: the largest Single
};

TEST_P(ThicknessOnUnit, WorkedResults) {
    for (const Worked& w : kWorked) {
        std::uint32_t bits = 0xDEADBEEF;
        const auto error = errorOf(w.length, w.inlet, w.speed, &bits);
        EXPECT_FALSE(error.has_value()) << std::hex << w.length << " " << w.inlet << " " << w.speed;
        EXPECT_EQ(bits, w.thickness) << std::hex << w.length << " " << w.inlet << " " << w.speed;
    }
}

struct Faulting {
    std::uint32_t length, inlet, speed;
    std::uint16_t error;
};

constexpr Faulting kFaulting[] = {
    {0x00000000, 0x41A00000, 0x43960000, 11},  // length 0
    {0x42C80000, 0x41A00000, 0x00000000, 11},  // speed 0
    {0x00000000, 0x41A00000, 0xC3960000, 11},  // length 0, speed negative
    {0x80000000, 0x41A00000, 0x43960000, 11},  // length -0
    {0xC2C80000, 0x41A00000, 0x00000000, 11},  // speed 0, length negative
    {0x42C80000, 0x41A00000, 0xC3960000, 5},   // 100, speed -300
    {0xC2C80000, 0x41A00000, 0x43960000, 5},   // -100, speed 300
    {0x3E800000, 0x7F61B1E6, 0x3E800000, 6},   // 0.25, 3E+38, 0.25
    {0x3E800000, 0xFF61B1E6, 0x3E800000, 6},   // 0.25, -3E+38, 0.25
    {0x3E800000, 0x7F536978, 0x3E800000, 6},   // the next inlet after the largest-Single result
};

TEST_P(ThicknessOnUnit, FaultsRaiseTheirErrors) {
    for (const Faulting& f : kFaulting) {
        std::uint32_t bits = 0;
        const auto error = errorOf(f.length, f.inlet, f.speed, &bits);
        ASSERT_TRUE(error.has_value())
            << std::hex << f.length << " " << f.inlet << " " << f.speed << " stored " << bits;
        EXPECT_EQ(*error, f.error) << std::hex << f.length << " " << f.inlet << " " << f.speed;
    }
}

INSTANTIATE_ON_EACH_UNIT(ThicknessOnUnit);

}  // namespace
