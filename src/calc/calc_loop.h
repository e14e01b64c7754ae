// The calculation loop of the module AEROCALC.
#pragma once

#include <cstdint>
#include <string>

#include "arith/power_quotient.h"
#include "arith/single.h"

namespace console {
class ScreenConsole;
struct LineInput;
struct HeldInput;
}  // namespace console

namespace calc {

class FormulaHelpers;

constexpr char kModuleName[] = "AEROCALC";

constexpr arith::Single kThicknessCoefficient{0x408E147B};  // 4.44
constexpr arith::Single kReynoldsExponent{0x3E4CCCCD};      // 0.2
constexpr arith::Single kKnotsToFeetPerSecond{0x3FD56042};  // 1.667
constexpr arith::Single kKinematicViscosity{0x3924D60E};    // 0.0001572

// Step locations shown in error reports.
namespace step {
constexpr std::uint16_t kSetPalette = 0x003E;
constexpr std::uint16_t kClearScreen = 0x0047;
constexpr std::uint16_t kInputLength = 0x0059;
constexpr std::uint16_t kInputInlet = 0x0082;
constexpr std::uint16_t kInputSpeed = 0x00AB;
constexpr std::uint16_t kPower = 0x00E7;
constexpr std::uint16_t kDivide = 0x00EA;
constexpr std::uint16_t kMultiplyInlet = 0x00EF;
constexpr std::uint16_t kStoreThickness = 0x00F4;
constexpr std::uint16_t kPrintBlank = 0x00FF;
constexpr std::uint16_t kPrintLabel = 0x0108;
constexpr std::uint16_t kPrintThickness = 0x0115;
constexpr std::uint16_t kPrintUnit = 0x011E;
constexpr std::uint16_t kPrintBlankAfter = 0x0127;
constexpr std::uint16_t kInputAnswer = 0x0139;
constexpr std::uint16_t kBlankBeforeNext1 = 0x018F;
constexpr std::uint16_t kBlankBeforeNext2 = 0x0198;
}  // namespace step

// The thickness formula, evaluated in Extended on the active unit, in the fixed order of its steps
// (recording each step's location), stored once into a Single.
arith::Single computeThickness(arith::Single fuselageLengthFt, arith::Single inletPositionFt,
                               arith::Single airspeedKts);
// The formula in one go where the active unit offers it with the same result as its steps and no
// step faults: true with the thickness in `thickness`. False (nothing changed, no fault raised)
// for everything else, which computeThickness evaluates step by step.
bool thicknessWithoutFault(arith::Single fuselageLengthFt, arith::Single inletPositionFt,
                           arith::Single airspeedKts, arith::Single& thickness);
// The formula's operands in the fused sequence's terms.
constexpr arith::PowerQuotientOperands thicknessOperands(arith::Single fuselageLengthFt,
                                                         arith::Single inletPositionFt,
                                                         arith::Single airspeedKts) {
    return {airspeedKts,       kKnotsToFeetPerSecond, fuselageLengthFt, kKinematicViscosity,
            kReynoldsExponent, kThicknessCoefficient, inletPositionFt};
}

// The module's variables.
struct ModuleVariables {
    arith::Single fuselageLengthFt;
    arith::Single inletPositionFt;
    arith::Single airspeedKts;
    arith::Single thicknessIn;
    std::string answer;
};
ModuleVariables& moduleVariables();
void clearModuleVariables();

// One pass of the loop by its steps: the three numbers asked for, the thickness computed and
// printed, the reply asked for; ends the program unless the reply is "y" or "Y".
void runPass(console::ScreenConsole& screen, const console::LineInput& input, console::HeldInput& held);

// Runs the loop on the screen given, reading the lines of the run into the state of prompted input
// given, with the helper threads given for the formulas of a batch (none: nullptr); never returns
// (it ends through endProgram, an error or a break).
[[noreturn]] void calculationLoop(console::ScreenConsole& screen, const console::LineInput& input,
                                  console::HeldInput& held, FormulaHelpers* helpers = nullptr);

}  // namespace calc
