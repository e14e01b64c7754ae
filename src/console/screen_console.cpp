#include "console/screen_console.h"

#include <algorithm>
#include <cstring>

#include "console/key_line.h"
#include "console/short_copy.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

namespace console {

namespace {

constexpr std::uint8_t kBell = 0x07;

// A row whole, as kMaxScreenWidth cells: its visible cells, then those hidden beyond the width.
void wholeRow(const ScreenConsole& screen, int row, Cell* out) {
    const auto from = screen.cells.begin() + static_cast<std::ptrdiff_t>((row - 1) * screen.width);
    std::copy(from, from + screen.width, out);
    if (screen.hiddenCells.empty()) {
        std::fill(out + screen.width, out + kMaxScreenWidth, Cell{' ', screen.fillAttribute});
    } else {
        const auto hidden =
            screen.hiddenCells.begin() + static_cast<std::ptrdiff_t>((row - 1) * kMaxScreenWidth);
        std::copy(hidden + screen.width, hidden + kMaxScreenWidth, out + screen.width);
    }
}

// Rows firstRow to lastRow count as changed.
void markRowsChanged(ScreenConsole& screen, int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row) screen.markRowChanged(row);
}

// The rows of the screen, every one changed: its cells are new.
void stampAllRows(ScreenConsole& screen) { screen.rowStamps.assign(screen.height, ++screen.changeStamp); }

void blankRows(ScreenConsole& screen, int firstRow, int lastRow) {
    markRowsChanged(screen, firstRow, lastRow);
    const Cell blank{' ', screen.fillAttribute};
    if (!screen.hiddenCells.empty()) {
        std::fill(screen.hiddenCells.begin() + static_cast<std::ptrdiff_t>((firstRow - 1) * kMaxScreenWidth),
                  screen.hiddenCells.begin() + static_cast<std::ptrdiff_t>(lastRow * kMaxScreenWidth), blank);
    }
    auto begin = screen.cells.begin() + static_cast<std::ptrdiff_t>((firstRow - 1) * screen.width);
    auto end = screen.cells.begin() + static_cast<std::ptrdiff_t>(lastRow * screen.width);
    std::fill(begin, end, blank);
}

// A row of the window, about to scroll out of its top, into the kept rows.
void keepRow(ScreenConsole& screen, int row) {
    const auto stride = static_cast<std::size_t>(kMaxScreenWidth);
    if (screen.scrolledOut.empty()) screen.scrolledOut.resize(static_cast<std::size_t>(kKeptRows) * stride);
    wholeRow(
        screen, row,
        screen.scrolledOut.data() + static_cast<std::ptrdiff_t>(screen.scrolledOutEnd) * kMaxScreenWidth);
    screen.scrolledOutEnd = (screen.scrolledOutEnd + 1) % kKeptRows;
    screen.scrolledOutRows = std::min(screen.scrolledOutRows + 1, kKeptRows);
}

// The preparation done once, at the first operation that touches the display.
void prepareDisplay(ScreenConsole& screen) {
    if (screen.firstUseDone) return;
    screen.firstUseDone = true;
    if (screen.startedOnLastRow) scrollWindow(screen);
    if (screen.programmablePalette) loadStandardPalette(screen);
}

// putChar's rule for a character on the screen: wrap first when the last character filled the
// row, store, advance the column.
void storeCharacter(ScreenConsole& screen, std::uint8_t byte) {
    if (screen.cursorColumn > screen.width) advanceLine(screen);
    screen.cell(screen.cursorRow, screen.cursorColumn) = Cell{byte, screen.textAttribute};
    ++screen.cursorColumn;
}

// The bytes that do not fit into the stream's buffer (or all of them, without a stream).
[[gnu::noinline]] void streamThroughWrite(ScreenConsole& screen, std::string_view bytes) {
    if (screen.stream != nullptr) {
        screen.stream->write(bytes.data(), bytes.size());
    } else {
        screen.streamBytes.append(bytes);
    }
}

inline void streamText(ScreenConsole& screen, std::string_view bytes) {
    if (OutputStream* const stream = screen.stream) {
        char* const next = stream->next;
        if (bytes.size() <= static_cast<std::size_t>(stream->end - next)) {
            copyBytes(next, bytes.data(), bytes.size());
            stream->next = next + bytes.size();
            return;
        }
    }
    streamThroughWrite(screen, bytes);
}

void writeStreamByte(ScreenConsole& screen, char byte) {
    if (OutputStream* const stream = screen.stream; stream != nullptr && stream->next != stream->end) {
        *stream->next++ = byte;
        return;
    }
    streamThroughWrite(screen, std::string_view(&byte, 1));
}

void screenControl(ScreenConsole& screen, std::uint8_t byte) {
    const int w = screen.width;
    switch (byte) {
        case kBell:
            soundBell(screen);
            return;
        case 0x09:
            // Spaces up to the next tab stop; a row narrower than a tab stop ends the tab at its
            // end instead of wrapping for ever.
            do {
                storeCharacter(screen, ' ');
            } while ((screen.cursorColumn - 1) % kTabStop != 0 && screen.cursorColumn <= w);
            return;
        case 0x0A:
        case 0x0D:
            advanceLine(screen);
            return;
        case 0x0B:
            screen.cursorRow = screen.windowTop;
            screen.cursorColumn = 1;
            return;
        case 0x0C:
            blankRows(screen, screen.windowTop, screen.windowBottom);
            blankRows(screen, screen.height, screen.height);
            screen.cursorRow = screen.windowTop;
            screen.cursorColumn = 1;
            return;
        case 0x1C:
            if (screen.cursorColumn < w) {
                ++screen.cursorColumn;
            } else if (screen.cursorRow < screen.windowBottom) {
                ++screen.cursorRow;
                screen.cursorColumn = 1;
            } else {
                screen.cursorColumn = static_cast<std::uint8_t>(w);
            }
            return;
        case 0x1D:
            if (screen.cursorColumn > 1) {
                --screen.cursorColumn;
            } else if (screen.cursorRow > screen.windowTop) {
                --screen.cursorRow;
                screen.cursorColumn = static_cast<std::uint8_t>(w);
            }
            return;
        case 0x1E:
            if (screen.cursorRow > screen.windowTop) --screen.cursorRow;
            return;
        case 0x1F:
            if (screen.cursorRow < screen.windowBottom) ++screen.cursorRow;
            return;
        default:
            storeCharacter(screen, byte);
            return;
    }
}

}  // namespace

