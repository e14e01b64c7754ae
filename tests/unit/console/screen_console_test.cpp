/*
 * Drives a console of character cells through its free functions and checks the cells, cursor,
 * scroll count and stream bytes that result. Most tests start from a screen that is opened, given
 * its palette and cleared, then act on it and read it back as row texts and positions. Rows and
 * columns count from 1; rows 1 to H-1 form the window that scrolls, while row H, the last, lies
 * outside it. The cursor may stand one column past the width, which means that the row is full and
 * the wrap is still to come. With redirected output the characters go to a byte stream with a
 * column of its own, and the cells stay as they were. The later tests resize the screen, where
 * earlier calls of notePresented decide whether scrolled-out rows can come back.
 */
#include "console/screen_console.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// A cursor position counted from 1. The column can be the width plus 1, the pending wrap, so it is
// not always a valid column for cell().
struct Pos {
    int row;
    int column;
    friend bool operator==(const Pos&, const Pos&) = default;
};

// GoogleTest finds this operator through the namespace of Pos and prints a failed comparison as
// "(24,1)" instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.row << "," << p.column << ")";
}

Pos cursorOf(const ScreenConsole& s) { return {s.cursorRow(), s.cursorColumn()}; }

// A console on a display of w x h, prepared as the program prepares it (palette, clear).
ScreenConsole preparedScreen(int w = 80, int h = 25, bool outRedirected = false, bool inRedirected = false) {
    // The order matters: the screen must be open before anything else, and setPalette is the first
    // display operation, so it uses up the scroll that a start on the last row brings. clearScreen
    // then homes the cursor and blanks what that left. None of this writes to the stream, so
    // redirected tests begin with no bytes and with stream column 1.
    ScreenConsole s;
    DisplayInfo d;
    // The display sizes are 8 bits wide, so an argument above 255 would wrap here. Larger sizes
    // are tested through resizeScreen, which takes the full int.
    d.width = static_cast<std::uint8_t>(w);
    d.height = static_cast<std::uint8_t>(h);
    d.outputRedirected = outRedirected;
    d.inputRedirected = inRedirected;
    openScreen(s, d);
    setPalette(s, 0, 1);
    clearScreen(s);
    return s;
}

std::string rowText(const ScreenConsole& s, int row) {
    std::string text;
    for (int c = 1; c <= s.width(); ++c) text.push_back(static_cast<char>(s.cell(row, c).character));
    return text;
}

// Fills up with spaces to w columns, the form in which rowText returns a row. A text longer than w
// is cut, so expected texts must fit the row.
std::string padded(std::string text, int w) {
    text.resize(static_cast<std::size_t>(w), ' ');
    return text;
}

// Row 1 becomes all A, row 2 all B and row 25 all Y, so after a scroll the letter tells which row
// a text came from. setCell leaves the cursor alone, so it is still where the caller put it.
void fillRows(ScreenConsole& s) {
    // Every row gets its own letter, row H included.
    for (int r = 1; r <= s.height(); ++r) {
        for (int c = 1; c <= s.width(); ++c)
            setCell(s, r, c, Cell{static_cast<std::uint8_t>('A' + (r - 1) % 26), 0x1E});
    }
}

// Compares the attribute as well as the character, so a space in another colour is not blank. This
// holds for screens whose fill attribute is still kTextAttribute; after setAttributes has changed
// it, cells must be compared directly.
bool allBlank(const ScreenConsole& s, int row) {
    for (int c = 1; c <= s.width(); ++c) {
        if (!(s.cell(row, c) == Cell{' ', kTextAttribute})) return false;
    }
    return true;
}

TEST(ScreenConsole, FullRowThenLineEndAdvancesOnce) {
    for (int w : {80, 40, 10}) {
        ScreenConsole s = preparedScreen(w, 25);
        putText(s, std::string(static_cast<std::size_t>(w), 'x'));
        // The last character leaves the cursor at w + 1 instead of wrapping at once. The line end
        // that follows then moves to row 2; an immediate wrap would have made it row 3 and left an
        // empty line.
        EXPECT_EQ(cursorOf(s), (Pos{1, w + 1})) << w;
        lineEnd(s);
        EXPECT_EQ(cursorOf(s), (Pos{2, 1})) << w;
        EXPECT_TRUE(allBlank(s, 2)) << w;
    }
}

TEST(ScreenConsole, CharacterAfterTheLastColumnWraps) {
    ScreenConsole s = preparedScreen(40, 25);
    putText(s, std::string(40, 'x') + "y");
    EXPECT_EQ(s.cell(2, 1).character, 'y');
    EXPECT_EQ(cursorOf(s), (Pos{2, 2}));
}

