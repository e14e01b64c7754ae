// Prompted input end to end on a screen console with typed keys: the prompt, the refusal of a
// line with its messages, the prompt again, and the values handed to the caller.
#include "console/prompted_input.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "arith/bit_cast.h"
#include "console/line_editor.h"
#include "console/screen_console.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// In the request arrays here the first byte equals the number of bytes after the first two: 2 for
// the flags and one field kind, 3 in kTwo with its two kinds. Keep it in step when adding a field.
constexpr std::uint8_t kNumberRequest[] = {2, 0, kNoQuestionMark,
                                           static_cast<std::uint8_t>(FieldKind::SingleField)};
// With no flag set the prompt is shown with "? " behind it, which the expected rows of the reply
// test include.
constexpr std::uint8_t kReplyRequest[] = {2, 0, 0x00, static_cast<std::uint8_t>(FieldKind::StringField)};
constexpr InputRequest kLength{"Fuselage Length (ft) = ", kNumberRequest};
constexpr InputRequest kReply{"Calculate Another (Y or N)", kReplyRequest};

// Keys typed at the keyboard; the cursor is noted whenever a line's first key is read.
struct TypedKeys final : KeySource {
    std::string keys;
    std::size_t next = 0;
    // Must be set before the first key is read, since read() asks it for the cursor without a null
    // check.
    const ScreenConsole* screen = nullptr;
    std::vector<std::pair<int, int>> lineStarts;
    bool atLineStart = true;

    bool waiting() override { return next < keys.size(); }
    // The cursor is noted before the key is handed over, so it shows where the prompt left it, not
    // where the echo of the key moved it. Once the string is used up the answer is End.
    KeyRead read(KeyEvent& key) override {
        if (next >= keys.size()) return KeyRead::End;
        if (atLineStart) lineStarts.emplace_back(screen->cursorRow(), screen->cursorColumn());
        key.character = static_cast<std::uint8_t>(keys[next++]);
        key.scanCode = key.character == '\r' ? 0x1C : 0;
        atLineStart = key.character == '\r';
        return KeyRead::Key;
    }
    // The whole input is in the string from the start, so waiting can never bring another key.
    bool wait() override { return false; }
};

