/*
 * Turns the bytes a terminal sends, one at a time, into key events: characters, or scan codes for
 * keys that have no character. decodeKeyByte first offers each byte to the terminal's own named
 * sequences, if there are some, and then runs a state machine kept in the KeyDecoder, which the
 * caller must keep from one byte to the next. Escape sequences gather their parameters there until
 * a final byte picks a dispatcher, which maps key and modifiers to an event. Some input is
 * ambiguous until more arrives, such as a lone Esc, so finishKeys settles what is pending when no
 * further byte is expected.
 */
#include "platform/key_decoder.h"

#include <string_view>

#include "platform/cp437.h"

namespace platform {

namespace {

using State = KeyDecoder::State;

// One field of an event is zero: a character has scan code 0, an extended key has character 0. A
// character event with code 0 would therefore carry nothing, which is why the NUL byte is reported
// as extended(kCtrl2) instead.
constexpr console::KeyEvent character(std::uint8_t code) { return console::KeyEvent{code, 0}; }
constexpr console::KeyEvent extended(std::uint8_t scanCode) { return console::KeyEvent{0, scanCode}; }

// The keys that terminals send with modifiers, and their scan codes: plain, Shift, Ctrl, Alt.
enum Key : std::uint8_t { Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del, F1 };

using namespace console::scan;  // NOLINT(google-build-using-namespace)

// The cursor keys (the function keys have their own rule).
constexpr std::uint8_t kModifiedScanCodes[F1][4] = {
    {kUp, kUp, kCtrlUp, kAltUp},
    {kDown, kDown, kCtrlDown, kAltDown},
    {kRight, kRight, kCtrlRight, kAltRight},
    {kLeft, kLeft, kCtrlLeft, kAltLeft},
    {kHome, kHome, kCtrlHome, kAltHome},
    {kEnd, kEnd, kCtrlEnd, kAltEnd},
    {kPgUp, kPgUp, kCtrlPgUp, kAltPgUp},
    {kPgDn, kPgDn, kCtrlPgDn, kAltPgDn},
    {kIns, kIns, kCtrlIns, kAltIns},
    {kDel, kDel, kCtrlDel, kAltDel},
};

// The modifier parameter of a sequence (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// The bits are the parameter less one: 5 gives 4, which is Ctrl, and 6 gives 5, Shift and Ctrl. 0
// and 1 both mean no modifier, and returning early for them keeps the subtraction from wrapping at
// 0.
Modifiers modifiersOf(std::uint16_t parameter) {
    Modifiers m;
    if (parameter < 2) return m;
    const unsigned bits = parameter - 1u;
    m.shift = (bits & 1u) != 0;
    // The mask 10 is 2 + 8, so Meta counts as Alt: parameter 9 gives bits 8 and sets alt.
    m.alt = (bits & 10u) != 0;
    m.ctrl = (bits & 4u) != 0;
    return m;
}

console::KeyEvent modifiedKey(int key, Modifiers m) {
    // An event has room for one modifier, so Alt wins over Ctrl and Ctrl over Shift: Ctrl-Shift-Up
    // comes out as Ctrl-Up. The column numbers must match the order within the rows of
    // kModifiedScanCodes.
    const int column = m.alt ? 3 : m.ctrl ? 2 : m.shift ? 1 : 0;
    // Keys from F1 on lie past the end of the table and must not index it. They become function
    // key numbers instead: F1 + 4 gives n = 5.
    if (key < F1) return extended(kModifiedScanCodes[key][column]);
    const int n = key - F1 + 1;
    switch (column) {
        case 1:
            return extended(shiftFunctionKey(n));
        case 2:
            return extended(ctrlFunctionKey(n));
        case 3:
            return extended(altFunctionKey(n));
        default:
            return extended(functionKey(n));
    }
}

// clang-format off
// The scan code that Alt gives with a key of the main block, 0 for none.
std::uint8_t altScanCode(std::uint8_t byte) {
    if (const std::uint8_t letter = altLetter(static_cast<char>(byte))) return letter;
    // Relies on the scan codes of Alt-1 to Alt-9 being consecutive; '0' comes before '1' in ASCII
    // and has its own case below.
    if (byte >= '1' && byte <= '9') return static_cast<std::uint8_t>(kAlt1 + (byte - '1'));
    switch (byte) {
        case '0': return kAlt0;
        case '-': return kAltMinus;
        case '=': return kAltEquals;
        case '[': return kAltLeftBracket;
        case ']': return kAltRightBracket;
        case ';': return kAltSemicolon;
        case '\'': return kAltQuote;
        case '`': return kAltBackquote;
        case '\\': return kAltBackslash;
        case ',': return kAltComma;
        case '.': return kAltPeriod;
        case '/': return kAltSlash;
        case 0x7F: return kAltBackspace;
        case 0x08: return kAltBackspace;
        case 0x0D: return kAltEnter;
        case 0x09: return kAltTab;
        default: return 0;
    }
}
// clang-format on

// clang-format off
// Control codes that the line editor inserts as characters; a typed character whose PC code is
// another control code must not act as that key, so it beeps instead.
bool insertableControl(int code) {
    switch (code) {
        case 1: case 4: case 15: case 16: case 17: case 19: case 22: case 23: case 24: case 25: case 26:
            return true;
        default:
            return false;
    }
}
// clang-format on

console::KeyEvent typedCode(int code) {
    // Takes -1, for a character the PC set lacks, as well as a code. The bullet U+2022, for one,
    // has PC code 7 and beeps, while the smiley with code 1 goes through as a character.
    if (code < 0 || (code < 0x20 && !insertableControl(code))) return character(kBeepCharacter);
    return character(static_cast<std::uint8_t>(code));
}

console::KeyEvent typedCharacter(char32_t codePoint) { return typedCode(unicodeToCp437(codePoint)); }

// An omitted parameter and an explicit 0 both give the fallback. The count can exceed the number
// of stored values, so the index is checked against kMaxParameters too before the array is read.
std::uint16_t parameter(const KeyDecoder& d, int index, std::uint16_t fallback) {
    if (index >= d.parameterCount || index >= KeyDecoder::kMaxParameters) return fallback;
    return d.parameters[index] != 0 ? d.parameters[index] : fallback;
}

// Clears what the last sequence left behind, since the dispatchers judge a sequence by these
// fields alone.
void startSequence(KeyDecoder& d, State state) {
    d.state = state;
    for (auto& p : d.parameters) p = 0;
    d.parameterCount = 0;
    d.foreign = false;
}

void parameterByte(KeyDecoder& d, std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        // The first digit opens the first parameter. "1;5" gives a count of 1, then 2 at the
        // semicolon, with the values 1 and 5; a leading semicolon leaves an empty first parameter
        // and moves on to the second.
        if (d.parameterCount == 0) d.parameterCount = 1;
        const int index = d.parameterCount - 1;
        // Parameters beyond the array are counted but not stored, and the dispatchers drop a
        // sequence whose count is too high.
        if (index < KeyDecoder::kMaxParameters) {
            const unsigned value = d.parameters[index] * 10u + (byte - '0');
            // Held at 9999, so a long run of digits can neither overflow the sum nor wrap in 16
            // bits to the number of a real key.
            d.parameters[index] = static_cast<std::uint16_t>(value > 9999 ? 9999 : value);
        }
    } else if (byte == ';') {
        if (d.parameterCount == 0) d.parameterCount = 1;
        if (d.parameterCount < 255) ++d.parameterCount;
    } else {
        d.foreign = true;  // ':' sub-parameters, '<' '=' '>' '?' private markers
    }
}

// A key given by its character code with modifiers (the "CSI code;mod u" and "CSI 27;mod;code ~"
// forms of terminals that report every modified key).
int codedKey(std::uint16_t code, Modifiers m, console::KeyEvent* out) {
    // Tested before Alt, so Ctrl-Alt-Backspace gives the same event as Ctrl-Backspace.
    if (m.ctrl && (code == 0x7F || code == 0x08)) {
        out[0] = character(0x7F);  // Ctrl-Backspace
        return 1;
    }
    if (m.alt) {
        // The range is checked before narrowing to a byte; otherwise code 353 (161h) would be cut
        // to 61h and taken for Alt-A.
        const std::uint8_t s = code < 0x80 ? altScanCode(static_cast<std::uint8_t>(code)) : 0;
        if (s == 0) return 0;
        out[0] = extended(s);
        return 1;
    }
    if (m.ctrl) {
        if (code == '@' || code == ' ' || code == '2') {
            out[0] = extended(kCtrl2);  // the NUL key, not a character code 0
            return 1;
        }
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= '_')) {
            // Keeping the low five bits gives the control code for either case: 'a' (61h) and 'A'
            // (41h) both become 01h, and '[' (5Bh) becomes 1Bh.
            out[0] = character(static_cast<std::uint8_t>(code & 0x1F));
            return 1;
        }
        return 0;
    }
    // Backspace is reported as 08h, as ground does for a plain 7Fh byte; 7Fh itself is kept for
    // Ctrl-Backspace.
    if (code == 0x7F) code = 0x08;
    if (code == 0x08 || code == 0x09 || code == 0x0D || code == 0x1B || (code >= 0x20 && code < 0x7F)) {
        out[0] = character(static_cast<std::uint8_t>(code));
        return 1;
    }
    return 0;
}