TEST(ScreenConsole, LineEndAtWindowBottomScrollsWindowOnly) {
    ScreenConsole s = preparedScreen(80, 25);
    fillRows(s);
    placeCursor(s, 24, 7);
    const std::uint32_t scrolls = s.scrollCount();
    lineEnd(s);
    EXPECT_EQ(cursorOf(s), (Pos{24, 1}));
    EXPECT_EQ(s.scrollCount(), scrolls + 1);
    // Each row now holds its lower neighbour's letter: row 1 has B and row 23 has X. Row 24 is the
    // new blank row, and Y in row 25 shows that the scroll stopped above row H.
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(rowText(s, r), std::string(80, static_cast<char>('A' + r))) << r;
    EXPECT_TRUE(allBlank(s, 24));
    EXPECT_EQ(rowText(s, 25), std::string(80, 'Y'));
    EXPECT_EQ(s.cell(25, 1).attribute, 0x1E);
}

// With a height of 2 the window is row 1 alone. There is no row to move up, so it is blanked, and
// the scroll count stays at 0.
TEST(ScreenConsole, OneRowWindowIsBlankedInsteadOfScrolled) {
    ScreenConsole s = preparedScreen(10, 2);
    fillRows(s);
    placeCursor(s, 1, s.cursorColumn());
    lineEnd(s);
    EXPECT_EQ(cursorOf(s), (Pos{1, 1}));
    EXPECT_TRUE(allBlank(s, 1));
    EXPECT_EQ(rowText(s, 2), std::string(10, 'B'));
    EXPECT_EQ(s.scrollCount(), 0u);
}

TEST(ScreenConsole, AdvanceFromRowHGoesToWindowBottomAndScrolls) {
    ScreenConsole s = preparedScreen(80, 25);
    fillRows(s);
    placeCursor(s, 25, s.cursorColumn());
    advanceLine(s);
    // Row H is below the window, so an advance cannot go further down. It returns to row 24 and
    // scrolls as well, which is why B has reached row 1.
    EXPECT_EQ(cursorOf(s), (Pos{24, 1}));
    EXPECT_EQ(rowText(s, 1), std::string(80, 'B'));
    EXPECT_EQ(rowText(s, 25), std::string(80, 'Y'));
}

// The system's console output on the display: CR to column 1, LF one row down with the column
// kept (scrolling at the window bottom), other bytes are cells, wrapping as putChar wraps.
TEST(ScreenConsole, SystemOutputMovesAsTheSystemConsoleDoes) {
    ScreenConsole s = preparedScreen(10, 5);
    writeSystemOutput(s, "abc\ndef");
    // LF keeps the column: after "abc" the cursor is in column 4, so "def" fills columns 4 to 6 of
    // row 2 and leaves the cursor in column 7.
    EXPECT_EQ(rowText(s, 1), padded("abc", 10));
    EXPECT_EQ(rowText(s, 2), padded("   def", 10));
    EXPECT_EQ(cursorOf(s), (Pos{2, 7}));
    writeSystemOutput(s, "\r\nxyz1234567");  // wraps after the last column
    EXPECT_EQ(rowText(s, 3), "xyz1234567");
    EXPECT_EQ(cursorOf(s), (Pos{3, 11}));
    // CR first cancels the pending wrap in column 11, then the first LF goes from row 3 to row 4.
    // The second LF is at the window bottom and scrolls, so "abc" leaves and "   def" becomes row
    // 1.
    writeSystemOutput(s, "\r\n\n");  // from the window bottom (row 4) the window scrolls
    EXPECT_EQ(cursorOf(s), (Pos{4, 1}));
    EXPECT_EQ(rowText(s, 1), padded("   def", 10));
    EXPECT_EQ(rowText(s, 2), "xyz1234567");
    EXPECT_EQ(s.scrollCount(), 1u);
}

// A line end written to redirected output besides the console: the cursor follows without a scroll.
TEST(ScreenConsole, StreamLineEndMovesTheCursorDownWithoutScrolling) {
    ScreenConsole s = preparedScreen(80, 25, true);
    placeCursor(s, 3, 9);
    followStreamLineEnd(s);
    EXPECT_EQ(cursorOf(s), (Pos{4, 1}));
    placeCursor(s, 24, s.cursorColumn());  // the window bottom stays
    followStreamLineEnd(s);
    EXPECT_EQ(cursorOf(s), (Pos{24, 1}));
    placeCursor(s, 25, s.cursorColumn());  // row H goes to the window bottom
    followStreamLineEnd(s);
    EXPECT_EQ(cursorOf(s), (Pos{24, 1}));
    EXPECT_EQ(s.scrollCount(), 0u);
}