const Cell* scrolledRow(const ScreenConsole& screen, int back) {
    const int at = ((screen.scrolledOutEnd - back) % kKeptRows + kKeptRows) % kKeptRows;
    return screen.scrolledOut.data() + static_cast<std::ptrdiff_t>(at) * kMaxScreenWidth;
}

void loadStandardPalette(ScreenConsole& screen) {
    for (std::uint8_t i = 0; i < 16; ++i) screen.palette[i] = i;
}

void openScreen(ScreenConsole& screen, const DisplayInfo& display) {
    screen.width = std::max<std::uint8_t>(display.width, 1);
    screen.height = std::max<std::uint8_t>(display.height, 2);
    screen.windowTop = 1;
    screen.windowBottom = static_cast<std::uint8_t>(screen.height - 1);
    screen.textAttribute = kTextAttribute;
    screen.fillAttribute = kTextAttribute;
    screen.cells.assign(static_cast<std::size_t>(screen.width) * screen.height, Cell{' ', kTextAttribute});
    stampAllRows(screen);
    loadStandardPalette(screen);
    screen.programmablePalette = display.programmablePalette;

    screen.cursorRow = std::clamp<std::uint8_t>(display.cursorRow, 1, screen.height);
    screen.cursorColumn = std::clamp<std::uint8_t>(display.cursorColumn, 1, screen.width);
    screen.startedOnLastRow = screen.cursorRow == screen.height;
    if (screen.startedOnLastRow) screen.cursorRow = screen.windowBottom;

    screen.outputRedirected = display.outputRedirected;
    screen.inputRedirected = display.inputRedirected;
    screen.streamColumn = 1;
    screen.firstUseDone = false;
    screen.cursorShape = CursorShape::Hidden;
    screen.bellCount = 0;
    screen.scrollCount = 0;
    screen.scrolledOutRows = 0;
    screen.scrolledOutEnd = 0;
    screen.presentedScrolls = 0;
    screen.rowsTakenBack = 0;
    screen.hiddenCells.clear();
    screen.keyLineShown = false;
    screen.streamBytes.clear();
}

