#include "platform/terminal_render.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// PC colour numbers (blue in bit 0, green in bit 1, red in bit 2) to the ANSI order (red in
// bit 0, green in bit 1, blue in bit 2).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The decimal digits of a number that is not negative, last digit first; returns how many.
int reversedDigits(int value, char (&digits)[12]) {
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    return n;
}

void appendNumber(std::string& out, int value) {
    char digits[12];
    for (int n = reversedDigits(value, digits); n > 0;) out.push_back(digits[--n]);
}

int numberLength(int value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

std::uint8_t shownColours(const console::ScreenConsole& screen, std::uint8_t attribute) {
    const int fg = screen.palette()[attribute & 0x0F] & 0x0F;
    const int bg = screen.palette()[(attribute >> 4) & 0x07] & 0x0F;
    return static_cast<std::uint8_t>(fg | (bg << 4));
}

// A PC colour number as the terminal's colour number (8-15 the bright ones).
int terminalColour(int colour) { return (colour & 8) + kAnsiColour[colour & 7]; }

// The Alt keys as Esc and the key: the terminal's own setting saved (once), the mode set, and the
// saved setting put back.
constexpr const char* kEscapeAltSave = "\x1b[?1036s";
constexpr const char* kEscapeAltOn = "\x1b[?1036h";
constexpr const char* kEscapeAltRestore = "\x1b[?1036r";

// One rendering pass: the renderer's knowledge of the terminal and the bytes that change it.
class Pass {
  public:
    Pass(TerminalRenderer& r, std::string& out) : r_(r), caps_(*r.caps), out_(out) {}

    void hideCursor() {
        if (r_.cursorVisible && !caps_.hideCursor.empty()) {
            out_ += caps_.hideCursor;
            r_.cursorVisible = false;
        }
        r_.touched = true;
    }

    // Shows the cursor in a shape. The shape sequence (Ss) leaves the cursor's visibility alone;
    // cnorm and cvvis show it as they set the shape, so cnorm comes first, then cvvis for the
    // block.
    void showCursor(int shape) {
        if (caps_.shapeSequence) {
            if (r_.shape != shape) {
                out_ += shape == kInsertShape ? caps_.insertCursor : caps_.normalCursor;
                r_.shape = shape;
            }
            if (!r_.cursorVisible) out_ += caps_.showCursor;
        } else if (!caps_.insertCursor.empty()) {
            if (r_.shape != shape || !r_.cursorVisible) {
                out_ += caps_.showCursor;
                if (shape == kInsertShape) out_ += caps_.insertCursor;
                r_.shape = shape;
            }
        } else if (!r_.cursorVisible) {
            out_ += caps_.showCursor;
        }
        r_.cursorVisible = true;
    }

    // Without colour only the first selection is sent: the terminal's own colours, once.
    void setColours(int colours) {
        if (r_.colours == colours) return;
        const int fg = colours & 0x0F;
        const int bg = colours >> 4;
        if (r_.colours < 0) {
            out_ += caps_.resetAttributes;
            out_ += caps_.foreground[terminalColour(fg)];
            out_ += caps_.background[terminalColour(bg)];
        } else {
            if ((r_.colours & 0x0F) != fg) out_ += caps_.foreground[terminalColour(fg)];
            if ((r_.colours >> 4) != bg) out_ += caps_.background[terminalColour(bg)];
        }
        r_.colours = colours;
    }

    void cursorPosition(int row, int column) {
        out_ += "\x1b[";
        if (row != 1 || column != 1) appendNumber(out_, row);
        if (column != 1) {
            out_ += ';';
            appendNumber(out_, column);
        }
        out_ += 'H';
        r_.cursorRow = row;
        r_.cursorColumn = column;
    }

    // Moves the cursor the cheapest way. Forward along a row it may re-send the cells in between
    // when they already show in the selected colours.
    void moveTo(int row, int column) {
        if (r_.cursorRow == row && r_.cursorColumn == column) return;
        if (r_.cursorRow == row && r_.cursorColumn == 0) {
            // Waiting to wrap after the row's last cell: column 1 of the same row first, so that
            // the row is reached without its number (a terminal that changed its size meanwhile
            // keeps the cursor on the row it was writing).
            out_ += '\r';
            r_.cursorColumn = 1;
            if (column == 1) return;
        }
        const int positionCost = 3 + numberLength(row) + (column != 1 ? 1 + numberLength(column) : 0);
        if (r_.cursorRow == row && r_.cursorColumn > 0) {
            const int from = r_.cursorColumn;
            if (column == 1) {
                out_ += '\r';
            } else if (column < from) {
                const int n = from - column;
                if (n == 1) {
                    out_ += '\b';
                } else if (3 + numberLength(n) < positionCost) {
                    out_ += "\x1b[";
                    appendNumber(out_, n);
                    out_ += 'D';
                } else {
                    cursorPosition(row, column);
                    return;
                }
            } else {
                const int n = column - from;
                int resendCost = 0;
                for (int c = from; c < column && resendCost <= positionCost; ++c) {
                    const ShownCell& cell = r_.shown[index(row, c)];
                    resendCost = cell.colours == r_.colours ? resendCost + r_.glyphLength[cell.character]
                                                            : positionCost + 1;
                }
                const int forwardCost = n == 1 ? 3 : 3 + numberLength(n);
                if (resendCost <= forwardCost && resendCost <= positionCost) {
                    for (int c = from; c < column; ++c) putGlyph(r_.shown[index(row, c)].character);
                } else if (forwardCost < positionCost) {
                    out_ += "\x1b[";
                    if (n > 1) appendNumber(out_, n);
                    out_ += 'C';
                } else {
                    cursorPosition(row, column);
                    return;
                }
            }
            r_.cursorColumn = column;
            return;
        }
        cursorPosition(row, column);
    }

    void putGlyph(std::uint8_t character) { out_.append(r_.glyph[character], r_.glyphLength[character]); }

    // Sends a cell at the cursor's position and records it.
    void drawCell(int row, int column, ShownCell cell) {
        moveTo(row, column);
        setColours(cell.colours);
        putGlyph(cell.character);
        r_.shown[index(row, column)] = cell;
        // After the last column the terminal's cursor waits to wrap (column 0): on the row still,
        // its column not certain until a carriage return.
        r_.cursorColumn = column < r_.width ? column + 1 : 0;
    }

    void setRegion(int top, int bottom) {
        if (r_.regionTop != top || r_.regionBottom != bottom || r_.region.empty()) {
            r_.region.clear();
            appendScrollRegion(caps_, top, bottom, r_.region);
            r_.regionTop = top;
            r_.regionBottom = bottom;
        }
        out_ += r_.region;
        r_.regionSet = true;
        r_.cursorRow = 0;
        r_.cursorColumn = 0;
    }

    // The `count` rows the screen scrolled out since the last rendering (the oldest first) and the
    // window's rows after them, as one stream: the window's rows brought in line where they stand
    // (the oldest rows scrolled out in their places; with the terminal's content known only the
    // cells that differ), then each further row written on the window's bottom row after a line
    // feed that scrolls the top one out, its new row erased in the fill colours (written as blanks
    // where an erase would leave the terminal's own colours). Past the first rows nothing is placed
    // by its position, so a terminal that changes its size meanwhile (its scrolling region reset,
    // rows moved between its screen and its history) takes each row once and in order.
    void sendScrolledRows(const console::ScreenConsole& screen, int top, int bottom, int count, bool known) {
        const int rows = bottom - top + 1;
        const int w = std::min<int>(r_.width, screen.width());
        const int fill = shownColours(screen, screen.fillAttribute());
        const ShownCell blank{' ', static_cast<std::uint8_t>(fill)};
        const auto streamRow = [&](int i) {
            return i < count ? console::scrolledRow(screen, count - i) : &screen.cell(top + i - count, 1);
        };
        const auto drawRow = [&](int row, const console::Cell* cells, bool differing) {
            for (int column = 1; column <= w; ++column) {
                const console::Cell& cell = cells[column - 1];
                const ShownCell wanted{cell.character, shownColours(screen, cell.attribute)};
                if (!differing || !(r_.shown[index(row, column)] == wanted)) drawCell(row, column, wanted);
            }
        };
        hideCursor();
        if (!r_.regionSet || r_.regionTop != top || r_.regionBottom != bottom) setRegion(top, bottom);
        for (int i = 0; i < rows; ++i) drawRow(top + i, streamRow(i), known);
        const std::size_t width = static_cast<std::size_t>(r_.width);
        const auto first = r_.shown.begin() + static_cast<std::ptrdiff_t>((top - 1) * r_.width);
        const auto last = r_.shown.begin() + static_cast<std::ptrdiff_t>(bottom * r_.width);
        for (int i = rows; i < rows + count; ++i) {
            moveTo(bottom, 1);
            setColours(fill);
            out_ += '\n';
            // A scroll's new row comes in the default colours on some terminals: erased.
            if (caps_.backgroundErase) out_ += "\x1b[K";
            r_.cursorRow = bottom;
            r_.cursorColumn = 1;
            std::copy(first + static_cast<std::ptrdiff_t>(width), last, first);
            std::fill(last - static_cast<std::ptrdiff_t>(width), last, blank);
            drawRow(bottom, streamRow(i), caps_.backgroundErase);
            if (!caps_.backgroundErase) {
                for (int column = w + 1; column <= r_.width; ++column) drawCell(bottom, column, blank);
            }
        }
    }

    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * r_.width + (column - 1));
    }

  private:
    TerminalRenderer& r_;
    const TerminalCaps& caps_;
    std::string& out_;
};

