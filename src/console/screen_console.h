// The screen console: a grid of character cells with attributes, a cursor, a text window that
// scrolls, and a palette. This is a pure model; the platform layer shows it on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_output.h"

namespace console {

constexpr std::uint8_t kTextAttribute = 0x07;
// Tab stops are every eight columns, on the screen and in the typed line.
constexpr int kTabStop = 8;
constexpr std::uint8_t kBackgroundPaletteEntry = 0;
constexpr std::uint8_t kBackgroundColour = 1;
// The largest screen the model holds: cursorColumn runs to W + 1 in eight bits.
constexpr int kMaxScreenWidth = 254;
constexpr int kMaxScreenHeight = 255;
// The rows that scrolled out of the window that the model keeps (the oldest go first), and how
// many scrolls may pass before the display is to be brought in line (so that it takes every row
// before it is dropped).
constexpr int kKeptRows = 2 * kMaxScreenHeight;
constexpr std::uint32_t kScrollsBeforePresenting = kMaxScreenHeight;

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = kTextAttribute;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { Hidden, Underline, Insert };

// What the display offers, read once at start (the platform layer fills it in).
struct DisplayInfo {
    std::uint8_t width = 80;
    std::uint8_t height = 25;
    std::uint8_t cursorRow = 1;     // 1..height
    std::uint8_t cursorColumn = 1;  // 1..width
    bool programmablePalette = true;
    bool outputRedirected = false;
    bool inputRedirected = false;
};

struct ScreenConsole {
    std::uint8_t width = 80;   // W
    std::uint8_t height = 25;  // H
    std::vector<Cell> cells;   // height x width, row by row
    std::uint8_t windowTop = 1;
    std::uint8_t windowBottom = 24;
    std::uint8_t cursorRow = 1;     // 1..H
    std::uint8_t cursorColumn = 1;  // 1..W+1; W+1: the next character wraps
    std::uint8_t textAttribute = kTextAttribute;
    std::uint8_t fillAttribute = kTextAttribute;
    std::uint8_t palette[16] = {};  // colour shown for each colour number
    bool outputRedirected = false;
    bool inputRedirected = false;
    std::uint8_t streamColumn = 1;
    bool firstUseDone = false;
    bool startedOnLastRow = false;
    bool programmablePalette = true;
    bool keyLineShown = false;  // row H shows the function-key line (Ctrl-T), for the rest of the run

    // Shown state that the terminal follows.
    CursorShape cursorShape = CursorShape::Hidden;
    std::uint32_t bellCount = 0;    // bells sounded on the display so far
    std::uint32_t scrollCount = 0;  // window scrolls so far (lets the renderer scroll, not repaint)

    // Where redirected output goes (the platform installs its standard output); without a stream
    // the bytes collect in `streamBytes` (tests read them).
    OutputStream* stream = nullptr;
    std::string streamBytes;

    // The rows that scrolled up out of the window, with their cells (kMaxScreenWidth a row, blank
    // beyond the width they had), newest last, at most kKeptRows: a display takes those it has not
    // shown yet. A ring, allocated at the first scroll.
    std::vector<Cell> scrolledOut;
    int scrolledOutRows = 0;             // rows kept
    int scrolledOutEnd = 0;              // the ring's row after the newest
    std::uint32_t presentedScrolls = 0;  // scrollCount when the display was last brought in line
    std::uint32_t rowsTakenBack = 0;     // kept rows a taller window took back, so far
    // The cells of each row beyond the width, from a wider window, shown again when it widens:
    // height x kMaxScreenWidth, of which columns W + 1 on count (empty: none, the window never
    // narrowed). Blanking a row blanks them too.
    std::vector<Cell> hiddenCells;

    // What changed since a display last showed the screen: every write of a row's cells stamps
    // the row with the next value of changeStamp, so that a display that keeps the stamp it last
    // showed need look only at the rows stamped since. The stamp only grows (64 bits: it never
    // wraps).
    std::vector<std::uint64_t> rowStamps;  // one a row, set with the cells
    std::uint64_t changeStamp = 0;
    void markRowChanged(int row) { rowStamps[static_cast<std::size_t>(row - 1)] = ++changeStamp; }

