// The display and the keyboard on a POSIX terminal: finding the terminal, its size and cursor,
// raw mode, rendering the screen model with the terminal's capabilities (its terminfo entry), and
// giving everything back.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/screen_console.h"
#include "console/screen_output.h"
#include "platform/key_decoder.h"

namespace platform {

// Finds the display (the terminal of standard output, else the controlling terminal, else a
// screen in memory), reads its geometry and the cursor, records the redirection of standard
// input and output, saves the terminal settings and puts the keyboard terminal in raw mode.
console::DisplayInfo openTerminal();

// The terminal that keys are read from, or -1 when standard input is redirected.
int keyboardFd();

// The key sequences that the terminal's entry names (none without an entry).
const std::vector<NamedKey>& terminalNamedKeys();

// Brings the terminal in line with the model: sends only what changed, then flushes. Called
// before every wait for a key, before the report and at the end. First, where the terminal asks
// for it: after a stop, the terminal taken again (raw mode, a repaint); after a change of its
// size, the rendering at the new size (the screen itself follows when the core takes the event).
void presentScreen(const console::ScreenConsole& screen);

// What happened to the terminal since it was last asked, for the core to act on: nothing, the
// program continued after a stop (the terminal taken again), or a new size (width x height,
// within the screen's bounds, and the rows the terminal brought back from its history into view
// above the text, as far as it tells). A continue comes first; the size follows at the next call.
struct TerminalEvent {
    enum class Kind : unsigned char { None, Continued, Resized };
    Kind kind = Kind::None;
    int width = 0;
    int height = 0;
    int rowsBack = 0;
};

// Keys read while the terminal was asked for its cursor: taken by the key reader before anything
// else (up to capacity bytes; returns how many).
std::size_t takeHeldKeys(unsigned char* into, std::size_t capacity);
bool heldKeysWaiting();
// Removes from bytes just read from the keyboard the late answer to a question for the cursor that
// was left unanswered in time (it is not a key); returns the count left.
std::size_t dropLateCursorReport(unsigned char* bytes, std::size_t count);
void dropHeldKeys();
TerminalEvent takeTerminalEvent();
// Whether takeTerminalEvent may have one (cheap: no system call).
bool terminalEventPending();

// The bytes typed while the terminal was given back for a stop, waiting at the continue: they were
// read in the terminal's normal settings, which may have turned a carriage return into a line
// feed. Taken once (the count is 0 afterwards).
struct TypedWhileStopped {
    std::size_t bytes = 0;
    bool returnReadAsLineFeed = false;
};
TypedWhileStopped takeTypedWhileStopped();

// A descriptor that becomes readable when a signal asks for presentScreen (a resize, a continue
// after a stop); -1 when there is none. presentScreen empties it.
int terminalWakeFd();

// The terminal as the console's display: present() is presentScreen.
console::Display& terminalDisplay();

// The one give-back of the end, on every way out: shows the screen in the terminal's own colours
// with the text kept, the cursor visible below the last output with its own shape, and the
// terminal settings as they were. Nothing for a terminal never opened or given back already (a
// screen never prepared is not drawn).
void restoreTerminal(const console::ScreenConsole& screen);

// For the signal handlers, async-signal-safe. The terminal given back for good (settings,
// colours, cursor, the screen's text as the terminal shows it), or for a stop; nothing in them
// blocks on a terminal that does not read (what it takes within a moment is written), nothing in
// them can stop the process, and nothing is written when the process is not in the terminal's
// foreground.
void giveBackTerminalForEnd();
void giveBackTerminalForStop();
// A change of the window's size, a continue after a stop: noted, and the key wait woken.
void noteTerminalResized();
void noteTerminalContinued();

// The operating system's console output when standard output is the display: the bytes appear at
// the cursor; a carriage return goes to column 1 and a line feed to the next row (scrolling the
// text window at its bottom, from row H to the window bottom), other bytes are stored as cells.
// The model follows, so the screen and the terminal stay in step. Presents at once.
void consoleWrite(console::ScreenConsole& screen, std::string_view bytes);

}  // namespace platform
