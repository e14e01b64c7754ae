/*
 * Runs the interactive calculation: three prompted numbers become a boundary layer thickness,
 * which is printed before the user is asked whether to go on. The loop first hands the input to
 * the common passes, which take whole passes in bulk when both streams are redirected, then does
 * one pass step by step. Both routes write the same module variables and leave the same step
 * location behind. Each step records its location before it acts, so that an error report names
 * the step that failed.
 */
#include "calc/calc_loop.h"

#include <string_view>

#include "arith/evaluation.h"
#include "calc/common_passes.h"
#include "calc/texts.h"
#include "console/line_editor.h"
#include "console/print.h"
#include "console/prompted_input.h"
#include "console/screen_console.h"
#include "runtime/run_time_error.h"

namespace calc {

namespace {

constexpr std::string_view kBlankLine = "";

// The fields of the requests in their compact form: count (fields + 1, 16 bits), flags, field
// kinds.
constexpr std::uint8_t kNumberFields[] = {2, 0, console::kNoQuestionMark,
                                          static_cast<std::uint8_t>(console::FieldKind::SingleField)};
// The count 2, 0 is 2 with the low byte first, so one field. The flags differ from the numbers'
// flags in that the reply prompt is followed by a question mark.
constexpr std::uint8_t kReplyFields[] = {2, 0, 0x00,
                                         static_cast<std::uint8_t>(console::FieldKind::StringField)};

constexpr console::InputRequest kLengthRequest{kLengthPrompt, kNumberFields};
constexpr console::InputRequest kInletRequest{kInletPrompt, kNumberFields};
constexpr console::InputRequest kSpeedRequest{kSpeedPrompt, kNumberFields};
constexpr console::InputRequest kReplyRequest{kRepeatPrompt, kReplyFields};

// Shared by the stepwise pass and the common passes; the values stay from one pass to the next
// until overwritten or cleared.
ModuleVariables gVariables;

// The held input carries the typed line from the prompt to the store, and is ended before the next
// request uses it.
void inputSingle(console::ScreenConsole& screen, const console::LineInput& input, console::HeldInput& held,
                 const console::InputRequest& request, std::uint16_t location, arith::Single& variable) {
    runtime::setStepLocation(location);
    console::promptedInput(screen, input, request, held);
    console::storeSingleField(held, variable);
    console::endInput(held);
}

bool textEqual(const std::string& a, std::string_view b) {
    return a.size() == b.size() && std::string_view(a) == b;
}

}  // namespace

ModuleVariables& moduleVariables() { return gVariables; }

void clearModuleVariables() { gVariables = ModuleVariables{}; }

bool thicknessWithoutFault(arith::Single fuselageLengthFt, arith::Single inletPositionFt,
                           arith::Single airspeedKts, arith::Single& thickness) {
    return arith::fusedPowerQuotient(thicknessOperands(fuselageLengthFt, inletPositionFt, airspeedKts),
                                     thickness);
}

arith::Single computeThickness(arith::Single fuselageLengthFt, arith::Single inletPositionFt,
                               arith::Single airspeedKts) {
    // Every intermediate value is an Extended; the association is fixed. The products and the
    // quotient before the power cannot fault for finite Single inputs.
    runtime::setStepLocation(step::kPower);
    // The whole formula in one fused sequence where the unit offers it with the same result.
    arith::Single direct;
    // The fused result is read only on true. The location then moves on to the store, where the
    // separate steps would also have left it.
    if (thicknessWithoutFault(fuselageLengthFt, inletPositionFt, airspeedKts, direct)) {
        runtime::setStepLocation(step::kStoreThickness);
        return direct;
    }
    // For 100 kts, 10 ft and an inlet at 5 ft: 100 * 1.667 * 10 / 0.0001572 is about 10,604,000,
    // its power 0.2 about 25.42, 4.44 / 25.42 about 0.1747, and times 5 about 0.87.
    const arith::Extended speed = arith::extendedFromSingle(airspeedKts);
    const arith::Extended a = arith::multiply(speed, arith::extendedFromSingle(kKnotsToFeetPerSecond));
    const arith::Extended b = arith::multiply(a, arith::extendedFromSingle(fuselageLengthFt));
    const arith::Extended reynoldsNumber = arith::divide(b, arith::extendedFromSingle(kKinematicViscosity));
    const arith::Extended p = arith::power(reynoldsNumber, arith::extendedFromSingle(kReynoldsExponent));
    runtime::setStepLocation(step::kDivide);
    const arith::Extended q = arith::divide(arith::extendedFromSingle(kThicknessCoefficient), p);
    runtime::setStepLocation(step::kMultiplyInlet);
    const arith::Extended t = arith::multiply(q, arith::extendedFromSingle(inletPositionFt));
    runtime::setStepLocation(step::kStoreThickness);
    // The one narrowing to Single; narrowing earlier could change the last digits printed.
    return arith::storeSingle(t);
}

// Also called from within a shared block for a pass that does not fit in the output window, so its
// text and final state must match what the common passes write.
void runPass(console::ScreenConsole& screen, const console::LineInput& input, console::HeldInput& held) {
    ModuleVariables& v = gVariables;

    inputSingle(screen, input, held, kLengthRequest, step::kInputLength, v.fuselageLengthFt);
    inputSingle(screen, input, held, kInletRequest, step::kInputInlet, v.inletPositionFt);
    inputSingle(screen, input, held, kSpeedRequest, step::kInputSpeed, v.airspeedKts);

    v.thicknessIn = computeThickness(v.fuselageLengthFt, v.inletPositionFt, v.airspeedKts);

    runtime::setStepLocation(step::kPrintBlank);
    console::printString(screen, kBlankLine, console::PrintEnding::NewLine);
    runtime::setStepLocation(step::kPrintLabel);
    // Label, number and unit share one line, as the first two leave it open and the unit ends it.
    printString(screen, kResultLabel, console::PrintEnding::Continue);
    runtime::setStepLocation(step::kPrintThickness);
    console::printSingle(screen, v.thicknessIn, console::PrintEnding::Continue);
    runtime::setStepLocation(step::kPrintUnit);
    printString(screen, kResultUnit, console::PrintEnding::NewLine);
    runtime::setStepLocation(step::kPrintBlankAfter);
    printString(screen, kBlankLine, console::PrintEnding::NewLine);

    runtime::setStepLocation(step::kInputAnswer);
    console::promptedInput(screen, input, kReplyRequest, held);
    console::storeStringField(held, v.answer);
    console::endInput(held);

    // Both comparisons are made.
    const bool lower = textEqual(v.answer, "y");
    const bool upper = textEqual(v.answer, "Y");
    // The whole reply must be the one letter: "yes" or an empty reply ends the program here.
    if (!(lower || upper)) runtime::endProgram();

    runtime::setStepLocation(step::kBlankBeforeNext1);
    printString(screen, kBlankLine, console::PrintEnding::NewLine);
    runtime::setStepLocation(step::kBlankBeforeNext2);
    printString(screen, kBlankLine, console::PrintEnding::NewLine);
}

void calculationLoop(console::ScreenConsole& screen, const console::LineInput& input,
                     console::HeldInput& held, FormulaHelpers* helpers) {
    runtime::setStepLocation(step::kSetPalette);
    console::setPalette(screen, 0, 1);
    runtime::setStepLocation(step::kClearScreen);
    console::clearScreen(screen);

    for (;;) {
        runCommonPasses(screen, input, held, helpers);
        // Takes the pass at which the common passes stopped, so the loop moves on even when they
        // took none.
        runPass(screen, input, held);
    }
}

}  // namespace calc