// The first column from `from` to w of the screen's row where the terminal does not show the
// screen's cell (the colours through the palette last shown); 0 when there is none.
int nextDifference(const TerminalRenderer& r, const console::ScreenConsole& screen, int row, int from,
                   int w) {
    const console::Cell* cells = &screen.cell(row, 1);  // a row's cells lie side by side
    const ShownCell* shown = &r.shown[static_cast<std::size_t>((row - 1) * r.width)];
    for (int column = from - 1; column < w; ++column) {
        if (shown[column].character != cells[column].character ||
            shown[column].colours != r.coloursOf[cells[column].attribute])
            return column + 1;
    }
    return 0;
}

int firstDifference(const TerminalRenderer& r, const console::ScreenConsole& screen, int row, int w) {
    return nextDifference(r, screen, row, 1, w);
}

}  // namespace

void ByteWriter::put(const char* text) { put(text, std::strlen(text)); }

void ByteWriter::putNumber(int value) {
    char digits[12];
    for (int n = reversedDigits(value, digits); n > 0;) put(digits[--n]);
}

namespace {

// The scrolling region of the whole terminal, for the end (where nothing may be allocated): made
// for the terminal's height, again when the height has changed.
void setRegionReset(TerminalRenderer& r) {
    if (r.regionResetHeight == r.height) return;
    r.regionReset.clear();
    if (r.caps->fromDatabase) {
        appendScrollRegion(*r.caps, 1, r.height, r.regionReset);
    } else if (r.caps->scrollRegion) {
        r.regionReset = "\x1b[r";
    }
    r.regionResetHeight = r.height;
}

}  // namespace

