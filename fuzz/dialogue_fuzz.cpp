// The whole dialogue of the calculation loop on any input: it ends only by the normal end after a
// reply other than "y" and "Y", by a break, by an arithmetic fault of the formula (errors 5, 6 and
// 11) or by the end of the input (error 62, once the input is used up); the error trap is never
// left set while a key is read; the screen cursor stays on the screen and off the key line; with
// both input and output redirected nothing but the key line is drawn on the screen and with output
// on the screen nothing is written to the stream; and the screen, the stream, the variables and
// the report are a function of the input alone.
//
// The first byte chooses the run: bits 0-1 the input and output (0: redirected input on the
// screen, 1: both redirected, 2: keyboard keys on the screen, 3: keyboard keys with redirected
// output), bit 2 a screen of another size than 80 by 25 (the next two bytes are its width, 1 to
// 254, and height, 2 to 255, as a terminal may have), bit 3 the software floating-point unit,
// bits 4-5 the start row (the first, the middle, the one above the last, the last), bits 6-7
// both set a display without a palette. Redirected input is the remaining bytes; keyboard keys are three
// bytes each (character code, scan code, and in bit 0 of the third whether the key was typed ahead of the
// previous one).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arith/evaluation.h"
#include "calc/calc_loop.h"
#include "console/line_editor.h"
#include "console/prompted_input.h"
#include "console/screen_console.h"
#include "fuzz_keys.h"
#include "platform/system.h"
#include "runtime/error_report.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

using namespace runtime;   // NOLINT(google-build-using-namespace)
using namespace arith;     // NOLINT(google-build-using-namespace)
using namespace console;   // NOLINT(google-build-using-namespace)
using namespace calc;      // NOLINT(google-build-using-namespace)
using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

using fuzz_keys::check;
using fuzz_keys::checkScreen;
using fuzz_keys::Input;

// The run's screen and state of prompted input, as start-up owns them.
ScreenConsole gScreen;
HeldInput gHeld;

void checkRun(Input& in) {
    checkScreen(gScreen, in.echo);
    check(moduleVariables().answer.size() <= static_cast<std::size_t>(kMaxLineLength));
}

struct Result {
    std::vector<Cell> cells;
    std::string stream;
    std::uint8_t palette[16] = {};
    std::uint32_t bells = 0;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool keyLine = false;
    std::uint32_t variables[4] = {};
    std::string answer;
    bool error = false;
    std::uint16_t code = 0;
    std::string report;
};

Result run(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t selector = data[0];
    const unsigned mode = selector & 3u;
    const bool redirected = mode < 2;
    DisplayInfo display;
    std::size_t first = 1;
    if ((selector & 4u) != 0 && size >= 3) {
        display.width = std::clamp<std::uint8_t>(data[1], 1, 254);
        display.height = std::max<std::uint8_t>(data[2], 2);
        first = 3;
    }
    const std::uint8_t h = display.height;
    const std::uint8_t startRows[4] = {1, static_cast<std::uint8_t>(h / 2), static_cast<std::uint8_t>(h - 1),
                                       h};
    display.cursorRow = startRows[(selector >> 4) & 3u];
    display.cursorColumn = 1;
    display.programmablePalette = (selector & 0xC0u) != 0xC0u;
    display.inputRedirected = redirected;
    display.outputRedirected = mode == 1 || mode == 3;

    // The run's state as start-up leaves it.
    ScreenConsole& screen = gScreen;
    console::setOutputStream(screen, nullptr);  // redirected output collects in streamBytes
    openScreen(screen, display);
    const bool software = (selector & 8u) != 0 || !hardwareUnitAvailable();
    selectFloatUnit(software ? FloatUnitKind::Software : FloatUnitKind::Hardware);
    resetFloatingPoint();
    setStepLocation(0);
    clearModuleVariables();

    const bool echo = !(redirected && screen.outputRedirected());
    Input in{data, size, first, !redirected, echo};
    fuzz_keys::Keys<checkRun> keys(in);
    fuzz_keys::Lines<checkRun> lines(in, 1);
    LineInput input;
    if (redirected) {
        input.lines = &lines;
    } else {
        input.keys = &keys;
    }

    Result result;
    try {
        calculationLoop(screen, input, gHeld);
    } catch (const RunTimeError& error) {
        result.error = true;
        result.code = error.code;
        result.report = errorReport(error.code, kModuleName, codeBase(), stepLocation());
    } catch (const ProgramEnd& end) {
        result.code = end.code;
    }

    const ModuleVariables& v = moduleVariables();
    if (result.error) {
        const std::uint16_t c = result.code;
        check(c == kErrorIllegalFunctionCall || c == kErrorOverflow || c == kErrorDivisionByZero ||
              c == kErrorInputPastEndOfFile);
        if (c == kErrorInputPastEndOfFile) {
            check(fuzz_keys::usedUp(in));
        } else if (c == kErrorIllegalFunctionCall && !display.programmablePalette) {
            check(stepLocation() == step::kSetPalette);
        } else {
            check(stepLocation() >= step::kPower && stepLocation() <= step::kStoreThickness);
        }
    } else if (result.code == 0) {
        check(v.answer != "y" && v.answer != "Y");
    } else {
        check(result.code == kMsgBreak);
    }
    check(v.answer.size() <= static_cast<std::size_t>(kMaxLineLength));
    checkScreen(screen, false);
    if (!screen.outputRedirected()) check(screen.streamBytes().empty());
    if (!echo) {
        for (int row = 1; row < screen.height(); ++row) {
            for (int column = 1; column <= screen.width(); ++column) {
                check(screen.cell(row, column) == Cell{' ', kTextAttribute});
            }
        }
    }

    result.cells = screen.cells();
    result.stream = screen.streamBytes();
    for (int i = 0; i < 16; ++i) result.palette[i] = screen.palette()[i];
    result.bells = screen.bellCount();
    result.cursorRow = screen.cursorRow();
    result.cursorColumn = screen.cursorColumn();
    result.keyLine = screen.keyLineShown();
    result.variables[0] = v.fuselageLengthFt.bits;
    result.variables[1] = v.inletPositionFt.bits;
    result.variables[2] = v.airspeedKts.bits;
    result.variables[3] = v.thicknessIn.bits;
    result.answer = v.answer;
    return result;
}

bool same(const Result& a, const Result& b) {
    for (int i = 0; i < 16; ++i) {
        if (a.palette[i] != b.palette[i]) return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (a.variables[i] != b.variables[i]) return false;
    }
    return a.cells == b.cells && a.stream == b.stream && a.bells == b.bells && a.cursorRow == b.cursorRow &&
           a.cursorColumn == b.cursorColumn && a.keyLine == b.keyLine && a.answer == b.answer &&
           a.error == b.error && a.code == b.code && a.report == b.report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Result first = run(data, size);
    const Result second = run(data, size);
    check(same(first, second));
    return 0;
}