TEST(ScreenConsole, ClearScreenBlanksEveryRowAndHomesTheCursor) {
    ScreenConsole s = preparedScreen(80, 25);
    fillRows(s);
    placeCursor(s, 17, 81);
    clearScreen(s);
    EXPECT_EQ(cursorOf(s), (Pos{1, 1}));
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(allBlank(s, r)) << r;
}

struct ControlCase {
    std::uint8_t code;
    Pos from;
    Pos to;
};

TEST(ScreenConsole, ControlCodesMoveTheCursorWithinTheirLimits) {
    // Tab stops are columns 1, 9, 17 and so on. A tab from column 80 fills the row and stops at
    // 81; one from 81 wraps first and reaches column 9 of the next row. CR and LF both act as a
    // full line end, also from the pending wrap. 0x1C and 0x1D carry over to the neighbouring row,
    // but stay put at the window's last cell and at (1,1).
    const ControlCase cases[] = {
        {0x09, {3, 1}, {3, 9}},   {0x09, {3, 8}, {3, 9}},  {0x09, {3, 9}, {3, 17}},
        {0x09, {3, 80}, {3, 81}}, {0x09, {3, 81}, {4, 9}}, {0x0A, {3, 40}, {4, 1}},
        {0x0D, {3, 40}, {4, 1}},  {0x0D, {3, 81}, {4, 1}}, {0x0B, {20, 30}, {1, 1}},
        {0x1C, {5, 79}, {5, 80}}, {0x1C, {5, 80}, {6, 1}}, {0x1C, {24, 80}, {24, 80}},
        {0x1D, {5, 2}, {5, 1}},   {0x1D, {5, 1}, {4, 80}}, {0x1D, {1, 1}, {1, 1}},
        {0x1E, {5, 5}, {4, 5}},   {0x1E, {1, 5}, {1, 5}},  {0x1F, {5, 5}, {6, 5}},
        {0x1F, {24, 5}, {24, 5}}, {0x07, {5, 5}, {5, 5}},
    };
    for (const ControlCase& c : cases) {
        ScreenConsole s = preparedScreen(80, 25);
        placeCursor(s, c.from.row, c.from.column);
        putChar(s, c.code);
        EXPECT_EQ(cursorOf(s), c.to) << "code " << int(c.code) << " from " << c.from;
        // The codes must leave no glyph behind. The spaces a tab writes cannot be seen on a blank
        // screen, so TabWritesSpacesOverText checks them over text.
        for (int r = 1; r <= 25; ++r) {
            for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.cell(r, col).character, ' ');
        }
    }
}

TEST(ScreenConsole, TabWritesSpacesOverText) {
    ScreenConsole s = preparedScreen(80, 25);
    putText(s, "abcdefghij");
    placeCursor(s, s.cursorRow(), 3);
    putChar(s, 0x09);
    // From column 3 the tab blanks columns 3 to 8 and stops at 9, so "i" and "j" in columns 9 and
    // 10 survive.
    EXPECT_EQ(rowText(s, 1).substr(0, 10), "ab      ij");
}

TEST(ScreenConsole, TabOnARowNarrowerThanATabStopEnds) {
    ScreenConsole s = preparedScreen(5, 3);
    putChar(s, 0x09);
    // On 5 columns the next stop, 9, is out of reach, so the tab ends at the pending wrap in
    // column 6. The second tab wraps to row 2 and ends the same way, instead of searching on for a
    // stop.
    EXPECT_EQ(cursorOf(s), (Pos{1, 6}));
    putChar(s, 0x09);
    EXPECT_EQ(cursorOf(s), (Pos{2, 6}));
}

TEST(ScreenConsole, FormFeedBlanksWindowAndLastRow) {
    ScreenConsole s = preparedScreen(80, 25);
    fillRows(s);
    placeCursor(s, 12, s.cursorColumn());
    putChar(s, 0x0C);
    EXPECT_EQ(cursorOf(s), (Pos{1, 1}));
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(allBlank(s, r)) << r;
}

TEST(ScreenConsole, BellCountsOnTheScreen) {
    ScreenConsole s = preparedScreen();
    putChar(s, 0x07);
    soundBell(s);
    EXPECT_EQ(s.bellCount(), 2u);
    EXPECT_TRUE(allBlank(s, 1));
}

TEST(ScreenConsole, OtherControlCodesAreDrawnAsCharacters) {
    ScreenConsole s = preparedScreen();
    // The brace list gives the string all eight characters. A plain literal would end at the
    // leading '\x00', and putText has to take the length from the string as well.
    const std::string codes = {'\x00', '\x01', '\x06', '\x08', '\x0E', '\x1B', '\x7F', '\xFF'};
    putText(s, codes);
    EXPECT_EQ(rowText(s, 1).substr(0, codes.size()), codes);
    EXPECT_EQ(cursorOf(s), (Pos{1, static_cast<int>(codes.size()) + 1}));
}

