// The character set of the terminal, as the locale names it: how each PC character code is shown
// and how typed bytes are read back into PC codes. One decision for the keyboard and the screen.
#pragma once

#include <cstdint>

namespace platform {

struct Charset {
    enum class Kind : std::uint8_t {
        Utf8,      // the glyphs as UTF-8; typed UTF-8 characters looked up among the glyphs
        EightBit,  // one byte per character of the set (ISO-8859-1, -15, KOI8-R, CP437, ...)
        Ascii,     // the C/POSIX locale: ASCII stand-ins, typed non-ASCII bytes beep
    };
    Kind kind = Kind::Ascii;
    // The bytes sent for each PC character code (1 to 4 bytes).
    char glyph[256][4] = {};
    std::uint8_t glyphLength[256] = {};
    // The PC character code of each typed byte from 80h to FFh, -1 for none (8-bit sets; in the
    // other kinds every entry is -1). Bytes below 80h are ASCII in every set.
    std::int16_t typedCode[256] = {};
};

// The set of a codeset name as nl_langinfo(CODESET) gives it ("UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968", ...), with the mapping of an 8-bit set built through iconv. A set that iconv
// does not know, or one of several bytes per character other than UTF-8, is taken as ASCII.
Charset makeCharset(const char* codeset);

// The set of a UTF-8 terminal: every PC character code as the UTF-8 bytes of its glyph (no locale
// or conversion library needed; the page's terminal widget has it).
Charset utf8Charset();

// The locale's set: setlocale(LC_CTYPE, "") and its codeset, decided on the first call.
const Charset& localeCharset();

// The ASCII stand-in shown for a PC character code where the set has no glyph for it: "+", "-"
// and "|" for the box characters, "#" for the shades and blocks, "<", ">", "^" and "v" for the
// arrows and triangles, a blank for 00h and FFh, "?" where nothing fits.
char asciiStandIn(std::uint8_t code);

}  // namespace platform
