// The line editor over scripted keys on a screen console of its own.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../test_line_source.h"
#include "console/scan_codes.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// --- Scripts: literal characters, {Name} for other keys, [ ... ] for keys typed ahead (already
// waiting when the editor looks; the first key of the group is not). ---

KeyEvent key(int character, int scanCode = 0) {
    return KeyEvent{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scanCode)};
}

// clang-format off
const std::map<std::string, KeyEvent>& namedKeys() {
    static const std::map<std::string, KeyEvent> keys = [] {
        std::map<std::string, KeyEvent> k = {
            {"Enter", key(13)}, {"Esc", key(27)},
            {"Tab", key(9)}, {"BS", key(8)},
            {"Home", key(0, scan::kHome)}, {"End", key(0, scan::kEnd)},
            {"Left", key(0, scan::kLeft)}, {"Right", key(0, scan::kRight)},
            {"Up", key(0, scan::kUp)}, {"Down", key(0, scan::kDown)},
            {"PgUp", key(0, scan::kPgUp)}, {"PgDn", key(0, scan::kPgDn)},
            {"Ins", key(0, scan::kIns)}, {"Del", key(0, scan::kDel)},
            {"C-Left", key(0, scan::kCtrlLeft)}, {"C-Right", key(0, scan::kCtrlRight)},
            {"C-End", key(0, scan::kCtrlEnd)}, {"C-Home", key(0, scan::kCtrlHome)},
            {"C-PgUp", key(0, scan::kCtrlPgUp)}, {"C-PgDn", key(0, scan::kCtrlPgDn)},
            {"S-Tab", key(0, scan::kShiftTab)}, {"C-2", key(0, scan::kCtrl2)},
            {"C-PrtSc", key(0, scan::kCtrlPrtSc)}, {"S-F1", key(0, scan::kShiftF1)},
            {"C-F1", key(0, scan::kCtrlF1)}, {"A-F10", key(0, scan::kAltF10)},
            {"S-F11", key(0, scan::kShiftF11)}, {"A-F12", key(0, scan::kAltF12)},
            {"A-1", key(0, scan::kAlt1)}, {"A-=", key(0, scan::kAltEquals)},
            {"A-Q", key(0, scan::kAltQ)}, {"A-P", key(0, scan::kAltP)},
            {"A-A", key(0, scan::kAltA)}, {"A-L", key(0, scan::kAltL)},
            {"A-Z", key(0, scan::kAltZ)}, {"A-M", key(0, scan::kAltM)},
            {"F11", key(0, scan::kF11)}, {"F12", key(0, scan::kF12)},
            {"C-Up", key(0, scan::kCtrlUp)}, {"A-Esc", key(0, scan::kAltEsc)},
            {"CBreak", key(0, scan::kCtrlBreak)}, {"GrayLeft", key(0xE0, scan::kLeft)},
            {"GrayDel", key(0xE0, scan::kDel)}, {"Alpha", key(0xE0)},
            {"Equiv", key(0xF0)},
        };
        for (int n = 1; n <= 10; ++n) {
            std::string name = "F";
            name += std::to_string(n);
            k[name] = key(0, scan::functionKey(n));
        }
        for (char c = 'A'; c <= 'Z'; ++c) {
            std::string name = "C-";
            name.push_back(c);
            k[name] = key(c - 'A' + 1);
        }
        k["C-\\"] = key(28);
        k["C-]"] = key(29);
        k["C-^"] = key(30);
        k["C-_"] = key(31);
        return k;
    }();
    return keys;
}
// clang-format on

struct Script {
    std::vector<KeyEvent> keys;
    std::vector<bool> ahead;
};

