// The terminal's character set: what is sent for each PC code, and what each typed byte gives.
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "../eight_bit_sets.h"

using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

std::string sent(const Charset& set, int code) { return std::string(set.glyph[code], set.glyphLength[code]); }

TEST(Charset, Utf8SendsTheGlyphs) {
    const Charset set = makeCharset("UTF-8");
    EXPECT_EQ(set.kind, Charset::Kind::Utf8);
    EXPECT_EQ(sent(set, 0x82), "\u00e9");
    EXPECT_EQ(sent(set, 0xAB), "\u00bd");
    EXPECT_EQ(sent(set, 0xC4), "\u2500");
    EXPECT_EQ(sent(set, 0x01), "\u263a");
    EXPECT_EQ(sent(set, 0x00), " ");
    EXPECT_EQ(sent(set, 'A'), "A");
    // The name as locales spell it.
    EXPECT_EQ(makeCharset("utf8").kind, Charset::Kind::Utf8);
}

TEST(Charset, Latin1SendsItsBytesAndStandInsForTheRest) {
    if (eightBitSetsMissingInStaticCrossBuild()) GTEST_SKIP() << "no character-set modules of the target";
    const Charset set = makeCharset("ISO-8859-1");
    ASSERT_EQ(set.kind, Charset::Kind::EightBit);
    struct Row {
        int code;
        const char* bytes;
    };
    const Row rows[] = {
        {0x82, "\xe9"}, {0xAB, "\xbd"}, {0x9C, "\xa3"}, {0x81, "\xfc"},  // e acute, one half, pound, u umlaut
        {0xFF, "\xa0"},                                                  // the no-break space
        {0x14, "\xb6"},                                                  // the pilcrow of 14h
        {0xC4, "-"},    {0xCD, "-"},    {0xB3, "|"},    {0xBA, "|"},     // lines
        {0xDA, "+"},    {0xC5, "+"},    {0xBC, "+"},                     // corners and crossings
        {0x01, "?"},    {0xE0, "?"},    {0x7F, "?"},                     // smiley, alpha, house
        {0x00, " "},    {'z', "z"},
    };
    for (const Row& row : rows) EXPECT_EQ(sent(set, row.code), row.bytes) << std::hex << row.code;
}

TEST(Charset, Latin1TypedBytesGiveTheirPcCodes) {
    if (eightBitSetsMissingInStaticCrossBuild()) GTEST_SKIP() << "no character-set modules of the target";
    const Charset set = makeCharset("ISO-8859-1");
    EXPECT_EQ(set.typedCode[0xE9], 0x82);
    EXPECT_EQ(set.typedCode[0xBD], 0xAB);
    EXPECT_EQ(set.typedCode[0xA3], 0x9C);
    EXPECT_EQ(set.typedCode[0xFC], 0x81);
    EXPECT_EQ(set.typedCode[0xA4], -1);  // the currency sign: no PC code
    EXPECT_EQ(set.typedCode[0x85], -1);  // a C1 control
    // Every typed character with a code is shown as the byte that was typed.
    for (int byte = 0xA0; byte < 0x100; ++byte) {
        const int code = set.typedCode[byte];
        if (code >= 0) {
            EXPECT_EQ(sent(set, code), std::string(1, static_cast<char>(byte))) << byte;
        }
    }
}

TEST(Charset, OtherEightBitSets) {
    if (eightBitSetsMissingInStaticCrossBuild()) GTEST_SKIP() << "no character-set modules of the target";
    // ISO-8859-15 has the euro sign where Latin-1 has the currency sign, and OE where one half is.
    const Charset latin9 = makeCharset("ISO-8859-15");
    ASSERT_EQ(latin9.kind, Charset::Kind::EightBit);
    EXPECT_EQ(latin9.typedCode[0xBD], -1);
    EXPECT_EQ(latin9.typedCode[0xE9], 0x82);
    EXPECT_EQ(sent(latin9, 0xAB), "?");

    // KOI8-R: the double horizontal line at A0h; its single lines are at 80h-9Fh, never sent.
    const Charset koi8 = makeCharset("KOI8-R");
    ASSERT_EQ(koi8.kind, Charset::Kind::EightBit);
    EXPECT_EQ(sent(koi8, 0xCD), "\xa0");
    EXPECT_EQ(sent(koi8, 0xC4), "-");
    EXPECT_EQ(koi8.typedCode[0xC1], -1);  // Cyrillic a: no PC code

    // The PC's own set: every code from A0h up is its own byte, typed and sent.
    const Charset pc = makeCharset("IBM437");
    ASSERT_EQ(pc.kind, Charset::Kind::EightBit);
    for (int code = 0xA0; code < 0x100; ++code) {
        EXPECT_EQ(sent(pc, code), std::string(1, static_cast<char>(code))) << code;
        EXPECT_EQ(pc.typedCode[code], code);
    }
    EXPECT_EQ(pc.typedCode[0x82], 0x82);
    EXPECT_EQ(sent(pc, 0x82), "?");
}

TEST(Charset, AsciiAndUnusableSetsUseStandInsAndBeepOnTypedBytes) {
    for (const char* codeset : {"ANSI_X3.4-1968", "", "NO-SUCH-SET", "EUC-JP"}) {
        const Charset set = makeCharset(codeset);
        EXPECT_EQ(set.kind, Charset::Kind::Ascii) << codeset;
        for (int byte = 0x80; byte < 0x100; ++byte) EXPECT_EQ(set.typedCode[byte], -1) << codeset << byte;
        EXPECT_EQ(sent(set, 0xC4), "-");
        EXPECT_EQ(sent(set, 0xB3), "|");
        EXPECT_EQ(sent(set, 0xC9), "+");
        EXPECT_EQ(sent(set, 0x82), "?");
        EXPECT_EQ(sent(set, 0xFF), " ");
        EXPECT_EQ(sent(set, '~'), "~");
    }
    EXPECT_EQ(makeCharset(nullptr).kind, Charset::Kind::Ascii);
}

TEST(Charset, EveryStandInIsPrintableAscii) {
    for (int code = 0; code < 256; ++code) {
        const char c = asciiStandIn(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
    }
}

}  // namespace
