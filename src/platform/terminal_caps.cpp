// The terminfo entry of the terminal, read through the terminfo library (libtinfo) only: no
// screen functions of the curses library are used. The library's names stay in this file.
#include "platform/terminal_caps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/scan_codes.h"

#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; this file asks for them by their names instead.
#undef bell

namespace platform {

namespace {

// The light grey of the PC's colour 7, for the cursor on the blue screen.
constexpr const char* kCursorColour = "rgb:aa/aa/aa";
// The meta mode of xterm's own entry: the sign of a terminal of xterm's kind.
constexpr const char* kXtermMetaMode = "\x1b[?1034h";

// tputs writes through a function of one character: into this string.
std::string* gTarget = nullptr;

int putToTarget(int c) {
    gTarget->push_back(static_cast<char>(c));
    return c;
}

// A string capability of the entry, or null when it has none.
const char* capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return nullptr;
    return value;
}

// Appends the bytes of a (parameter-applied) capability as tputs gives them, padding applied.
void appendOutput(const char* value, std::string& out) {
    if (value == nullptr) return;
    gTarget = &out;
    tputs(value, 1, putToTarget);
    gTarget = nullptr;
}

std::string output(const char* value) {
    std::string out;
    appendOutput(value, out);
    return out;
}

std::string plain(const char* name) { return output(capability(name)); }

// The scrolling region from the entry's csr, which counts rows from 0.
void formatRegionFromDatabase(const std::string& format, int top, int bottom, std::string& out) {
    appendOutput(tiparm(format.c_str(), top - 1, bottom - 1), out);
}

std::string withNumber(const char* name, int parameter) {
    const char* value = capability(name);
    return value == nullptr ? std::string() : output(tiparm(value, parameter));
}

namespace scan = console::scan;

// The keys that the entry names, by their capability names; the forms with modifiers by the
// extended names (kLFT for Shift-Left, kLFT3 to kLFT7 with Alt, Alt-Shift, Ctrl, Ctrl-Shift and
// Ctrl-Alt), which give the scan codes that the built-in sequences with the same modifiers give.
struct EntryKey {
    const char* name;
    std::uint8_t plain, ctrl, alt;
};
constexpr EntryKey kEntryKeys[] = {
    {"kich1", scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {"kdch1", scan::kDel, scan::kCtrlDel, scan::kAltDel},
    {"khome", scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {"kend", scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {"kcub1", scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {"kcuf1", scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {"kcuu1", scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {"kcud1", scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {"kpp", scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {"knp", scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
};
// The extended names of the same keys with modifiers, in the order of kEntryKeys.
constexpr const char* kModifiedNames[] = {"kIC",  "kDC", "kHOM", "kEND", "kLFT",
                                          "kRIT", "kUP", "kDN",  "kPRV", "kNXT"};

// Adds a sequence of the entry for a key, unless it cannot be told from other input (it does not
// begin with Esc, or holds another) or an earlier key has the same bytes.
void addEntryKey(std::vector<NamedKey>& keys, const char* value, std::uint8_t scanCode) {
    if (value == nullptr) return;
    const std::string_view bytes(value);
    if (bytes.size() < 2 || bytes.size() > kMaxNamedKeyLength || bytes[0] != '\x1b' ||
        bytes.find('\x1b', 1) != std::string_view::npos)
        return;
    if (std::any_of(keys.begin(), keys.end(), [&](const NamedKey& k) { return k.bytes == bytes; })) return;
    keys.push_back(NamedKey{std::string(bytes), scanCode});
}

std::vector<NamedKey> entryKeys() {
    std::vector<NamedKey> keys;
    for (const EntryKey& key : kEntryKeys) addEntryKey(keys, capability(key.name), key.plain);
    addEntryKey(keys, capability("kcbt"), scan::kShiftTab);
    for (int n = 1; n <= 12; ++n) {
        addEntryKey(keys, capability(("kf" + std::to_string(n)).c_str()), scan::functionKey(n));
    }
    // Shift: the key itself (a PC gives the same scan code); 3 to 7: as the modifier parameter
    // of the built-in sequences (Alt before Ctrl before Shift).
    for (std::size_t i = 0; i < std::size(kEntryKeys); ++i) {
        const EntryKey& key = kEntryKeys[i];
        const std::string name = kModifiedNames[i];
        addEntryKey(keys, capability(name.c_str()), key.plain);
        for (int modifier = 3; modifier <= 7; ++modifier) {
            const bool alt = ((modifier - 1) & 2) != 0;
            addEntryKey(keys, capability((name + std::to_string(modifier)).c_str()),
                        alt ? key.alt : key.ctrl);
        }
    }
    // The function keys with modifiers as the entries of the xterm family number them: F13 to
    // F24 with Shift, F25 to F36 with Ctrl, F37 to F48 with Ctrl-Shift, F49 to F60 with Alt.
    for (int n = 1; n <= 12; ++n) {
        addEntryKey(keys, capability(("kf" + std::to_string(n + 12)).c_str()), scan::shiftFunctionKey(n));
        addEntryKey(keys, capability(("kf" + std::to_string(n + 24)).c_str()), scan::ctrlFunctionKey(n));
        addEntryKey(keys, capability(("kf" + std::to_string(n + 36)).c_str()), scan::ctrlFunctionKey(n));
        addEntryKey(keys, capability(("kf" + std::to_string(n + 48)).c_str()), scan::altFunctionKey(n));
    }
    return keys;
}

// Whether the terminal is a tmux pane, seen from its environment (TMUX set, no GNU screen window
// between: STY unset, and a TERM of its own entries). tmux erases and scrolls in the selected
// background colour whatever its TERM entry says (the screen and tmux entries leave bce out), so
// rows can end in an erase there instead of blanks, which it would count as text and split into
// more rows when the window narrows.
bool inTmuxPane(const char* term) {
    const char* tmux = std::getenv("TMUX");
    if (tmux == nullptr || *tmux == '\0' || std::getenv("STY") != nullptr || term == nullptr) return false;
    return std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0;
}

}  // namespace

TerminalCaps readTerminalCaps(const char* term, int fd, bool noColour) {
    TerminalCaps caps;
    if (term == nullptr || *term == '\0') return caps;
    int status = 0;
    TERMINAL* const previous = cur_term;
    if (setupterm(const_cast<char*>(term), fd, &status) != OK) {
        // 0: the database has no such entry; -1: there is no database. A terminal "dumb" is
        // plain without asking.
        if (std::strcmp(term, "dumb") == 0) return caps;
        return xtermCaps(noColour);
    }
    // An entry read before (the tests read several) is not needed any more.
    if (previous != nullptr && previous != cur_term) del_curterm(previous);

    const int colours = tigetnum(const_cast<char*>("colors"));
    const char* setaf = capability("setaf");
    const char* setab = capability("setab");
    caps.palette = colours >= 8 && setaf != nullptr && setab != nullptr;
    if (!caps.palette) return caps;
    caps.fromDatabase = true;
    caps.colour = !noColour;
    if (caps.colour) {
        for (int n = 0; n < 16; ++n) {
            // Without 16 colours the bright ones show as the plain ones.
            const int shown = colours >= 16 ? n : n & 7;
            caps.foreground[n] = output(tiparm(setaf, shown));
            caps.background[n] = output(tiparm(setab, shown));
        }
    }
    caps.resetAttributes = plain("sgr0");
    caps.hideCursor = plain("civis");
    caps.showCursor = plain("cnorm");
    if (capability("Ss") != nullptr) {
        caps.shapeSequence = true;
        caps.insertCursor = withNumber("Ss", 2);  // a steady block
        caps.normalCursor = withNumber("Ss", 4);  // a steady underline
        caps.shapeReset = plain("Se");
    } else if (capability("cvvis") != nullptr && !caps.showCursor.empty()) {
        caps.insertCursor = plain("cvvis");
        caps.normalCursor = caps.showCursor;
    }
    caps.bell = plain("bel");
    if (const char* csr = capability("csr")) {
        caps.scrollRegion = true;
        caps.regionFormat = csr;
        caps.formatRegion = formatRegionFromDatabase;
    }
    caps.backgroundErase = tigetflag(const_cast<char*>("bce")) > 0 || inTmuxPane(term);

    const char* setCursorColour = capability("Cs");
    const char* resetCursorColour = capability("Cr");
    if (caps.colour && setCursorColour != nullptr && resetCursorColour != nullptr) {
        caps.cursorColour = output(tiparm(setCursorColour, kCursorColour));
        caps.cursorColourReset = output(resetCursorColour);
    }
    caps.keypadTransmit = plain("smkx");
    caps.keypadLocal = plain("rmkx");
    caps.keys = entryKeys();
    const char* metaMode = capability("smm");
    caps.escapeAlt = metaMode != nullptr && std::strcmp(metaMode, kXtermMetaMode) == 0;
    return caps;
}

}  // namespace platform