void advanceLine(ScreenConsole& screen) {
    screen.cursorColumn = 1;
    if (screen.cursorRow == screen.windowBottom) {
        scrollWindow(screen);
    } else if (screen.cursorRow >= screen.height) {
        screen.cursorRow = screen.windowBottom;
        scrollWindow(screen);
    } else {
        ++screen.cursorRow;
    }
}

void scrollWindow(ScreenConsole& screen) {
    const int top = screen.windowTop;
    const int bottom = screen.windowBottom;
    if (bottom > top) {
        keepRow(screen, top);
        auto first = screen.cells.begin() + static_cast<std::ptrdiff_t>((top - 1) * screen.width);
        auto last = screen.cells.begin() + static_cast<std::ptrdiff_t>(bottom * screen.width);
        std::copy(first + screen.width, last, first);
        if (!screen.hiddenCells.empty()) {
            const auto hidden =
                screen.hiddenCells.begin() + static_cast<std::ptrdiff_t>((top - 1) * kMaxScreenWidth);
            std::copy(hidden + kMaxScreenWidth,
                      hidden + static_cast<std::ptrdiff_t>((bottom - top + 1) * kMaxScreenWidth), hidden);
        }
        markRowsChanged(screen, top, bottom);
        ++screen.scrollCount;
    }
    blankRows(screen, bottom, bottom);
}

void putChar(ScreenConsole& screen, std::uint8_t byte) {
    if (screen.outputRedirected) {
        writeStreamByte(screen, static_cast<char>(byte));
        ++screen.streamColumn;
        return;
    }
    prepareDisplay(screen);
    if (byte < 0x20) {
        screenControl(screen, byte);
    } else {
        storeCharacter(screen, byte);
    }
}

void putText(ScreenConsole& screen, std::string_view text) {
    if (screen.outputRedirected) {
        streamText(screen, text);
        screen.streamColumn = static_cast<std::uint8_t>(screen.streamColumn + text.size());
        return;
    }
    for (char c : text) putChar(screen, static_cast<std::uint8_t>(c));
}

void putMessage(ScreenConsole& screen, std::uint16_t id) {
    if (const char* text = runtime::messageText(runtime::messageIdOf(id))) putText(screen, text);
}

void lineEnd(ScreenConsole& screen) {
    if (screen.outputRedirected) {
        streamText(screen, "\r\n");
        screen.streamColumn = 1;
        return;
    }
    prepareDisplay(screen);
    advanceLine(screen);
}

void endInputLine(ScreenConsole& screen) {
    lineEnd(screen);
    if (screen.outputRedirected && !screen.inputRedirected) {
        prepareDisplay(screen);
        advanceLine(screen);
    }
}

void clearScreen(ScreenConsole& screen) {
    prepareDisplay(screen);
    blankRows(screen, screen.windowTop, screen.windowBottom);
    blankRows(screen, screen.height, screen.height);
    if (screen.keyLineShown) drawKeyLine(screen);
    screen.cursorRow = screen.windowTop;
    screen.cursorColumn = 1;
}

void setPalette(ScreenConsole& screen, std::int16_t attribute, std::int32_t colour) {
    prepareDisplay(screen);
    if (!screen.programmablePalette) runtime::raiseRunTimeError(runtime::kErrorIllegalFunctionCall);
    // The palette holds the sixteen colours of the text display.
    if (attribute < 0 || attribute > 15 || colour < 0 || colour > 15)
        runtime::raiseRunTimeError(runtime::kErrorIllegalFunctionCall);
    screen.palette[attribute] = static_cast<std::uint8_t>(colour);
}

void restoreScreen(ScreenConsole& screen) {
    if (!screen.firstUseDone) return;
    loadStandardPalette(screen);
    // The cursor is shown again where the output ended; the terminal layer gives it back its own
    // shape.
    screen.cursorShape = CursorShape::Underline;
}