Script parse(const std::string& text) {
    Script s;
    bool inGroup = false;
    bool groupStart = false;
    auto add = [&](KeyEvent k) {
        s.keys.push_back(k);
        s.ahead.push_back(inGroup && !groupStart);
        groupStart = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[' && (i + 1 == text.size() || text[i + 1] != '[')) {
            inGroup = groupStart = true;
        } else if (c == ']' && inGroup) {
            inGroup = false;
        } else if (c == '{') {
            const std::size_t close = text.find('}', i + 2);
            const std::string name = text.substr(i + 1, close - i - 1);
            const auto found = namedKeys().find(name);
            if (found == namedKeys().end()) throw std::invalid_argument("unknown key " + name);
            add(found->second);
            i = close;
        } else {
            add(key(static_cast<std::uint8_t>(c)));
        }
    }
    return s;
}

struct ScriptEnd {};

struct ScriptedKeys final : KeySource {
    Script script;
    std::size_t next = 0;
    const LineEditor* observed = nullptr;  // when set, its text length is noted at every read
    std::vector<int> lengthAtRead;

    bool waiting() override { return next < script.keys.size() && script.ahead[next]; }
    KeyRead read(KeyEvent& out) override {
        if (observed != nullptr) lengthAtRead.push_back(observed->length);
        if (next == script.keys.size()) return KeyRead::Wait;
        out = script.keys[next++];
        return KeyRead::Key;
    }
    bool wait() override { throw ScriptEnd{}; }  // the user stops typing: the editor waits
};

// --- Fixture ---

class LineEditorTest : public ::testing::Test {
  protected:
    ScreenConsole screen;
    LineEditor editor;
    ScriptedKeys keys;
    TestLineSource lines;  // redirected input, when `redirected`
    bool redirected = false;
    LineOutcome outcome = LineOutcome::Editing;

    void SetUp() override { open(80, 25); }

    void open(int width, int height, bool outputRedirected = false, bool inputRedirected = false) {
        DisplayInfo d;
        d.width = static_cast<std::uint8_t>(width);
        d.height = static_cast<std::uint8_t>(height);
        d.outputRedirected = outputRedirected;
        d.inputRedirected = inputRedirected;
        openScreen(screen, d);
    }

    void at(int row, int column) { placeCursor(screen, row, column); }

    // Keys as typed at the keyboard; the script's end leaves the editor waiting for a key.
    LineOutcome type(const std::string& script) {
        keys = ScriptedKeys{};
        keys.script = parse(script);
        redirected = false;
        return run();
    }

    // Bytes of redirected standard input.
    LineOutcome feed(const std::string& bytes) {
        lines = TestLineSource(bytes);
        redirected = true;
        return run();
    }

    LineOutcome run() {
        startLine(editor, screen, redirected);
        LineInput input;
        if (redirected) {
            input.lines = &lines;
        } else {
            input.keys = &keys;
        }
        try {
            outcome = runLine(editor, input);
        } catch (const ScriptEnd&) {
            outcome = LineOutcome::Editing;
        }
        return outcome;
    }

    std::string text() const { return lineText(editor); }

    std::string row(int r) const {
        std::string s;
        for (int c = 1; c <= screen.width(); ++c) s += static_cast<char>(screen.cell(r, c).character);
        return s;
    }
    std::string trimmedRow(int r) const {
        std::string s = row(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
};

// --- Text, cursor and bells after a script, from column 1 of row 1 ---

struct EditCase {
    const char* script;
    std::string text;
    int cursor;
    int bells;
};

class Edits : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, TextCursorBellsAndEcho) {
    const EditCase& c = GetParam();
    type(c.script);
    EXPECT_EQ(outcome, LineOutcome::Editing);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(editor.cursor, c.cursor);
    EXPECT_EQ(screen.bellCount(), static_cast<std::uint32_t>(c.bells));
    // The echo: the text on row 1, nothing behind it, the screen cursor on the cell of `cursor`.
    EXPECT_EQ(row(1), c.text + std::string(80 - c.text.size(), ' '));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1 + c.cursor);
}

const EditCase kEdits[] = {
    {"abc", "abc", 3, 0},
    {"abcdef{Home}xy", "xycdef", 2, 0},                                        // overwrite is the start state
    {"abcdef{Home}{Right}{Right}{Right}{Right}{Right}xyz", "abcdexyz", 8, 0},  // overwriting extends
    {"abc{Home}{Ins}xy", "xyabc", 2, 0},
    {"abc{Home}{BS}", "bc", 0, 0},  // Backspace at 0 deletes the first byte
    {"{BS}", "", 0, 0},             // ... and on an empty line does nothing
    {"abc{Left}{BS}", "ac", 1, 0},
    {"abc{C-H}", "ab", 2, 0},
    {"abc{Home}{Del}", "bc", 0, 0},
    {"abc{GrayDel}", "abc", 3, 0},
    {"abc{Left}{GrayDel}", "ab", 2, 0},
    {"ab{Right}", "ab ", 3, 0},  // Right at the end adds a blank
    {"ab{Right}{Right}c", "ab  c", 5, 0},
    {"ab{Home}{Right}", "ab", 1, 0},
    {"ab{C-\\}{C-\\}", "ab  ", 4, 0},
    {"abc{C-]}{C-]}", "abc", 1, 0},
    {"{Left}", "", 0, 0},
    {"ab{Home}{Left}", "ab", 0, 0},
    {"ab{GrayLeft}x", "ax", 2, 0},
    {"{Tab}", "        ", 8, 0},
    {"abcde{Tab}", "abcde   ", 8, 0},
    {"abcdefgh{Tab}", "abcdefgh        ", 16, 0},
    {"abcdefghij{Home}{Tab}", "        ij", 8, 0},  // overwriting Tab replaces text
    {"ab{Home}{Ins}{Tab}", "        ab", 8, 0},
    {"hello{Esc}", "", 0, 0},
    {"hello{Esc}x", "x", 1, 0},
    {"hello{C-U}", "", 0, 0},
    {"hello{Left}{Left}{C-E}", "hel", 3, 0},
    {"hello{Left}{Left}{C-End}", "hel", 3, 0},
    {"abc{C-K}x", "xbc", 1, 0},
    {"abc{Home}{C-N}x", "abcx", 4, 0},
    {"abc{Home}{End}", "abc", 3, 0},
    {"one two  three{C-Left}", "one two  three", 9, 0},
    {"one two  three{C-Left}{C-Left}", "one two  three", 4, 0},
    {"one two  three{C-Left}{C-Left}{C-Left}{C-Left}", "one two  three", 0, 0},
    {"one two  three{Left}{Left}{Left}{C-Left}", "one two  three", 9, 0},  // inside a word
    {"one two  three{C-B}{C-B}", "one two  three", 4, 0},
    {"one two  three{Home}{C-Right}", "one two  three", 4, 0},
    {"one two  three{Home}{Right}{C-Right}", "one two  three", 4, 0},  // inside a word
    {"one two  three{C-Left}{C-Right}", "one two  three", 14, 0},      // to the end
    {"one two  three{Home}{C-F}{C-F}", "one two  three", 9, 0},
    {"a.b{Home}{C-Right}", "a.b", 2, 0},
    {"Ab9_z{Home}{C-Right}", "Ab9_z", 4, 0},
    {"a{C-A}b",
     "a\x01"
     "b",
     3, 0},  // Ctrl-A is a character, shown as its glyph
    {"{C-D}{C-O}{C-P}{C-Q}{C-S}{C-V}{C-W}{C-X}{C-Y}{C-Z}", "\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 10, 0},
    {"a{C-J}b", "ab", 2, 0},
    {"a\xfd"
     "b",
     "ab", 2, 0},  // 253 from the keyboard is discarded
    {"\x80\xfe\xff\x7f", "\x80\xfe\xff\x7f", 4, 0},
    {"{Alpha}{Equiv}", "\xe0\xf0", 2, 0},  // E0h/F0h without a scan code are characters
    {"ab{Up}", "ab", 2, 1},
    {"ab{C-G}{C-L}{C-^}{C-_}", "ab", 2, 4},
};

INSTANTIATE_TEST_SUITE_P(Keys, Edits, ::testing::ValuesIn(kEdits));

// --- Which keys beep; none of them changes the text ---

struct BeepCase {
    const char* key;
    int bells;
};

class Beeps : public LineEditorTest, public ::testing::WithParamInterface<BeepCase> {};

TEST_P(Beeps, KeyBeepsOrIsSilent) {
    type(std::string("ab{Left}") + "{" + GetParam().key + "}");
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(screen.bellCount(), static_cast<std::uint32_t>(GetParam().bells)) << GetParam().key;
    EXPECT_EQ(trimmedRow(1), "ab");
}

const BeepCase kBeeps[] = {
    {"F1", 0},     {"F2", 0},    {"F5", 0},   {"F10", 0},     {"F11", 0},  {"F12", 0},    {"C-Up", 0},
    {"A-Esc", 0},  {"Up", 1},    {"Down", 1}, {"PgUp", 1},    {"PgDn", 1}, {"C-Home", 1}, {"C-PgUp", 1},
    {"C-PgDn", 1}, {"S-Tab", 1}, {"C-2", 1},  {"C-PrtSc", 1}, {"S-F1", 1}, {"C-F1", 1},   {"A-F10", 1},
    {"S-F11", 1},  {"A-F12", 1}, {"A-1", 1},  {"A-=", 1},     {"A-Q", 1},  {"A-P", 1},    {"A-A", 1},
    {"A-L", 1},    {"A-Z", 1},   {"A-M", 1},
};

INSTANTIATE_TEST_SUITE_P(Keys, Beeps, ::testing::ValuesIn(kBeeps));

// --- The insert-mode rule ---

struct InsertCase {
    const char* key;
    bool insertAfter;
};

class InsertRule : public LineEditorTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertRule, KeyKeepsOrEndsInsertMode) {
    type(std::string("abcd{Left}{Left}{Ins}{") + GetParam().key + "}");
    EXPECT_EQ(editor.insertMode, GetParam().insertAfter) << GetParam().key;
    // The cursor waits for the next key in the shape of the mode.
    EXPECT_EQ(screen.cursorShape(), GetParam().insertAfter ? CursorShape::Insert : CursorShape::Underline);
}

const InsertCase kInsertRule[] = {
    {"Home", false},    {"End", false},   {"Left", false}, {"Right", false}, {"C-Left", false},
    {"C-Right", false}, {"Esc", false},   {"C-E", false},  {"C-End", false}, {"C-J", false},
    {"F1", false},      {"A-Esc", false}, {"Ins", false},  {"BS", true},     {"Del", true},
    {"Tab", true},      {"C-T", true},    {"Up", true},    {"C-G", true},    {"C-A", true},
};

INSTANTIATE_TEST_SUITE_P(Keys, InsertRule, ::testing::ValuesIn(kInsertRule));

TEST_F(LineEditorTest, EnterEndsInsertModeAndReturnsTheWholeText) {
    EXPECT_EQ(type("abc{Home}{Ins}x{Enter}"), LineOutcome::Accepted);
    EXPECT_FALSE(editor.insertMode);
    EXPECT_EQ(text(), "xabc");
    EXPECT_EQ(screen.cursorColumn(), 5);  // the cursor moved to the end of the text
    EXPECT_EQ(screen.cursorShape(), CursorShape::Hidden);
}

TEST_F(LineEditorTest, InsertModeStartsClearOnEveryLine) {
    type("{Ins}a");
    EXPECT_TRUE(editor.insertMode);
    type("b");
    EXPECT_FALSE(editor.insertMode);
    EXPECT_EQ(screen.cursorShape(), CursorShape::Underline);
}

// --- The 255-byte limit ---

TEST_F(LineEditorTest, FullLineRefusesTheNextCharacterWithABeep) {
    type(std::string(255, 'a') + "x");
    EXPECT_EQ(text(), std::string(255, 'a'));
    EXPECT_EQ(screen.bellCount(), 1u);
    // 255 cells from column 1: rows 1 to 3 and 15 cells of row 4; the 256th is not shown.
    EXPECT_EQ(row(4), std::string(15, 'a') + std::string(65, ' '));
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 16);
}

