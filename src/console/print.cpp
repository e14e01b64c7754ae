// Not built yet: filled in by its module's work.
#include "console/print.h"
#include <stdexcept>

void ensureRoom(ScreenConsole&, int) { throw std::logic_error("ensureRoom"); }
void printString(ScreenConsole&, std::string_view, PrintEnding) { throw std::logic_error("printString"); }
void printSingle(ScreenConsole&, Single, PrintEnding) { throw std::logic_error("printSingle"); }
