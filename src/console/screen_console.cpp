/*
 * Holds the screen model's state changes: bytes become cells, cursor moves and scrolls, or go to a
 * stream when output is redirected. Text enters through putText and putChar, which hand control
 * codes to screenControl and other bytes to storeCharacter; both reach advanceLine, and on the
 * window's bottom row scrollWindow. Cell writes stamp their row, and rows leaving the window's top
 * go into a ring, so a display can work out from stamps and counters what to redraw. openScreen
 * must run first, since it sizes the cells and row stamps that the rest indexes, and
 * prepareDisplay then does the postponed first-use work once.
 */
#include "console/screen_console.h"

#include <algorithm>
#include <cstring>

#include "console/key_line.h"
#include "console/short_copy.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

namespace console {

namespace {

// Used both ways: the control code that screenControl recognises, and the byte soundBell sends
// down a redirected stream.
constexpr std::uint8_t kBell = 0x07;

}  // namespace

// The operations with the screen's state at hand, and the rules they share (the functions after
// it are the operations' public names).
struct ScreenRules {
    static void markRowChanged(ScreenConsole& screen, int row);
    static Cell& cellAt(ScreenConsole& screen, int row, int column);
    static void wholeRow(const ScreenConsole& screen, int row, Cell* out);
    static void markRowsChanged(ScreenConsole& screen, int firstRow, int lastRow);
    static void stampAllRows(ScreenConsole& screen);
    static void blankRows(ScreenConsole& screen, int firstRow, int lastRow);
    static void keepRow(ScreenConsole& screen, int row);
    static void prepareDisplay(ScreenConsole& screen);
    static void storeCharacter(ScreenConsole& screen, std::uint8_t byte);
    static void streamThroughWrite(ScreenConsole& screen, std::string_view bytes);
    static void streamText(ScreenConsole& screen, std::string_view bytes);
    static void writeStreamByte(ScreenConsole& screen, char byte);
    static void screenControl(ScreenConsole& screen, std::uint8_t byte);
    static const Cell* scrolledRow(const ScreenConsole& screen, int back);
    static void loadStandardPalette(ScreenConsole& screen);
    static void openScreen(ScreenConsole& screen, const DisplayInfo& display);
    static void advanceLine(ScreenConsole& screen);
    static void scrollWindow(ScreenConsole& screen);
    static void putChar(ScreenConsole& screen, std::uint8_t byte);
    static void putText(ScreenConsole& screen, std::string_view text);
    static void putMessage(ScreenConsole& screen, std::uint16_t id);
    static void lineEnd(ScreenConsole& screen);
    static void endInputLine(ScreenConsole& screen);
    static void clearScreen(ScreenConsole& screen);
    static void setPalette(ScreenConsole& screen, std::int16_t attribute, std::int32_t colour);
    static void restoreScreen(ScreenConsole& screen);
    static void resizeScreen(ScreenConsole& screen, int width, int height, int rowsBack);
    static void writeSystemOutput(ScreenConsole& screen, std::string_view bytes);
    static void followStreamLineEnd(ScreenConsole& screen);
    static void writeCell(ScreenConsole& screen, std::uint8_t byte);
    static void stepBack(ScreenConsole& screen);
    static void soundBell(ScreenConsole& screen);
    static void drawKeyLine(ScreenConsole& screen);
    static void setOutputStream(ScreenConsole& screen, OutputStream* stream);
    static void setCell(ScreenConsole& screen, int row, int column, Cell cell);
    static void placeCursor(ScreenConsole& screen, int row, int column);
    static void showKeyLine(ScreenConsole& screen, bool shown);
    static void setAttributes(ScreenConsole& screen, std::uint8_t text, std::uint8_t fill);
};

// A row counts as changed: it is stamped with the next change stamp.
inline void ScreenRules::markRowChanged(ScreenConsole& screen, int row) {
    // The stamp is raised before it is stored, so the row's stamp is greater than a changeStamp
    // read before this write. That is what lets a display find the row by a plain comparison.
    screen.rowStamps_[static_cast<std::size_t>(row - 1)] = ++screen.changeStamp_;
}

// A cell to write (its row counts as changed).
inline Cell& ScreenRules::cellAt(ScreenConsole& screen, int row, int column) {
    // Stamping happens when the reference is handed out, not when it is written, so do not keep
    // the reference for later writes: they would go unseen by a display.
    markRowChanged(screen, row);
    return screen.cells_[static_cast<std::size_t>((row - 1) * screen.width_ + (column - 1))];
}

// A row whole, as kMaxScreenWidth cells: its visible cells, then those hidden beyond the width.
void ScreenRules::wholeRow(const ScreenConsole& screen, int row, Cell* out) {
    // cells_ is packed at the current width, so this offset is right only while width_ still
    // matches the layout of cells_. resizeScreen therefore reads its old rows before it stores the
    // new width.
    const auto from = screen.cells_.begin() + static_cast<std::ptrdiff_t>((row - 1) * screen.width_);
    std::copy(from, from + screen.width_, out);
    if (screen.hiddenCells_.empty()) {
        std::fill(out + screen.width_, out + kMaxScreenWidth, Cell{' ', screen.fillAttribute_});
    } else {
        // hiddenCells_ has a fixed stride of kMaxScreenWidth whatever the width. Its first width_
        // columns may be out of date, because ordinary writes go to cells_ alone, so the copy
        // starts beyond them.
        const auto hidden =
            screen.hiddenCells_.begin() + static_cast<std::ptrdiff_t>((row - 1) * kMaxScreenWidth);
        std::copy(hidden + screen.width_, hidden + kMaxScreenWidth, out + screen.width_);
    }
}

// Rows firstRow to lastRow count as changed.
void ScreenRules::markRowsChanged(ScreenConsole& screen, int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row) markRowChanged(screen, row);
}