// clang-format off
int tildeKey(std::uint16_t number, Modifiers m, console::KeyEvent* out) {
    int key = -1;
    switch (number) {
        case 1: case 7: key = Home; break;
        case 2: key = Ins; break;
        case 3: key = Del; break;
        case 4: case 8: key = End; break;
        case 5: key = PgUp; break;
        case 6: key = PgDn; break;
        case 11: case 12: case 13: case 14: case 15: key = F1 + (number - 11); break;
        // The numbers skip 16, so F6 to F10 need their own offset: 17 gives F1 + 5, which is F6.
        case 17: case 18: case 19: case 20: case 21: key = F1 + 5 + (number - 17); break;
        case 23: key = F1 + 10; break;
        case 24: key = F1 + 11; break;
        // Shifted function keys sent as the higher function-key numbers.
        case 25: case 26: key = F1 + 2 + (number - 25); m.shift = true; break;
        // Here 28 gives F5 and 29 gives F6, both with Shift added to the modifiers the sequence
        // carried.
        case 28: case 29: key = F1 + 4 + (number - 28); m.shift = true; break;
        case 31: case 32: case 33: case 34: key = F1 + 6 + (number - 31); m.shift = true; break;
        default: return 0;  // 200~/201~ (paste brackets) and the rest: nothing
    }
    out[0] = modifiedKey(key, m);
    return 1;
}
// clang-format on

