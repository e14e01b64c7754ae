// The PC character set: the glyph of each of the 256 character codes of the text display.
#pragma once

#include <cstdint>

namespace platform {

// The glyph of a character code as a Unicode code point. Codes 01h-1Fh and 7Fh have the display's
// picture glyphs (smileys, card suits, arrows, the house); 00h is a blank (U+0020) and FFh the
// blank-like no-break space (U+00A0).
char32_t cp437ToUnicode(std::uint8_t code);

// The character code for a typed code point, or -1 when the character set has none. U+0000 to
// U+007F give their own code (so control characters stay control characters); the other code
// points are looked up among the glyphs.
int unicodeToCp437(char32_t codePoint);

// Writes the UTF-8 form of a code point into out (room for 4 bytes); returns the byte count.
int encodeUtf8(char32_t codePoint, char* out);

}  // namespace platform