void resizeScreen(ScreenConsole& screen, int width, int height, int rowsBack) {
    const int w = std::clamp(width, 1, kMaxScreenWidth);
    const int h = std::clamp(height, 2, kMaxScreenHeight);
    const int oldWidth = screen.width;
    const int oldBottom = screen.windowBottom;
    if (w == oldWidth && h == screen.height) return;
    const int bottom = h - 1;
    // The rows that scroll up out of the window so that the cursor's row stays in it.
    const int cursorRow = std::min<int>(screen.cursorRow, oldBottom);
    const int shift = std::max(0, cursorRow - bottom);

    for (int row = 1; row <= shift && row <= oldBottom; ++row) keepRow(screen, row);
    // Each row whole at the new size: its visible cells, and those beyond the width hidden (kept
    // once the window narrows).
    const bool hides = !screen.hiddenCells.empty() || w < oldWidth;
    const auto stride = static_cast<std::size_t>(kMaxScreenWidth);
    const Cell blank{' ', screen.fillAttribute};
    std::vector<Cell> cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), blank);
    std::vector<Cell> hidden(hides ? static_cast<std::size_t>(h) * stride : 0, blank);
    Cell whole[kMaxScreenWidth];
    const auto place = [&](int row, const Cell* from) {
        std::copy(from, from + w, cells.begin() + static_cast<std::ptrdiff_t>((row - 1) * w));
        if (hides)
            std::copy(from, from + kMaxScreenWidth,
                      hidden.begin() + static_cast<std::ptrdiff_t>((row - 1) * kMaxScreenWidth));
    };
    // The rows a taller display brought back: the text moves down, the kept rows above it (only
    // when the display has them all, none scrolled out since it was last brought in line).
    const int cursorAfter = std::max(cursorRow - shift, 1);
    const int back = shift > 0 || screen.scrollCount != screen.presentedScrolls
                         ? 0
                         : std::min({rowsBack, screen.scrolledOutRows, bottom - cursorAfter});
    for (int row = 1; row <= back; ++row) place(row, scrolledRow(screen, back - row + 1));
    for (int row = 1 + back; row <= bottom && row - back + shift <= oldBottom; ++row) {
        wholeRow(screen, row - back + shift, whole);
        place(row, whole);
    }
    screen.cells = std::move(cells);
    screen.hiddenCells = std::move(hidden);
    screen.width = static_cast<std::uint8_t>(w);
    screen.height = static_cast<std::uint8_t>(h);
    stampAllRows(screen);
    screen.windowTop = 1;
    screen.windowBottom = static_cast<std::uint8_t>(bottom);
    screen.cursorRow = static_cast<std::uint8_t>(cursorAfter + back);
    screen.scrollCount += static_cast<std::uint32_t>(shift);  // rows that left the window's top
    if (back > 0) {
        screen.scrolledOutEnd = (screen.scrolledOutEnd - back + kKeptRows) % kKeptRows;
        screen.scrolledOutRows -= back;
        screen.rowsTakenBack += static_cast<std::uint32_t>(back);
    }
    screen.cursorColumn = static_cast<std::uint8_t>(std::min<int>(screen.cursorColumn, w + 1));
    if (screen.keyLineShown) drawKeyLine(screen);
}

void writeSystemOutput(ScreenConsole& screen, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '\r') {
            screen.cursorColumn = 1;
        } else if (byte == '\n') {
            // The row moves as a line end moves it; the column stays where it was.
            const std::uint8_t column = screen.cursorColumn;
            advanceLine(screen);
            screen.cursorColumn = column;
        } else {
            storeCharacter(screen, byte);
        }
    }
}

void followStreamLineEnd(ScreenConsole& screen) {
    screen.cursorColumn = 1;
    if (screen.cursorRow == screen.windowBottom) return;
    if (screen.cursorRow > screen.windowBottom) {
        screen.cursorRow = screen.windowBottom;
        return;
    }
    ++screen.cursorRow;
}

void writeCell(ScreenConsole& screen, std::uint8_t byte) {
    prepareDisplay(screen);
    storeCharacter(screen, byte);
}

void stepBack(ScreenConsole& screen) {
    if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
    } else if (screen.cursorRow > screen.windowTop) {
        --screen.cursorRow;
        screen.cursorColumn = screen.width;
    }
}

void soundBell(ScreenConsole& screen) {
    if (screen.outputRedirected) {
        writeStreamByte(screen, static_cast<char>(kBell));
    } else {
        ++screen.bellCount;
    }
}

void drawKeyLine(ScreenConsole& screen) {
    const int row = screen.height;
    for (int column = 1; column <= screen.width; ++column) {
        const KeyLineCell shown =
            screen.keyLineShown ? keyLineCell(column, screen.width) : KeyLineCell{' ', false};
        screen.cell(row, column) =
            shown.legend ? Cell{shown.character, screen.textAttribute} : Cell{' ', screen.fillAttribute};
    }
}

}  // namespace console
