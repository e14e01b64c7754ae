// Start-up, the one end sequence, the report of a run-time error, and the break.
#include "app/start_up.h"

#include <cerrno>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "arith/evaluation.h"
#include "calc/calc_loop.h"
#include "console/prompted_input.h"
#include "console/screen_console.h"
#include "runtime/error_report.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

namespace app {

namespace {

constexpr int kLowestMajorVersion = 2;
constexpr int kNeededMajorVersion = 2;
constexpr int kNeededMinorVersion = 10;
constexpr std::uint16_t kFirstStartUpError = 0x9800;
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kBusyPauseRounds = 200;
constexpr int kBusyPauseSteps = 1000;
// Not a way out of the program but a fault of it (an exception nobody expected): reported on
// standard error, after the terminal has been given back, with this exit code.
constexpr int kInternalFailureExitCode = 70;

// The platform of the run, as main handed it in.
Platform* gPlatform = nullptr;

// The screen console of the run and the state of prompted input: start-up owns them and passes
// them down.
console::ScreenConsole gScreen;
console::HeldInput gHeldInput;

// What start-up has taken from the machine, so that the end gives back exactly that, once.
struct Taken {
    bool floatingPoint = false;
    bool signalHandlers = false;
    bool screen = false;
};
Taken gTakenAtStart;

// The console output has failed (standard output or the terminal): nothing more is written and
// no key is waited for.
bool gConsoleFailed = false;

// The steps of the end run whatever the others do: an error raised while ending (a failing
// output, say) is not reported again and does not stop the giving back.
template <class Step>
void guarded(Step step) {
    try {
        step();
    } catch (...) {
    }
}

bool consoleIsDisplay() { return gTakenAtStart.screen && !gScreen.outputRedirected(); }

// The operating system's console output: the display when standard output is the display, else
// the standard-output stream. Used for the report, "*Break*" and the end prompt only.
void writeConsoleOutput(std::string_view bytes) {
    if (gConsoleFailed) return;
    if (consoleIsDisplay()) {
        try {
            gPlatform->systemOutput(gScreen, bytes);
        } catch (...) {
            gConsoleFailed = true;
        }
        return;
    }
    if (!gPlatform->writeStdoutQuietly(bytes)) {
        gConsoleFailed = true;
        return;
    }
    if (gTakenAtStart.screen) {
        for (const char c : bytes) {
            if (c == '\n') console::followStreamLineEnd(gScreen);
        }
    }
}

// A moment between the end prompt and the emptying of the keyboard: a key already on its way when
// the report appeared (still held down, or typed at that instant) is emptied with the rest instead
// of being taken as the answer. The count of steps is fixed, so the length depends on the machine
// (well below a millisecond today).
void busyPause() {
    volatile std::uint32_t steps = 0;
    for (int round = 0; round < kBusyPauseRounds; ++round) {
        for (int step = 0; step < kBusyPauseSteps; ++step) steps = steps + 1;
    }
}

void endPrompt() {
    writeConsoleOutput(kLineEnd);
    writeConsoleOutput(runtime::messageText(runtime::kMsgHitAnyKey));
    busyPause();
    if (gConsoleFailed) return;  // the prompt is not shown: no key is asked for
    guarded([] { gPlatform->flushStdoutQuietly(); });
    guarded([] { gPlatform->flushKeyboard(); });
    guarded([] { gPlatform->waitForAnyKey(gScreen); });
    writeConsoleOutput(kLineEnd);
}

// A report that could not reach a failed standard output.
std::string gLostReport;

void reportError(std::uint16_t code) {
    guarded([] { arith::resetFloatingPoint(); });
    guarded([] { gPlatform->flushStdoutQuietly(); });
    const std::string report =
        runtime::errorReport(code, calc::kModuleName, gPlatform->codeBase(), runtime::stepLocation());
    guarded([&report] { writeConsoleOutput(report); });
    if (gPlatform->stdoutFailureErrno() != 0) gLostReport = report;
}

// The end of a run whose redirected standard output failed must not look like a success: the
// report that the output could not take goes to standard error (or, when the failure came with the
// last bytes, the report of the failure itself). A pipe closed by its reader is the reader's choice
// and stays silent, as is usual for programs whose output is cut short on purpose.
void reportLostOutput() {
    const int err = gPlatform->stdoutFailureErrno();
    if (err == 0 || err == EPIPE) return;
    std::string text =
        gLostReport.empty()
            ? runtime::errorReport(static_cast<std::uint16_t>(gPlatform->stdoutFailureError()),
                                   calc::kModuleName, gPlatform->codeBase(), runtime::stepLocation())
            : gLostReport;
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.erase(0, 1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    gPlatform->writeStderr("aerocalc: " + text + "\n");
}

// Redirected input that ran out while a line was read and held line feeds but not one carriage
// return was written with LF line ends, which the input rules do not take: one line on standard
// error says so (standard output stays as the input rules make it).
void hintAtLineEnds(std::uint16_t code) {
    if (code == runtime::kErrorInputPastEndOfFile && gPlatform->inputHadLineFeedsOnly()) {
        gPlatform->writeStderr(
            "aerocalc: input lines must end with a carriage return (CR), a line feed is ignored;"
            " for a file with LF line ends: sed 's/$/\\r/' FILE | aerocalc\n");
    }
}

// The end sequence, entered once from the top, whichever way the run ends.
void endSequence(std::uint16_t code) {
    guarded([] { gPlatform->flushStdoutQuietly(); });
    if (code < kFirstStartUpError && code != 0 && gTakenAtStart.screen && !gScreen.inputRedirected() &&
        !gScreen.outputRedirected()) {
        endPrompt();
    }
    if (gTakenAtStart.screen) guarded([] { console::restoreScreen(gScreen); });
    // The one give-back of the terminal, whatever start-up got to (nothing when it never opened).
    guarded([] { gPlatform->giveBackDisplay(gScreen); });
    // The Ctrl-C checking of the system: raw mode was all there was to it, given back above.
    if (gTakenAtStart.signalHandlers) guarded([] { gPlatform->giveBackSignals(); });
    if (gTakenAtStart.floatingPoint) guarded([] { arith::shutDownFloatingPoint(); });
    guarded([] { gPlatform->flushStdoutQuietly(); });
    gTakenAtStart = Taken{};
}

}  // namespace

int startUp(Platform& platform) {
    gPlatform = &platform;
    // Running out of memory ends the run with the terminal given back, from the first allocation.
    platform.takeFailures();
    // Too old a system: the end at once, with nothing written and nothing taken.
    const SystemVersion version = platform.systemVersion();
    if (version.major < kLowestMajorVersion) return 0;

    std::uint16_t code = 0;
    bool internalFailure = false;
    std::string failure;
    try {
        // The floating-point unit is chosen first, and its announcement ("NO87=" with text) is the
        // first thing written, ahead of anything the terminal shows.
        gTakenAtStart.floatingPoint = true;
        std::string_view announce;
        const arith::FloatUnitKind unit = arith::chooseFloatUnit(gPlatform->environment(), announce);
        arith::selectFloatUnit(unit);
        if (!announce.empty()) {
            gPlatform->writeStdout(announce);
            gPlatform->writeStdout(kLineEnd);
            gPlatform->flushStdout();
        }
        arith::resetFloatingPoint();

        // A version 2 older than 2.10 ends with its report (a version below 2 ended above).
        if (version.major == kNeededMajorVersion && version.minor < kNeededMinorVersion) {
            runtime::raiseRunTimeError(runtime::kMsgRequiresVersion);
        }

        // From here on a signal from outside or a crash gives the terminal back before the
        // process ends.
        gTakenAtStart.signalHandlers = true;
        gPlatform->takeSignals();

        // The display and the screen console on it; redirected output goes to the standard
        // output stream; the lines of the run come from the keyboard or redirected input.
        const console::DisplayInfo display = gPlatform->openDisplay();
        console::ScreenConsole& screen = gScreen;
        console::openScreen(screen, display);
        gTakenAtStart.screen = true;
        if (screen.outputRedirected()) console::setOutputStream(screen, &gPlatform->standardOutput());
        const console::LineInput input = gPlatform->openLines(screen);

        // The loop starts from cleared variables and a clean floating-point state.
        calc::clearModuleVariables();
        arith::resetFloatingPoint();

        calc::calculationLoop(screen, input, gHeldInput, gPlatform->formulaHelpers());
    } catch (const runtime::RunTimeError& error) {
        code = error.code;
        reportError(code);
    } catch (const runtime::ProgramEnd& end) {
        code = end.code;
        if (code == runtime::kMsgBreak) {
            // Keys typed ahead of the break are not left for whoever reads the terminal next.
            guarded([] { gPlatform->flushKeyboard(); });
            writeConsoleOutput(runtime::messageText(runtime::kMsgBreak));
        }
    } catch (const std::exception& e) {
        internalFailure = true;
        failure = e.what();
    } catch (...) {
        internalFailure = true;
        failure = "unknown exception";
    }
    endSequence(code);
    reportLostOutput();
    hintAtLineEnds(code);
    if (internalFailure) {
        gPlatform->writeStderr("aerocalc: internal failure: " + failure + "\n");
        return kInternalFailureExitCode;
    }
    return 0;
}

}  // namespace app
