// Any keys, or any bytes of redirected input, leave the editor in a sound state: the line never
// over 255 bytes, the cursor within it, the screen cursor on the screen, the cells of the line
// showing its text, and everything a function of the input alone.
//
// The first byte chooses the run: bit 0 redirected input, bit 1 redirected output, bit 2 a
// 40-column screen, bits 3-4 the start row, bits 5-7 the start column. Keyboard keys are then
// three bytes each (character code, scan code, typed ahead when bit 0 of the third is set);
// redirected input is the remaining bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/screen_console.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Key {
    KeyEvent event;
    bool ahead;
};

struct Result {
    std::vector<Cell> cells;
    std::vector<std::string> lines;
    std::string stream;
    std::uint32_t bells = 0;
    bool keyLine = false;
};

void checkLine(const LineEditor& e, const ScreenConsole& s) {
    check(e.length <= kMaxLineLength);
    check(e.cursor <= e.length);
    check(e.pendingCount <= kTypeAheadBatch);
    check(s.cursorRow() >= 1 && s.cursorRow() <= s.height());
    check(s.cursorColumn() >= 1 && s.cursorColumn() <= s.width() + 1);
    if (!e.echo) return;
    check(s.cursorRow() >= s.windowTop() && s.cursorRow() <= s.windowBottom());
    check(s.cursorColumn() <= s.width());  // the wrap fix never leaves the cursor beyond the row
    if (e.pendingCount != 0) return;
    // The cells from the line's start cell show the text (when none of it has scrolled away).
    const long here = (s.cursorRow() - 1L) * s.width() + (s.cursorColumn() - 1L);
    const long start = here - e.cursor;
    if (start < (s.windowTop() - 1L) * s.width()) return;
    check(start + e.length <= static_cast<long>(s.windowBottom()) * s.width());
    for (int i = 0; i < e.length; ++i) {
        check(s.cells()[static_cast<std::size_t>(start + i)].character == e.text[i]);
    }
}

Result run(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t selector = data[0];
    const bool inputRedirected = (selector & 1u) != 0;
    DisplayInfo display;
    display.width = (selector & 4u) != 0 ? 40 : 80;
    display.height = 25;
    display.cursorRow = static_cast<std::uint8_t>(1 + ((selector >> 3) & 3u) * 7);
    display.cursorColumn = static_cast<std::uint8_t>(1 + ((selector >> 5) & 7u) * 11);
    display.inputRedirected = inputRedirected;
    display.outputRedirected = (selector & 2u) != 0;
    ScreenConsole screen;
    openScreen(screen, display);

    std::vector<Key> keys;
    if (inputRedirected) {
        for (std::size_t i = 1; i < size; ++i) keys.push_back({KeyEvent{data[i], 0}, true});
    } else {
        for (std::size_t i = 1; i + 2 < size; i += 3)
            keys.push_back({KeyEvent{data[i], data[i + 1]}, (data[i + 2] & 1u) != 0});
    }

    Result result;
    LineEditor editor;
    startLine(editor, screen, inputRedirected);
    checkLine(editor, screen);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // As runLine does: with no key waiting, typed characters go into the text first.
        if (!inputRedirected && !keys[i].ahead) putPending(editor);
        const LineOutcome outcome = actOnKey(editor, keys[i].event);
        checkLine(editor, screen);
        if (outcome != LineOutcome::Editing) {
            check(editor.cursor == editor.length && editor.pendingCount == 0);
            result.lines.push_back(lineText(editor));
            if (outcome == LineOutcome::Accepted) endInputLine(screen);
            startLine(editor, screen, inputRedirected);
            checkLine(editor, screen);
        }
    }
    endOfInput(editor);
    checkLine(editor, screen);
    result.lines.push_back(lineText(editor));
    result.cells = screen.cells();
    result.stream = screen.streamBytes();
    result.bells = screen.bellCount();
    result.keyLine = screen.keyLineShown();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Result first = run(data, size);
    const Result second = run(data, size);
    check(first.cells == second.cells);
    check(first.lines == second.lines);
    check(first.stream == second.stream);
    check(first.bells == second.bells);
    check(first.keyLine == second.keyLine);
    return 0;
}