TEST(ScreenConsole, RedirectedOutputIsAByteStreamAndLeavesTheScreen) {
    ScreenConsole s = preparedScreen(80, 25, true, true);
    // A full copy of the console, so that cells and cursor can be compared after the output.
    const ScreenConsole before = s;
    putText(s, "Fuselage Length (ft) = ");
    EXPECT_EQ(currentColumn(s), 24);
    putChar(s, '1');
    soundBell(s);
    lineEnd(s);
    EXPECT_EQ(currentColumn(s), 1);
    putChar(s, 0x0D);
    // The bell becomes byte 0x07 in the stream and is not counted on the screen, and a line end
    // becomes CR LF. A CR given to putChar passes through as an ordinary byte: it adds one to the
    // column, which gives 2 below, whereas lineEnd sets the column back to 1.
    EXPECT_EQ(s.streamBytes(), "Fuselage Length (ft) = 1\x07\r\n\r");
    EXPECT_EQ(currentColumn(s), 2);
    EXPECT_EQ(screenWidth(s), 80);
    EXPECT_EQ(s.cells(), before.cells());
    EXPECT_EQ(cursorOf(s), cursorOf(before));
    EXPECT_EQ(s.bellCount(), 0u);
}

TEST(ScreenConsole, StreamColumnIsEightBits) {
    ScreenConsole s = preparedScreen(80, 25, true, true);
    // The column starts at 1, so 254 characters make it 255. The next one makes 256, which wraps
    // to 0 in eight bits, and the 45 after it count on from there.
    putText(s, std::string(254, 'x'));
    EXPECT_EQ(currentColumn(s), 255);
    putChar(s, 'x');
    EXPECT_EQ(currentColumn(s), 0);
    putText(s, std::string(45, 'x'));
    EXPECT_EQ(currentColumn(s), 45);
}

// A stream with a small buffer window: what fits is put into the window, the rest is written
// (after the window's bytes, as a buffered stream hands them on).
class SmallBufferStream final : public OutputStream {
  public:
    SmallBufferStream() { reset(); }
    void write(const char* bytes, std::size_t count) override {
        // The window's bytes were put out earlier than these, so they must be handed on first or
        // the text would arrive out of order.
        drain();
        received.append(bytes, count);
    }
    // Bytes put straight into the window reach `received` here and nowhere else, so a test must
    // drain once more before it compares.
    void drain() {
        received.append(buffer_, static_cast<std::size_t>(next - buffer_));
        reset();
    }
    std::string received;

  private:
    // Points the inherited `next` and `end` at the whole of buffer_, which makes the window empty
    // again. They point into this very object, so a copy of it would still refer to the original's
    // buffer.
    void reset() {
        next = buffer_;
        end = buffer_ + sizeof buffer_;
    }
    char buffer_[4];
};

TEST(ScreenConsole, InstalledStreamReceivesTheStream) {
    ScreenConsole s = preparedScreen(80, 25, true, false);
    SmallBufferStream stream;
    setOutputStream(s, &stream);
    putText(s, "ab");
    putChar(s, 'c');
    lineEnd(s);
    soundBell(s);
    putText(s, "a longer text");
    stream.drain();
    // The expected text is split after \x07 because a hex escape takes in all hex digits that
    // follow, and the "a" of "a longer text" is one.
    EXPECT_EQ(stream.received,
              "abc\r\n\x07"
              "a longer text");
    // Once a stream is installed, the console's own byte store stays empty.
    EXPECT_TRUE(s.streamBytes().empty());
}

TEST(ScreenConsole, EndInputLineAdvancesTheEchoRowOnlyWhenOutputAloneIsRedirected) {
    struct Case {
        bool outRedirected;
        bool inRedirected;
        int rowAfter;
        const char* stream;
    };
    // Typed input is echoed on the screen, so with output alone redirected the cursor must still
    // leave the echo row, while the line end goes to the stream. With input redirected too there
    // is no echo, and the cursor stays at (5,12).
    const Case cases[] = {
        {false, false, 6, ""},
        {false, true, 6, ""},
        {true, false, 6, "\r\n"},
        {true, true, 5, "\r\n"},
    };
    for (const Case& c : cases) {
        ScreenConsole s = preparedScreen(80, 25, c.outRedirected, c.inRedirected);
        placeCursor(s, 5, 12);
        endInputLine(s);
        EXPECT_EQ(cursorOf(s), (Pos{c.rowAfter, c.rowAfter == 5 ? 12 : 1}))
            << c.outRedirected << c.inRedirected;
        EXPECT_EQ(s.streamBytes(), c.stream);
    }
}

