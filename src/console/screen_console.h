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

// The screen console: the one screen model through which prompts, echo, results and messages are
// written, and which a display shows. Its state is its own: the layers above read it through the
// accessors and change it only through the operations declared after the class, which hold the
// cursor, line-advance, scrolling and change rules in one place. A screen is used after
// openScreen (before it, it holds no cells).
class ScreenConsole {
  public:
    // The size, W x H, and the text window, rows windowTop to windowBottom (1 to H - 1): output
    // scrolls within it and never moves the cursor to row H.
    std::uint8_t width() const { return width_; }
    std::uint8_t height() const { return height_; }
    std::uint8_t windowTop() const { return windowTop_; }
    std::uint8_t windowBottom() const { return windowBottom_; }
    // The cursor: row 1..H, column 1..W + 1 (W + 1: the last character went into column W and the
    // next one wraps), and the shape the display shows it in.
    std::uint8_t cursorRow() const { return cursorRow_; }
    std::uint8_t cursorColumn() const { return cursorColumn_; }
    CursorShape cursorShape() const { return cursorShape_; }
    // The attribute of every character written, and that of cells blanked by clearing and
    // scrolling (kTextAttribute both unless setAttributes changed them).
    std::uint8_t textAttribute() const { return textAttribute_; }
    std::uint8_t fillAttribute() const { return fillAttribute_; }
    // The colour shown for each of the sixteen colour numbers of an attribute, and whether the
    // display lets the program change it.
    const std::uint8_t* palette() const { return palette_; }
    bool programmablePalette() const { return programmablePalette_; }

    // A cell (the cells of a row lie side by side), and every cell, H x W, row by row.
    const Cell& cell(int row, int column) const {
        return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
    }
    const std::vector<Cell>& cells() const { return cells_; }

    // Whether standard output and standard input are other than the display (as openScreen found
    // them), and the column counted on the redirected output stream (from 1).
    bool outputRedirected() const { return outputRedirected_; }
    bool inputRedirected() const { return inputRedirected_; }
    std::uint8_t streamColumn() const { return streamColumn_; }
    // Where redirected output goes (setOutputStream); without a stream its bytes collect in
    // streamBytes.
    OutputStream* outputStream() const { return stream_; }
    const std::string& streamBytes() const { return streamBytes_; }

    // Whether the cursor stood on row H when the screen was opened, and whether the first operation
    // that touched the display has prepared it (the standard palette loaded; the window scrolled
    // once when the cursor started on row H).
    bool startedOnLastRow() const { return startedOnLastRow_; }
    bool firstUseDone() const { return firstUseDone_; }
    // Whether row H shows the function-key line (Ctrl-T).
    bool keyLineShown() const { return keyLineShown_; }

    // What a display follows: the bells sounded on the display so far; the window's scrolls so far
    // (a display scrolls rather than repaints, and shows the rows that scrolled out: keptRows,
    // scrolledRow); the kept rows that a taller window took back so far.
    std::uint32_t bellCount() const { return bellCount_; }
    std::uint32_t scrollCount() const { return scrollCount_; }
    std::uint32_t rowsTakenBack() const { return rowsTakenBack_; }
    // What changed since a display last showed the screen: every write of a row's cells stamps the
    // row with the next value of changeStamp, so that a display that keeps the stamp it last showed
    // need look only at the rows stamped since. The stamp only grows (64 bits: it never wraps).
    std::uint64_t changeStamp() const { return changeStamp_; }
    std::uint64_t rowStamp(int row) const { return rowStamps_[static_cast<std::size_t>(row - 1)]; }

  private:
    friend struct ScreenRules;  // the rules of the operations, defined with them
    friend int keptRows(const ScreenConsole& screen);
    friend bool presentationDue(const ScreenConsole& screen);
    friend void notePresented(ScreenConsole& screen);
    friend void setCursorShape(ScreenConsole& screen, CursorShape shape);

    std::uint8_t width_ = 80;
    std::uint8_t height_ = 25;
    std::vector<Cell> cells_;  // height x width, row by row
    std::uint8_t windowTop_ = 1;
    std::uint8_t windowBottom_ = 24;
    std::uint8_t cursorRow_ = 1;
    std::uint8_t cursorColumn_ = 1;
    std::uint8_t textAttribute_ = kTextAttribute;
    std::uint8_t fillAttribute_ = kTextAttribute;
    std::uint8_t palette_[16] = {};
    bool outputRedirected_ = false;
    bool inputRedirected_ = false;
    std::uint8_t streamColumn_ = 1;
    bool firstUseDone_ = false;
    bool startedOnLastRow_ = false;
    bool programmablePalette_ = true;
    bool keyLineShown_ = false;  // for the rest of the run, once shown
    CursorShape cursorShape_ = CursorShape::Hidden;
    std::uint32_t bellCount_ = 0;
    std::uint32_t scrollCount_ = 0;

    OutputStream* stream_ = nullptr;
    std::string streamBytes_;

    // The rows that scrolled up out of the window, with their cells (kMaxScreenWidth a row, blank
    // beyond the width they had), newest last, at most kKeptRows: a display takes those it has not
    // shown yet. A ring, allocated at the first scroll.
    std::vector<Cell> scrolledOut_;
    int scrolledOutRows_ = 0;             // rows kept
    int scrolledOutEnd_ = 0;              // the ring's row after the newest
    std::uint32_t presentedScrolls_ = 0;  // scrollCount when the display was last brought in line
    std::uint32_t rowsTakenBack_ = 0;
    // The cells of each row beyond the width, from a wider window, shown again when it widens:
    // height x kMaxScreenWidth, of which columns W + 1 on count (empty: none, the window never
    // narrowed). Blanking a row blanks them too.
    std::vector<Cell> hiddenCells_;