// The rows of the screen, every one changed: its cells are new.
void ScreenRules::stampAllRows(ScreenConsole& screen) {
    // The stamp is raised once and shared by all rows. assign also sizes rowStamps_, so height_
    // must already hold the new height when this is called.
    screen.rowStamps_.assign(screen.height_, ++screen.changeStamp_);
}

// Fills both the visible and the hidden cells of the rows with the fill attribute. If the hidden
// ones were left, text that was cleared or scrolled away would reappear when the window widens.
// Both rows are inclusive and count from 1: rows 1 to 24 at width 80 cover cells 0 up to, but not
// including, 1920.
void ScreenRules::blankRows(ScreenConsole& screen, int firstRow, int lastRow) {
    markRowsChanged(screen, firstRow, lastRow);
    const Cell blank{' ', screen.fillAttribute_};
    if (!screen.hiddenCells_.empty()) {
        std::fill(screen.hiddenCells_.begin() + static_cast<std::ptrdiff_t>((firstRow - 1) * kMaxScreenWidth),
                  screen.hiddenCells_.begin() + static_cast<std::ptrdiff_t>(lastRow * kMaxScreenWidth),
                  blank);
    }
    auto begin = screen.cells_.begin() + static_cast<std::ptrdiff_t>((firstRow - 1) * screen.width_);
    auto end = screen.cells_.begin() + static_cast<std::ptrdiff_t>(lastRow * screen.width_);
    std::fill(begin, end, blank);
}

// A row of the window, about to scroll out of its top, into the kept rows.
void ScreenRules::keepRow(ScreenConsole& screen, int row) {
    const auto stride = static_cast<std::size_t>(kMaxScreenWidth);
    // The ring gets its full size at once, so its rows keep their places and scrolledOutEnd_ can
    // be used directly as an index.
    if (screen.scrolledOut_.empty()) screen.scrolledOut_.resize(static_cast<std::size_t>(kKeptRows) * stride);
    wholeRow(
        screen, row,
        screen.scrolledOut_.data() + static_cast<std::ptrdiff_t>(screen.scrolledOutEnd_) * kMaxScreenWidth);
    // The slot just filled was the one after the newest row. Once all kKeptRows (510) slots are in
    // use, that slot held the oldest row, so it is overwritten while the count stays at 510.
    screen.scrolledOutEnd_ = (screen.scrolledOutEnd_ + 1) % kKeptRows;
    screen.scrolledOutRows_ = std::min(screen.scrolledOutRows_ + 1, kKeptRows);
}

// The preparation done once, at the first operation that touches the display.
void ScreenRules::prepareDisplay(ScreenConsole& screen) {
    if (screen.firstUseDone_) return;
    screen.firstUseDone_ = true;
    // openScreen moved a cursor found on row H up to the window bottom; this scroll gives it the
    // empty line it would have had there. It waits until now so that merely opening the screen
    // moves nothing.
    if (screen.startedOnLastRow_) scrollWindow(screen);
    if (screen.programmablePalette_) loadStandardPalette(screen);
}