TEST(ScreenConsole, PutMessageWritesTheTableText) {
    struct Case {
        std::uint16_t id;
        const char* text;
    };
    // 6 and 0x1006 give the same text. An id without a text writes nothing, neither cells nor
    // bytes.
    const Case cases[] = {
        {0x8000, "Redo from start"},    {6, "Overflow"}, {0x1006, "Overflow"},
        {62, "Input past end of file"}, {1, ""},         {0x7777, ""},
    };
    for (const Case& c : cases) {
        ScreenConsole s = preparedScreen();
        putMessage(s, c.id);
        EXPECT_EQ(rowText(s, 1), padded(c.text, 80)) << c.id;
        ScreenConsole r = preparedScreen(80, 25, true, true);
        putMessage(r, c.id);
        EXPECT_EQ(r.streamBytes(), c.text) << c.id;
    }
}

TEST(ScreenConsole, StartOnTheLastRowScrollsOnceAtTheFirstDisplayOperation) {
    for (bool lastRow : {true, false}) {
        // Opened by hand, because preparedScreen would already have carried out the first display
        // operation that is tested here.
        ScreenConsole s;
        DisplayInfo d;
        d.cursorRow = lastRow ? 25 : 10;
        d.cursorColumn = 33;
        openScreen(s, d);
        EXPECT_EQ(s.startedOnLastRow(), lastRow);
        // A start on row 25 is moved to 24, the window bottom, at once; the scroll that belongs to
        // it waits for the first display operation.
        EXPECT_EQ(cursorOf(s), (Pos{lastRow ? 24 : 10, 33}));
        setCell(s, 2, 1, Cell{'M'});
        setCell(s, 25, 1, Cell{'K'});
        // setCell does not count as that operation, so the two marks can be placed before the
        // scroll. M then moves from row 2 to row 1, and K in row H stays.
        EXPECT_FALSE(s.firstUseDone());
        setPalette(s, 0, 1);
        EXPECT_TRUE(s.firstUseDone());
        EXPECT_EQ(s.cell(1, 1).character, lastRow ? 'M' : ' ');
        EXPECT_EQ(s.cell(25, 1).character, 'K');
        // A second scroll would push M off the top, so finding it again shows that the scroll
        // happens once.
        setPalette(s, 0, 1);
        EXPECT_EQ(s.cell(1, 1).character, lastRow ? 'M' : ' ');
    }
}

TEST(ScreenConsole, PaletteChangeAndItsFailureWithoutAPalette) {
    ScreenConsole s;
    openScreen(s, DisplayInfo{});
    setPalette(s, kBackgroundPaletteEntry, kBackgroundColour);
    EXPECT_EQ(s.palette()[0], 1);
    EXPECT_EQ(s.palette()[7], 7);
    restoreScreen(s);
    EXPECT_EQ(s.palette()[0], 0);

    ScreenConsole plain;
    DisplayInfo d;
    d.programmablePalette = false;
    openScreen(plain, d);
    try {
        setPalette(plain, 0, 1);
        FAIL() << "setPalette returned";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.code, 5);
    }
    // The first-use step has been done although the call threw, so it comes before the palette
    // check.
    EXPECT_TRUE(plain.firstUseDone());
}

TEST(ScreenConsole, LineEditorCellWritesAndStepBack) {
    ScreenConsole s = preparedScreen(80, 25, true, false);
    placeCursor(s, 3, 80);
    // writeCell stores the byte as a character even if it is a control code, and works on the
    // screen although output is redirected. That is why the stream stays empty below.
    writeCell(s, 0x0D);
    EXPECT_EQ(s.cell(3, 80).character, 0x0D);
    EXPECT_EQ(cursorOf(s), (Pos{3, 81}));
    writeCell(s, 'z');
    EXPECT_EQ(s.cell(4, 1).character, 'z');
    EXPECT_TRUE(s.streamBytes().empty());
    // From (4,2) one step gives (4,1), the next crosses to the last column of row 3, and at (1,1)
    // there is nowhere left to go.
    stepBack(s);
    EXPECT_EQ(cursorOf(s), (Pos{4, 1}));
    stepBack(s);
    EXPECT_EQ(cursorOf(s), (Pos{3, 80}));
    placeCursor(s, 1, 1);
    stepBack(s);
    EXPECT_EQ(cursorOf(s), (Pos{1, 1}));
}

