/*
 * Answers start-up's platform calls by forwarding them: version, display and keys go to the
 * browser functions, the standard streams to the same platform functions that the terminal build
 * uses. The object holds no data, so any state lives behind those functions. Start-up opens the
 * display before it asks for the lines.
 */
#include "app/browser_platform.h"

#include "browser/keys.h"
#include "browser/system.h"
#include "browser/widget.h"
#include "platform/std_streams.h"

namespace app {

SystemVersion BrowserPlatform::systemVersion() {
    const browser::Version version = browser::systemVersion();
    // A major below 2 ends the run silently with 0; 2.9 ends with a report, where 2.10 goes on.
    return {version.major, version.minor};
}
const char* const* BrowserPlatform::environment() { return browser::processEnvironment(); }
std::uint16_t BrowserPlatform::codeBase() { return browser::codeBase(); }
void BrowserPlatform::takeFailures() { browser::installFailureHandlers(); }
// Nothing outside can signal a page or a module: there is nothing to take or give back.
void BrowserPlatform::takeSignals() {}
void BrowserPlatform::giveBackSignals() {}
console::DisplayInfo BrowserPlatform::openDisplay() { return browser::openWidget(); }
// Also reached when the run failed before openDisplay; it must then do nothing.
void BrowserPlatform::giveBackDisplay(const console::ScreenConsole& screen) {
    browser::giveBackWidget(screen);
}
void BrowserPlatform::systemOutput(console::ScreenConsole& screen, std::string_view bytes) {
    browser::widgetSystemOutput(screen, bytes);
}
console::LineInput BrowserPlatform::openLines(const console::ScreenConsole& screen) {
    return browser::openWidgetLines(screen, &browser::widgetDisplay());
}
void BrowserPlatform::flushKeyboard() { browser::flushWidgetKeys(); }
void BrowserPlatform::waitForAnyKey(const console::ScreenConsole& screen) {
    browser::waitForAnyWidgetKey(screen);
}
console::OutputStream& BrowserPlatform::standardOutput() { return platform::standardOutput(); }
void BrowserPlatform::writeStdout(std::string_view bytes) { platform::writeStdout(bytes); }
void BrowserPlatform::flushStdout() { platform::flushStdout(); }
// False stops start-up's further console output. The break message comes through here unguarded,
// so an exception would skip the end sequence.
bool BrowserPlatform::writeStdoutQuietly(std::string_view bytes) {
    return platform::writeStdoutQuietly(bytes);
}
bool BrowserPlatform::flushStdoutQuietly() { return platform::flushStdoutQuietly(); }
int BrowserPlatform::stdoutFailureErrno() { return platform::stdoutFailureErrno(); }
int BrowserPlatform::stdoutFailureError() { return platform::stdoutFailureError(); }
void BrowserPlatform::writeStderr(std::string_view bytes) { platform::writeStderr(bytes); }
bool BrowserPlatform::inputHadLineFeedsOnly() { return platform::stdinHadLineFeedsOnly(); }
// The page's module runs on one thread.
calc::FormulaHelpers* BrowserPlatform::formulaHelpers() { return nullptr; }

}  // namespace app