std::string rowText(const ScreenConsole& screen, int row) {
    std::string text;
    for (int column = 1; column <= screen.width(); ++column)
        text += static_cast<char>(screen.cell(row, column).character);
    // Trailing blanks are cut, so typed spaces at the end of a line do not show in the expected
    // rows. For a blank row the search gives npos, and npos + 1 wraps to 0, which yields an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The key source points at the screen in the same object, so a copied or moved run would still
// refer to the old screen; create it in place.
struct TypedRun {
    ScreenConsole screen;
    TypedKeys keys;
    HeldInput held;

    explicit TypedRun(std::string typed) {
        openScreen(screen, DisplayInfo{});
        keys.keys = std::move(typed);
        keys.screen = &screen;
    }
    // The line input is new for each call, while the key position and the held results live on in
    // the run. The caller takes the results from held afterwards and then calls endInput.
    void input(const InputRequest& request) {
        LineInput lines;
        lines.keys = &keys;
        promptedInput(screen, lines, request, held);
    }
    std::vector<std::string> rows(int count) const {
        std::vector<std::string> r;
        for (int row = 1; row <= count; ++row) r.push_back(rowText(screen, row));
        return r;
    }
};

struct Refusal {
    std::string typed;
    std::vector<std::string> rows;  // the screen after the refused line and the accepted "5"
};

// GoogleTest finds this by argument type and uses it to show the parameter by its typed line; it
// has to stay in the namespace of Refusal.
void PrintTo(const Refusal& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class RefusedLine : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedLine, ShowsItsMessagesAndAsksAgain) {
    const Refusal& c = GetParam();
    TypedRun run(c.typed + "\r5\r");
    // A start value other than 5, so that a store that does nothing cannot pass.
    arith::Single length = arith::singleFromBits(0x12345678);
    run.input(kLength);
    storeSingleField(run.held, length);
    endInput(run.held);

    EXPECT_EQ(length.bits, arith::bitCast<std::uint32_t>(5.0f));
    // Reads one row more than listed and expects it blank, so text written below the accepted line
    // fails the test.
    EXPECT_EQ(run.rows(static_cast<int>(c.rows.size()) + 1), [&] {
        std::vector<std::string> expected = c.rows;
        expected.push_back("");
        return expected;
    }());
    // The new prompt stands at column 1 of the row below the last message, the cursor behind it.
    ASSERT_EQ(run.keys.lineStarts.size(), 2u);
    // The accepted prompt is the last listed row, row 4 for "12 ft" and row 5 for "1E39". The
    // prompt text has 23 characters, which puts the cursor at column 24.
    EXPECT_EQ(run.keys.lineStarts[1], std::make_pair(static_cast<int>(c.rows.size()), 24));
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedLine,
                         testing::Values(Refusal{"12 ft",
                                                 {"Fuselage Length (ft) = 12 ft", "", "Redo from start",
                                                  "Fuselage Length (ft) = 5"}},
                                         Refusal{"1E39",
                                                 {"Fuselage Length (ft) = 1E39", "", "Overflow",
                                                  "Redo from start", "Fuselage Length (ft) = 5"}},
                                         Refusal{"5.5%",
                                                 {"Fuselage Length (ft) = 5.5%", "", "Type mismatch",
                                                  "Redo from start", "Fuselage Length (ft) = 5"}}));

// The first line has two fields where one is asked for, the second has text after the closing
// quote; both are refused. The third is accepted, and neither the quotes nor the spaces around
// them reach the answer.
TEST(PromptedInput, ReplyPromptShowsItsQuestionMarkAgainAfterARefusal) {
    TypedRun run("y,n\r\"y\"x\r \"Y\" \r");
    std::string answer = "old";
    run.input(kReply);
    storeStringField(run.held, answer);
    endInput(run.held);
    EXPECT_EQ(answer, "Y");
    EXPECT_EQ(run.rows(8),
              (std::vector<std::string>{"Calculate Another (Y or N)? y,n", "", "Redo from start",
                                        "Calculate Another (Y or N)? \"y\"x", "", "Redo from start",
                                        "Calculate Another (Y or N)?  \"Y\"", ""}));
}

TEST(PromptedInput, ResultsAreTakenInOrderAndEndInputDiscardsTheRest) {
    constexpr std::uint8_t kTwo[] = {3, 0, kNoQuestionMark | kNoLineEnd,
                                     static_cast<std::uint8_t>(FieldKind::SingleField),
                                     static_cast<std::uint8_t>(FieldKind::StringField)};
    TypedRun run("7, seven \r");
    run.input(InputRequest{"? ", kTwo});
    EXPECT_EQ(run.rows(2), (std::vector<std::string>{"? 7, seven", ""}));

    arith::Single value;
    std::string text;
    // Asking for the wrong kind throws but does not use up the result: the number can still be
    // taken by the next call.
    EXPECT_THROW(storeStringField(run.held, text), std::logic_error);  // the first result is the number
    storeSingleField(run.held, value);
    EXPECT_EQ(value.bits, arith::bitCast<std::uint32_t>(7.0f));
    storeStringField(run.held, text);
    EXPECT_EQ(text, "seven");
    EXPECT_THROW(storeSingleField(run.held, value), std::logic_error);  // nothing left
    endInput(run.held);

    TypedRun again("8, eight\r");
    again.input(InputRequest{"? ", kTwo});
    storeSingleField(again.held, value);
    endInput(again.held);  // the text is discarded
    EXPECT_THROW(storeStringField(again.held, text), std::logic_error);
    // Still the text of the first run, so the failed store neither delivered "eight" nor cleared
    // its target.
    EXPECT_EQ(text, "seven");
}

}  // namespace