TEST(ScreenConsole, PlacingTheCursorKeepsItOnTheScreen) {
    const struct {
        Pos wanted, placed;
    } cases[] = {
        {{7, 12}, {7, 12}}, {{25, 1}, {25, 1}},   {{24, 81}, {24, 81}},  // row H, the pending wrap
        {{0, 0}, {1, 1}},   {{26, 82}, {25, 81}}, {{-3, 300}, {1, 81}},
    };
    // Row and column are clamped separately, rows to 1..25 and columns to 1..81, so (-3,300)
    // becomes (1,81).
    for (const auto& c : cases) {
        ScreenConsole s = preparedScreen();
        placeCursor(s, c.wanted.row, c.wanted.column);
        EXPECT_EQ(cursorOf(s), c.placed) << c.wanted;
    }
}

// The operations that write cells stamp the rows they write, and only those; the cursor stays.
TEST(ScreenConsole, CellWritesStampTheirRowsAndLeaveTheCursor) {
    ScreenConsole s = preparedScreen(20, 6);
    placeCursor(s, 2, 5);
    // Stamps grow with each change, so a row whose stamp is above this value has been written
    // since. The screen's own stamp equals that of the row written last.
    const std::uint64_t before = s.changeStamp();
    setCell(s, 4, 20, Cell{'q', 0x1E});
    EXPECT_EQ(s.cell(4, 20), (Cell{'q', 0x1E}));
    EXPECT_GT(s.rowStamp(4), before);
    EXPECT_EQ(s.changeStamp(), s.rowStamp(4));
    for (int row : {1, 2, 3, 5, 6}) EXPECT_LE(s.rowStamp(row), before) << row;

    showKeyLine(s, true);
    EXPECT_TRUE(s.keyLineShown());
    // The key line occupies row H, outside the window, and hiding it blanks that row again.
    EXPECT_EQ(rowText(s, 6).substr(0, 2), "1 ");
    EXPECT_GT(s.rowStamp(6), s.rowStamp(4));
    showKeyLine(s, false);
    EXPECT_FALSE(s.keyLineShown());
    EXPECT_TRUE(allBlank(s, 6));
    EXPECT_EQ(cursorOf(s), (Pos{2, 5}));
}

// Written characters take the text attribute; blanked cells the fill attribute.
TEST(ScreenConsole, TheAttributesSetColourTheTextAndTheBlanks) {
    ScreenConsole s = preparedScreen(10, 4);
    setAttributes(s, 0x4F, 0x1E);
    putText(s, "ab");
    EXPECT_EQ(s.cell(1, 2), (Cell{'b', 0x4F}));
    // The clear uses the second attribute, 0x1E, also in the cells that had been written with
    // 0x4F.
    clearScreen(s);
    EXPECT_EQ(s.cell(1, 1), (Cell{' ', 0x1E}));
    EXPECT_EQ(s.cell(4, 10), (Cell{' ', 0x1E}));
}

// --- A change of the display's size ---

// Rows of text, each ending in its own letter, on rows 1 to n.
void writeRows(ScreenConsole& s, int n) {
    for (int r = 1; r <= n; ++r) {
        if (r > 1) lineEnd(s);
        putText(s, "row" + std::string(1, static_cast<char>('a' + r - 1)));
    }
}

struct ResizeCase {
    const char* what;
    int width, height;              // the new size
    Pos cursor;                     // the cursor afterwards
    std::vector<const char*> rows;  // rows 1.. afterwards (trimmed), the rest blank
};

class Resize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, KeepsTheTextFromTheTopLeftAndTheCursorRowInTheWindow) {
    const ResizeCase& c = GetParam();
    ScreenConsole s = preparedScreen(20, 8);
    writeRows(s, 5);  // cursor on row 5 after "rowe"
    ASSERT_EQ(cursorOf(s), (Pos{5, 5}));
    // Taken before the resize to count the rows pushed out. A height of 4 leaves a window of 3
    // rows, so a cursor on row 5 needs 5 - 3 = 2 scrolls; a height of 2 needs 4.
    const std::uint32_t scrolls = s.scrollCount();
    resizeScreen(s, c.width, c.height);
    EXPECT_EQ(s.width(), c.width) << c.what;
    EXPECT_EQ(s.height(), c.height) << c.what;
    EXPECT_EQ(s.windowBottom(), c.height - 1) << c.what;
    EXPECT_EQ(s.cells().size(), static_cast<std::size_t>(c.width * c.height)) << c.what;
    // The rows that left the window's top count as scrolls (a display sends them to its history).
    EXPECT_EQ(s.scrollCount(), scrolls + static_cast<std::uint32_t>(std::max(0, 5 - (c.height - 1))))
        << c.what;
    EXPECT_EQ(cursorOf(s), c.cursor) << c.what;
    for (int r = 1; r <= s.height(); ++r) {
        std::string text = rowText(s, r);
        // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is
        // erased and compares equal to "".
        text.erase(text.find_last_not_of(' ') + 1);
        const std::string want = r <= static_cast<int>(c.rows.size()) ? c.rows[r - 1] : "";
        EXPECT_EQ(text, want) << c.what << ", row " << r;
        for (int col = 1; col <= s.width(); ++col) EXPECT_EQ(s.cell(r, col).attribute, kTextAttribute);
    }
}

