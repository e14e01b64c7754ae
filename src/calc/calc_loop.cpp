#include "calc/calc_loop.h"

#include <string_view>

#include "arith/evaluation.h"
#include "console/line_editor.h"
#include "console/print.h"
#include "console/prompted_input.h"
#include "console/screen_console.h"
#include "runtime/run_time_error.h"

namespace {

constexpr std::string_view kLengthPrompt = "Fuselage Length (ft) = ";
constexpr std::string_view kInletPrompt = "Position of Inlet (ft) = ";
constexpr std::string_view kSpeedPrompt = "Aircraft Speed (kts) = ";
constexpr std::string_view kResultLabel = "Turbulent Boundary Layer Thickness =";
constexpr std::string_view kResultUnit = "in.";
constexpr std::string_view kRepeatPrompt = "Calculate Another (Y or N)";
constexpr std::string_view kBlankLine = "";

// The fields of the requests in their compact form: count (fields + 1, 16 bits), flags, field
// kinds.
constexpr std::uint8_t kNumberFields[] = {2, 0, kNoQuestionMark,
                                          static_cast<std::uint8_t>(FieldKind::SingleField)};
constexpr std::uint8_t kReplyFields[] = {2, 0, 0x00, static_cast<std::uint8_t>(FieldKind::StringField)};

constexpr InputRequest kLengthRequest{kLengthPrompt, kNumberFields};
constexpr InputRequest kInletRequest{kInletPrompt, kNumberFields};
constexpr InputRequest kSpeedRequest{kSpeedPrompt, kNumberFields};
constexpr InputRequest kReplyRequest{kRepeatPrompt, kReplyFields};

ModuleVariables gVariables;

void inputSingle(ScreenConsole& screen, const LineInput& input, const InputRequest& request,
                 std::uint16_t location, Single& variable) {
    setStepLocation(location);
    promptedInput(screen, input, request);
    storeSingleField(variable);
    endInput();
}

bool textEqual(const std::string& a, std::string_view b) {
    return a.size() == b.size() && std::string_view(a) == b;
}

}  // namespace

ModuleVariables& moduleVariables() { return gVariables; }

void clearModuleVariables() { gVariables = ModuleVariables{}; }

Single computeThickness(Single fuselageLengthFt, Single inletPositionFt, Single airspeedKts) {
    // Every intermediate value is an Extended; the association is fixed. The products and the
    // quotient before the power cannot fault for finite Single inputs.
    setStepLocation(step::kPower);
    Single direct;
    const FormulaOperands operands{airspeedKts,         kKnotsToFeetPerSecond, fuselageLengthFt,
                                   kKinematicViscosity, kReynoldsExponent,     kThicknessCoefficient,
                                   inletPositionFt};
    if (evaluateFormulaDirect(operands, direct)) {
        setStepLocation(step::kStoreThickness);
        return direct;
    }
    const Extended speed = extendedFromSingle(airspeedKts);
    const Extended a = multiply(speed, extendedFromSingle(kKnotsToFeetPerSecond));
    const Extended b = multiply(a, extendedFromSingle(fuselageLengthFt));
    const Extended reynoldsNumber = divide(b, extendedFromSingle(kKinematicViscosity));
    const Extended p = power(reynoldsNumber, extendedFromSingle(kReynoldsExponent));
    setStepLocation(step::kDivide);
    const Extended q = divide(extendedFromSingle(kThicknessCoefficient), p);
    setStepLocation(step::kMultiplyInlet);
    const Extended t = multiply(q, extendedFromSingle(inletPositionFt));
    setStepLocation(step::kStoreThickness);
    return storeSingle(t);
}

void calculationLoop(ScreenConsole& screen, const LineInput& input) {
    ModuleVariables& v = gVariables;

    setStepLocation(step::kSetPalette);
    setPalette(screen, 0, 1);
    setStepLocation(step::kClearScreen);
    clearScreen(screen);

    for (;;) {
        inputSingle(screen, input, kLengthRequest, step::kInputLength, v.fuselageLengthFt);
        inputSingle(screen, input, kInletRequest, step::kInputInlet, v.inletPositionFt);
        inputSingle(screen, input, kSpeedRequest, step::kInputSpeed, v.airspeedKts);

        v.thicknessIn = computeThickness(v.fuselageLengthFt, v.inletPositionFt, v.airspeedKts);

        setStepLocation(step::kPrintBlank);
        printString(screen, kBlankLine, PrintEnding::NewLine);
        setStepLocation(step::kPrintLabel);
        printString(screen, kResultLabel, PrintEnding::Continue);
        setStepLocation(step::kPrintThickness);
        printSingle(screen, v.thicknessIn, PrintEnding::Continue);
        setStepLocation(step::kPrintUnit);
        printString(screen, kResultUnit, PrintEnding::NewLine);
        setStepLocation(step::kPrintBlankAfter);
        printString(screen, kBlankLine, PrintEnding::NewLine);

        setStepLocation(step::kInputAnswer);
        promptedInput(screen, input, kReplyRequest);
        storeStringField(v.answer);
        endInput();

        // Both comparisons are made.
        const bool lower = textEqual(v.answer, "y");
        const bool upper = textEqual(v.answer, "Y");
        if (!(lower || upper)) endProgram();

        setStepLocation(step::kBlankBeforeNext1);
        printString(screen, kBlankLine, PrintEnding::NewLine);
        setStepLocation(step::kBlankBeforeNext2);
        printString(screen, kBlankLine, PrintEnding::NewLine);
    }
}
