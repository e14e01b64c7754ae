// The platform of a POSIX system with a text terminal, for start-up: wired in by main. Built into
// the program (and the tests of start-up), not into the app library, which knows no platform.
#pragma once

#include "app/platform.h"
#include "platform/helper_threads.h"

namespace app {

class PosixPlatform : public Platform {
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

  private:
    class Helpers final : public calc::FormulaHelpers {
      public:
        int count() override { return threads_.count(); }
        void start(void (*work)(void*), void* context) override { threads_.start(work, context); }
        void finish() noexcept override { threads_.finish(); }

      private:
        platform::HelperThreads threads_;
    };
    Helpers helpers_;
};

}  // namespace app
