// What start-up asks of the platform it runs on: the system, its signals, the display, the keys
// and the standard streams. Start-up knows no platform of its own; main wires one in (the
// terminal's in posix_platform, the browser's in its own build).
#pragma once

#include <cstdint>
#include <string_view>

#include "calc/common_passes.h"
#include "console/line_editor.h"
#include "console/screen_console.h"
#include "console/screen_output.h"

namespace app {

struct SystemVersion {
    int major;
    int minor;
};

class Platform {
  public:
    // The system version as the run time sees it; the environment ("NAME=value" entries ending
    // with nullptr); the code base shown in error reports, the same for the whole run.
    virtual SystemVersion systemVersion() = 0;
    virtual const char* const* environment() = 0;
    virtual std::uint16_t codeBase() = 0;

    // Running out of memory ends the run (the display given back, exit code 70), from the first
    // allocation on; then the signals that end or stop the process, taken and given back.
    virtual void takeFailures() = 0;
    virtual void takeSignals() = 0;
    virtual void giveBackSignals() = 0;

    // The display: opened once (its geometry and the redirection of standard input and output),
    // given back once on every way out (nothing when never opened).
    virtual console::DisplayInfo openDisplay() = 0;
    virtual void giveBackDisplay(const console::ScreenConsole& screen) = 0;
    // The system's console output on the display (the report, "*Break*", the end prompt); the
    // screen follows it.
    virtual void systemOutput(console::ScreenConsole& screen, std::string_view bytes) = 0;

    // The lines of the run (the keys, or redirected standard input), chosen once; emptying the
    // keyboard; the end prompt's wait for one key.
    virtual console::LineInput openLines(const console::ScreenConsole& screen) = 0;
    virtual void flushKeyboard() = 0;
    virtual void waitForAnyKey(const console::ScreenConsole& screen) = 0;

    // Standard output: the stream of redirected output; writes that raise the run-time error of a
    // failure, and quiet ones that report it; the failure (an errno, and its run-time error).
    virtual console::OutputStream& standardOutput() = 0;
    virtual void writeStdout(std::string_view bytes) = 0;
    virtual void flushStdout() = 0;
    virtual bool writeStdoutQuietly(std::string_view bytes) = 0;
    virtual bool flushStdoutQuietly() = 0;
    virtual int stdoutFailureErrno() = 0;
    virtual int stdoutFailureError() = 0;
    virtual void writeStderr(std::string_view bytes) = 0;
    // Redirected standard input held line feeds but not one carriage return (so far).
    virtual bool inputHadLineFeedsOnly() = 0;

    // Threads on other processors for the formulas of a batch, or nullptr where there are none.
    virtual calc::FormulaHelpers* formulaHelpers() = 0;

  protected:
    Platform() = default;
    Platform(const Platform&) = default;
    Platform& operator=(const Platform&) = default;
    ~Platform() = default;
};

}  // namespace app
