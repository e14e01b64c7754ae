// Print items: text strings and Singles, each followed directly by the next output or by a line end.
#pragma once

#include <string_view>

#include "arith/single.h"
#include "console/screen_console.h"

namespace console {

enum class PrintEnding { Continue, NewLine };

void printString(ScreenConsole& screen, std::string_view text, PrintEnding ending);
void printSingle(ScreenConsole& screen, arith::Single value, PrintEnding ending);

}  // namespace console