int letterKey(std::uint8_t final, Modifiers m, console::KeyEvent* out) {
    int key = -1;
    switch (final) {
        case 'A':
            key = Up;
            break;
        case 'B':
            key = Down;
            break;
        case 'C':
            key = Right;
            break;
        case 'D':
            key = Left;
            break;
        case 'H':
            key = Home;
            break;
        case 'F':
            key = End;
            break;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // P, Q, R and S are F1 to F4.
            key = F1 + (final - 'P');
            break;
        default:
            return 0;
    }
    out[0] = modifiedKey(key, m);
    return 1;
}

// The second parameter holds the modifiers. ESC [ 1 ; 5 C has the parameters 1 and 5, so Ctrl is
// set and the final C gives Ctrl-Right. Foreign sequences and those with too many parameters give
// no event, as their values can't be relied on.
int dispatchCsi(const KeyDecoder& d, std::uint8_t final, console::KeyEvent* out) {
    if (d.foreign || d.parameterCount > KeyDecoder::kMaxParameters) return 0;
    const Modifiers m = modifiersOf(parameter(d, 1, 1));
    switch (final) {
        case 'Z':
            out[0] = extended(kShiftTab);
            return 1;
        case 'a':
        case 'b':
        case 'c':
        case 'd': {  // Shift-arrows of some terminals
            Modifiers shifted = m;
            shifted.shift = true;
            return letterKey(static_cast<std::uint8_t>(final - 'a' + 'A'), shifted, out);
        }
        case 'u':
            if (d.parameterCount == 0) return 0;
            return codedKey(d.parameters[0], m, out);
        case '~':
        case '^':
        case '$':
        case '@': {
            if (d.parameterCount == 0) return 0;
            // The character code is the third parameter here: 27;5;97 is Ctrl with 'a' and gives
            // character 01h. If it is missing, the fallback 0 matches no key in codedKey.
            if (final == '~' && d.parameters[0] == 27) return codedKey(parameter(d, 2, 0), m, out);
            Modifiers km = m;
            // These finals carry the modifier themselves: ESC [ 3 ^ is Ctrl-Del without a second
            // parameter.
            if (final == '^' || final == '@') km.ctrl = true;
            if (final == '$' || final == '@') km.shift = true;
            return tildeKey(d.parameters[0], km, out);
        }
        default:
            return letterKey(final, m, out);
    }
}

