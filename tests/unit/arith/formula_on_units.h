// The thickness formula as the calculation loop evaluates it, run on the hardware unit and on the
// software unit for the same inputs, to compare the two.
#pragma once

#include <cstdint>
#include <optional>

#include "arith/evaluation.h"
#include "arith/float_units.h"
#include "calc/calc_loop.h"
#include "runtime/run_time_error.h"

#if AEROCALC_HAS_X87

struct FormulaOutcome {
    std::optional<std::uint32_t> bits;  // the stored Single, or nothing after an error
    std::uint16_t error = 0;

    friend bool operator==(const FormulaOutcome&, const FormulaOutcome&) = default;
};

struct FormulaOnUnits {
    FormulaOutcome hardware;
    FormulaOutcome software;
    std::uint16_t faultFlagsLeft = 0;  // fault flags of the hardware unit after a stored result
};

inline FormulaOutcome formulaOn(arith::FloatUnitKind unit, arith::Single length, arith::Single inlet,
                                arith::Single speed, std::uint16_t* faultFlagsLeft = nullptr) {
    arith::selectFloatUnit(unit);
    arith::resetFloatingPoint();
    try {
        const arith::Single stored = calc::computeThickness(length, inlet, speed);
        if (faultFlagsLeft != nullptr) {
            constexpr unsigned kFaultEvents =
                arith::kEventInvalid | arith::kEventZeroDivide | arith::kEventOverflow;
            *faultFlagsLeft =
                static_cast<std::uint16_t>(arith::hardware_unit::readStatusWord() & kFaultEvents);
        }
        return FormulaOutcome{stored.bits, 0};
    } catch (const runtime::RunTimeError& e) {
        arith::resetFloatingPoint();
        return FormulaOutcome{std::nullopt, e.code};
    }
}

inline FormulaOnUnits formulaOnUnits(arith::Single length, arith::Single inlet, arith::Single speed) {
    FormulaOnUnits r;
    r.hardware = formulaOn(arith::FloatUnitKind::Hardware, length, inlet, speed, &r.faultFlagsLeft);
    r.software = formulaOn(arith::FloatUnitKind::Software, length, inlet, speed);
    return r;
}

#endif
