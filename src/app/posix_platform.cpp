/*
 * Connects start-up to the terminal system by passing its calls on to the platform functions; the
 * one thing kept here is the helper threads object. Start-up takes failures first, then signals,
 * then the display, and gives the display back before the signals.
 */
#include "app/posix_platform.h"

#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/std_streams.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace app {

SystemVersion PosixPlatform::systemVersion() {
    const platform::SystemVersion version = platform::systemVersion();
    // Copied field by field because the platform's version and the one start-up reads are two
    // separate types.
    return {version.major, version.minor};
}
const char* const* PosixPlatform::environment() { return platform::processEnvironment(); }
std::uint16_t PosixPlatform::codeBase() { return platform::codeBase(); }
void PosixPlatform::takeFailures() { platform::installFailureHandlers(); }
void PosixPlatform::takeSignals() { platform::installSignalHandlers(); }
// Runs after restoreTerminal, so the handlers still stand while the terminal is being given back.
void PosixPlatform::giveBackSignals() { platform::removeSignalHandlers(); }
console::DisplayInfo PosixPlatform::openDisplay() { return platform::openTerminal(); }
void PosixPlatform::giveBackDisplay(const console::ScreenConsole& screen) {
    platform::restoreTerminal(screen);
}
void PosixPlatform::systemOutput(console::ScreenConsole& screen, std::string_view bytes) {
    platform::consoleWrite(screen, bytes);
}
console::LineInput PosixPlatform::openLines(const console::ScreenConsole& screen) {
    return platform::openKeyboard(screen, &platform::terminalDisplay());
}
// The platform:: qualifier matters: a bare flushKeyboard() would name this method and call itself
// without end.
void PosixPlatform::flushKeyboard() { platform::flushKeyboard(); }
void PosixPlatform::waitForAnyKey(const console::ScreenConsole& screen) { platform::waitForAnyKey(screen); }
console::OutputStream& PosixPlatform::standardOutput() { return platform::standardOutput(); }
void PosixPlatform::writeStdout(std::string_view bytes) { platform::writeStdout(bytes); }
void PosixPlatform::flushStdout() { platform::flushStdout(); }
bool PosixPlatform::writeStdoutQuietly(std::string_view bytes) { return platform::writeStdoutQuietly(bytes); }
bool PosixPlatform::flushStdoutQuietly() { return platform::flushStdoutQuietly(); }
// 0 means no failure; EPIPE ends the run silently, and another errno sends a report to standard
// error.
int PosixPlatform::stdoutFailureErrno() { return platform::stdoutFailureErrno(); }
int PosixPlatform::stdoutFailureError() { return platform::stdoutFailureError(); }
void PosixPlatform::writeStderr(std::string_view bytes) { platform::writeStderr(bytes); }
bool PosixPlatform::inputHadLineFeedsOnly() { return platform::stdinHadLineFeedsOnly(); }
// Points into this object, which therefore has to outlive the calculation loop; main keeps it on
// its stack until startUp returns.
calc::FormulaHelpers* PosixPlatform::formulaHelpers() { return &helpers_; }

}  // namespace app