// putChar's rule for a character on the screen: wrap first when the last character filled the
// row, store, advance the column.
void ScreenRules::storeCharacter(ScreenConsole& screen, std::uint8_t byte) {
    // The wrap is delayed until another character arrives. At width 80 the 80th character lands in
    // column 80 and leaves the cursor at 81; the 81st advances the line first. A row filled
    // exactly at the window bottom thus does not scroll yet, and cellAt is not asked for a column
    // beyond the row.
    if (screen.cursorColumn_ > screen.width_) advanceLine(screen);
    cellAt(screen, screen.cursorRow_, screen.cursorColumn_) = Cell{byte, screen.textAttribute_};
    ++screen.cursorColumn_;
}

// The bytes that do not fit into the stream's buffer (or all of them, without a stream).
[[gnu::noinline]] void ScreenRules::streamThroughWrite(ScreenConsole& screen, std::string_view bytes) {
    if (screen.stream_ != nullptr) {
        screen.stream_->write(bytes.data(), bytes.size());
    } else {
        screen.streamBytes_.append(bytes);
    }
}

// Copies the bytes straight into the stream's buffer when they fit whole, an exact fit included.
// Otherwise the entire text goes to streamThroughWrite; it is not split between the two ways.
inline void ScreenRules::streamText(ScreenConsole& screen, std::string_view bytes) {
    if (OutputStream* const stream = screen.stream_) {
        char* const next = stream->next;
        if (bytes.size() <= static_cast<std::size_t>(stream->end - next)) {
            copyBytes(next, bytes.data(), bytes.size());
            stream->next = next + bytes.size();
            return;
        }
    }
    streamThroughWrite(screen, bytes);
}

void ScreenRules::writeStreamByte(ScreenConsole& screen, char byte) {
    // One free byte is enough here, so the test is only whether next has reached end. A full
    // buffer or no stream falls through to the slower way.
    if (OutputStream* const stream = screen.stream_; stream != nullptr && stream->next != stream->end) {
        *stream->next++ = byte;
        return;
    }
    streamThroughWrite(screen, std::string_view(&byte, 1));
}

// Carries out a control code on the cells and cursor. Its caller putChar has already dealt with
// redirection and first use, so the soundBell call below counts a bell instead of writing a byte.
void ScreenRules::screenControl(ScreenConsole& screen, std::uint8_t byte) {
    const int w = screen.width_;
    switch (byte) {
        case kBell:
            soundBell(screen);
            return;
        case 0x09:
            // Spaces up to the next tab stop; a row narrower than a tab stop ends the tab at its
            // end instead of wrapping for ever.
            do {
                // At least one space is written, even on a tab stop. From column 5 the spaces fill
                // columns 5 to 8 and the cursor stops at 9, as (9 - 1) % 8 is 0; from column 9 it
                // runs on to 17.
                storeCharacter(screen, ' ');
            } while ((screen.cursorColumn_ - 1) % kTabStop != 0 && screen.cursorColumn_ <= w);
            return;
        case 0x0A:
        // Either code alone is a complete line advance, so a CR LF pair sent through putChar
        // advances two rows. writeSystemOutput treats the two codes separately.
        case 0x0D:
            advanceLine(screen);
            return;
        // Goes to the window's top left without blanking anything.
        case 0x0B:
            screen.cursorRow_ = screen.windowTop_;
            screen.cursorColumn_ = 1;
            return;
        case 0x0C:
            // Row H lies below the window, so it needs a call of its own.
            blankRows(screen, screen.windowTop_, screen.windowBottom_);
            blankRows(screen, screen.height_, screen.height_);
            screen.cursorRow_ = screen.windowTop_;
            screen.cursorColumn_ = 1;
            return;
        case 0x1C:
            // Moves right without writing a cell, wrapping to the next row but not scrolling: in
            // the window's last row the cursor stops at column W. A pending wrap at W + 1 in that
            // row is likewise drawn back to W.
            if (screen.cursorColumn_ < w) {
                ++screen.cursorColumn_;
            } else if (screen.cursorRow_ < screen.windowBottom_) {
                ++screen.cursorRow_;
                screen.cursorColumn_ = 1;
            } else {
                screen.cursorColumn_ = static_cast<std::uint8_t>(w);
            }
            return;
        case 0x1D:
            // Moves left, and from column 1 to the end of the row above; at the window's top left
            // it stays. From a pending wrap at W + 1 it lands on column W.
            if (screen.cursorColumn_ > 1) {
                --screen.cursorColumn_;
            } else if (screen.cursorRow_ > screen.windowTop_) {
                --screen.cursorRow_;
                screen.cursorColumn_ = static_cast<std::uint8_t>(w);
            }
            return;
        case 0x1E:
            if (screen.cursorRow_ > screen.windowTop_) --screen.cursorRow_;
            return;
        case 0x1F:
            if (screen.cursorRow_ < screen.windowBottom_) ++screen.cursorRow_;
            return;
        // Codes below 0x20 that have no function here are stored as characters.
        default:
            storeCharacter(screen, byte);
            return;
    }
}

