// What the terminal can do and the bytes that do it, read once from its terminfo entry (TERM)
// through the terminfo library; a TERM that the database does not know, and the page's terminal
// widget, get the sequences of the xterm family. Every string here is complete (parameters and
// padding applied) except the scrolling region's, which takes the window's rows.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace platform {

struct TerminalCaps {
    bool fromDatabase = false;  // the strings come from the terminal's terminfo entry
    // The entry has colours (setaf, setab and at least 8 of them): a programmable palette.
    bool palette = false;
    // Colours are sent (a palette, and NO_COLOR not set); without them the screen keeps the
    // terminal's own colours.
    bool colour = false;
    // The sequences selecting each of the 16 colours (ANSI order, 8-15 the bright ones) as
    // foreground and background; empty without colour.
    std::array<std::string, 16> foreground;
    std::array<std::string, 16> background;
    std::string resetAttributes;  // sgr0

    std::string hideCursor;  // civis; empty: the cursor cannot be hidden
    std::string showCursor;  // cnorm
    // The cursor shapes: the block of insert mode and the normal cursor. With `shapeSequence`
    // they come from the entry's shape sequence (Ss), otherwise from cvvis and cnorm, which also
    // show the cursor; empty: the terminal shows one shape.
    bool shapeSequence = false;
    std::string insertCursor;
    std::string normalCursor;
    std::string shapeReset;  // Se: the terminal's own shape again; empty: none

    std::string bell;           // bel
    bool scrollRegion = false;  // csr: the window scrolls alone; otherwise its rows are redrawn
    std::string regionFormat;   // csr before its parameters (from the database)
    // Applies regionFormat to the region's rows (from the database, which alone knows how);
    // none: the xterm family's sequence.
    void (*formatRegion)(const std::string& format, int top, int bottom, std::string& out) = nullptr;
    bool backgroundErase = false;  // bce: an erase fills with the selected background

    // The cursor in light grey while the program runs, and the terminal's own colour again
    // (Cs, Cr); empty where the terminal is not known to take them.
    std::string cursorColour;
    std::string cursorColourReset;
    // Keypad-transmit mode (smkx) while the program holds the terminal, and off again (rmkx):
    // the keys then send the sequences the entry names; empty where the entry has none.
    std::string keypadTransmit;
    std::string keypadLocal;
    // The key sequences the entry names (Ins, Del, Home, End, the arrows, PgUp, PgDn, Shift-Tab,
    // the function keys, and the forms with Shift, Ctrl and Alt that it names), for the key
    // decoder: those that begin with Esc, the first of the same bytes kept.
    std::vector<NamedKey> keys;
    // Alt with a key arrives as Esc and the key, asked for with CSI ? 1036 h (the setting saved
    // and put back): terminals of xterm's kind, whose entry has its meta mode CSI ? 1034 h.
    bool escapeAlt = false;
};

// The capabilities of TERM for the terminal on fd; noColour: NO_COLOR is set. TERM unset, empty,
// or an entry without colours: palette false. A TERM the database does not know: the xterm
// family's sequences. Inside a tmux pane (its environment) an erase fills with the background
// whatever the entry says.
TerminalCaps readTerminalCaps(const char* term, int fd, bool noColour);

// The sequences of the xterm family (the set for a TERM the database does not know and for the
// page's terminal widget); needs no terminfo library.
TerminalCaps xtermCaps(bool noColour);

// Appends the sequence that makes rows top to bottom (1-based) the scrolling region.
void appendScrollRegion(const TerminalCaps& caps, int top, int bottom, std::string& out);

}  // namespace platform