TEST_F(LineEditorTest, TabAndRightAtTheEndOfAFullLineBeep) {
    for (const char* k : {"{Tab}", "{Right}", "{Ins}{Tab}", "{Ins}x"}) {
        const std::uint32_t bells = screen.bellCount();
        type(std::string(255, 'a') + k);
        EXPECT_EQ(editor.length, 255) << k;
        EXPECT_EQ(screen.bellCount(), bells + 1) << k;
        at(1, 1);
    }
}

TEST_F(LineEditorTest, OverwriteInsideAFullLine) {
    type(std::string(255, 'a') + "{Home}xy{End}{Left}z");
    EXPECT_EQ(text(), "xy" + std::string(252, 'a') + "z");
    EXPECT_EQ(screen.bellCount(), 0u);
    EXPECT_EQ(screen.cell(1, 1).character, 'x');
    EXPECT_EQ(screen.cell(4, 15).character, 'z');
}

TEST_F(LineEditorTest, TypeAheadBatchThatWouldOverflowIsRefusedWhole) {
    struct Row {
        std::string script;
        int length;
        int bells;
    };
    const Row rows[] = {
        {std::string(250, 'a') + "[bcdefghijk]", 250, 1},                    // 10 typed ahead, 5 would fit
        {std::string(250, 'a') + "[bcdef]", 255, 0},                         // exactly fits
        {std::string(250, 'a') + "[" + std::string(20, 'b') + "]", 254, 1},  // first 16 refused, 4 put
        {std::string(250, 'a') + "{Home}{Ins}[bcdefghijk]", 250, 1},
        {std::string(250, 'a') + "{Home}[bcdefghijk]", 250, 0},  // overwriting inside: fits
    };
    for (const Row& r : rows) {
        open(80, 25);
        type(r.script);
        EXPECT_EQ(editor.length, r.length) << r.script.substr(250);
        EXPECT_EQ(screen.bellCount(), static_cast<std::uint32_t>(r.bells)) << r.script.substr(250);
    }
}