// Finds a kept row by counting back from the newest, with back from 1 to keptRows. The remainder
// is taken twice because it can be negative in C++: with scrolledOutEnd_ at 0 and back 1, -1
// becomes 509, the ring's last slot. The pointer refers into the ring, so a later scroll may
// overwrite the row it shows.
const Cell* ScreenRules::scrolledRow(const ScreenConsole& screen, int back) {
    const int at = ((screen.scrolledOutEnd_ - back) % kKeptRows + kKeptRows) % kKeptRows;
    return screen.scrolledOut_.data() + static_cast<std::ptrdiff_t>(at) * kMaxScreenWidth;
}

void ScreenRules::loadStandardPalette(ScreenConsole& screen) {
    for (std::uint8_t i = 0; i < 16; ++i) screen.palette_[i] = i;
}

void ScreenRules::openScreen(ScreenConsole& screen, const DisplayInfo& display) {
    screen.width_ = std::max<std::uint8_t>(display.width, 1);
    // Two rows at least, so that the window, rows 1 to H - 1, has one even on the smallest
    // display.
    screen.height_ = std::max<std::uint8_t>(display.height, 2);
    screen.windowTop_ = 1;
    screen.windowBottom_ = static_cast<std::uint8_t>(screen.height_ - 1);
    screen.textAttribute_ = kTextAttribute;
    screen.fillAttribute_ = kTextAttribute;
    screen.cells_.assign(static_cast<std::size_t>(screen.width_) * screen.height_, Cell{' ', kTextAttribute});
    // Needs height_ set above. changeStamp_ is not put back to zero on opening, so stamps a
    // display kept from an earlier opening remain older than the new ones.
    stampAllRows(screen);
    loadStandardPalette(screen);
    screen.programmablePalette_ = display.programmablePalette;

    screen.cursorRow_ = std::clamp<std::uint8_t>(display.cursorRow, 1, screen.height_);
    screen.cursorColumn_ = std::clamp<std::uint8_t>(display.cursorColumn, 1, screen.width_);
    screen.startedOnLastRow_ = screen.cursorRow_ == screen.height_;
    // With 25 rows and the cursor found on row 25, the cursor is set to row 24 and the flag leaves
    // the matching scroll to prepareDisplay.
    if (screen.startedOnLastRow_) screen.cursorRow_ = screen.windowBottom_;

    screen.outputRedirected_ = display.outputRedirected;
    screen.inputRedirected_ = display.inputRedirected;
    screen.streamColumn_ = 1;
    screen.firstUseDone_ = false;
    screen.cursorShape_ = CursorShape::Hidden;
    screen.bellCount_ = 0;
    screen.scrollCount_ = 0;
    // Resetting the count and the end is enough to empty the ring; its storage stays for reuse.
    screen.scrolledOutRows_ = 0;
    screen.scrolledOutEnd_ = 0;
    screen.presentedScrolls_ = 0;
    screen.rowsTakenBack_ = 0;
    screen.hiddenCells_.clear();
    screen.keyLineShown_ = false;
    screen.streamBytes_.clear();
}