int dispatchSs3(const KeyDecoder& d, std::uint8_t final, console::KeyEvent* out) {
    if (d.foreign || d.parameterCount > KeyDecoder::kMaxParameters) return 0;
    // Terminals put the modifier either second or alone: ESC O 1 ; 5 P and ESC O 5 P both give
    // Ctrl-F1.
    const Modifiers m = modifiersOf(d.parameterCount >= 2 ? parameter(d, 1, 1) : parameter(d, 0, 1));
    if (final >= 'a' && final <= 'd') {  // Ctrl-arrows of some terminals
        Modifiers ctrl = m;
        ctrl.ctrl = true;
        return letterKey(static_cast<std::uint8_t>(final - 'a' + 'A'), ctrl, out);
    }
    // The numeric keypad in application mode.
    static constexpr char kKeypad[] = "*+,-./0123456789";
    // The 16 finals from 'j' to 'y' index the 16 keypad characters in order: 'j' gives '*' and 'p'
    // gives '0'. Modifiers are ignored here.
    if (final >= 'j' && final <= 'y') {
        out[0] = character(static_cast<std::uint8_t>(kKeypad[final - 'j']));
        return 1;
    }
    if (final == 'M') {
        out[0] = character(0x0D);
        return 1;
    }
    if (final == 'X') {
        out[0] = character('=');
        return 1;
    }
    return letterKey(final, m, out);
}

// Reads a byte that continues nothing. It writes at most one event and may leave the decoder in
// Escape or Utf8, so callers set the Ground state before calling it, not after.
int ground(KeyDecoder& d, std::uint8_t byte, console::KeyEvent* out) {
    if (byte == 0x1B) {
        d.state = State::Escape;
        return 0;
    }
    if (byte == 0x00) {
        out[0] = extended(kCtrl2);  // Ctrl-2, Ctrl-Space
        return 1;
    }
    if (byte == 0x7F) {
        out[0] = character(0x08);  // Backspace
        return 1;
    }
    if (byte < 0x80) {
        out[0] = character(byte);
        return 1;
    }
    // With a table the terminal uses an 8-bit set, and a high byte is a whole character. Without
    // one, high bytes are read as UTF-8.
    if (d.typedCodes != nullptr) {
        out[0] = typedCode(d.typedCodes[byte]);
        return 1;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        // Keeps the payload bits of the first byte. For C3h A9h that is 3, and the next byte makes
        // it 3 * 64 + 29h = E9h, an e with acute accent.
        d.codePoint = byte & 0x1Fu;
        d.continuationsLeft = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        d.codePoint = byte & 0x0Fu;
        d.continuationsLeft = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        d.codePoint = byte & 0x07u;
        d.continuationsLeft = 3;
    } else {
        out[0] = character(kBeepCharacter);  // not the first byte of a character
        return 1;
    }
    d.utf8Lead = byte;
    d.continuationsSeen = 0;
    d.state = State::Utf8;
    return 0;
}

// The second byte of a character is enough to rule out the forbidden ranges, so later ones need
// only the 10xxxxxx pattern. E0h 80h, for example, is refused as overlong.
bool validContinuation(const KeyDecoder& d, std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) return false;
    if (d.continuationsSeen != 0) return true;
    switch (d.utf8Lead) {  // no overlong forms, no surrogates, nothing above U+10FFFF
        case 0xE0:
            return byte >= 0xA0;
        case 0xED:
            return byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90;
        case 0xF4:
            return byte <= 0x8F;
        default:
            return true;
    }
}

// The states in which further bytes still belong to an escape sequence.
bool readingSequence(State state) {
    return state == State::Escape || state == State::Csi || state == State::CsiBracket || state == State::Ss3;
}

// Follows the bytes of an escape sequence; true when this byte completes a sequence the entry
// names: its key is in out[0] and the sequence has ended.
bool namedKey(KeyDecoder& d, std::uint8_t byte, console::KeyEvent* out) {
    if (byte == 0x1B) {  // every Esc begins a sequence anew, whatever was being read
        d.sequence[0] = byte;
        d.sequenceLength = 1;
        return false;
    }
    // Collecting stops once the state machine has left the sequence, so ordinary text typed
    // afterwards isn't compared with the named keys.
    if (d.sequenceLength == 0 || !readingSequence(d.state)) return false;
    // Checked before the byte is stored, so at most kMaxNamedKeyLength bytes are collected. Length
    // 0 then switches matching off until the next Esc, while the state machine goes on reading.
    if (d.sequenceLength == kMaxNamedKeyLength) {  // longer than any named sequence
        d.sequenceLength = 0;
        return false;
    }
    d.sequence[d.sequenceLength++] = byte;
    const std::string_view seen(reinterpret_cast<const char*>(d.sequence), d.sequenceLength);
    for (std::size_t i = 0; i < d.namedKeyCount; ++i) {
        if (d.namedKeys[i].bytes == seen) {
            // The state machine doesn't see this last byte, so it must be put back to Ground here,
            // or the next key would be read as part of the sequence.
            d.state = State::Ground;
            d.sequenceLength = 0;
            out[0] = extended(d.namedKeys[i].scanCode);
            return true;
        }
    }
    return false;
}

}  // namespace