void initRenderer(TerminalRenderer& r, int width, int height, const TerminalCaps& caps,
                  const Charset& charset) {
    r.caps = &caps;
    r.width = width;
    r.height = height;
    r.shown.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ShownCell{});
    r.valid = false;
    r.touched = false;
    r.cursorRow = 0;
    r.cursorColumn = 0;
    r.colours = -1;
    r.cursorVisible = true;
    r.shape = -1;
    r.regionSet = false;
    r.scrollCount = 0;
    r.bellCount = 0;
    r.screenShown = nullptr;
    r.stampShown = 0;
    r.runSettings = false;
    r.region.clear();
    r.regionResetHeight = -1;
    setRegionReset(r);
    std::memcpy(r.glyph, charset.glyph, sizeof r.glyph);
    std::memcpy(r.glyphLength, charset.glyphLength, sizeof r.glyphLength);
}

void invalidateRenderer(TerminalRenderer& r) {
    r.valid = false;
    r.cursorRow = 0;
    r.cursorColumn = 0;
    r.colours = -1;
    r.regionSet = false;
}

void resizeRenderer(TerminalRenderer& r, int width, int height) {
    // The cells of the new size exist before the size changes: the size never describes cells
    // that are not there.
    const int w = std::max(width, 1);
    const int h = std::max(height, 1);
    std::vector<ShownCell> cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), ShownCell{});
    // A terminal keeps its cells from the top left: what it shows until the next paint, for a
    // give-back meanwhile.
    const int keptColumns = std::min(w, r.width);
    for (int row = 0; row < std::min(h, r.height); ++row) {
        const auto from = r.shown.begin() + static_cast<std::ptrdiff_t>(row) * r.width;
        std::copy(from, from + keptColumns, cells.begin() + static_cast<std::ptrdiff_t>(row) * w);
    }
    r.shown.swap(cells);
    r.width = w;
    r.height = h;
    setRegionReset(r);
    invalidateRenderer(r);
}