// Chooses between moving down and scrolling. On the window bottom the cursor's row number stays
// and the text moves under it; row H, which placeCursor can reach, is brought back to the window
// bottom first. Setting column 1 also drops a pending wrap.
void ScreenRules::advanceLine(ScreenConsole& screen) {
    screen.cursorColumn_ = 1;
    if (screen.cursorRow_ == screen.windowBottom_) {
        scrollWindow(screen);
    } else if (screen.cursorRow_ >= screen.height_) {
        screen.cursorRow_ = screen.windowBottom_;
        scrollWindow(screen);
    } else {
        ++screen.cursorRow_;
    }
}

// Saves the top row before the copy overwrites it, then moves the rest up and blanks the bottom
// row. In a one-row window nothing is kept and scrollCount_ does not grow, so the counter rises
// only together with a row entering the ring.
void ScreenRules::scrollWindow(ScreenConsole& screen) {
    const int top = screen.windowTop_;
    const int bottom = screen.windowBottom_;
    if (bottom > top) {
        keepRow(screen, top);
        auto first = screen.cells_.begin() + static_cast<std::ptrdiff_t>((top - 1) * screen.width_);
        auto last = screen.cells_.begin() + static_cast<std::ptrdiff_t>(bottom * screen.width_);
        // Source and target overlap; copying forwards is right because the target begins one row
        // before the source.
        std::copy(first + screen.width_, last, first);
        // Hidden cells move along with their rows; otherwise a later widening would join the start
        // of one line to the end of another.
        if (!screen.hiddenCells_.empty()) {
            const auto hidden =
                screen.hiddenCells_.begin() + static_cast<std::ptrdiff_t>((top - 1) * kMaxScreenWidth);
            std::copy(hidden + kMaxScreenWidth,
                      hidden + static_cast<std::ptrdiff_t>((bottom - top + 1) * kMaxScreenWidth), hidden);
        }
        markRowsChanged(screen, top, bottom);
        ++screen.scrollCount_;
    }
    blankRows(screen, bottom, bottom);
}

void ScreenRules::putChar(ScreenConsole& screen, std::uint8_t byte) {
    if (screen.outputRedirected_) {
        writeStreamByte(screen, static_cast<char>(byte));
        // Counts bytes, control codes included; only lineEnd and openScreen set the column back to
        // 1.
        ++screen.streamColumn_;
        return;
    }
    prepareDisplay(screen);
    if (byte < 0x20) {
        screenControl(screen, byte);
    } else {
        storeCharacter(screen, byte);
    }
}

void ScreenRules::putText(ScreenConsole& screen, std::string_view text) {
    if (screen.outputRedirected_) {
        streamText(screen, text);
        // Gives the same column as putChar called byte by byte, the eight-bit wrap included: from
        // column 10, a text of 5 bytes leads to 15.
        screen.streamColumn_ = static_cast<std::uint8_t>(screen.streamColumn_ + text.size());
        return;
    }
    for (char c : text) putChar(screen, static_cast<std::uint8_t>(c));
}

void ScreenRules::putMessage(ScreenConsole& screen, std::uint16_t id) {
    if (const char* text = runtime::messageText(runtime::messageIdOf(id))) putText(screen, text);
}

void ScreenRules::lineEnd(ScreenConsole& screen) {
    if (screen.outputRedirected_) {
        streamText(screen, "\r\n");
        screen.streamColumn_ = 1;
        return;
    }
    prepareDisplay(screen);
    advanceLine(screen);
}

void ScreenRules::endInputLine(ScreenConsole& screen) {
    lineEnd(screen);
    // lineEnd has only written CR LF to the stream here, while the typed line stands on the
    // screen, so the screen's cursor needs its own advance. With input redirected as well, the
    // screen is left alone.
    if (screen.outputRedirected_ && !screen.inputRedirected_) {
        prepareDisplay(screen);
        advanceLine(screen);
    }
}

void ScreenRules::clearScreen(ScreenConsole& screen) {
    // A scroll still owed from opening must happen before the blanking, so that the top row enters
    // the kept rows with its text rather than as a blank.
    prepareDisplay(screen);
    blankRows(screen, screen.windowTop_, screen.windowBottom_);
    blankRows(screen, screen.height_, screen.height_);
    if (screen.keyLineShown_) drawKeyLine(screen);
    screen.cursorRow_ = screen.windowTop_;
    screen.cursorColumn_ = 1;
}