// The cursor column is held to the new width plus 1, so column 5 becomes 4 on three columns. The
// row changes when it falls below the new window: row 5 becomes 3 at height 4, and rows a and b
// leave at the top.
const ResizeCase kResizes[] = {
    {"narrower: cells cut, the cursor beyond the row waits to wrap",
     3,
     8,
     {5, 4},
     {"row", "row", "row", "row", "row"}},
    {"one column", 1, 8, {5, 2}, {"r", "r", "r", "r", "r"}},
    {"wider and taller: new cells blank", 30, 12, {5, 5}, {"rowa", "rowb", "rowc", "rowd", "rowe"}},
    {"lower, the cursor row still in the window", 20, 6, {5, 5}, {"rowa", "rowb", "rowc", "rowd", "rowe"}},
    {"lower than the cursor row: the window scrolls up first", 20, 4, {3, 5}, {"rowc", "rowd", "rowe"}},
    {"the smallest screen: two rows", 20, 2, {1, 5}, {"rowe"}},
};
INSTANTIATE_TEST_SUITE_P(Sizes, Resize, ::testing::ValuesIn(kResizes));

TEST(ScreenConsole, ResizeBoundsAreThoseOfOpenScreen) {
    ScreenConsole s = preparedScreen(20, 8);
    writeRows(s, 5);
    resizeScreen(s, 300, 300);
    EXPECT_EQ(s.width(), kMaxScreenWidth);
    EXPECT_EQ(s.height(), kMaxScreenHeight);
    EXPECT_EQ(rowText(s, 5).substr(0, 5), "rowe ");
    // The width goes no lower than 1 and the height no lower than 2, since a window of one row
    // still needs row H below it.
    resizeScreen(s, -5, 1);
    EXPECT_EQ(s.width(), 1);
    EXPECT_EQ(s.height(), 2);
    EXPECT_EQ(s.windowBottom(), 1);
    EXPECT_EQ(rowText(s, 1), "r");  // the cursor's row, "rowe", cut to one column
    EXPECT_EQ(cursorOf(s), (Pos{1, 2}));
}

TEST(ScreenConsole, OutputAfterAResizeWrapsAndScrollsAtTheNewSize) {
    ScreenConsole s = preparedScreen(20, 8);
    writeRows(s, 7);
    resizeScreen(s, 6, 4);  // cursor row 7 -> 3: rows e, f, g kept
    EXPECT_EQ(cursorOf(s), (Pos{3, 5}));
    putText(s, "xyz");  // "rowg" + "xy" fills the row, "z" wraps, and the window scrolls
    EXPECT_EQ(rowText(s, 1), "rowf  ");
    EXPECT_EQ(rowText(s, 2), "rowgxy");
    EXPECT_EQ(rowText(s, 3), "z     ");
    EXPECT_EQ(rowText(s, 4), "      ");  // row H stays outside the window
    EXPECT_EQ(cursorOf(s), (Pos{3, 2}));
}

// A lower window keeps the rows it scrolls out; a taller one takes them back, newest lowest, as
// the display brings them back from its history, when the display has been shown all of them.
TEST(ScreenConsole, ATallerWindowTakesBackTheRowsALowerOneScrolledOut) {
    ScreenConsole s = preparedScreen(20, 8);
    writeRows(s, 7);  // rows a..g, the cursor after "rowg"
    // Tells the console that the display has seen the screen as it is now. Rows scrolled out after
    // such a call need another one before they can be taken back.
    notePresented(s);
    resizeScreen(s, 20, 4);  // rows a..d scroll out
    EXPECT_EQ(keptRows(s), 4);
    EXPECT_EQ(rowText(s, 1).substr(0, 4), "rowe");
    notePresented(s);
    // The last argument is the number of rows the display has brought back. All four kept rows
    // return above "rowe", and the cursor goes down with its text from row 3 to row 7.
    resizeScreen(s, 20, 8, 4);
    for (int row = 1; row <= 7; ++row)
        EXPECT_EQ(rowText(s, row).substr(0, 4), std::string("row") + static_cast<char>('a' + row - 1)) << row;
    EXPECT_EQ(cursorOf(s), (Pos{7, 5}));
    EXPECT_EQ(keptRows(s), 0);
    EXPECT_EQ(s.rowsTakenBack(), 4U);

    // Rows scrolled out since the display was last shown: it cannot have brought them back.
    resizeScreen(s, 20, 4);
    // The display offers four rows, but notePresented was not called after they scrolled out. They
    // stay kept, and "rowe" remains at the top.
    resizeScreen(s, 20, 8, 4);
    EXPECT_EQ(rowText(s, 1).substr(0, 4), "rowe");
    EXPECT_EQ(keptRows(s), 4);
    // No more than the display brought back, and never below the window.
    notePresented(s);
    // The smallest of three limits counts: 4 rows kept, 9 brought back, and room for 2, as the
    // window ends at row 5 and the cursor is on row 3. The newest two, c and d, return, while a
    // and b stay kept.
    resizeScreen(s, 20, 6, 9);  // two rows of room above the cursor's row
    EXPECT_EQ(rowText(s, 1).substr(0, 4), "rowc");
    EXPECT_EQ(rowText(s, 5).substr(0, 4), "rowg");
    EXPECT_EQ(cursorOf(s), (Pos{5, 5}));
    EXPECT_EQ(keptRows(s), 2);
}

