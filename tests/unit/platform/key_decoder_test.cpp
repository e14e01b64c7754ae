// Terminal bytes to PC keys.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "../eight_bit_sets.h"
#include "console/scan_codes.h"
#include "platform/charset.h"
#include "platform/terminal_caps.h"

using namespace platform;  // NOLINT(google-build-using-namespace)
namespace scan = console::scan;

namespace {

// The part of a KeyEvent that the tests compare. The defaulted equality is what lets whole vectors
// of keys be compared in one expectation.
struct Key {
    int character;
    int scanCode;
    friend bool operator==(const Key&, const Key&) = default;
};

// GoogleTest finds this by its name and the argument's namespace, so it must stay in the namespace
// of Key. Without it a failing row would show the raw bytes of the struct.
void PrintTo(const Key& k, std::ostream* os) {
    *os << "{" << k.character << ", 0x" << std::hex << k.scanCode << "}";
}

// An ordinary key has scan code 0 and an extended key has character 0, so Ctrl-2, sent as a NUL
// byte, is told from a character only by its scan code.
constexpr Key ch(int c) { return Key{c, 0}; }
constexpr Key ext(int s) { return Key{0, s}; }
// What typed text without a usable PC code gives. The three bytes of the euro sign give one beep,
// while the two bytes of the overlong C0 AF give two.
constexpr Key kBeep = ch(7);

// Appends to keys and leaves the decoder as it stands, so several calls with the same decoder act
// as several reads.
void feed(KeyDecoder& d, const std::string& bytes, std::vector<Key>& keys) {
    for (char c : bytes) {
        // One byte can give more than one key: in Esc followed by 03h, the Esc is held back until
        // the second byte, which then gives both 27 and 3.
        console::KeyEvent out[kMaxKeysPerByte];
        // Plain char may be signed; without the cast to an unsigned byte, E9h could arrive as a
        // negative number.
        const int n = decodeKeyByte(d, static_cast<std::uint8_t>(c), out);
        for (int i = 0; i < n; ++i) keys.push_back(Key{out[i].character, out[i].scanCode});
    }
}

// Plays the part of the wait running out, which settles whatever is still held: Esc alone becomes
// 27, Esc [ becomes Alt-[, half a UTF-8 character becomes a beep, and an unfinished sequence such
// as Esc [1;5 gives nothing.
void finish(KeyDecoder& d, std::vector<Key>& keys) {
    console::KeyEvent out[kMaxKeysPerByte];
    const int n = finishKeys(d, out);
    for (int i = 0; i < n; ++i) keys.push_back(Key{out[i].character, out[i].scanCode});
}

// Decodes the bytes as one read, then lets the wait for more run out.
// typedCodes: the codes of an 8-bit character set's bytes; null: UTF-8.
std::vector<Key> decode(const std::string& bytes, const std::int16_t* typedCodes = nullptr) {
    KeyDecoder d;
    d.typedCodes = typedCodes;
    std::vector<Key> keys;
    feed(d, bytes, keys);
    finish(d, keys);
    // Checked for every input, also one that gives no keys: bytes left behind here would be joined
    // to the next key typed.
    EXPECT_FALSE(keySequencePending(d));
    return keys;
}

// The name becomes part of the test's name through caseName, so two rows must still differ once
// their punctuation has been replaced.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

// The rows hold what the terminal sends and the keys that must come of it. In Esc [1;5D the final
// D is Left and the 5 is Ctrl, which gives Ctrl-Left; a 3 there is Alt, and a 2 is Shift, which
// leaves the arrow as it is. In Esc [99;5u the 99 is the letter c, and Ctrl keeps its low five
// bits, 3. The same rule would make 0 of 64, so that row expects the extended key Ctrl-2.
const std::vector<Case>& cases() {
    // A hex escape in a literal takes in every hex digit that follows, so a digit after Esc is
    // itself written as an escape: \x1b\x31 for Alt-1. The NUL row is built by length, since a
    // literal would end at the NUL. In the bad UTF-8 rows, bytes that cannot belong together beep
    // one by one (E0 80 80 gives three), but a good beginning that is cut off, E2 96, beeps once.
    static const std::vector<Case> table = {
        {"letter", "a", {ch('a')}},
        {"enter", "\r", {ch(13)}},
        {"line feed is Ctrl-J", "\n", {ch(10)}},
        {"tab", "\t", {ch(9)}},
        {"DEL is Backspace", "\x7f", {ch(8)}},
        {"Ctrl-H is Delete left", "\x08", {ch(8)}},
        {"Ctrl-C", "\x03", {ch(3)}},
        {"Ctrl-A", "\x01", {ch(1)}},
        {"Ctrl-backslash", "\x1c", {ch(28)}},
        {"NUL is Ctrl-2", std::string(1, '\0'), {ext(scan::kCtrl2)}},
        {"CSI up", "\x1b[A", {ext(scan::kUp)}},
        {"CSI down", "\x1b[B", {ext(scan::kDown)}},
        {"CSI right", "\x1b[C", {ext(scan::kRight)}},
        {"CSI left", "\x1b[D", {ext(scan::kLeft)}},
        {"SS3 up", "\x1bOA", {ext(scan::kUp)}},
        {"SS3 left", "\x1bOD", {ext(scan::kLeft)}},
        {"CSI home", "\x1b[H", {ext(scan::kHome)}},
        {"CSI end", "\x1b[F", {ext(scan::kEnd)}},
        {"SS3 home", "\x1bOH", {ext(scan::kHome)}},
        {"SS3 end", "\x1bOF", {ext(scan::kEnd)}},
        {"home 1~", "\x1b[1~", {ext(scan::kHome)}},
        {"end 4~", "\x1b[4~", {ext(scan::kEnd)}},
        {"home 7~", "\x1b[7~", {ext(scan::kHome)}},
        {"end 8~", "\x1b[8~", {ext(scan::kEnd)}},
        {"ins", "\x1b[2~", {ext(scan::kIns)}},
        {"del", "\x1b[3~", {ext(scan::kDel)}},
        {"pgup", "\x1b[5~", {ext(scan::kPgUp)}},
        {"pgdn", "\x1b[6~", {ext(scan::kPgDn)}},
        {"ctrl-left", "\x1b[1;5D", {ext(scan::kCtrlLeft)}},
        {"ctrl-right", "\x1b[1;5C", {ext(scan::kCtrlRight)}},
        {"ctrl-end", "\x1b[1;5F", {ext(scan::kCtrlEnd)}},
        {"ctrl-home", "\x1b[1;5H", {ext(scan::kCtrlHome)}},
        {"ctrl-pgup", "\x1b[5;5~", {ext(scan::kCtrlPgUp)}},
        {"ctrl-pgdn", "\x1b[6;5~", {ext(scan::kCtrlPgDn)}},
        {"shift-left is left", "\x1b[1;2D", {ext(scan::kLeft)}},
        {"alt-up", "\x1b[1;3A", {ext(scan::kAltUp)}},
        {"rxvt shift-up", "\x1b[a", {ext(scan::kUp)}},
        {"rxvt ctrl-left", "\x1bOd", {ext(scan::kCtrlLeft)}},
        {"rxvt ctrl-home", "\x1b[7^", {ext(scan::kCtrlHome)}},
        {"F1 SS3", "\x1bOP", {ext(scan::kF1)}},
        {"F4 SS3", "\x1bOS", {ext(scan::functionKey(4))}},
        {"F1 11~", "\x1b[11~", {ext(scan::kF1)}},
        {"F5", "\x1b[15~", {ext(scan::functionKey(5))}},
        {"F6", "\x1b[17~", {ext(scan::functionKey(6))}},
        {"F10", "\x1b[21~", {ext(scan::kF10)}},
        {"F11", "\x1b[23~", {ext(scan::kF11)}},
        {"F12", "\x1b[24~", {ext(scan::kF12)}},
        {"console F1", "\x1b[[A", {ext(scan::kF1)}},
        {"console F5", "\x1b[[E", {ext(scan::functionKey(5))}},
        {"shift-F1", "\x1b[1;2P", {ext(scan::kShiftF1)}},
        {"ctrl-F4", "\x1b[1;5S", {ext(scan::ctrlFunctionKey(4))}},
        {"alt-F2", "\x1b[1;3Q", {ext(scan::altFunctionKey(2))}},
        {"ctrl-F5", "\x1b[15;5~", {ext(scan::ctrlFunctionKey(5))}},
        {"shift-F10", "\x1b[21;2~", {ext(scan::kShiftF10)}},
        {"shift-F11", "\x1b[23;2~", {ext(scan::kShiftF11)}},
        {"shift-F12", "\x1b[24;2~", {ext(scan::kShiftF12)}},
        {"ctrl-F11", "\x1b[23;5~", {ext(scan::kCtrlF11)}},
        {"ctrl-F12", "\x1b[24;5~", {ext(scan::kCtrlF12)}},
        {"alt-F11", "\x1b[23;3~", {ext(scan::kAltF11)}},
        {"alt-F12", "\x1b[24;3~", {ext(scan::kAltF12)}},
        {"shift-F3 as 25~", "\x1b[25~", {ext(scan::shiftFunctionKey(3))}},
        {"shift-tab", "\x1b[Z", {ext(scan::kShiftTab)}},
        {"alt-x", "\x1bx", {ext(scan::altLetter('x'))}},
        {"alt-shift-x", "\x1bX", {ext(scan::altLetter('x'))}},
        {"alt-q", "\x1bq", {ext(scan::kAltQ)}},
        {"alt-m", "\x1bm", {ext(scan::kAltM)}},
        {"alt-1", "\x1b\x31", {ext(scan::kAlt1)}},
        {"alt-0", "\x1b\x30", {ext(scan::kAlt0)}},
        {"alt-minus", "\x1b-", {ext(scan::kAltMinus)}},
        {"alt-equals", "\x1b=", {ext(scan::kAltEquals)}},
        {"alt-backspace", "\x1b\x7f", {ext(scan::kAltBackspace)}},
        {"alt with a key without a code", "\x1b!a", {ch('a')}},
        {"lone esc", "\x1b", {ch(27)}},
        {"esc twice", "\x1b\x1b", {ch(27), ch(27)}},
        {"esc then ctrl-c", "\x1b\x03", {ch(27), ch(3)}},
        {"alt-O by timeout", "\x1bO", {ext(scan::altLetter('o'))}},
        {"alt-[ by timeout", "\x1b[", {ext(scan::kAltLeftBracket)}},
        {"cut-off CSI is dropped", "\x1b[1;5", {}},
        {"ctrl-backspace CSI u", "\x1b[127;5u", {ch(127)}},
        {"ctrl-backspace other keys", "\x1b[27;5;127~", {ch(127)}},
        {"ctrl-backspace of a ^H terminal", "\x1b[27;5;8~", {ch(127)}},
        {"CSI u ctrl-c", "\x1b[99;5u", {ch(3)}},
        {"CSI u ctrl-@ is Ctrl-2, not Ctrl-Break", "\x1b[64;5u", {ext(scan::kCtrl2)}},
        {"CSI u ctrl-space", "\x1b[32;5u", {ext(scan::kCtrl2)}},
        {"CSI u plain", "\x1b[97u", {ch('a')}},
        {"CSI u alt-x", "\x1b[120;3u", {ext(scan::altLetter('x'))}},
        {"paste brackets", "\x1b[200~12\x1b[201~", {ch('1'), ch('2')}},
        {"device report", "\x1b[?1;2c", {}},
        {"unknown final", "\x1b[99X", {}},
        {"unknown tilde", "\x1b[99~", {}},
        {"intermediate byte", "\x1b[1 q", {}},
        {"sub-parameters", "\x1b[1:5A", {}},
        {"too many parameters", "\x1b[1;2;3;4;5A", {}},
        {"huge parameter", "\x1b[99999999999999A", {ext(scan::kUp)}},
        {"unknown SS3", "\x1bOz", {}},
        {"unknown console key", "\x1b[[Z", {}},
        {"unknown then text", "\x1b[99Xab", {ch('a'), ch('b')}},
        {"sequence cut by a control byte", "\x1b[1\x03", {ch(3)}},
        {"sequence cut by esc", "\x1b[1\x1b[A", {ext(scan::kUp)}},
        {"keypad digit", "\x1bOp", {ch('0')}},
        {"keypad nine", "\x1bOy", {ch('9')}},
        {"keypad enter", "\x1bOM", {ch(13)}},
        {"keypad plus", "\x1bOk", {ch('+')}},
        {"keys behind keys",
         "12\x1b[D3\x1bOP4",
         {ch('1'), ch('2'), ext(scan::kLeft), ch('3'), ext(scan::kF1), ch('4')}},
        {"e acute", "\xc3\xa9", {ch(0x82)}},
        {"u umlaut", "\xc3\xbc", {ch(0x81)}},
        {"pound", "\xc2\xa3", {ch(0x9C)}},
        {"one half", "\xc2\xbd", {ch(0xAB)}},
        {"light shade", "\xe2\x96\x91", {ch(0xB0)}},
        {"alpha", "\xce\xb1", {ch(0xE0)}},
        {"smiley is inserted", "\xe2\x98\xba", {ch(0x01)}},
        {"heart would be Ctrl-C: beeps", "\xe2\x99\xa5", {kBeep}},
        {"note would be Enter: beeps", "\xe2\x99\xaa", {kBeep}},
        {"no-break space", "\xc2\xa0", {ch(0xFF)}},
        {"euro has no code", "\xe2\x82\xac", {kBeep}},
        {"four-byte character", "\xf0\x9f\x98\x80", {kBeep}},
        {"stray continuation", "\x80", {kBeep}},
        {"invalid lead", "\xff", {kBeep}},
        {"overlong lead", "\xc0\xaf", {kBeep, kBeep}},
        {"truncated then ascii", "\xc3(", {kBeep, ch('(')}},
        {"truncated by timeout", "\xe2\x96", {kBeep}},
        {"overlong three-byte", "\xe0\x80\x80", {kBeep, kBeep, kBeep}},
        {"surrogate", "\xed\xa0\x80", {kBeep, kBeep, kBeep}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {kBeep, kBeep, kBeep, kBeep}},
        {"truncated then new character", "\xc3\xc3\xa9", {kBeep, ch(0x82)}},
        {"esc then a character", "\x1b\xc3\xa9", {ch(27), ch(0x82)}},
    };
    return table;
}

// Each row of the table runs through both tests below, so a new row is also tried with its bytes
// split.
class Decoding : public ::testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesTheKeys) { EXPECT_EQ(decode(GetParam().bytes), GetParam().keys); }