void ScreenRules::setPalette(ScreenConsole& screen, std::int16_t attribute, std::int32_t colour) {
    // Comes before the checks, so even a call that ends in an error counts as the display's first
    // use.
    prepareDisplay(screen);
    if (!screen.programmablePalette_) runtime::raiseRunTimeError(runtime::kErrorIllegalFunctionCall);
    // The palette holds the sixteen colours of the text display.
    if (attribute < 0 || attribute > 15 || colour < 0 || colour > 15)
        runtime::raiseRunTimeError(runtime::kErrorIllegalFunctionCall);
    screen.palette_[attribute] = static_cast<std::uint8_t>(colour);
}

void ScreenRules::restoreScreen(ScreenConsole& screen) {
    // A run that did not use the display leaves palette and cursor shape as they were.
    if (!screen.firstUseDone_) return;
    loadStandardPalette(screen);
    // The cursor is shown again where the output ended; the terminal layer gives it back its own
    // shape.
    screen.cursorShape_ = CursorShape::Underline;
}

// Builds the new grid beside the old one and swaps it in at the end, since wholeRow, keepRow and
// scrolledRow need the old cells and width. The rows either shift up to keep the cursor in a lower
// window, or move down under rows taken back from the ring, never both.
void ScreenRules::resizeScreen(ScreenConsole& screen, int width, int height, int rowsBack) {
    const int w = std::clamp(width, 1, kMaxScreenWidth);
    const int h = std::clamp(height, 2, kMaxScreenHeight);
    const int oldWidth = screen.width_;
    const int oldBottom = screen.windowBottom_;
    if (w == oldWidth && h == screen.height_) return;
    const int bottom = h - 1;
    // The rows that scroll up out of the window so that the cursor's row stays in it.
    const int cursorRow = std::min<int>(screen.cursorRow_, oldBottom);
    // From 25 rows to 20 with the cursor on row 24, the new window bottom is 19 and shift is 5:
    // rows 1 to 5 go to the ring, old row 6 becomes row 1, and the cursor ends on row 19.
    const int shift = std::max(0, cursorRow - bottom);

    for (int row = 1; row <= shift && row <= oldBottom; ++row) keepRow(screen, row);
    // Each row whole at the new size: its visible cells, and those beyond the width hidden (kept
    // once the window narrows).
    const bool hides = !screen.hiddenCells_.empty() || w < oldWidth;
    const auto stride = static_cast<std::size_t>(kMaxScreenWidth);
    const Cell blank{' ', screen.fillAttribute_};
    std::vector<Cell> cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), blank);
    std::vector<Cell> hidden(hides ? static_cast<std::size_t>(h) * stride : 0, blank);
    Cell whole[kMaxScreenWidth];
    const auto place = [&](int row, const Cell* from) {
        // The visible part is cut at the new width, while the hidden copy takes the full row, so
        // columns cut off now can be found again.
        std::copy(from, from + w, cells.begin() + static_cast<std::ptrdiff_t>((row - 1) * w));
        if (hides)
            std::copy(from, from + kMaxScreenWidth,
                      hidden.begin() + static_cast<std::ptrdiff_t>((row - 1) * kMaxScreenWidth));
    };
    // The rows a taller display brought back: the text moves down, the kept rows above it (only
    // when the display has them all, none scrolled out since it was last brought in line).
    const int cursorAfter = std::max(cursorRow - shift, 1);
    // Rows are taken back only if the display has shown all scrolls; otherwise it would still
    // expect those rows as scrolled out. The last limit keeps the cursor inside the window. From
    // 25 rows to 30, cursor on row 24, rowsBack 5 and 10 rows kept: min(5, 10, 29 - 24) gives 5.
    const int back = shift > 0 || screen.scrollCount_ != screen.presentedScrolls_
                         ? 0
                         : std::min({rowsBack, screen.scrolledOutRows_, bottom - cursorAfter});
    // The oldest of the returned rows goes on top: with back 5, row 1 takes the fifth newest and
    // row 5 the newest.
    for (int row = 1; row <= back; ++row) place(row, scrolledRow(screen, back - row + 1));
    // Maps new rows to old ones, at most one of back and shift being nonzero: with back 5, row 6
    // takes old row 1. Old row H is not copied, so function-key text does not slip into the
    // window.
    for (int row = 1 + back; row <= bottom && row - back + shift <= oldBottom; ++row) {
        wholeRow(screen, row - back + shift, whole);
        place(row, whole);
    }
    screen.cells_ = std::move(cells);
    screen.hiddenCells_ = std::move(hidden);
    screen.width_ = static_cast<std::uint8_t>(w);
    screen.height_ = static_cast<std::uint8_t>(h);
    // Has to follow the new height_, which sets how many stamps there are.
    stampAllRows(screen);
    screen.windowTop_ = 1;
    screen.windowBottom_ = static_cast<std::uint8_t>(bottom);
    screen.cursorRow_ = static_cast<std::uint8_t>(cursorAfter + back);
    // Lets a display treat the shifted rows as ordinary scrolls and fetch them from the ring.
    screen.scrollCount_ += static_cast<std::uint32_t>(shift);  // rows that left the window's top
    if (back > 0) {
        // Removes the newest rows, which are now on the screen again, by moving the end backwards;
        // kKeptRows is added to keep the index from going negative, so end 2 with back 5 gives
        // 507.
        screen.scrolledOutEnd_ = (screen.scrolledOutEnd_ - back + kKeptRows) % kKeptRows;
        screen.scrolledOutRows_ -= back;
        screen.rowsTakenBack_ += static_cast<std::uint32_t>(back);
    }
    // A cursor at column 60 of a screen narrowed to 40 ends at 41, the pending wrap, so the next
    // character starts a new row instead of overwriting column 40.
    screen.cursorColumn_ = static_cast<std::uint8_t>(std::min<int>(screen.cursorColumn_, w + 1));
    if (screen.keyLineShown_) drawKeyLine(screen);
}

