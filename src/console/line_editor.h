// The line editor: one line of text read from key events, echoed and edited on the screen console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/key_source.h"
#include "console/line_source.h"
#include "console/screen_console.h"
#include "console/screen_output.h"

namespace console {

constexpr int kMaxLineLength = 255;
constexpr int kTypeAheadBatch = 16;

// Where lines come from, chosen once at start-up: the keyboard (its keys; the display is shown
// before every wait for the user), or redirected standard input (a line source; the display is
// shown before every block is read, so that it follows the dialogue).
struct LineInput {
    KeySource* keys = nullptr;
    LineSource* lines = nullptr;  // set for redirected input
    Display* display = nullptr;   // none: nothing to show
};

// Reads one line; returns only at Enter. A break ends the program through breakProgram, the end
// of redirected input raises run-time error 62.
std::string readLine(ScreenConsole& screen, const LineInput& input);
struct LineEditor;
// readLine with an editor the caller keeps: the accepted line is its text.
void readLineInto(ScreenConsole& screen, const LineInput& input, LineEditor& editor);

// The editor itself, one key at a time (readLine drives it; tests and the fuzzer drive it too).
enum class LineOutcome : std::uint8_t { Editing, Accepted, Break, EndOfInput };

struct LineEditor {
    ScreenConsole* screen = nullptr;
    std::uint8_t text[kMaxLineLength];  // bytes beyond `length` are never read
    std::uint16_t length = 0;
    std::uint16_t cursor = 0;  // the screen cursor stands on the cell of text[cursor]
    bool insertMode = false;
    std::uint8_t pending[kTypeAheadBatch];
    std::uint8_t pendingCount = 0;
    bool done = false;
    bool redirectedInput = false;  // keys are bytes of redirected standard input
    bool echo = true;  // the line is shown on the screen (not when input and output are both redirected)
    // The cell of text[0], and the window scrolls counted when it was there.
    std::uint8_t startRow = 1;
    std::uint8_t startColumn = 1;
    std::uint32_t startScrolls = 0;

    std::string_view view() const { return {reinterpret_cast<const char*>(text), length}; }
};

// Clears the state for a new line starting at the screen cursor, with the wrap fix.
void startLine(LineEditor& editor, ScreenConsole& screen, bool redirectedInput);
// Translates one key and acts on it. Break returns with the cursor at the end of the text.
LineOutcome actOnKey(LineEditor& editor, KeyEvent key);
// Reads and acts on keys until Accept, Break or the end of the input (the cursor then at the end
// of the text); shows the cursor while it waits for a key. readLine is startLine and this.
LineOutcome runLine(LineEditor& editor, const LineInput& input);
// Puts the pending typed characters into the text.
void putPending(LineEditor& editor);
// The end of redirected input: pending put in, the cursor moved to the end of the text.
void endOfInput(LineEditor& editor);
// The text typed so far.
std::string lineText(const LineEditor& editor);

// The display changed its size between two keys of the line (a size event of the keys): the
// screen is resized (resizeScreen) and the line, when it is echoed, is laid out again from its
// first cell at the new width, scrolling when it needs more rows, the cursor on the character it
// edits.
void layOutAgain(LineEditor& editor, int width, int height, int rowsBack = 0);

}  // namespace console
