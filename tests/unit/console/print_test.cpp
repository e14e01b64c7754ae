/*
 * Checks how printed items break across lines, on a screen whose cells are read back and on a
 * redirected stream whose bytes are compared. The tests open a console, in the column tests put
 * filler text in front to set the starting column, print an item and compare the outcome with the
 * expected text. One table of columns and lengths drives both the screen and the stream test, so
 * both outputs are held to the same rule. The later tests chain several items, where the column
 * left by one decides whether the next one moves.
 */
#include "console/print.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_console.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

ScreenConsole openConsole(int width, bool redirected) {
    ScreenConsole screen;
    DisplayInfo display;
    // The width is narrowed to eight bits, so a value above 255 would wrap; the tests pass 40 and
    // 80.
    display.width = static_cast<std::uint8_t>(width);
    display.outputRedirected = redirected;
    openScreen(screen, display);
    return screen;
}

// Rows and columns count from 1. Trailing blanks stay in, so the result is as long as the screen
// is wide and rows can be joined without shifting positions.
std::string rowText(const ScreenConsole& screen, int row) {
    std::string text;
    for (int column = 1; column <= screen.width(); ++column)
        text += static_cast<char>(screen.cell(row, column).character);
    return text;
}

struct RoomCase {
    const char* what;
    int column;  // where the item starts to be printed: column - 1 characters stand before it
    int length;
    // True when the item is longer than the 81 - column places left and does not already start at
    // column 1: at column 72 nine places are left, so ten characters move. An empty item fits even
    // at column 81, and 100 characters at column 1 stay because a new line would give them no more
    // room.
    bool moves;  // a line end is written before the item
};

// On an 80-column line.
const RoomCase kRoomCases[] = {
    {"exactly fills the rest", 71, 10, false},
    {"one more than the rest", 72, 10, true},
    {"last column, one character", 80, 1, false},
    {"last column, two characters", 80, 2, true},
    {"empty item in the last column", 80, 0, false},
    {"empty item after the last column", 81, 0, false},
    {"one character after the last column", 81, 1, true},
    {"longer than the width, column 1", 1, 100, false},
    {"whole width at column 1", 1, 80, false},
    {"whole width at column 2", 2, 80, true},
    {"longer than the width, column 5", 5, 100, true},
};

TEST(EnsureRoom, MovesAnItemThatDoesNotFitOnTheScreen) {
    for (const RoomCase& c : kRoomCases) {
        ScreenConsole screen = openConsole(80, false);
        putText(screen, std::string(static_cast<std::size_t>(c.column - 1), 'a'));
        const std::string item(static_cast<std::size_t>(c.length), 'b');
        printString(screen, item, PrintEnding::Continue);

        // Where the item's characters went: row 1 from the column, or row 2 from column 1; an item
        // longer than the rest of its row runs on into the next rows.
        const std::string before(static_cast<std::size_t>(c.column - 1), 'a');
        // Three rows hold the longest case: 100 characters moved to row 2 fill it and take 20
        // columns of row 3.
        std::string shown = rowText(screen, 1) + rowText(screen, 2) + rowText(screen, 3);
        std::string expected = before;
        // A moved item leaves the rest of row 1 blank: from column 72 that is 71 letters and 9
        // spaces. At column 81 the row is already full and the item follows at once in row 2.
        if (c.moves && c.column <= 80)
            expected += std::string(static_cast<std::size_t>(80 - (c.column - 1)), ' ');
        expected += item;
        // Pads to the 240 cells read back, so stray characters after the item fail too. The
        // expected text must not be longer than that, or the unsigned subtraction would wrap.
        expected += std::string(shown.size() - expected.size(), ' ');
        EXPECT_EQ(shown, expected) << c.what;
        // No character shows where an empty item went, so the cursor has to prove that no line end
        // came. After 80 letters it is still expected in row 1, at column 81.
        if (c.length == 0) {
            EXPECT_EQ(screen.cursorRow(), 1) << c.what;
            EXPECT_EQ(screen.cursorColumn(), c.column) << c.what;
        }
    }
}