TEST_F(LineEditorTest, TypedAheadCharactersWaitUntilNoKeyIsWaiting) {
    // While keys are waiting, typed characters gather (up to 16) and go into the text together;
    // another key puts them in first. The text length as each key is read shows when.
    const auto lengthsAtRead = [this](const std::string& script) {
        keys = ScriptedKeys{};
        keys.script = parse(script);
        keys.observed = &editor;
        redirected = false;
        run();
        return keys.lengthAtRead;
    };
    // a, b, c, Home and x are read before abc goes in; the last read finds the user silent.
    EXPECT_EQ(lengthsAtRead("[abc{Home}x]"), (std::vector<int>{0, 0, 0, 0, 3, 3}));
    EXPECT_EQ(text(), "xbc");
    // 21 typed ahead: the first 16 go in as the 17th is taken, the other 5 when none waits.
    at(1, 1);
    std::vector<int> batches(17, 0);
    batches.insert(batches.end(), 4, 16);
    batches.push_back(21);
    EXPECT_EQ(lengthsAtRead("[abcdefghijklmnopqrstu]"), batches);
    EXPECT_EQ(text(), "abcdefghijklmnopqrstu");
    EXPECT_EQ(screen.cursorColumn(), 22);
    // Keys typed one by one, each after the editor has waited: each goes in before the next read.
    at(1, 1);
    EXPECT_EQ(lengthsAtRead("abc"), (std::vector<int>{0, 1, 2, 3}));
}

// --- Screen: wrapping, the start cell, scrolling ---

struct WrapCase {
    const char* what;
    int row;     // the prompt of `prompt` characters stands from column 1 of this row
    int prompt;  // on an 80-column screen
    const char* script;
    LineOutcome outcome;
    std::string text;
    int textCursor;
    std::vector<std::pair<int, std::string>> rows;  // rows and their text without trailing blanks
    int cursorRow, cursorColumn;
};

class Wrapping : public LineEditorTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrapping, TextRowsAndCursor) {
    const WrapCase& c = GetParam();
    at(c.row, 1);
    putText(screen, std::string(static_cast<std::size_t>(c.prompt), 'p'));
    EXPECT_EQ(type(c.script), c.outcome);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(editor.cursor, c.textCursor);
    for (const auto& [r, shown] : c.rows) EXPECT_EQ(trimmedRow(r), shown) << "row " << r;
    EXPECT_EQ(screen.cursorRow(), c.cursorRow);
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn);
}

const std::string kPrompt75(75, 'p');
const std::string kPrompt80(80, 'p');

