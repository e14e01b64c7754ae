// Rendering the screen model for a text terminal, into a byte buffer: only what changed since the
// last rendering, window scrolls as terminal scrolls, and the final repaint in the terminal's own
// colours. Colours, the cursor's visibility and shapes, the scrolling region, the bell and the
// resets come from the terminal's capabilities; cursor motion and erasing are the ANSI sequences
// that every terminal with a palette takes. No output of its own; the terminal layer writes the
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "platform/charset.h"
#include "platform/terminal_caps.h"

namespace platform {

// A cell as the terminal shows it: the character code and the colours after the palette
// (foreground in the low four bits, background in the high four).
struct ShownCell {
    std::uint8_t character = ' ';
    std::uint8_t colours = 0;
    friend constexpr bool operator==(const ShownCell&, const ShownCell&) = default;
};

struct TerminalRenderer {
    const TerminalCaps* caps = nullptr;
    int width = 0;
    int height = 0;
    std::vector<ShownCell> shown;  // what the terminal shows (allocated once)
    bool valid = false;            // false: the next rendering paints every cell
    bool touched = false;          // something was sent to the terminal
    int cursorRow = 0;             // the terminal's cursor; 0: not known
    int cursorColumn = 0;
    int colours = -1;  // the colours last selected; -1: not known
    bool cursorVisible = true;
    int shape = -1;          // the cursor shape last selected; -1: never selected
    bool regionSet = false;  // the scrolling region is the text window
    std::uint32_t scrollCount = 0;
    int pushRows = 0;  // rows to scroll out of the whole terminal before the next full paint
    // Of the rows the screen has scrolled out since the last rendering, the oldest this many the
    // terminal scrolled out itself (a lower window): they are not sent again.
    int rowsScrolledByTerminal = 0;
    std::uint32_t rowsTakenBack = 0;  // the screen's rowsTakenBack when it last followed a size
    std::uint32_t bellCount = 0;
    // What the last rendering brought the terminal in line with: the screen, its change stamp
    // and its palette. Only the rows stamped since differ from what the terminal shows.
    const console::ScreenConsole* screenShown = nullptr;
    std::uint64_t stampShown = 0;
    std::uint8_t paletteShown[16] = {};
    std::uint8_t coloursOf[256] = {};  // the colours each attribute shows in that palette
    int modelCursorRow = 1;            // where the model's cursor stood at the last rendering
    int modelCursorColumn = 1;
    bool runSettings = false;  // the settings of the run (Alt keys, cursor colour) were sent
    std::string region;        // the sequence of the scrolling region last set
    int regionTop = 0;
    int regionBottom = 0;
    std::string regionReset;     // the whole screen as the scrolling region again
    int regionResetHeight = -1;  // the height regionReset was made for
    char glyph[256][4] = {};     // the bytes sent for each character code
    std::uint8_t glyphLength[256] = {};
};

// The cursor shapes as the renderer records them.
constexpr int kInsertShape = 2;
constexpr int kNormalShape = 4;

// Prepares a renderer for a terminal of width x height with these capabilities (kept by
// reference: they outlive the renderer) and character set (its glyphs are copied).
void initRenderer(TerminalRenderer& renderer, int width, int height, const TerminalCaps& caps,
                  const Charset& charset);

// The terminal's content is not known (after a change of its size, after it was given back for
// a while): the next rendering paints every cell, the parts of the terminal outside the screen
// erased in the screen's fill colours.
void invalidateRenderer(TerminalRenderer& renderer);

// The terminal now has width x height cells (it may be larger or smaller than the screen);
// invalidates.
void resizeRenderer(TerminalRenderer& renderer, int width, int height);

// Appends to out what brings the terminal in line with the model, ending with the cursor placed
// and shown in the model's shape (or hidden). The rows the screen scrolled out of its window since
// the last rendering (as many as it keeps) are sent first and scrolled out of the terminal's
// window in turn, so that each reaches its history as it was written.
void renderScreen(TerminalRenderer& renderer, const console::ScreenConsole& screen, std::string& out);

// A fixed buffer that hands its bytes on when full; usable from a signal handler.
struct ByteWriter {
    char* buffer;
    std::size_t capacity;
    void (*flush)(void* context, const char* bytes, std::size_t count);
    void* context;
    std::size_t used = 0;

    void put(char c) {
        if (used == capacity) drain();
        buffer[used++] = c;
    }
    void put(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) put(bytes[i]);
    }
    void put(const char* text);
    void putNumber(int value);
    void drain() {
        if (used > 0) flush(context, buffer, used);
        used = 0;
    }
};

// The end: every row's text again in the terminal's own colours, the scrolling region, the cursor
// shape, the cursor colour and the Alt keys' setting reset, the cursor shown in column 1 of a
// fresh row below the last text (the row after the cursor's, or after the text below it, when the
// cursor's row holds text before it). From the model (its text, its cursor, bells not yet
// sounded), or, from a signal handler, from what the terminal shows with the cursor at (row,
// column) (nothing when nothing was ever shown), on a terminal now terminalHeight rows high (0:
// the height last followed). Both allocate nothing.
void renderRestore(const TerminalRenderer& renderer, const console::ScreenConsole& screen, ByteWriter& out);
void renderRestore(const TerminalRenderer& renderer, int row, int column, ByteWriter& out,
                   int terminalHeight = 0);

}  // namespace platform