void renderScreen(TerminalRenderer& r, const console::ScreenConsole& screen, std::string& out) {
    Pass pass(r, out);
    const int w = std::min<int>(r.width, screen.width());
    const int h = std::min<int>(r.height, screen.height());
    const int top = screen.windowTop();
    const int bottom = std::min<int>(screen.windowBottom(), h);
    const bool windowScrolls = bottom > top;

    const TerminalCaps& caps = *r.caps;
    // Before the first paint the terminal shows what was there before the run, none of the
    // screen's rows.
    const bool firstPaint = !r.runSettings;
    bool all = !r.valid;
    if (all) {
        setRegionReset(r);
        // The settings of the run, again with every whole paint: the terminal may have been
        // another program's meanwhile.
        if (caps.escapeAlt) {
            if (!r.runSettings) out += kEscapeAltSave;
            out += kEscapeAltOn;
        }
        out += caps.cursorColour;
        out += caps.keypadTransmit;
        r.runSettings = true;
        pass.hideCursor();
        if (r.pushRows > 0) {
            // Rows the terminal still shows at its top that the screen has scrolled out: they go
            // to the terminal's history as scrolled rows do.
            out += r.regionReset;
            r.regionSet = false;
            pass.cursorPosition(r.height, 1);
            out.append(static_cast<std::size_t>(std::min(r.pushRows, r.height)), '\n');
            r.pushRows = 0;
        }
        if (windowScrolls && caps.scrollRegion) pass.setRegion(top, bottom);
        r.valid = true;
    }
    if (windowScrolls && caps.scrollRegion) {
        // The rows scrolled out meanwhile, those the screen still keeps, less those the terminal
        // scrolled out itself.
        const std::uint32_t scrolls = screen.scrollCount() - r.scrollCount;
        const int count = static_cast<int>(
            std::min<std::uint32_t>(scrolls, static_cast<std::uint32_t>(console::keptRows(screen))));
        const int toSend = count - std::min(count, r.rowsScrolledByTerminal);
        if (toSend > 0 && !firstPaint) pass.sendScrolledRows(screen, top, bottom, toSend, !all);
    }
    r.rowsScrolledByTerminal = 0;
    r.scrollCount = screen.scrollCount();

    // The rows that may differ from the terminal: those the screen stamped since the last
    // rendering; every row of another screen, of a screen whose stamps are not the ones last seen,
    // or after a change of the palette.
    const bool paletteKnown =
        r.screenShown != nullptr && std::memcmp(screen.palette(), r.paletteShown, sizeof r.paletteShown) == 0;
    if (!paletteKnown) {
        std::memcpy(r.paletteShown, screen.palette(), sizeof r.paletteShown);
        for (int attribute = 0; attribute < 256; ++attribute)
            r.coloursOf[attribute] = shownColours(screen, static_cast<std::uint8_t>(attribute));
    }
    const bool stampsKnown = paletteKnown && &screen == r.screenShown && screen.changeStamp() >= r.stampShown;
    const std::uint64_t stampShown = r.stampShown;
    const auto mayDiffer = [&screen, stampShown, stampsKnown](int row) {
        return !stampsKnown || screen.rowStamp(row) > stampShown;
    };
    r.screenShown = &screen;
    r.stampShown = screen.changeStamp();

    // The rows from the first to the last that changed. Cells changed on one row only (a typed
    // character, a deleted one, a prompt) are sent with the cursor left on, moving along the row as
    // the terminal writes them; a paint of more rows hides it until it is placed again.
    int firstRow = 1;
    int lastRow = h;
    int firstColumn = 1;  // of the first row: the cells before it are shown
    if (!all) {
        if (stampsKnown && screen.changeStamp() == stampShown) firstRow = h + 1;  // nothing written
        while (firstRow <= h &&
               !(mayDiffer(firstRow) && (firstColumn = firstDifference(r, screen, firstRow, w)) > 0))
            ++firstRow;
        while (lastRow > firstRow && !(mayDiffer(lastRow) && firstDifference(r, screen, lastRow, w) > 0))
            --lastRow;
    }
    const bool hideWhileDrawing = all || lastRow > firstRow;
    for (int row = firstRow; row <= lastRow; ++row) {
        int column = 1;
        if (!all) {
            // The cells before the row's first difference are shown as they are.
            column = row == firstRow ? firstColumn : mayDiffer(row) ? firstDifference(r, screen, row, w) : 0;
            if (column == 0) continue;
        }
        // Every cell of a whole paint; else the cells that differ, one after another.
        for (; column != 0 && column <= w;
             column = all ? column + 1 : nextDifference(r, screen, row, column + 1, w)) {
            const console::Cell& cell = screen.cell(row, column);
            if (hideWhileDrawing) pass.hideCursor();
            r.touched = true;
            pass.drawCell(row, column, ShownCell{cell.character, r.coloursOf[cell.attribute]});
        }
    }

    // A terminal larger than the screen: the cells outside it in the screen's fill colours (written
    // as blanks where an erase would leave the terminal's own colours).
    if (all && (r.width > w || r.height > h) && !caps.backgroundErase) {
        const ShownCell blank{' ', shownColours(screen, screen.fillAttribute())};
        pass.hideCursor();
        for (int row = 1; row <= r.height; ++row) {
            for (int column = row <= h ? w + 1 : 1; column <= r.width; ++column)
                pass.drawCell(row, column, blank);
        }
    } else if (all && (r.width > w || r.height > h)) {
        const int fill = shownColours(screen, screen.fillAttribute());
        pass.hideCursor();
        pass.setColours(fill);
        if (r.width > w) {
            for (int row = 1; row <= h; ++row) {
                pass.moveTo(row, w + 1);
                out += "\x1b[K";
            }
        }
        // Row by row: an erase of the rest of the display is not kept by every emulator.
        for (int row = h + 1; row <= r.height; ++row) {
            pass.moveTo(row, 1);
            out += "\x1b[K";
        }
        for (int row = 1; row <= r.height; ++row) {
            for (int column = row <= h ? w + 1 : 1; column <= r.width; ++column) {
                r.shown[pass.index(row, column)] = ShownCell{' ', static_cast<std::uint8_t>(fill)};
            }
        }
    }

    for (; r.bellCount != screen.bellCount(); ++r.bellCount) {
        out += caps.bell;
        r.touched = true;
    }

    const int cursorRow = std::clamp<int>(screen.cursorRow(), 1, h);
    const int cursorColumn = std::clamp<int>(screen.cursorColumn(), 1, w);
    r.modelCursorRow = cursorRow;
    r.modelCursorColumn = cursorColumn;
    if (screen.cursorShape() == console::CursorShape::Hidden) {
        if (r.touched) pass.hideCursor();
        return;
    }
    pass.moveTo(cursorRow, cursorColumn);
    pass.showCursor(screen.cursorShape() == console::CursorShape::Insert ? kInsertShape : kNormalShape);
    r.touched = true;
}