const WrapCase kWrapCases[] = {
    {"a prompt ending in the last column puts the start cell on the next row",
     1,
     80,
     "",
     LineOutcome::Editing,
     "",
     0,
     {{1, kPrompt80}, {2, ""}},
     2,
     1},
    {"the text then starts on the next row",
     1,
     80,
     "xy",
     LineOutcome::Editing,
     "xy",
     2,
     {{1, kPrompt80}, {2, "xy"}},
     2,
     3},
    {"a long line wraps onto the next row",
     1,
     75,
     "abcdefghij",
     LineOutcome::Editing,
     "abcdefghij",
     10,
     {{1, kPrompt75 + "abcde"}, {2, "fghij"}},
     2,
     6},
    {"Left back to column 1 of the next row",
     1,
     75,
     "abcdefghij{Left}{Left}{Left}{Left}{Left}",
     LineOutcome::Editing,
     "abcdefghij",
     5,
     {{1, kPrompt75 + "abcde"}, {2, "fghij"}},
     2,
     1},
    {"Left from column 1 goes to the last column of the row above",
     1,
     75,
     "abcdefghij{Left}{Left}{Left}{Left}{Left}{Left}",
     LineOutcome::Editing,
     "abcdefghij",
     4,
     {{1, kPrompt75 + "abcde"}, {2, "fghij"}},
     1,
     80},
    {"text ending in the last column shows the cursor on the next row",
     1,
     75,
     "abcde",
     LineOutcome::Editing,
     "abcde",
     5,
     {{1, kPrompt75 + "abcde"}, {2, ""}},
     2,
     1},
    {"Right at the end adds a blank that fills the row",
     1,
     75,
     "abcd{Right}",
     LineOutcome::Editing,
     "abcd ",
     5,
     {{1, kPrompt75 + "abcd"}, {2, ""}},
     2,
     1},
    {"Right onto the next row",
     1,
     75,
     "abcdefg{Home}{Right}{Right}{Right}{Right}{Right}",
     LineOutcome::Editing,
     "abcdefg",
     5,
     {{1, kPrompt75 + "abcde"}, {2, "fg"}},
     2,
     1},
    {"deleting in a wrapped line pulls the next row back",
     1,
     75,
     "abcdefghij{Home}{Del}",
     LineOutcome::Editing,
     "bcdefghij",
     0,
     {{1, kPrompt75 + "bcdef"}, {2, "ghij"}},
     1,
     76},
    {"Esc blanks the line and returns to the start cell",
     1,
     75,
     "abcdefghij{Esc}",
     LineOutcome::Editing,
     "",
     0,
     {{1, kPrompt75}, {2, ""}},
     1,
     76},
    {"wrapping at the window bottom scrolls; row H stays outside",
     24,
     75,
     "abcdefghij{Home}",
     LineOutcome::Editing,
     "abcdefghij",
     0,
     {{23, kPrompt75 + "abcde"}, {24, "fghij"}, {25, ""}},
     23,
     76},
    {"Enter on an earlier row leaves the cursor below the text",
     1,
     75,
     "abcdefghij{Home}{Enter}",
     LineOutcome::Accepted,
     "abcdefghij",
     10,
     {{1, kPrompt75 + "abcde"}, {2, "fghij"}},
     2,
     6},
};

INSTANTIATE_TEST_SUITE_P(Screen, Wrapping, ::testing::ValuesIn(kWrapCases));

// --- The function-key line ---

TEST_F(LineEditorTest, CtrlTShowsAndHidesTheKeyLineOnTheLastRow) {
    type("12");
    const std::vector<Cell> before(screen.cells().begin(), screen.cells().begin() + 24 * 80);
    at(1, 1);
    type("12{C-T}");
    EXPECT_TRUE(screen.keyLineShown());
    EXPECT_EQ(row(25), "1       2       3       4       5       6       7       8       9       10      ");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen.cells().begin()));
    EXPECT_EQ(text(), "12");
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 3);
    showKeyLine(screen, false);
    at(1, 1);
    type("12{C-T}{C-T}");
    EXPECT_FALSE(screen.keyLineShown());
    EXPECT_EQ(row(25), std::string(80, ' '));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen.cells().begin()));
}

TEST_F(LineEditorTest, KeyLineOnFortyColumnsAndAcrossLines) {
    open(40, 25);
    type("{C-T}");
    EXPECT_EQ(row(25), "1       2       3       4       5       ");
    type("x");
    EXPECT_TRUE(screen.keyLineShown());  // it lasts for the run
    EXPECT_EQ(row(25), "1       2       3       4       5       ");
}

// --- Break ---

TEST_F(LineEditorTest, BreakPutsThePendingCharactersInAndMovesToTheEnd) {
    for (const char* script : {"[12{C-C}]", "12{Home}{C-C}", "12{Home}{CBreak}"}) {
        open(80, 25);
        EXPECT_EQ(type(script), LineOutcome::Break) << script;
        EXPECT_EQ(text(), "12");
        EXPECT_EQ(trimmedRow(1), "12");
        EXPECT_EQ(screen.cursorColumn(), 3);
        EXPECT_EQ(keys.next, keys.script.keys.size());
    }
}