    std::vector<std::uint64_t> rowStamps_;  // one a row, set with the cells
    std::uint64_t changeStamp_ = 0;
};

// The rows kept of those that scrolled out of the window: how many, and one of them (1: the
// newest), as kMaxScreenWidth cells.
inline int keptRows(const ScreenConsole& screen) { return screen.scrolledOutRows_; }
const Cell* scrolledRow(const ScreenConsole& screen, int back);
// Whether enough rows have scrolled out since the display was last brought in line that it is to
// be brought in line now (before the model drops any of them), and the note that it was.
inline bool presentationDue(const ScreenConsole& screen) {
    return screen.scrollCount_ - screen.presentedScrolls_ >= kScrollsBeforePresenting;
}
inline void notePresented(ScreenConsole& screen) { screen.presentedScrolls_ = screen.scrollCount_; }

// The operations. Each takes the screen explicitly, so that tests can use their own.

// Opens the screen on the display: its size (at least 1 x 2), the window rows 1 to H - 1, the
// attributes kTextAttribute, the standard palette, the cursor where the display has it (on row H:
// to the window bottom, and the window scrolls once at the first use), the redirection found.
// Changes nothing that a display shows; the screen starts with every cell blank.
void openScreen(ScreenConsole& screen, const DisplayInfo& display);
// Redirected output goes to `stream` from now on (nullptr: into streamBytes).
void setOutputStream(ScreenConsole& screen, OutputStream* stream);

// The standard palette of a text display: colour n shows colour n.
void loadStandardPalette(ScreenConsole& screen);

// The line advance: the cursor to column 1 of the next row; on the window bottom the window
// scrolls, from row H the cursor goes to the window bottom and the window scrolls. The new row is
// not blanked.
void advanceLine(ScreenConsole& screen);
// The window's rows move up one row, the top one into the kept rows; the bottom row becomes blank
// (a window of one row is blanked); row H stays.
void scrollWindow(ScreenConsole& screen);
// A character at the cursor, or the control function of a control code; on redirected output a
// byte of the stream.
void putChar(ScreenConsole& screen, std::uint8_t byte);
void putText(ScreenConsole& screen, std::string_view text);
// The text of a message of the message table (nothing for an id the table lacks).
void putMessage(ScreenConsole& screen, std::uint16_t id);
// The end of a line: CR LF on redirected output, else a line advance (also from the pending wrap
// of column W + 1: the wrap and the line end are one advance).
void lineEnd(ScreenConsole& screen);
// The line end after a typed line: lineEnd, and with output redirected but input from the
// keyboard one more advance on the screen, where the line was echoed.
void endInputLine(ScreenConsole& screen);
// The column at which the next character goes (the stream's on redirected output), and W.
inline int currentColumn(const ScreenConsole& screen) {
    return screen.outputRedirected() ? screen.streamColumn() : screen.cursorColumn();
}
inline int screenWidth(const ScreenConsole& screen) { return screen.width(); }
// Blanks the window and row H (or redraws the function-key line there), the cursor to the
// window's top left.
void clearScreen(ScreenConsole& screen);
// Palette entry `attribute` shows `colour`: run-time error 5 on a display without a programmable
// palette, or for an entry or colour outside 0..15.
void setPalette(ScreenConsole& screen, std::int16_t attribute, std::int32_t colour);
// The end of the run: once the display was used, the standard palette again and the cursor shown
// where the output ended.
void restoreScreen(ScreenConsole& screen);
// The display changed its size: the screen becomes width x height (within the bounds of
// openScreen) as if opened at that size with its text kept. The rows keep their cells from the
// top left; when the cursor's row would fall outside the new window, the window first scrolls up
// until it is the window's last row; cells beyond the new width are cut, new cells are blanks in
// the fill attribute; row H is blank (or the function-key line); the cursor stays inside the
// screen (column W + 1 at most). A row keeps its cells beyond a narrower width, hidden, and shows
// them again when the window widens. The rows scrolled out count as scrolls of the window and are
// kept as its scrolled rows are. A taller window takes back up to rowsBack of the kept rows (the
// rows the display brought back into view above the text), newest lowest, when all of them have
// been shown: the text and the cursor move down by as many. Redirected output keeps its own column.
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
// Stores a cell at (row, column) of the screen, row H included; the cursor stays.
void setCell(ScreenConsole& screen, int row, int column, Cell cell);
// The cursor to (row, column), kept within rows 1..H and columns 1..W + 1.
void placeCursor(ScreenConsole& screen, int row, int column);
// The shape in which the display shows the cursor.
inline void setCursorShape(ScreenConsole& screen, CursorShape shape) { screen.cursorShape_ = shape; }
// Shows or hides the function-key line on row H (blank when hidden); the cursor stays.
void showKeyLine(ScreenConsole& screen, bool shown);
// The attributes of the characters written and of the cells blanked from now on.
void setAttributes(ScreenConsole& screen, std::uint8_t text, std::uint8_t fill);

}  // namespace console