// A stream has no rows to wrap on, so a line end appears only where the table says the item moves;
// the 100 characters at column 1 run past the width unbroken.
TEST(EnsureRoom, CountsTheColumnOfTheRedirectedStream) {
    for (const RoomCase& c : kRoomCases) {
        ScreenConsole screen = openConsole(80, true);
        const std::string before(static_cast<std::size_t>(c.column - 1), 'a');
        const std::string item(static_cast<std::size_t>(c.length), 'b');
        putText(screen, before);
        printString(screen, item, PrintEnding::Continue);
        std::string expected = before;
        if (c.moves) expected += "\r\n";
        expected += item;
        EXPECT_EQ(screen.streamBytes(), expected) << c.what;
    }
}

TEST(EnsureRoom, MeasuresTheNumberItemWithItsTrailingSpace) {
    // " 1.769669 " is ten characters: at column 71 it fills the line, at column 72 it moves.
    for (int column : {71, 72}) {
        ScreenConsole screen = openConsole(80, true);
        const std::string before(static_cast<std::size_t>(column - 1), 'a');
        putText(screen, before);
        printSingle(screen, arith::singleFromBits(0x3FE28485), PrintEnding::Continue);
        // The line end comes before the leading space, because that space is part of the item and
        // is counted in its ten characters.
        EXPECT_EQ(screen.streamBytes(), before + (column == 72 ? "\r\n" : "") + " 1.769669 ") << column;
    }
}

// The result line of the calculation loop.
void printResultLine(ScreenConsole& screen, arith::Single thickness) {
    printString(screen, "Turbulent Boundary Layer Thickness =", PrintEnding::Continue);
    printSingle(screen, thickness, PrintEnding::Continue);
    printString(screen, "in.", PrintEnding::NewLine);
}

TEST(PrintItems, ResultLineStaysOnOneEightyColumnLine) {
    ScreenConsole screen = openConsole(80, false);
    // The three items take 49 columns: the cursor stands in column 50 before the line end.
    printString(screen, "Turbulent Boundary Layer Thickness =", PrintEnding::Continue);
    printSingle(screen, arith::singleFromBits(0x3FE28485), PrintEnding::Continue);
    // Printed with Continue, unlike in printResultLine, so that the cursor still shows where the
    // items ended: 36 + 10 + 3 = 49 characters.
    printString(screen, "in.", PrintEnding::Continue);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 50);
    screen = openConsole(80, false);
    printResultLine(screen, arith::singleFromBits(0x3FE28485));
    const std::string line = "Turbulent Boundary Layer Thickness = 1.769669 in.";
    EXPECT_EQ(rowText(screen, 1), line + std::string(31, ' '));
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);

    ScreenConsole stream = openConsole(80, true);
    printResultLine(stream, arith::singleFromBits(0x3FE28485));
    EXPECT_EQ(stream.streamBytes(), line + "\r\n");
}

// After 36 characters only 4 of the 40 columns are left, too few for the ten of the number, so it
// moves whole. The unit then fits behind it in columns 11 to 13 of row 2.
TEST(PrintItems, ResultLineBreaksBeforeTheNumberOnFortyColumns) {
    ScreenConsole screen = openConsole(40, false);
    printResultLine(screen, arith::singleFromBits(0x3FE28485));
    EXPECT_EQ(rowText(screen, 1), "Turbulent Boundary Layer Thickness =    ");
    EXPECT_EQ(rowText(screen, 2), " 1.769669 in.                           ");
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 1);

    ScreenConsole stream = openConsole(40, true);
    printResultLine(stream, arith::singleFromBits(0x3FE28485));
    EXPECT_EQ(stream.streamBytes(), "Turbulent Boundary Layer Thickness =\r\n 1.769669 in.\r\n");
}

TEST(PrintItems, NegativeNumberFollowsTheTextDirectlyAndEndingsAreKept) {
    ScreenConsole stream = openConsole(80, true);
    printString(stream, "x =", PrintEnding::Continue);
    printSingle(stream, arith::singleFromBits(0xBFC00000), PrintEnding::Continue);  // -1.5
    printSingle(stream, arith::singleFromBits(0x3F000000), PrintEnding::NewLine);   // 0.5
    printString(stream, "", PrintEnding::NewLine);
    printString(stream, "end", PrintEnding::Continue);
    // The minus takes the place of a positive number's leading space, so it touches the equals
    // sign. The two spaces after -1.5 are its own trailing one and the leading one of .5. The
    // trailing space of .5 stays before the line end, and the empty string adds a bare line end.
    EXPECT_EQ(stream.streamBytes(), "x =-1.5  .5 \r\n\r\nend");
}

}  // namespace
