/*
 * Checks the two-way mapping between PC codes and Unicode and the UTF-8 encoder, by fixed samples
 * and by a round trip over the codes 1 to 255.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

TEST(Cp437, GlyphsOfControlCodesAndTheHighHalf) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
        {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryGlyphLeadsBackToItsCode) {
    // Code 0 is left out because it shows as a space, just as 20h does: the way back from U+0020
    // can give only one of them, and that is 20h.
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
    }
    EXPECT_EQ(unicodeToCp437(U'\0'), 0);
    // A control character leads to its own code as well: 1 is reached both from U+0001 and from
    // its glyph U+263A.
    EXPECT_EQ(unicodeToCp437(U'\x01'), 1);
    EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);
    EXPECT_EQ(unicodeToCp437(U'\U0001F600'), -1);
}

TEST(Cp437, Utf8Encoding) {
    struct Case {
        char32_t c;
        std::string bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'\u00C7', "\xC3\x87"},
        {U'\u2554', "\xE2\x95\x94"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // Four bytes is the longest UTF-8 form, and the returned length says how many count.
        char out[4];
        const int n = encodeUtf8(c.c, out);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.bytes);
    }
}

}  // namespace
