// The platform of the browser build, for start-up: the page's terminal widget (or, without one,
// the host's standard streams) and no signals. Built into the WebAssembly program by its own main,
// not into the app library, which knows no platform.
#pragma once

#include "app/platform.h"

namespace app {

class BrowserPlatform : public Platform {
  public:
    SystemVersion systemVersion() override;
    const char* const* environment() override;
    std::uint16_t codeBase() override;
    void takeFailures() override;
    void takeSignals() override;
    void giveBackSignals() override;
    console::DisplayInfo openDisplay() override;
    void giveBackDisplay(const console::ScreenConsole& screen) override;
    void systemOutput(console::ScreenConsole& screen, std::string_view bytes) override;
    console::LineInput openLines(const console::ScreenConsole& screen) override;
    void flushKeyboard() override;
    void waitForAnyKey(const console::ScreenConsole& screen) override;
    console::OutputStream& standardOutput() override;
    void writeStdout(std::string_view bytes) override;
    void flushStdout() override;
    bool writeStdoutQuietly(std::string_view bytes) override;
    bool flushStdoutQuietly() override;
    int stdoutFailureErrno() override;
    int stdoutFailureError() override;
    void writeStderr(std::string_view bytes) override;
    bool inputHadLineFeedsOnly() override;
    calc::FormulaHelpers* formulaHelpers() override;
};

}  // namespace app