// --- Redirected input and output ---

struct RedirectedCase {
    std::string bytes;
    LineOutcome outcome;
    std::string text;
    int bells;
};

class Redirected : public LineEditorTest, public ::testing::WithParamInterface<RedirectedCase> {};

TEST_P(Redirected, BytesAreKeys) {
    const RedirectedCase& c = GetParam();
    open(80, 25, false, true);
    EXPECT_EQ(feed(c.bytes), c.outcome);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(screen.bellCount(), static_cast<std::uint32_t>(c.bells));
    EXPECT_EQ(trimmedRow(1), c.text);  // output on the screen: the echo is shown as if typed
    EXPECT_EQ(screen.cursorColumn(), 1 + c.text.size());  // Enter, Break and the end: at the end
}

const RedirectedCase kRedirected[] = {
    {"12\r", LineOutcome::Accepted, "12", 0},
    {"1\n2\r\n", LineOutcome::Accepted, "12", 0},  // line feed ignored
    {std::string("a\0b\r", 4), LineOutcome::Accepted,
     "a\xfe"
     "b",
     0},
    {"a\xfe"
     "b\r",
     LineOutcome::Accepted, "ab", 1},  // 254 refused with a beep
    {"a\xfd"
     "b\r",
     LineOutcome::Accepted,
     "a\xfd"
     "b",
     0},  // 253 inserted
    {"ab\x1b"
     "c\r",
     LineOutcome::Accepted, "c", 0},
    {"ab\x1d\x1dx\r", LineOutcome::Accepted, "xb", 0},
    {"ab", LineOutcome::EndOfInput, "ab", 0},
    {"", LineOutcome::EndOfInput, "", 0},
    {"\n", LineOutcome::EndOfInput, "", 0},
    {"12\x03"
     "34\r",
     LineOutcome::Break, "12", 0},
};

INSTANTIATE_TEST_SUITE_P(Bytes, Redirected, ::testing::ValuesIn(kRedirected));

TEST_F(LineEditorTest, RedirectedBytesGoInOnlyWhenTheBatchIsFull) {
    // No waiting test: 260 bytes arrive as batches of 16; the one that would make 256 is refused
    // whole, the last 4 go in at Enter.
    open(80, 25, false, true);
    std::string bytes;
    for (int i = 0; i < 260; ++i) bytes += static_cast<char>('A' + i % 26);
    EXPECT_EQ(feed(bytes + "\r"), LineOutcome::Accepted);
    EXPECT_EQ(text(), bytes.substr(0, 240) + bytes.substr(256));
    EXPECT_EQ(screen.bellCount(), 1u);
}

TEST_F(LineEditorTest, EndOfRedirectedInputIsError62) {
    open(80, 25, false, true);
    TestLineSource twelve("12");
    LineInput input;
    input.lines = &twelve;
    try {
        readLine(screen, input);
        FAIL() << "readLine returned";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.code, 62);
    }
    EXPECT_EQ(trimmedRow(1), "12");
    EXPECT_EQ(screen.cursorColumn(), 3);
}

TEST_F(LineEditorTest, OutputRedirectedGetsTheWholeTextOnceAtEnter) {
    open(80, 25, true, false);
    EXPECT_EQ(type("abcd{Home}{Right}{Enter}"), LineOutcome::Accepted);
    EXPECT_EQ(screen.streamBytes(), "abcd");
    EXPECT_EQ(screen.streamColumn(), 5);
    EXPECT_EQ(trimmedRow(1), "abcd");  // the echo is on the screen
}

TEST_F(LineEditorTest, BothRedirectedEchoGoesNowhere) {
    open(80, 25, true, true);
    EXPECT_EQ(feed("ab\x1d"
                   "c\xfe\r"),
              LineOutcome::Accepted);
    EXPECT_EQ(text(), "ac");
    EXPECT_EQ(screen.streamBytes(),
              "\a"
              "ac");  // the beep, then the text at Enter
    EXPECT_EQ(trimmedRow(1), "");
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.cursorShape(), CursorShape::Hidden);
}

// --- Redirected input: the lines are the same whatever the blocks it is read in ---

struct LinesRead {
    std::vector<std::string> lines;
    std::string stream;
    std::uint32_t bells = 0;
    int end = 0;  // 62: the input ended, or the code of the break
    bool operator==(const LinesRead&) const = default;
};

// Every line of `bytes` through readLineInto, the input read in blocks of `blockSize` bytes.
LinesRead readAll(const std::string& bytes, std::size_t blockSize, bool outputRedirected) {
    ScreenConsole screen;
    DisplayInfo d;
    d.inputRedirected = true;
    d.outputRedirected = outputRedirected;
    openScreen(screen, d);
    TestLineSource lines(bytes, blockSize);
    LineInput input;
    input.lines = &lines;
    LinesRead result;
    LineEditor line;  // holding a line from before
    std::memcpy(line.text, "left", 4);
    line.length = 4;
    try {
        for (;;) {
            readLineInto(screen, input, line);
            result.lines.emplace_back(line.view());
        }
    } catch (const RunTimeError& e) {
        result.end = e.code;
    } catch (const ProgramEnd& e) {
        result.end = e.code;
    }
    result.stream = screen.streamBytes();
    result.bells = screen.bellCount();
    return result;
}