// Writes to the cells whether or not output is redirected. Unlike in putChar, CR and LF are
// separate movements and other control codes have no function but are stored as cells.
void ScreenRules::writeSystemOutput(ScreenConsole& screen, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '\r') {
            screen.cursorColumn_ = 1;
        } else if (byte == '\n') {
            // The row moves as a line end moves it; the column stays where it was.
            const std::uint8_t column = screen.cursorColumn_;
            advanceLine(screen);
            screen.cursorColumn_ = column;
        } else {
            storeCharacter(screen, byte);
        }
    }
}

// Changes the cursor alone: no cell is written, no row stamped and no scroll counted, so the
// window bottom is simply the lowest row it reaches.
void ScreenRules::followStreamLineEnd(ScreenConsole& screen) {
    screen.cursorColumn_ = 1;
    if (screen.cursorRow_ == screen.windowBottom_) return;
    if (screen.cursorRow_ > screen.windowBottom_) {
        screen.cursorRow_ = screen.windowBottom_;
        return;
    }
    ++screen.cursorRow_;
}

// Skips both the redirection test and the control codes, so a byte below 0x20 also appears as a
// cell.
void ScreenRules::writeCell(ScreenConsole& screen, std::uint8_t byte) {
    prepareDisplay(screen);
    storeCharacter(screen, byte);
}

// Only moves; the cell stepped onto keeps its character. From the pending wrap at W + 1 it lands
// on the last character written, and at the window's top left it does nothing.
void ScreenRules::stepBack(ScreenConsole& screen) {
    if (screen.cursorColumn_ > 1) {
        --screen.cursorColumn_;
    } else if (screen.cursorRow_ > screen.windowTop_) {
        --screen.cursorRow_;
        screen.cursorColumn_ = screen.width_;
    }
}

void ScreenRules::soundBell(ScreenConsole& screen) {
    // Reached by direct calls, as putChar sends a redirected bell byte to the stream itself. Here
    // streamColumn_ is left unchanged.
    if (screen.outputRedirected_) {
        writeStreamByte(screen, static_cast<char>(kBell));
    } else {
        ++screen.bellCount_;
    }
}

// Serves for hiding as well as showing: with the flag off each cell of row H becomes a blank in
// the fill attribute. Legend cells take the text attribute, which sets them off when the two
// attributes differ.
void ScreenRules::drawKeyLine(ScreenConsole& screen) {
    const int row = screen.height_;
    for (int column = 1; column <= screen.width_; ++column) {
        const KeyLineCell shown =
            screen.keyLineShown_ ? keyLineCell(column, screen.width_) : KeyLineCell{' ', false};
        cellAt(screen, row, column) =
            shown.legend ? Cell{shown.character, screen.textAttribute_} : Cell{' ', screen.fillAttribute_};
    }
}

void ScreenRules::setOutputStream(ScreenConsole& screen, OutputStream* stream) { screen.stream_ = stream; }

