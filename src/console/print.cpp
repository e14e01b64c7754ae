// Print items: a text string or the number text of a Single, moved as a whole to the next line
// when it does not fit in the rest of the current one.
#include "console/print.h"

#include "console/number_text.h"

namespace console {

// The column and the width from the console's own rule (inline: asked for every item).
inline void ensureRoom(ScreenConsole& screen, int length) {
    const int column = currentColumn(screen);
    const int width = screenWidth(screen);
    if (column != 1 && length > width - (column - 1)) lineEnd(screen);
}

void printString(ScreenConsole& screen, std::string_view text, PrintEnding ending) {
    ensureRoom(screen, static_cast<int>(text.size()));
    // A blank line puts no text, only its line end.
    if (!text.empty()) putText(screen, text);
    if (ending == PrintEnding::NewLine) lineEnd(screen);
}

void printSingle(ScreenConsole& screen, arith::Single value, PrintEnding ending) {
    char item[16];
    std::size_t length = formatSingle(value, item);
    item[length++] = ' ';
    ensureRoom(screen, static_cast<int>(length));
    putText(screen, std::string_view(item, length));
    if (ending == PrintEnding::NewLine) lineEnd(screen);
}

}  // namespace console