TEST(RedirectedInput, TheBlocksItIsReadInChangeNothing) {
    const std::string full(255, 'x');
    const std::string cases[] = {
        "288.5\r\n174\r\n111\r\ny\r\n",
        "\n\n\n12\r\r\r",
        "1\n2\r\n3\n\n4\r",
        full + "\r" + full + "y\r" + full.substr(1) + "\r",
        std::string(300, '7') + "\r",
        std::string("ab\xfe") + "c\r\n9\xfd\r",
        std::string("a\0b\r", 4) + "\x1b" + "x\r",
        "12\t3\r\n\x08\x08z\r",
        "no carriage return",
        std::string("5\r\n6\x03") + "7\r",
        // Lines too long for the text, with control characters and the zero byte typed as
        // characters (they join the batch of the characters before them).
        std::string(250, 'a') + "\x10" + std::string(20, 'b') + "\r",
        std::string(100, 'c') + std::string(1, '\0') + std::string(200, 'd') + "\r",
        std::string(31, 'e') + "\x17\x01" + std::string(230, 'f') + "\x0f\r",
    };
    for (const std::string& bytes : cases) {
        for (bool outputRedirected : {true, false}) {
            const LinesRead oneByOne = readAll(bytes, 1, outputRedirected);
            for (std::size_t block : {std::size_t{7}, std::size_t{16}, std::size_t{17}, SIZE_MAX})
                EXPECT_EQ(readAll(bytes, block, outputRedirected), oneByOne)
                    << bytes << " in blocks of " << block;
            EXPECT_NE(oneByOne.end, 0);
        }
    }
    const LinesRead plain = readAll("288.5\r\n174\r\n", SIZE_MAX, true);
    EXPECT_EQ(plain.lines, (std::vector<std::string>{"288.5", "174"}));
    EXPECT_EQ(plain.stream, "288.5174");
    EXPECT_EQ(plain.end, 62);
}

// --- A change of the display's size while a line is typed ---

class LayOutAgain : public LineEditorTest {
  protected:
    // More keys for the line being typed (no new line is started).
    void more(const std::string& script) {
        keys = ScriptedKeys{};
        keys.script = parse(script);
        LineInput input;
        input.keys = &keys;
        try {
            outcome = runLine(editor, input);
        } catch (const ScriptEnd&) {
            outcome = LineOutcome::Editing;
        }
    }

    // The screen shows `before` and then the text from (row, column) on, wrapped at the width,
    // blanks after it, and the cursor on the cell of text[editor.cursor].
    void expectLaidOut(int firstRow, int column, const std::string& before, const char* where) {
        const std::string t = text();
        const int w = screen.width();
        std::string shown(before);
        const int firstCell = (firstRow - 1) * w + (column - 1);
        ASSERT_LE(static_cast<int>(shown.size()), firstCell) << where;
        shown.resize(static_cast<std::size_t>(firstCell), ' ');
        shown += t;
        std::string wanted;
        for (int r = 1; r < screen.height(); ++r) wanted += row(r);
        shown.resize(wanted.size(), ' ');
        for (int r = 1; r < screen.height(); ++r) {
            EXPECT_EQ(row(r),
                      shown.substr(static_cast<std::size_t>((r - 1) * w), static_cast<std::size_t>(w)))
                << where << ", row " << r;
        }
        const int at = firstCell + editor.cursor;
        EXPECT_EQ(screen.cursorRow(), at / w + 1) << where;
        EXPECT_EQ(screen.cursorColumn(), at % w + 1) << where;
    }

    // The prompt row as it stands, cut at the width.
    static std::string cut(const std::string& text, int w) {
        return text.substr(0, static_cast<std::size_t>(w));
    }
};

const std::string kPrompt = "Fuselage Length (ft) = ";

std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + (i + 1) % 10));
    return s;
}

TEST_F(LayOutAgain, ANarrowerRowTakesTheWrappedLineFromItsFirstCell) {
    putText(screen, kPrompt);
    type(digits(150) + "{Home}");
    for (int i = 0; i < 60; ++i) more("{Right}");
    ASSERT_EQ(editor.cursor, 60);
    layOutAgain(editor, 60, 25);
    EXPECT_EQ(screen.width(), 60);
    expectLaidOut(1, 24, cut(kPrompt, 60), "150 digits at 60 columns");
    more("{Home}X");  // overwrites the first digit
    EXPECT_EQ(text().substr(0, 3), "X23");
    expectLaidOut(1, 24, kPrompt, "after Home and X");
    EXPECT_EQ(row(1).substr(23, 5), "X2345");
    more("{End}{BS}{BS}");
    expectLaidOut(1, 24, kPrompt, "after End and two Backspaces");
}

TEST_F(LayOutAgain, AWiderRowJoinsTheWrappedRows) {
    open(40, 25);
    putText(screen, kPrompt);
    type(digits(50) + "{Left}{Left}{Left}");
    layOutAgain(editor, 100, 25);
    expectLaidOut(1, 24, kPrompt, "50 digits at 100 columns");
    EXPECT_EQ(row(2), std::string(100, ' '));  // the old second row is gone
    EXPECT_EQ(editor.cursor, 47);
}