// A read may end anywhere inside a sequence: the rest, arriving in the next read before the wait
// runs out, completes it the same way.
TEST_P(Decoding, SameKeysWhenSplitAcrossReads) {
    const std::string& bytes = GetParam().bytes;
    // Both parts hold at least one byte: Esc [ A is cut after byte 1 and after byte 2, and a row
    // of one byte is not cut at all.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        KeyDecoder d;
        std::vector<Key> keys;
        // No finish between the two parts: it would settle the first one, so that Esc [ A cut
        // after its first byte would give the Esc key and then the text [A.
        feed(d, bytes.substr(0, cut), keys);
        feed(d, bytes.substr(cut), keys);
        finish(d, keys);
        EXPECT_EQ(keys, GetParam().keys) << "cut after byte " << cut;
    }
}

// GoogleTest allows only letters, digits and underscores in these names and wants each of them
// once: "home 1~" becomes home_1_. The cast is needed because isalnum is undefined for negative
// values other than EOF.
std::string caseName(const ::testing::TestParamInfo<Case>& test) {
    std::string name;
    for (char c : std::string(test.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, Decoding, ::testing::ValuesIn(cases()), caseName);

TEST(KeyDecoder, SequenceIsPendingUntilComplete) {
    KeyDecoder d;
    std::vector<Key> keys;
    feed(d, "\x1b", keys);
    // Esc may be the key itself or the start of a sequence; only the next byte or the end of the
    // wait can tell.
    EXPECT_TRUE(keySequencePending(d));
    feed(d, "[1;5", keys);
    EXPECT_TRUE(keySequencePending(d));
    // Nothing is given out early: an Esc already reported could not be taken back when the C
    // completes Ctrl-Right.
    EXPECT_TRUE(keys.empty());
    feed(d, "C", keys);
    EXPECT_FALSE(keySequencePending(d));
    EXPECT_EQ(keys, std::vector<Key>{ext(scan::kCtrlRight)});
}

TEST(KeyDecoder, ByteCharactersOutsideUtf8) {
    if (eightBitSetsMissingInStaticCrossBuild()) GTEST_SKIP() << "no character-set modules of the target";
    struct Row {
        std::string bytes;
        std::vector<Key> keys;
    };
    const Row rows[] = {
        {"\xe9", {ch(0x82)}},                // e acute
        {"\xa3", {ch(0x9C)}},                // pound
        {"\xbd", {ch(0xAB)}},                // one half
        {"\xa4", {kBeep}},                   // currency sign: no code
        {"\xe9\xfc", {ch(0x82), ch(0x81)}},  // e acute, u umlaut
    };
    // The decoder is given a pointer into this object, so it has to live as long as the decoding.
    // With the table each byte is a whole character: E9 FC gives two keys, although E9 would begin
    // a three-byte character in UTF-8.
    const Charset latin1 = makeCharset("ISO-8859-1");
    for (const Row& row : rows) EXPECT_EQ(decode(row.bytes, latin1.typedCode), row.keys) << row.bytes;
}

}  // namespace

namespace {

// Sequences an entry may name that the built-in rules read otherwise or not at all: an Ins and a
// Del of a terminal outside keypad-transmit mode, a Shift-Tab sent as Esc Tab.
const std::vector<NamedKey>& namedKeys() {
    // Static, because the decoders are handed a pointer to the elements and the list must outlive
    // them.
    static const std::vector<NamedKey> keys = {
        {"\x1b[4h", scan::kIns},
        {"\x1b[P", scan::kDel},
        {"\x1b\t", scan::kShiftTab},
    };
    return keys;
}

// With cut 0 the first part is empty and all the bytes come in the second, which makes the default
// a single read.
std::vector<Key> decodeNamed(const std::string& bytes, std::size_t cut = 0) {
    KeyDecoder d;
    d.namedKeys = namedKeys().data();
    d.namedKeyCount = namedKeys().size();
    std::vector<Key> keys;
    feed(d, bytes.substr(0, cut), keys);
    feed(d, bytes.substr(cut), keys);
    finish(d, keys);
    EXPECT_FALSE(keySequencePending(d));
    return keys;
}

}  // namespace

TEST(KeyDecoder, SequencesTheEntryNamesComeBeforeTheBuiltInOnes) {
    // The rows mix named sequences with text, built-in sequences and broken ones. Esc [4;5h begins
    // like the named Esc [4h but parts from it at the semicolon, so the built-in rules must read
    // it to its end and drop it whole; the Esc [P behind it is then found as Del. In Esc Esc [P
    // the first Esc stands alone, and the second starts the named sequence.
    const Case cases[] = {
        {"named Ins", "\x1b[4h", {ext(scan::kIns)}},
        {"named Del, built-in F1 form", "\x1b[P", {ext(scan::kDel)}},
        {"named Shift-Tab, built-in Alt-Tab", "\x1b\t", {ext(scan::kShiftTab)}},
        {"built-in keys still read",
         "\x1b[A\x1b[2~\x1b[1;2P",
         {ext(scan::kUp), ext(scan::kIns), ext(scan::kShiftF1)}},
        {"text around", "a\x1b[4hb", {ch('a'), ext(scan::kIns), ch('b')}},
        {"Esc alone first", "\x1b\x1b[P", {ch(27), ext(scan::kDel)}},
        {"a cut-off sequence, then a named one", "\x1b[1\x03\x1b[4h", {ch(3), ext(scan::kIns)}},
        {"a longer built-in sequence is not cut", "\x1b[4;5h\x1b[Pa", {ext(scan::kDel), ch('a')}},
        {"Esc and a character", "\x1bx", {ext(scan::altLetter('x'))}},
        {"a UTF-8 character cut by a named sequence", "\xc3\x1b[P", {kBeep, ext(scan::kDel)}},
    };
    for (const Case& c : cases) {
        // The cut runs from 0 to the full length, so the uncut input is tried too, with an empty
        // part before or behind it.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
            EXPECT_EQ(decodeNamed(c.bytes, cut), c.keys) << c.name << ", cut after byte " << cut;
    }
}

// However long an escape sequence gets, the named sequences are looked for again after it.
TEST(KeyDecoder, ALongSequenceLeavesTheNamedOnesReadable) {
    // The first sequence is 43 bytes long, far more than any named one. Its huge parameter does
    // not matter, so the final A still gives Up.
    EXPECT_EQ(decodeNamed("\x1b[" + std::string(40, '1') + "A" + "\x1b[P"),
              (std::vector<Key>{ext(scan::kUp), ext(scan::kDel)}));
}

// Every sequence that these entries name decodes as its key: none is cut short by the built-in
// rules (which may end a sequence before its last byte), whatever the reads.
TEST(KeyDecoder, EverySequenceOfTheEntryIsItsKey) {
    for (const char* term : {"st-256color", "rxvt-unicode-256color", "linux", "screen-256color",
                             "tmux-256color", "xterm-256color"}) {
        const TerminalCaps caps = readTerminalCaps(term, -1, false);
        if (!caps.fromDatabase) continue;  // no entry on this machine
        // An entry without keys would skip the loop below and pass with nothing tested.
        ASSERT_FALSE(caps.keys.empty()) << term;
        for (const NamedKey& named : caps.keys) {
            for (std::size_t cut = 0; cut <= named.bytes.size(); ++cut) {
                KeyDecoder d;
                // The decoder gets the whole list and not just the sequence under test, so
                // sequences of one entry that begin alike are tried against each other.
                d.namedKeys = caps.keys.data();
                d.namedKeyCount = caps.keys.size();
                std::vector<Key> keys;
                feed(d, named.bytes.substr(0, cut), keys);
                feed(d, named.bytes.substr(cut), keys);
                finish(d, keys);
                // The first byte is left out of the message: an Esc printed there could make the
                // terminal act on the sequence instead of showing it.
                EXPECT_EQ(keys, std::vector<Key>{ext(named.scanCode)})
                    << term << " " << named.bytes.substr(1);
            }
        }
    }
}

// The forms with modifiers come from the entry's extended names as well.
TEST(KeyDecoder, TheEntrysModifiedKeysAreRead) {
    const TerminalCaps caps = readTerminalCaps("xterm-256color", -1, false);
    if (!caps.fromDatabase) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    // Looks only for the scan code, whatever bytes the entry gives for it; that those bytes decode
    // to the key is checked by the test above.
    auto named = [&](std::uint8_t scanCode) {
        return std::any_of(caps.keys.begin(), caps.keys.end(),
                           [&](const NamedKey& k) { return k.scanCode == scanCode; });
    };
    // A mix of plain keys and keys with Shift, Ctrl and Alt, so that a lost group of names shows.
    // The number is printed through int because an 8-bit value would come out as a character.
    for (const std::uint8_t scanCode :
         {scan::kIns, scan::kDel, scan::kHome, scan::kEnd, scan::kF1, scan::kF12, scan::kCtrlLeft,
          scan::kCtrlEnd, scan::kAltUp, scan::kShiftF1, scan::kCtrlF12, scan::kAltF12, scan::kShiftTab})
        EXPECT_TRUE(named(scanCode)) << int(scanCode);
}