    // A cell to write (its row counts as changed).
    Cell& cell(int row, int column) {
        markRowChanged(row);
        return cells[static_cast<std::size_t>((row - 1) * width + (column - 1))];
    }
    const Cell& cell(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * width + (column - 1))];
    }
};

// The rows kept of those that scrolled out of the window: how many, and one of them (1: the
// newest), as kMaxScreenWidth cells.
inline int keptRows(const ScreenConsole& screen) { return screen.scrolledOutRows; }
const Cell* scrolledRow(const ScreenConsole& screen, int back);
// Whether enough rows have scrolled out since the display was last brought in line that it is
// to be brought in line now (before the model drops any of them), and the note that it was.
inline bool presentationDue(const ScreenConsole& screen) {
    return screen.scrollCount - screen.presentedScrolls >= kScrollsBeforePresenting;
}
inline void notePresented(ScreenConsole& screen) { screen.presentedScrolls = screen.scrollCount; }

// The standard palette of a text display: colour n shows colour n.
void loadStandardPalette(ScreenConsole& screen);

// Operations (each takes the console explicitly so that tests can use their own).
void openScreen(ScreenConsole& screen, const DisplayInfo& display);
void advanceLine(ScreenConsole& screen);
void scrollWindow(ScreenConsole& screen);
void putChar(ScreenConsole& screen, std::uint8_t byte);
void putText(ScreenConsole& screen, std::string_view text);
void putMessage(ScreenConsole& screen, std::uint16_t id);
void lineEnd(ScreenConsole& screen);
void endInputLine(ScreenConsole& screen);
inline int currentColumn(const ScreenConsole& screen) {
    return screen.outputRedirected ? screen.streamColumn : screen.cursorColumn;
}
inline int screenWidth(const ScreenConsole& screen) { return screen.width; }
void clearScreen(ScreenConsole& screen);
void setPalette(ScreenConsole& screen, std::int16_t attribute, std::int32_t colour);
void restoreScreen(ScreenConsole& screen);
// The display changed its size: the screen becomes width x height (within the bounds of
// openScreen) as if opened at that size with its text kept. The rows keep their cells from the
// top left; when the cursor's row would fall outside the new window, the window first scrolls up
// until it is the window's last row; cells beyond the new width are cut, new cells are blanks in
// the fill attribute; row H is blank (or the function-key line); the cursor stays inside the
// screen (column W + 1 at most). A row keeps its cells beyond a narrower width, hidden, and shows
// them again when the window widens. The rows scrolled out count as scrolls of the window and are kept
// as its scrolled rows are. A taller window takes back up to rowsBack of the kept rows (the rows
// the display brought back into view above the text), newest lowest, when all of them have been
// shown: the text and the cursor move down by as many. Redirected output keeps its own column.
void resizeScreen(ScreenConsole& screen, int width, int height, int rowsBack = 0);

// The operating system's console output on the display (the report, "*Break*", the end prompt): a
// carriage return goes to column 1, a line feed to the next row with the column kept (scrolling
// the window at its bottom, from row H to the window bottom), other bytes are stored as cells.
void writeSystemOutput(ScreenConsole& screen, std::string_view bytes);
// A line end written to redirected standard output besides the console (the report): the cursor
// follows it to column 1 of the next row; on the window bottom the row stays, from row H it is the
// window bottom; nothing scrolls.
void followStreamLineEnd(ScreenConsole& screen);

// Cell operations of the line editor: writing a cell by putChar's rule for any byte (always on
// the screen), stepping back one cell, and the bell.
void writeCell(ScreenConsole& screen, std::uint8_t byte);
void stepBack(ScreenConsole& screen);
void soundBell(ScreenConsole& screen);

// Writes row H as the function-key line when it is shown, blank otherwise; the cursor stays.
void drawKeyLine(ScreenConsole& screen);

}  // namespace console