// Returns the number of events written, 0 while a sequence is incomplete. The caller must leave
// room for two: an interrupted Esc or UTF-8 character gives its own event, and the byte that cut
// it short may give another. Named keys are tried first and so take precedence over the built-in
// meaning of the same bytes.
int decodeKeyByte(KeyDecoder& d, std::uint8_t byte, console::KeyEvent* out) {
    if (d.namedKeyCount != 0 && namedKey(d, byte, out)) return 1;
    switch (d.state) {
        case State::Ground:
            return ground(d, byte, out);
        case State::Escape: {
            if (byte == '[') {
                startSequence(d, State::Csi);
                return 0;
            }
            if (byte == 'O') {
                startSequence(d, State::Ss3);
                return 0;
            }
            // The state stays Escape, as the second Esc may itself begin a sequence.
            if (byte == 0x1B) {  // Esc twice: the first stands alone
                out[0] = character(0x1B);
                return 1;
            }
            // Set before the byte is read again below, because ground may begin a UTF-8 character
            // and its new state must last.
            d.state = State::Ground;
            const std::uint8_t s = altScanCode(byte);
            if (s != 0) {
                out[0] = extended(s);
                return 1;
            }
            if (byte >= 0x20 && byte < 0x7F) return 0;  // Alt with a key that has no code
            out[0] = character(0x1B);                   // Esc, then the byte on its own
            return 1 + ground(d, byte, out + 1);
        }
        case State::Csi:
            // A second '[' counts as the console's form only directly after the first; later it is
            // an ordinary final byte.
            if (byte == '[' && d.parameterCount == 0 && !d.foreign) {
                d.state = State::CsiBracket;
                return 0;
            }
            [[fallthrough]];
        case State::Ss3:
            if (byte >= 0x30 && byte <= 0x3F) {
                parameterByte(d, byte);
                return 0;
            }
            if (byte >= 0x20 && byte <= 0x2F) {
                // The sequence will give no key, but it is still read to its final byte so that
                // its remainder isn't taken for typed text.
                d.foreign = true;
                return 0;
            }
            if (byte >= 0x40 && byte <= 0x7E) {
                // Noted before the state is reset, since the state is what tells the two kinds of
                // sequence apart.
                const bool csi = d.state == State::Csi;
                d.state = State::Ground;
                return csi ? dispatchCsi(d, byte, out) : dispatchSs3(d, byte, out);
            }
            d.state = State::Ground;  // cut short by a control byte: dropped, the byte is read anew
            return ground(d, byte, out);
        case State::CsiBracket:  // the console's function keys: ESC [ [ A to ESC [ [ E
            d.state = State::Ground;
            if (byte >= 'A' && byte <= 'E') {
                out[0] = extended(functionKey(1 + (byte - 'A')));
                return 1;
            }
            // An unknown letter is swallowed with its sequence; a control or high byte is read as
            // a new key.
            if (byte >= 0x20 && byte <= 0x7E) return 0;
            return ground(d, byte, out);
        case State::Utf8:
            // The refused byte isn't lost: C3h followed by 41h gives a beep and then 'A'.
            if (!validContinuation(d, byte)) {
                d.state = State::Ground;
                out[0] = character(kBeepCharacter);
                return 1 + ground(d, byte, out + 1);
            }
            d.codePoint = (d.codePoint << 6) | (byte & 0x3Fu);
            ++d.continuationsSeen;
            if (--d.continuationsLeft != 0) return 0;
            d.state = State::Ground;
            out[0] = typedCharacter(d.codePoint);
            return 1;
    }
    return 0;
}

// Call this when input has paused. It writes at most one event and leaves the decoder in Ground,
// so bytes that arrive later are read as new keys. The bytes collected for named keys can stay, as
// namedKey ignores them outside a sequence and starts again at the next Esc.
int finishKeys(KeyDecoder& d, console::KeyEvent* out) {
    const State state = d.state;
    d.state = State::Ground;
    switch (state) {
        case State::Escape:
            out[0] = character(0x1B);
            return 1;
        case State::Ss3:
            // Esc and 'O' with nothing after them are Alt-O, just as Esc and '[' are Alt-[. Once
            // parameters have arrived it was a real sequence cut off, and it is dropped.
            if (d.parameterCount != 0 || d.foreign) return 0;
            out[0] = extended(altScanCode('O'));
            return 1;
        case State::Csi:
            if (d.parameterCount != 0 || d.foreign) return 0;
            out[0] = extended(altScanCode('['));
            return 1;
        case State::Utf8:
            out[0] = character(kBeepCharacter);
            return 1;
        default:
            return 0;
    }
}

}  // namespace platform
