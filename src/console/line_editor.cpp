// The line editor: keys are translated into actions; typed characters gather in a small batch and
// go into the text together; every change of the text is shown by re-writing the cells from the
// first changed position to the end of the text, moving the screen cursor one cell at a time.
#include "console/line_editor.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "console/scan_codes.h"
#include "console/short_copy.h"
#include "runtime/run_time_error.h"

namespace console {

namespace {

enum class Action : std::uint8_t {
    Insert,
    Discard,  // no effect at all
    Nothing,
    Beep,
    Accept,
    Break,
    EraseLine,
    EraseToEnd,
    Home,
    End,
    Left,
    Right,
    WordLeft,
    WordRight,
    DeleteLeft,
    Delete,
    Tab,
    ToggleInsert,
    ToggleKeyLine,
};

using A = Action;

// Character codes 0 to 31. Code 0 reaches this table only from redirected input.
constexpr Action kControlActions[32] = {
    A::Insert,        A::Insert,     A::WordLeft,     A::Break,      // 0-3
    A::Insert,        A::EraseToEnd, A::WordRight,    A::Beep,       // 4-7
    A::DeleteLeft,    A::Tab,        A::Nothing,      A::Home,       // 8-11
    A::Beep,          A::Accept,     A::End,          A::Insert,     // 12-15
    A::Insert,        A::Insert,     A::ToggleInsert, A::Insert,     // 16-19
    A::ToggleKeyLine, A::EraseLine,  A::Insert,       A::Insert,     // 20-23
    A::Insert,        A::Insert,     A::Insert,       A::EraseLine,  // 24-27
    A::Right,         A::Left,       A::Beep,         A::Beep,       // 28-31
};

struct ExtendedActions {
    Action action[256];
    constexpr ExtendedActions() : action() {
        for (auto& a : action) a = A::Nothing;
        action[scan::kHome] = A::Home;
        action[scan::kEnd] = A::End;
        action[scan::kLeft] = A::Left;
        action[scan::kRight] = A::Right;
        action[scan::kCtrlLeft] = A::WordLeft;
        action[scan::kCtrlRight] = A::WordRight;
        action[scan::kCtrlEnd] = A::EraseToEnd;
        action[scan::kIns] = A::ToggleInsert;
        action[scan::kDel] = A::Delete;
        for (std::uint8_t s : {scan::kUp, scan::kDown, scan::kCtrlHome, scan::kCtrlPgDn, scan::kPgUp,
                               scan::kPgDn, scan::kCtrlPgUp, scan::kShiftTab, scan::kCtrl2, scan::kCtrlPrtSc})
            action[s] = A::Beep;
        beepRange(scan::kShiftF1, scan::kAltF10);   // Shift-, Ctrl-, Alt-F1 to F10
        beepRange(scan::kShiftF11, scan::kAltF12);  // modified F11, F12
        beepRange(scan::kAlt1, scan::kAltEquals);   // Alt- top row
        beepRange(scan::kAltQ, scan::kAltP);
        beepRange(scan::kAltA, scan::kAltL);
        beepRange(scan::kAltZ, scan::kAltM);
    }
    constexpr void beepRange(int first, int last) {
        for (int s = first; s <= last; ++s) action[s] = A::Beep;
    }
};
constexpr ExtendedActions kExtendedActions;

struct Translated {
    Action action;
    std::uint8_t character;
};

Translated translateKey(KeyEvent key) {
    if (key.character == 0) {
        if (key.scanCode == scan::kCtrlBreak) return {A::Break, 0};
        return {kExtendedActions.action[key.scanCode], 0};
    }
    if ((key.character == 0xE0 || key.character == 0xF0) && key.scanCode != 0) {
        return {kExtendedActions.action[key.scanCode], 0};  // the separate cursor keys
    }
    if (key.character < 32) return {kControlActions[key.character], key.character};
    if (key.character == 253) return {A::Discard, 0};
    return {A::Insert, key.character};
}

Translated translateByte(std::uint8_t byte) {
    if (byte == 0) return {A::Insert, 254};
    if (byte == 254) return {A::Beep, 0};
    if (byte < 32) return {kControlActions[byte], byte};
    return {A::Insert, byte};
}

// clang-format off
bool clearsInsertMode(Action a) {
    switch (a) {
        case A::Accept: case A::EraseLine: case A::EraseToEnd: case A::Home: case A::End:
        case A::Left: case A::Right: case A::WordLeft: case A::WordRight: case A::Break:
        case A::Nothing:
            return true;
        default:
            return false;
    }
}
// clang-format on

bool isWordCharacter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// --- The screen side. Nothing here runs when the line is not echoed. ---

void stepBackCells(ScreenConsole& screen, int count) {
    for (int i = 0; i < count; ++i) stepBack(screen);
}

// When the last cell written was in column W the cursor would stand beyond the row: the byte under
// it is written (a blank at the end of the text) and stepped back over, so the cursor shows in
// column 1 of the next row, scrolling the window at its bottom.
void wrapFix(LineEditor& e) {
    ScreenConsole& screen = *e.screen;
    if (screen.cursorColumn() != screen.width() + 1) return;
    writeCell(screen, e.cursor < e.length ? e.text[e.cursor] : std::uint8_t{' '});
    stepBack(screen);
}

// The screen cursor stands on the cell of text position `at`; `first` (at most `at`) is the first
// changed position, `oldLength` the length before the change.
void showChange(LineEditor& e, int at, int first, int oldLength) {
    if (!e.echo) return;
    ScreenConsole& screen = *e.screen;
    stepBackCells(screen, at - first);
    for (int i = first; i < e.length; ++i) writeCell(screen, e.text[i]);
    const int removed = oldLength - e.length;
    for (int i = 0; i < removed; ++i) writeCell(screen, ' ');
    stepBackCells(screen, removed > 0 ? removed : 0);
    stepBackCells(screen, e.length - e.cursor);
    if (e.cursor == e.length) wrapFix(e);
}

void moveLeftTo(LineEditor& e, int position) {
    if (e.echo) stepBackCells(*e.screen, e.cursor - position);
    e.cursor = static_cast<std::uint16_t>(position);
}

void moveRightTo(LineEditor& e, int position) {
    if (position == e.cursor) return;
    if (e.echo) {
        for (int i = e.cursor; i < position; ++i) writeCell(*e.screen, e.text[i]);
    }
    e.cursor = static_cast<std::uint16_t>(position);
    if (e.echo) wrapFix(e);
}

void beep(LineEditor& e) { soundBell(*e.screen); }

// Puts k characters into the text at the cursor, inserting or overwriting; a batch that does not
// fit is refused whole with one beep.
void putCharacters(LineEditor& e, const std::uint8_t* characters, int k) {
    const int at = e.cursor;
    const int oldLength = e.length;
    if (e.insertMode) {
        if (oldLength + k > kMaxLineLength) {
            beep(e);
            return;
        }
        std::memmove(e.text + at + k, e.text + at, static_cast<std::size_t>(oldLength - at));
        e.length = static_cast<std::uint16_t>(oldLength + k);
    } else {
        const int grow = at + k - oldLength;
        if (grow > 0 && oldLength + grow > kMaxLineLength) {
            beep(e);
            return;
        }
        if (grow > 0) e.length = static_cast<std::uint16_t>(oldLength + grow);
    }
    std::memcpy(e.text + at, characters, static_cast<std::size_t>(k));
    e.cursor = static_cast<std::uint16_t>(at + k);
    showChange(e, at, at, oldLength);
}

void removeAt(LineEditor& e, int position, int screenAt) {
    const int oldLength = e.length;
    std::memmove(e.text + position, e.text + position + 1,
                 static_cast<std::size_t>(oldLength - position - 1));
    e.length = static_cast<std::uint16_t>(oldLength - 1);
    e.cursor = static_cast<std::uint16_t>(position);
    showChange(e, screenAt, position, oldLength);
}

void truncateAt(LineEditor& e, int position) {
    const int at = e.cursor;
    const int oldLength = e.length;
    e.length = static_cast<std::uint16_t>(position);
    e.cursor = static_cast<std::uint16_t>(position);
    showChange(e, at, position, oldLength);
}

void moveToEnd(LineEditor& e) { moveRightTo(e, e.length); }

LineOutcome act(LineEditor& e, Translated t) {
    if (t.action == A::Insert) {
        if (e.pendingCount == kTypeAheadBatch) putPending(e);
        e.pending[e.pendingCount++] = t.character;
        return LineOutcome::Editing;
    }
    if (t.action == A::Discard) return LineOutcome::Editing;
    putPending(e);
    if (clearsInsertMode(t.action)) e.insertMode = false;
    switch (t.action) {
        case A::Beep:
            beep(e);
            break;
        case A::Accept:
            if (e.screen->outputRedirected()) {
                putText(*e.screen, std::string_view(reinterpret_cast<const char*>(e.text), e.length));
            }
            moveToEnd(e);
            e.done = true;
            return LineOutcome::Accepted;
        case A::Break:
            moveToEnd(e);
            return LineOutcome::Break;
        case A::EraseLine:
            truncateAt(e, 0);
            break;
        case A::EraseToEnd:
            truncateAt(e, e.cursor);
            break;
        case A::Home:
            moveLeftTo(e, 0);
            break;
        case A::End:
            moveToEnd(e);
            break;
        case A::Left:
            if (e.cursor > 0) moveLeftTo(e, e.cursor - 1);
            break;
        case A::Right:
            if (e.cursor < e.length) {
                moveRightTo(e, e.cursor + 1);
            } else {
                e.pending[e.pendingCount++] = ' ';  // a typed blank; pending is empty here
            }
            break;
        case A::WordLeft: {
            int c = e.cursor;
            while (c > 0 && !isWordCharacter(e.text[c - 1])) --c;
            while (c > 0 && isWordCharacter(e.text[c - 1])) --c;
            moveLeftTo(e, c);
            break;
        }
        case A::WordRight: {
            int c = e.cursor;
            while (c < e.length && isWordCharacter(e.text[c])) ++c;
            while (c < e.length && !isWordCharacter(e.text[c])) ++c;
            moveRightTo(e, c);
            break;
        }
        case A::DeleteLeft:
            if (e.cursor > 0) {
                removeAt(e, e.cursor - 1, e.cursor);
            } else if (e.length > 0) {
                removeAt(e, 0, 0);
            }
            break;
        case A::Delete:
            if (e.cursor < e.length) removeAt(e, e.cursor, e.cursor);
            break;
        case A::Tab: {
            static constexpr std::uint8_t kBlanks[kTabStop] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            putCharacters(e, kBlanks, kTabStop - e.cursor % kTabStop);
            break;
        }
        case A::ToggleInsert:
            e.insertMode = !e.insertMode;
            break;
        case A::ToggleKeyLine:
            showKeyLine(*e.screen, !e.screen->keyLineShown());
            break;
        case A::Nothing:
        case A::Insert:
        case A::Discard:
            break;
    }
    return LineOutcome::Editing;
}

}  // namespace

void startLine(LineEditor& e, ScreenConsole& screen, bool redirectedInput) {
    e.screen = &screen;
    e.length = 0;
    e.cursor = 0;
    e.insertMode = false;
    e.pendingCount = 0;
    e.done = false;
    e.redirectedInput = redirectedInput;
    e.echo = !(redirectedInput && screen.outputRedirected());
    if (e.echo) wrapFix(e);
    e.startRow = screen.cursorRow();
    e.startColumn = screen.cursorColumn();
    e.startScrolls = screen.scrollCount();
}

void layOutAgain(LineEditor& e, int width, int height, int rowsBack) {
    ScreenConsole& screen = *e.screen;
    if (!e.echo) {
        resizeScreen(screen, width, height, rowsBack);
        return;
    }
    // Where the text starts now (its first row may have scrolled out of the window's top).
    int row = e.startRow - static_cast<int>(screen.scrollCount() - e.startScrolls);
    int column = e.startColumn;
    if (row < screen.windowTop()) {
        row = screen.windowTop();
        column = 1;
    }
    // The cells of the old layout become blanks; the text is written again after the resize.
    const int w = screen.width();
    for (int i = 0; i < e.length; ++i) {
        const int at = column - 1 + i;
        const int r = row + at / w;
        if (r > screen.windowBottom()) break;
        setCell(screen, r, at % w + 1, Cell{' ', screen.fillAttribute()});
    }
    placeCursor(screen, row, column);
    resizeScreen(screen, width, height, rowsBack);
    // A first cell cut off by a narrower row: the text starts on the next row.
    if (screen.cursorColumn() > screen.width()) advanceLine(screen);
    e.startRow = screen.cursorRow();
    e.startColumn = screen.cursorColumn();
    e.startScrolls = screen.scrollCount();
    for (int i = 0; i < e.length; ++i) writeCell(screen, e.text[i]);
    stepBackCells(screen, e.length - e.cursor);
    if (e.cursor == e.length) wrapFix(e);
}

LineOutcome actOnKey(LineEditor& e, KeyEvent key) {
    return act(e, e.redirectedInput ? translateByte(key.character) : translateKey(key));
}

void putPending(LineEditor& e) {
    if (e.pendingCount == 0) return;
    const int k = e.pendingCount;
    e.pendingCount = 0;
    putCharacters(e, e.pending, k);
}

void endOfInput(LineEditor& e) {
    putPending(e);
    moveToEnd(e);
}

std::string lineText(const LineEditor& e) {
    return std::string(reinterpret_cast<const char*>(e.text), e.length);
}

namespace {

// A character of redirected input that joins the batch of typed characters.
constexpr bool isTypedByte(std::uint8_t byte) { return byte >= 0x20 && byte != 254; }

// The cursor shown while the editor waits: its shape tells insert mode.
void showCursor(LineEditor& editor) {
    if (editor.echo)
        setCursorShape(*editor.screen, editor.insertMode ? CursorShape::Insert : CursorShape::Underline);
}
void hideCursor(LineEditor& editor) {
    if (editor.echo) setCursorShape(*editor.screen, CursorShape::Hidden);
}

// Brings the display in line with the screen; when it is due only, so that the rows that scroll
// out while keys keep coming reach it before the screen drops them.
void present(LineEditor& editor, Display* display) {
    if (display == nullptr) return;
    display->present(*editor.screen);
    notePresented(*editor.screen);
}
void presentWhenDue(LineEditor& editor, Display* display) {
    if (presentationDue(*editor.screen)) present(editor, display);
}

LineOutcome runKeyboardLine(LineEditor& editor, KeySource& keys, Display* display) {
    for (;;) {
        // Characters typed ahead go into the text together; the batch is shown once no key is
        // waiting.
        if (!keys.waiting()) putPending(editor);
        showCursor(editor);
        presentWhenDue(editor, display);
        KeyEvent key;
        KeyRead got = keys.read(key);
        for (;;) {
            if (got == KeyRead::Resized) {
                // The display has a new size: the screen follows it with the line laid out again
                // (redirected output keeps the screen's size, so that its bytes never depend on
                // the window), and is shown, also while keys keep coming.
                if (!editor.screen->outputRedirected())
                    layOutAgain(editor, key.width, key.height, key.rowsBack);
                present(editor, display);
            } else if (got == KeyRead::Continued) {
                present(editor, display);
            } else if (got == KeyRead::Wait) {
                present(editor, display);
                if (!keys.wait()) {
                    got = KeyRead::End;
                    break;
                }
            } else {
                break;
            }
            got = keys.read(key);
        }
        hideCursor(editor);
        if (got == KeyRead::End) {
            endOfInput(editor);
            return LineOutcome::EndOfInput;
        }
        const LineOutcome outcome = actOnKey(editor, key);
        if (outcome != LineOutcome::Editing) return outcome;
    }
}

// The common line of a file fed to a program whose output is redirected too: nothing is shown,
// and the window holds, after the line feed of the line before, typed characters up to Enter, at
// most a whole line of them. Every batch fits and goes in at the end of the text, so the line is
// those characters, taken at once (as line-reading libraries take a line when no terminal is
// involved); Enter writes it to the output. The editor is left as a line accepted from the keys
// would leave it. Takes nothing from any other window.
inline bool takeWholeLine(LineEditor& editor, ScreenConsole& screen, LineSource& lines) {
    const std::uint8_t* p = lines.next;
    const std::uint8_t* const end = lines.end;
    // The line feed of the line before comes first; at the start of a line it does nothing.
    while (p != end && *p == '\n') ++p;
    const std::uint8_t* const first = p;
    const std::uint8_t* const limit = end - first > kMaxLineLength ? first + kMaxLineLength : end;
    while (p != limit && isTypedByte(*p)) ++p;
    if (p == limit || *p != '\r') [[unlikely]]
        return false;
    editor.screen = &screen;
    editor.length = static_cast<std::uint16_t>(p - first);
    editor.cursor = editor.length;
    editor.insertMode = false;
    editor.pendingCount = 0;
    editor.redirectedInput = true;
    editor.echo = false;
    copyBytes(reinterpret_cast<char*>(editor.text), reinterpret_cast<const char*>(first), editor.length);
    lines.next = p + 1;
    putText(screen, editor.view());
    editor.done = true;
    return true;
}

LineOutcome runRedirectedLine(LineEditor& editor, LineSource& lines, Display* display) {
    for (;;) {
        // The bytes read ahead, straight from the window: typed characters join the batch, up to
        // the first byte with another meaning. A line feed does here what its key action does: the
        // pending characters put in, insert mode off.
        const std::uint8_t* next = lines.next;
        const std::uint8_t* const end = lines.end;
        for (; next != end; ++next) {
            const std::uint8_t byte = *next;
            if (isTypedByte(byte)) {
                if (editor.pendingCount == kTypeAheadBatch) {
                    lines.next = next + 1;
                    putPending(editor);
                }
                editor.pending[editor.pendingCount++] = byte;
            } else if (byte == '\n') {
                if (editor.pendingCount != 0) {
                    lines.next = next + 1;
                    putPending(editor);
                }
                editor.insertMode = false;
            } else {
                break;
            }
        }
        lines.next = next;
        if (next != end) {
            // The byte that ended the run, handed over whole as a value (a key put together in
            // memory byte by byte and read back at once would wait for the stores).
            const KeyEvent key{*lines.next++, 0};
            presentWhenDue(editor, display);
            const LineOutcome outcome = actOnKey(editor, key);
            if (outcome != LineOutcome::Editing) return outcome;
            continue;
        }
        // The window is used up: the display follows the dialogue block by block.
        showCursor(editor);
        present(editor, display);
        const bool more = lines.refill();
        hideCursor(editor);
        if (!more) {
            endOfInput(editor);
            return LineOutcome::EndOfInput;
        }
    }
}

}  // namespace

LineOutcome runLine(LineEditor& editor, const LineInput& input) {
    if (input.lines != nullptr) return runRedirectedLine(editor, *input.lines, input.display);
    return runKeyboardLine(editor, *input.keys, input.display);
}

namespace {

// Every line but the common one of a redirected batch: the editor, key by key.
[[gnu::noinline]] void editLine(ScreenConsole& screen, const LineInput& input, LineEditor& editor) {
    startLine(editor, screen, input.lines != nullptr);
    switch (runLine(editor, input)) {
        case LineOutcome::Break:
            runtime::breakProgram();
        case LineOutcome::EndOfInput:
            runtime::raiseRunTimeError(runtime::kErrorInputPastEndOfFile);
        default:
            return;
    }
}

}  // namespace

void readLineInto(ScreenConsole& screen, const LineInput& input, LineEditor& editor) {
    if (input.lines != nullptr && screen.outputRedirected() && takeWholeLine(editor, screen, *input.lines))
        return;
    editLine(screen, input, editor);
}

std::string readLine(ScreenConsole& screen, const LineInput& input) {
    LineEditor editor;
    readLineInto(screen, input, editor);
    return std::string(editor.view());
}

}  // namespace console