// Narrowing hides a row's cells beyond the width; widening shows them again. Blanking a row
// (a scroll's new row, clearing) blanks its hidden cells too; writing acts on the visible cells.
TEST(ScreenConsole, ARowKeepsItsCellsBeyondANarrowerWidth) {
    ScreenConsole s = preparedScreen(20, 8);
    putText(s, "0123456789abcdefghij");
    lineEnd(s);
    putText(s, "second row");
    resizeScreen(s, 6, 8);
    EXPECT_EQ(rowText(s, 1), "012345");
    placeCursor(s, 1, 1);
    putText(s, "X");  // the visible cells only
    resizeScreen(s, 3, 8);
    resizeScreen(s, 20, 8);
    EXPECT_EQ(rowText(s, 1), "X123456789abcdefghij");
    EXPECT_EQ(rowText(s, 2), "second row          ");

    // Scrolled out and taken back, a row keeps its hidden cells as well.
    resizeScreen(s, 6, 8);
    // With the cursor on row 7, a window of two rows pushes out 7 - 2 = 5 rows, the first text row
    // among them.
    placeCursor(s, 7, s.cursorColumn());
    notePresented(s);
    resizeScreen(s, 6, 3);  // rows 1..5 scroll out
    notePresented(s);
    resizeScreen(s, 20, 8, 5);
    EXPECT_EQ(rowText(s, 1), "X123456789abcdefghij");

    resizeScreen(s, 6, 8);
    // Cleared while 6 columns wide; the 14 hidden columns must be blank too when the width returns
    // to 20.
    clearScreen(s);
    resizeScreen(s, 20, 8);
    EXPECT_EQ(rowText(s, 1), std::string(20, ' '));
}

TEST(ScreenConsole, ResizeOfTheSameSizeChangesNothing) {
    ScreenConsole s = preparedScreen(20, 8);
    // The window has 7 rows, so the eighth text scrolls it and the cursor ends on row 7.
    writeRows(s, 8);  // scrolled once
    const std::vector<Cell> before = s.cells();
    resizeScreen(s, 20, 8);
    EXPECT_EQ(s.cells(), before);
    EXPECT_EQ(cursorOf(s), (Pos{7, 5}));
}

TEST(ScreenConsole, ResizeLeavesRedirectedOutputItsOwnColumn) {
    ScreenConsole s = preparedScreen(20, 8, true, true);
    putText(s, "Fuselage Length (ft) = ");
    resizeScreen(s, 10, 4);
    // 23 characters put the stream at column 24. The narrower screen does not wrap or reset that
    // count, though screenWidth follows the new size.
    EXPECT_EQ(currentColumn(s), 24);
    putText(s, "100");
    EXPECT_EQ(s.streamBytes(), "Fuselage Length (ft) = 100");
    EXPECT_EQ(screenWidth(s), 10);
}

TEST(ScreenConsole, TheScreenColoursFillTheNewCells) {
    ScreenConsole s = preparedScreen(4, 3);
    // Set after the clear, so the existing 4 x 3 cells keep kTextAttribute, and just the columns
    // and rows added by the resize take 0x1E.
    setAttributes(s, kTextAttribute, 0x1E);
    resizeScreen(s, 6, 5);
    EXPECT_EQ(s.cell(1, 6), (Cell{' ', 0x1E}));
    EXPECT_EQ(s.cell(5, 1), (Cell{' ', 0x1E}));
    EXPECT_EQ(s.cell(1, 1), (Cell{' ', kTextAttribute}));  // kept from before
}

}  // namespace
