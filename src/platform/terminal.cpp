// Not built yet: filled in by its module's work.
#include "platform/terminal.h"
#include <stdexcept>

DisplayInfo openTerminal() { throw std::logic_error("openTerminal"); }
int keyboardFd() { return -1; }
void presentScreen(const ScreenConsole&) {}
void restoreTerminal(const ScreenConsole&) {}
void emergencyRestoreTerminal() {}
void consoleWrite(ScreenConsole&, std::string_view) {}
