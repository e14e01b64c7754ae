// Not built yet: filled in by its module's work.
#include "platform/keyboard.h"
void openKeyboard(ScreenConsole&) {}
void flushKeyboard() {}
void waitForAnyKey() {}