void ScreenRules::setCell(ScreenConsole& screen, int row, int column, Cell cell) {
    // There is no range check: the caller keeps row within 1 to H and column within 1 to W. The
    // row is stamped, so a display picks the cell up.
    cellAt(screen, row, column) = cell;
}

void ScreenRules::placeCursor(ScreenConsole& screen, int row, int column) {
    screen.cursorRow_ = static_cast<std::uint8_t>(std::clamp(row, 1, static_cast<int>(screen.height_)));
    // W + 1 is allowed on purpose, so that a saved pending wrap can be put back; the next
    // character then wraps.
    screen.cursorColumn_ =
        static_cast<std::uint8_t>(std::clamp(column, 1, static_cast<int>(screen.width_) + 1));
}

void ScreenRules::showKeyLine(ScreenConsole& screen, bool shown) {
    // The flag must be set first, because drawKeyLine reads it to choose between legend and
    // blanks.
    screen.keyLineShown_ = shown;
    drawKeyLine(screen);
}

void ScreenRules::setAttributes(ScreenConsole& screen, std::uint8_t text, std::uint8_t fill) {
    screen.textAttribute_ = text;
    screen.fillAttribute_ = fill;
}

// From here on each function only forwards. Calls among the rules above find the members of
// ScreenRules first, so a change made in a forwarder would not affect, say, the advanceLine that
// putChar reaches; behaviour belongs in ScreenRules, which is also the friend with access to the
// private state.
const Cell* scrolledRow(const ScreenConsole& screen, int back) {
    return ScreenRules::scrolledRow(screen, back);
}
void loadStandardPalette(ScreenConsole& screen) { ScreenRules::loadStandardPalette(screen); }
void openScreen(ScreenConsole& screen, const DisplayInfo& display) {
    ScreenRules::openScreen(screen, display);
}
void advanceLine(ScreenConsole& screen) { ScreenRules::advanceLine(screen); }
void scrollWindow(ScreenConsole& screen) { ScreenRules::scrollWindow(screen); }
void putChar(ScreenConsole& screen, std::uint8_t byte) { ScreenRules::putChar(screen, byte); }
void putText(ScreenConsole& screen, std::string_view text) { ScreenRules::putText(screen, text); }
void putMessage(ScreenConsole& screen, std::uint16_t id) { ScreenRules::putMessage(screen, id); }
void lineEnd(ScreenConsole& screen) { ScreenRules::lineEnd(screen); }
void endInputLine(ScreenConsole& screen) { ScreenRules::endInputLine(screen); }
void clearScreen(ScreenConsole& screen) { ScreenRules::clearScreen(screen); }
void setPalette(ScreenConsole& screen, std::int16_t attribute, std::int32_t colour) {
    ScreenRules::setPalette(screen, attribute, colour);
}
void restoreScreen(ScreenConsole& screen) { ScreenRules::restoreScreen(screen); }
void resizeScreen(ScreenConsole& screen, int width, int height, int rowsBack) {
    ScreenRules::resizeScreen(screen, width, height, rowsBack);
}
void writeSystemOutput(ScreenConsole& screen, std::string_view bytes) {
    ScreenRules::writeSystemOutput(screen, bytes);
}
void followStreamLineEnd(ScreenConsole& screen) { ScreenRules::followStreamLineEnd(screen); }
void writeCell(ScreenConsole& screen, std::uint8_t byte) { ScreenRules::writeCell(screen, byte); }
void stepBack(ScreenConsole& screen) { ScreenRules::stepBack(screen); }
void soundBell(ScreenConsole& screen) { ScreenRules::soundBell(screen); }
void setOutputStream(ScreenConsole& screen, OutputStream* stream) {
    ScreenRules::setOutputStream(screen, stream);
}
void setCell(ScreenConsole& screen, int row, int column, Cell cell) {
    ScreenRules::setCell(screen, row, column, cell);
}
void placeCursor(ScreenConsole& screen, int row, int column) {
    ScreenRules::placeCursor(screen, row, column);
}
void showKeyLine(ScreenConsole& screen, bool shown) { ScreenRules::showKeyLine(screen, shown); }
void setAttributes(ScreenConsole& screen, std::uint8_t text, std::uint8_t fill) {
    ScreenRules::setAttributes(screen, text, fill);
}

}  // namespace console
