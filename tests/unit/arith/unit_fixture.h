// A test fixture that runs on each floating-point unit in turn (the hardware one only where the
// processor has it), with the unit reset before and shut down after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "arith/evaluation.h"
#include "runtime/run_time_error.h"

class OnEachUnit : public ::testing::TestWithParam<arith::FloatUnitKind> {
  protected:
    void SetUp() override {
        if (GetParam() == arith::FloatUnitKind::Hardware && !arith::hardwareUnitAvailable()) {
            GTEST_SKIP() << "no hardware floating-point unit on this processor";
        }
        arith::selectFloatUnit(GetParam());
        arith::resetFloatingPoint();
    }
    void TearDown() override { arith::shutDownFloatingPoint(); }

    // The run-time error an evaluation raised, or nothing; the unit is reset after an error, as the
    // error path does.
    template <class Evaluation>
    static std::optional<std::uint16_t> errorOf(Evaluation&& evaluation) {
        try {
            evaluation();
            return std::nullopt;
        } catch (const runtime::RunTimeError& e) {
            arith::resetFloatingPoint();
            return e.code;
        }
    }
};

inline std::string unitName(const ::testing::TestParamInfo<arith::FloatUnitKind>& unit) {
    return unit.param == arith::FloatUnitKind::Hardware ? "Hardware" : "Software";
}

#define INSTANTIATE_ON_EACH_UNIT(Suite)    \
    INSTANTIATE_TEST_SUITE_P(Units, Suite, \
                             ::testing::Values(FloatUnitKind::Hardware, FloatUnitKind::Software), unitName)