TEST_F(LayOutAgain, AStartBelowTheNewWindowScrollsUpAndTheTextScrollsOn) {
    at(20, 1);
    putText(screen, kPrompt);
    type(digits(100));
    ASSERT_EQ(screen.cursorRow(), 21);
    layOutAgain(editor, 80, 10);
    // The first cell's row becomes the window's last row (9), and the wrap scrolls once more.
    expectLaidOut(8, 24, std::string(7 * 80, ' ') + kPrompt, "100 digits on a 10-row screen");
    EXPECT_EQ(screen.cursorRow(), 9);
    EXPECT_EQ(trimmedRow(10), "");
}

TEST_F(LayOutAgain, AFirstCellCutOffStartsTheTextOnTheNextRow) {
    putText(screen, kPrompt);
    type("100");
    layOutAgain(editor, 20, 25);
    EXPECT_EQ(row(1), cut(kPrompt, 20));
    EXPECT_EQ(trimmedRow(2), "100");
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 4);
    more("{BS}5{Enter}");
    EXPECT_EQ(outcome, LineOutcome::Accepted);
    EXPECT_EQ(text(), "105");
    EXPECT_EQ(trimmedRow(2), "105");
}

TEST_F(LayOutAgain, TheTextFillingTheLastColumnShowsTheCursorOnTheNextRow) {
    putText(screen, kPrompt);
    type(digits(37));  // prompt and text fill 60 columns exactly
    layOutAgain(editor, 60, 25);
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(row(1), kPrompt + digits(37));
}

TEST_F(LayOutAgain, TheKeyLineMovesToTheNewLastRow) {
    type("12{C-T}");
    ASSERT_TRUE(screen.keyLineShown());
    layOutAgain(editor, 40, 10);
    EXPECT_EQ(row(10), "1       2       3       4       5       ");
    EXPECT_EQ(row(9), std::string(40, ' '));
    layOutAgain(editor, 40, 30);
    EXPECT_EQ(row(30), "1       2       3       4       5       ");
    EXPECT_EQ(trimmedRow(10), "");  // the old key line row is a blank row of the window now
    EXPECT_EQ(trimmedRow(1), "12");
}

TEST_F(LayOutAgain, AnEditorThatDoesNotEchoOnlyResizesTheScreen) {
    open(80, 25, true, true);
    feed("123");
    ASSERT_FALSE(editor.echo);
    layOutAgain(editor, 30, 5);
    EXPECT_EQ(screen.width(), 30);
    EXPECT_EQ(screen.height(), 5);
    EXPECT_EQ(trimmedRow(1), "");
}

// A size event of the keys between two keys of a line: the editor lays the line out again at the
// new size and shows the screen, also while keys keep coming (no wait in between).
struct ResizingKeys final : KeySource {
    ResizingKeys(std::string typed, std::size_t at) : keys(std::move(typed)), resizeAt(at) {}
    std::string keys;
    std::size_t next = 0;
    std::size_t resizeAt;
    bool resized = false;
    bool waiting() override { return true; }
    KeyRead read(KeyEvent& out) override {
        ResizingKeys& k = *this;
        if (k.next == k.resizeAt && !k.resized) {
            k.resized = true;
            out = KeyEvent{};
            out.width = 30;
            out.height = 6;
            return KeyRead::Resized;
        }
        if (k.next == k.keys.size()) return KeyRead::End;
        out = KeyEvent{static_cast<std::uint8_t>(k.keys[k.next++]), 0};
        return KeyRead::Key;
    }
    bool wait() override { throw ScriptEnd{}; }
};

struct CountingDisplay final : Display {
    int presented = 0;
    int widthSeen = 0;
    void present(const ScreenConsole& shown) override {
        ++presented;
        widthSeen = shown.width();
    }
};

TEST_F(LineEditorTest, ASizeEventLaysOutTheLineBeingReadAndShowsIt) {
    at(10, 1);
    putText(screen, kPrompt);
    ResizingKeys resizing{
        "1234567890\x08"
        "x\r",
        11};
    CountingDisplay display;
    LineInput input;
    input.keys = &resizing;
    input.display = &display;
    EXPECT_EQ(readLine(screen, input), "123456789x");
    EXPECT_EQ(display.presented, 1);  // shown at the size event, though keys were waiting
    EXPECT_EQ(display.widthSeen, 30);
    // Row 10 became the last window row (5); the text wrapped at 30 columns and scrolled once.
    EXPECT_EQ(trimmedRow(4), kPrompt + "1234567");
    EXPECT_EQ(trimmedRow(5), "89x");
}

TEST_F(LineEditorTest, ASizeEventLeavesTheScreenOfRedirectedOutputAlone) {
    open(80, 25, true);
    ResizingKeys resizing{"12\r", 1};
    LineInput input;
    input.keys = &resizing;
    EXPECT_EQ(readLine(screen, input), "12");
    EXPECT_EQ(screen.width(), 80);
    EXPECT_EQ(screen.height(), 25);
}

}  // namespace