namespace {

// The restore of the screen's width x height cells, reading the character of each cell through
// characterAt(row, column); the rest of the terminal is erased.
template <typename CharacterAt>
void writeRestore(const TerminalRenderer& r, int width, int height, CharacterAt characterAt, int row,
                  int column, ByteWriter& out, int terminalHeight) {
    const TerminalCaps& caps = *r.caps;
    out.put(caps.hideCursor.data(), caps.hideCursor.size());
    if (terminalHeight > 0 && terminalHeight != r.regionResetHeight && caps.scrollRegion) {
        out.put("\x1b[r");  // a height not yet followed: the whole terminal, whatever its height
    } else {
        out.put(r.regionReset.data(), r.regionReset.size());
    }
    out.put(caps.resetAttributes.data(), caps.resetAttributes.size());
    // The last row with text, from the cursor's row down.
    int lastText = 0;
    row = std::clamp(row, 1, std::max(height, 1));
    for (int y = 1; y <= height; ++y) {
        int end = width;
        while (end > 0 && (characterAt(y, end) == ' ' || characterAt(y, end) == 0)) --end;
        if (end > 0 && y >= row) lastText = y;
        out.put("\x1b[");
        out.putNumber(y);
        out.put('H');
        for (int x = 1; x <= end; ++x) {
            const std::uint8_t c = characterAt(y, x);
            out.put(r.glyph[c], r.glyphLength[c]);
        }
        // Erasing from a cursor that waits to wrap would erase the last character.
        if (end < width || r.width > width) out.put("\x1b[K");
    }
    for (int y = height + 1; y <= r.height; ++y) {
        out.put("\x1b[");
        out.putNumber(y);
        out.put("H\x1b[K");
    }
    // What comes next starts in column 1 of a fresh row: the cursor's own row when it is blank
    // and nothing is written below it, else the row after the last text (scrolling at the bottom).
    if (column > 1 && lastText < row) lastText = row;
    out.put("\x1b[");
    out.putNumber(lastText > 0 ? lastText : row);
    out.put('H');
    if (lastText > 0) out.put("\r\n");
    if (r.shape >= 0) out.put(caps.shapeReset.data(), caps.shapeReset.size());
    out.put(caps.showCursor.data(), caps.showCursor.size());
    if (r.runSettings) {
        out.put(caps.cursorColourReset.data(), caps.cursorColourReset.size());
        out.put(caps.keypadLocal.data(), caps.keypadLocal.size());
        if (caps.escapeAlt) out.put(kEscapeAltRestore);
    }
}

}  // namespace

void renderRestore(const TerminalRenderer& r, int row, int column, ByteWriter& out, int terminalHeight) {
    if (!r.touched) return;
    const ShownCell* cells = r.shown.data();
    const int w = r.width;
    writeRestore(
        r, r.width, r.height,
        [cells, w](int y, int x) { return cells[static_cast<std::size_t>((y - 1) * w + (x - 1))].character; },
        row, column, out, terminalHeight);
}

void renderRestore(const TerminalRenderer& r, const console::ScreenConsole& screen, ByteWriter& out) {
    const int w = std::min<int>(r.width, screen.width());
    const int h = std::min<int>(r.height, screen.height());
    for (std::uint32_t bell = r.bellCount; bell != screen.bellCount(); ++bell)
        out.put(r.caps->bell.data(), r.caps->bell.size());
    writeRestore(
        r, w, h, [&screen](int y, int x) { return screen.cell(y, x).character; }, screen.cursorRow(),
        screen.cursorColumn(), out, 0);
}

}  // namespace platform
