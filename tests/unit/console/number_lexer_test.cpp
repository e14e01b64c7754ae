// The lexer of the common number forms against the field scanner: the same bits for every text it
// takes, and every other text left to the scanner.
#include "console/number_lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/field_scanner.h"

namespace {

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The lexer's verdict on `text`, checked against the scanner's value for the texts it takes.
// The line reader takes the same texts, followed by a carriage return in the window, and gives the
// same value; without the carriage return it takes none.
bool lexedLikeScanner(const std::string& text) {
    arith::Single lexed{0xDEADBEEF};
    const bool taken = console::lexCommonNumber(bytes(text), bytes(text) + text.size(), lexed);
    // Line feeds behind it, so that the window holds eight bytes and more.
    const std::string line = text + "\r\n\n\n\n\n\n\n\n";
    arith::Single fromLine{0xDEADBEEF};
    const std::uint8_t* const cr =
        console::lexCommonNumberLine(bytes(line), bytes(line) + line.size(), fromLine);
    EXPECT_EQ(cr, taken ? bytes(line) + text.size() : nullptr) << '"' << text << '"';
    EXPECT_EQ(fromLine.bits, lexed.bits) << '"' << text << '"';
    arith::Single unended{0xDEADBEEF};
    EXPECT_EQ(console::lexCommonNumberLine(bytes(line), bytes(line) + text.size(), unended), nullptr);
    EXPECT_EQ(unended.bits, 0xDEADBEEFu);
    if (!taken) {
        EXPECT_EQ(lexed.bits, 0xDEADBEEFu) << '"' << text << "\": refused, yet the value was written";
        return false;
    }
    const console::NumberScan scanned = console::scanNumberField(text, 0);
    EXPECT_EQ(scanned.end, text.size()) << '"' << text << "\": the scanner stops inside it";
    EXPECT_EQ(lexed.bits, scanned.value.bits) << '"' << text << '"';
    return true;
}

TEST(NumberLexer, TheEdgesOfItsForm) {
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {"120", true},
        {"33.5", true},
        {".5", true},
        {"5.", true},
        {"0", true},
        {"000", true},
        {"0.000", true},
        {"007.50", true},
        {".0001572", true},
        {std::string(18, '9'), true},
        {std::string(17, '9') + ".", true},
        {"." + std::string(18, '9'), true},
        {"0." + std::string(16, '0') + "1", true},
        {std::string(19, '9'), false},  // more digits than the significand holds
        {std::string(18, '0') + "1", false},
        {"1." + std::string(18, '2'), false},
        {".", false},
        {"", false},
        {"1..2", false},
        {"1.2.", false},
        {" 12", false},
        {"12 ", false},
        {"-12", false},
        {"+12", false},
        {"1E3", false},
        {"12!", false},
        {"&H1F", false},
        {"1,2", false},
        {"1\t", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lexedLikeScanner(c.text), c.taken) << '"' << c.text << '"';
}

// Every text of digits and points up to the length given: the lexer takes exactly those with one
// point at most and a digit, and gives the scanner's bits for each.
TEST(NumberLexer, EveryShortTextOfDigitsAndPoints) {
    const int longest = AEROCALC_EXHAUSTIVE ? 8 : 6;
    constexpr char kAlphabet[] = "0123456789.";
    for (int length = 1; length <= longest; ++length) {
        std::string text(static_cast<std::size_t>(length), '0');
        std::uint64_t total = 1;
        for (int i = 0; i < length; ++i) total *= 11;
        for (std::uint64_t k = 0; k < total; ++k) {
            std::uint64_t rest = k;
            int points = 0;
            for (int i = 0; i < length; ++i, rest /= 11) {
                text[static_cast<std::size_t>(i)] = kAlphabet[rest % 11];
                points += text[static_cast<std::size_t>(i)] == '.';
            }
            const bool expected = points <= 1 && length - points >= 1;
            ASSERT_EQ(lexedLikeScanner(text), expected) << '"' << text << '"';
        }
    }
}

// Long texts of the common form, with the point anywhere, over many magnitudes.
TEST(NumberLexer, LongTextsWithThePointAnywhere) {
    std::uint64_t state = 20261225;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 33;
    };
    for (int n = 0; n < 200000; ++n) {
        const int digits = 1 + static_cast<int>(next() % 18);
        std::string text;
        for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + next() % 10);
        if (next() % 4 != 0) text.insert(next() % (text.size() + 1), 1, '.');
        ASSERT_TRUE(lexedLikeScanner(text)) << '"' << text << '"';
    }
}

}  // namespace
