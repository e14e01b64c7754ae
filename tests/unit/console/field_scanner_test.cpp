// The input rules: fields, terminators, the number grammar, the suffixes and the conversion of a
// typed number to the bits of its Single.
#include "console/field_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arith/bit_cast.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// Feeds typed lines to scanLine and compares the verdict, the error code and the stored fields
// with what the input rules demand. Each scan gets the line, an array of field kinds whose length
// sets how many fields are wanted, and a vector for the results. One-field lines come from tables
// that share a single test body for numbers and another for text. The tests below the tables cover
// what one field cannot show: commas, clearing of a reused vector, the trap callback, zero bytes
// and the limits of arith::decimalExponent.
constexpr std::uint8_t kNumber = static_cast<std::uint8_t>(FieldKind::SingleField);
constexpr std::uint8_t kText = static_cast<std::uint8_t>(FieldKind::StringField);

// What a one-field line gives: the bits of its Single, a plain refusal, or a conversion error.
struct Expect {
    LineVerdict verdict;
    // Zero unless the verdict is ConversionError, and the test compares it for every verdict, so a
    // plain refusal must not carry a code.
    std::uint16_t code;
    // Compared when the verdict is Accepted; for the other verdicts the zero stored here is never
    // looked at.
    std::uint32_t bits;
};
// Comparing bits instead of floats keeps the two zeros apart: "-0" must give 0x00000000, while a
// float comparison would also pass 0x80000000.
constexpr Expect bits(std::uint32_t b) { return {LineVerdict::Accepted, 0, b}; }
constexpr Expect single(float f) { return bits(arith::bitCast<std::uint32_t>(f)); }
constexpr Expect kRedo{LineVerdict::Refused, 0, 0};
constexpr Expect kOverflow{LineVerdict::ConversionError, kErrorOverflow, 0};
constexpr Expect kTypeMismatch{LineVerdict::ConversionError, kErrorTypeMismatch, 0};

// A row pairs one whole input line with its outcome; the line is scanned as a single number field,
// so a comma in it is one too many.
struct NumberCase {
    std::string typed;
    Expect expect;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case. The
// quotes make leading and trailing blanks visible.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class NumberField : public testing::TestWithParam<NumberCase> {};

// Scans the row's line as one number field. Verdict and code are checked for every row, then
// either the stored bits or the absence of any result.
TEST_P(NumberField, GivesItsSingleOrItsRefusal) {
    const NumberCase& c = GetParam();
    std::vector<FieldResult> results;
    const std::uint8_t kinds[] = {kNumber};
    const LineScan scan = scanLine(c.typed, kinds, results);
    EXPECT_EQ(scan.verdict, c.expect.verdict);
    EXPECT_EQ(scan.errorCode, c.expect.code);
    if (c.expect.verdict == LineVerdict::Accepted) {
        // ASSERT leaves the test here on a wrong size, so the next line cannot index an empty
        // vector.
        ASSERT_EQ(results.size(), 1u);
        // The hex output shows the bits actually stored, in the same form as the 0x values in the
        // tables.
        EXPECT_EQ(results[0].value.bits, c.expect.bits) << std::hex << results[0].value.bits;
    } else {
        EXPECT_TRUE(results.empty());
    }
}

// Terminators and the shape of a decimal number.
INSTANTIATE_TEST_SUITE_P(
    Grammar, NumberField,
    testing::Values(
        NumberCase{"12 ft", kRedo}, NumberCase{"1,5", kRedo}, NumberCase{"12,5", kRedo},
        NumberCase{"1.2.3", kRedo}, NumberCase{"1-2", kRedo}, NumberCase{"1E5.5", kRedo},
        NumberCase{"--5", kRedo}, NumberCase{"5%%", kRedo}, NumberCase{"1E5E", kRedo},
        NumberCase{".-5", kRedo}, NumberCase{"1 000", single(1000)}, NumberCase{"- 2 . 5 E 1", single(-25)},
        NumberCase{" 12 ", single(12)}, NumberCase{"\t12\n", single(12)}, NumberCase{"1\r2", single(12)},
        NumberCase{"1 2", single(12)}, NumberCase{"+.5", single(0.5f)}, NumberCase{"5.", single(5)},
        NumberCase{"1E", single(1)}, NumberCase{"1E-", single(1)}, NumberCase{"1e-2", single(0.01f)},
        NumberCase{"1 E - 2", single(0.01f)}, NumberCase{"1D2", single(100)}, NumberCase{"1d+2", single(100)},
        NumberCase{"..5", single(0.5f)}, NumberCase{"0..5", kRedo}, NumberCase{"-.25e1", single(-2.5f)},
        NumberCase{"0.001", single(0.001f)}, NumberCase{"007", single(7)}, NumberCase{"5 %", single(5)}));

// No digit gives +0, and so does a signed zero.
INSTANTIATE_TEST_SUITE_P(NoDigits, NumberField,
                         testing::Values(NumberCase{"", bits(0)}, NumberCase{"   ", bits(0)},
                                         NumberCase{"+", bits(0)}, NumberCase{"-", bits(0)},
                                         NumberCase{".", bits(0)}, NumberCase{"E5", bits(0)},
                                         NumberCase{"-0", bits(0)}, NumberCase{"-0.000E7", bits(0)},
                                         NumberCase{"!", bits(0)}));

// The % suffix wants a whole number from -32768 to 32767, and & one that fits 32 signed bits. A
// point or an exponent already disqualifies a number, so "5.0%" and "1E2%" fail although their
// values are whole. With %, even 1E39 is a type mismatch; with ! it is an overflow. "2147483647&"
// passes the range check but expects 2147483648, because a Single has 24 significant bits. A lone
// & gives 0, like a bare &H, while a lone % is a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, NumberField,
    testing::Values(NumberCase{"5%", single(5)}, NumberCase{"5!", single(5)}, NumberCase{"5#", single(5)},
                    NumberCase{"5&", single(5)}, NumberCase{"5.0%", kTypeMismatch},
                    NumberCase{"5.%", kTypeMismatch}, NumberCase{"1E2%", kTypeMismatch},
                    NumberCase{"65535%", kTypeMismatch}, NumberCase{"70000%", kTypeMismatch},
                    NumberCase{"-32768%", single(-32768)}, NumberCase{"32767%", single(32767)},
                    NumberCase{"32768%", kTypeMismatch}, NumberCase{"-32769%", kTypeMismatch},
                    NumberCase{"%", kTypeMismatch}, NumberCase{"&", bits(0)}, NumberCase{"-%", kTypeMismatch},
                    NumberCase{"-0%", bits(0)}, NumberCase{"2147483647&", single(2147483648.0f)},
                    NumberCase{"-2147483648&", single(-2147483648.0f)},
                    NumberCase{"2147483648&", kTypeMismatch},
                    NumberCase{"0000000000000000000000070000&", single(70000)},
                    NumberCase{"99999999999999999999%", kTypeMismatch}, NumberCase{"1E39%", kTypeMismatch},
                    NumberCase{"1E39!", kOverflow}, NumberCase{"5!!", kRedo}));

// Without a suffix, a value that fits 16 bits is read as a signed 16-bit pattern: &HFFFF is -1,
// &H10000 is 65536. With & it is read as 32 bits, so &HFFFF& is 65535. A minus follows the prefix
// and negates within 32 bits, which turns &H-FFFFFFFF into 1. Unlike in decimal numbers, blanks
// inside are refused. &H10000FFFF keeps the low bits 0000FFFF and gives 65535, not -1, since it
// was longer than 16 bits as typed.
INSTANTIATE_TEST_SUITE_P(
    HexadecimalAndOctal, NumberField,
    testing::Values(NumberCase{"&HFFFF", single(-1)}, NumberCase{"&HFFFF&", single(65535)},
                    NumberCase{"&HFFFF%", single(-1)}, NumberCase{"&H10000", single(65536)},
                    NumberCase{"&H10000%", kTypeMismatch}, NumberCase{"&H7FFFFFFF", bits(0x4F000000)},
                    NumberCase{"&HFFFFFFFF", single(-1)}, NumberCase{"&HFFFFFFFF&", kTypeMismatch},
                    NumberCase{"&H80000000", single(-2147483648.0f)}, NumberCase{"&H8000", single(-32768)},
                    NumberCase{"&H7FFF", single(32767)}, NumberCase{"&H-1A", single(-26)},
                    NumberCase{"&H-8000%", single(-32768)}, NumberCase{"&H-8001%", kTypeMismatch},
                    NumberCase{"&H-FFFFFFFF", single(1)}, NumberCase{"&17", single(15)},
                    NumberCase{"&O17", single(15)}, NumberCase{"&o17", single(15)},
                    NumberCase{"&-17", single(-15)}, NumberCase{"&hff", single(255)},
                    NumberCase{"&HfF", single(255)}, NumberCase{"&O777", single(511)},
                    NumberCase{"&H", bits(0)}, NumberCase{"&O", bits(0)}, NumberCase{"&H%", kTypeMismatch},
                    NumberCase{"&%", kTypeMismatch}, NumberCase{"& H1", kRedo}, NumberCase{"&H 1", kRedo},
                    NumberCase{"&H1 %", kRedo}, NumberCase{"&H1G", kRedo}, NumberCase{"&O8", kRedo},
                    NumberCase{"&18", kRedo}, NumberCase{" &H1 ", single(1)}, NumberCase{"&H1.5", kRedo},
                    // Digits beyond 32 bits: read whole, the low 32 bits kept, not a whole number.
                    NumberCase{"&H123456789", single(591751049.0f)}, NumberCase{"&H1FFFFFFFF", single(-1)},
                    NumberCase{"&H10000FFFF", single(65535)}, NumberCase{"&H123456789%", kTypeMismatch},
                    NumberCase{"&H100000000&", kTypeMismatch}, NumberCase{"&O77777777777", single(-1)}));

// The conversion of decimal numbers: nearest, ties to even, through double precision, with the
// overflow bounds and the denormal range of a Single.
INSTANTIATE_TEST_SUITE_P(
    Conversion, NumberField,
    testing::Values(NumberCase{"0.1", bits(0x3DCCCCCD)}, NumberCase{"3.4028235E38", bits(0x7F7FFFFF)},
                    NumberCase{"3.40282356E38", bits(0x7F7FFFFF)}, NumberCase{"3.4028236E38", kOverflow},
                    NumberCase{"-3.4028236E38", kOverflow},
                    NumberCase{"340282356779733661637539395458142568448", kOverflow},
                    // Either side of the midpoint between 2^128 - 2^103 and the double below it.
                    NumberCase{"3.40282356779733643E38", kOverflow},
                    NumberCase{"3.40282356779733642E38", bits(0x7F7FFFFF)}, NumberCase{"1E39", kOverflow},
                    NumberCase{"1E308", kOverflow}, NumberCase{"1.8E308", kOverflow},
                    NumberCase{"1E400", kOverflow}, NumberCase{"1.5E-45", bits(0x00000001)},
                    NumberCase{"1.4E-45", bits(0)}, NumberCase{"7E-46", bits(0)},
                    NumberCase{"1.401298E-45", bits(0)}, NumberCase{"1.4013E-45", bits(0x00000001)},
                    NumberCase{"2.1E-45", bits(0x00000001)}, NumberCase{"2.2E-45", bits(0x00000002)},
                    NumberCase{"1E-50", bits(0)}, NumberCase{"-1E-50", bits(0)},
                    NumberCase{"1E-400", bits(0)}, NumberCase{"1.17549435E-38", bits(0x00800000)},
                    NumberCase{"1.5E-38", bits(0x00A355E6)}, NumberCase{"1E38", bits(0x7E967699)},
                    NumberCase{"-1E38", bits(0xFE967699)}, NumberCase{"4.44", bits(0x408E147B)},
                    NumberCase{"0.0001572", bits(0x3924D60E)}, NumberCase{"16777217", single(16777216)},
                    NumberCase{"16777219", single(16777220)},
                    // An exponent of many digits, and zeros that bring a large exponent back.
                    NumberCase{"1E99999999999999999999999999", kOverflow},
                    NumberCase{"1E-99999999999999999999999999", bits(0)},
                    NumberCase{"0." + std::string(399, '0') + "1E400", single(1)},
                    NumberCase{"1" + std::string(300, '0') + "E-300", single(1)},
                    NumberCase{"0E99999999999999999999", bits(0)}));

// Digits after the 18th significant one take no part: not rounded, not even to break a tie.
INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, NumberField,
    testing::Values(NumberCase{"1234567890123456789", single(1234567890123456780.0f)},
                    NumberCase{"1234567890123456780", single(1234567890123456780.0f)},
                    NumberCase{"0.0001234567890123456789", single(0.000123456789012345678f)},
                    // Above 1 + 2^-24 + 2^-53 only in the 55th digit: correctly rounded this is
                    // 1 + 2^-23, with 18 digits it is below the tie and stays at 1.
                    NumberCase{"1.000000059604644886412927462515654042363166809082031251", bits(0x3F800000)},
                    NumberCase{"1.00000005960464489", bits(0x3F800001)}));

// Text fields: what the caller receives, or the refusal.
struct TextCase {
    std::string typed;
    // When false, the test expects a refusal and ignores `text`.
    bool accepted;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class StringField : public testing::TestWithParam<TextCase> {};

// Scans the row's line as one text field. The error code must be 0 on both paths: a bad text field
// is refused, never reported as a conversion error.
TEST_P(StringField, GivesItsTextOrItsRefusal) {
    const TextCase& c = GetParam();
    std::vector<FieldResult> results;
    const std::uint8_t kinds[] = {kText};
    const LineScan scan = scanLine(c.typed, kinds, results);
    EXPECT_EQ(scan.errorCode, 0);
    if (!c.accepted) {
        EXPECT_EQ(scan.verdict, LineVerdict::Refused);
        return;
    }
    ASSERT_EQ(scan.verdict, LineVerdict::Accepted);
    ASSERT_EQ(results.size(), 1u);
    // A text result is a position and a length within the scanned line, so the text has to be cut
    // out of the same string that was passed in.
    EXPECT_EQ(c.typed.substr(results[0].textBegin, results[0].textLength), c.text);
}

// Spaces around an unquoted text are dropped, but a tab stays, unlike in number fields. Quotes
// keep inner blanks and commas, and a missing closing quote lets the text run to the end of the
// line, so `"y  ` keeps its two blanks. A quote that is not at the start is an ordinary character.
// After a closing quote, anything but blanks is refused.
INSTANTIATE_TEST_SUITE_P(Texts, StringField,
                         testing::Values(TextCase{"\"y\"", true, "y"}, TextCase{" y ", true, "y"},
                                         TextCase{"yes", true, "yes"}, TextCase{"Y", true, "Y"},
                                         TextCase{"", true, ""}, TextCase{"   ", true, ""},
                                         TextCase{"\"\"", true, ""}, TextCase{"\"a, b\"", true, "a, b"},
                                         TextCase{" \" y \" ", true, " y "}, TextCase{"\"y  ", true, "y  "},
                                         TextCase{"y\"x", true, "y\"x"}, TextCase{"a b  ", true, "a b"},
                                         TextCase{"a\t", true, "a\t"}, TextCase{"y,n", false, ""},
                                         TextCase{"\"y\"x", false, ""}, TextCase{"\"y\",", false, ""},
                                         TextCase{"y,", false, ""}, TextCase{",", false, ""}));

// Several fields: a comma between them, the end of the line after the last.
TEST(ScanLine, SeveralFieldsNeedTheirCommas) {
    const std::uint8_t numberThenText[] = {kNumber, kText};
    const std::uint8_t twoNumbers[] = {kNumber, kNumber};
    // Shared by all the scans below on purpose: each starts with what the one before left, so
    // stale entries would show up in the checks.
    std::vector<FieldResult> results;

    // Kept in a variable because the text result refers to positions in it.
    const std::string line = " 5 , \"a,b\" ";
    ASSERT_EQ(scanLine(line, numberThenText, results).verdict, LineVerdict::Accepted);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].kind, FieldKind::SingleField);
    EXPECT_EQ(results[0].value.bits, arith::bitCast<std::uint32_t>(5.0f));
    EXPECT_EQ(results[1].kind, FieldKind::StringField);
    // The comma inside the quotes does not end the field. Counted from the start of the line, not
    // of the field, the text begins at 6 and is 3 long.
    EXPECT_EQ(line.substr(results[1].textBegin, results[1].textLength), "a,b");

    ASSERT_EQ(scanLine("1,2", twoNumbers, results).verdict, LineVerdict::Accepted);
    EXPECT_EQ(results[1].value.bits, arith::bitCast<std::uint32_t>(2.0f));
    ASSERT_EQ(scanLine("1,", twoNumbers, results).verdict, LineVerdict::Accepted);  // an empty field is +0
    // Also shows that the earlier results were replaced, since this slot held the bits of 2 after
    // the scan before.
    EXPECT_EQ(results[1].value.bits, 0u);

    // In order: a field missing, a blank where the comma belongs (the digits join to 12 and the
    // second field is missing), a field too many, and a semicolon that is no separator.
    for (const char* refused : {"5", "1 2", "1,2,3", "1;2"}) {
        EXPECT_EQ(scanLine(refused, twoNumbers, results).verdict, LineVerdict::Refused) << refused;
        EXPECT_TRUE(results.empty()) << refused;
    }
    // The first field is good and the second is beyond a Single's range; the line fails as a whole
    // and the good field is not handed out either.
    const LineScan error = scanLine("1,1E39", twoNumbers, results);
    EXPECT_EQ(error.verdict, LineVerdict::ConversionError);
    EXPECT_EQ(error.errorCode, kErrorOverflow);
    EXPECT_TRUE(results.empty());
}

// The error trap is held while a number converts, and only then.
std::vector<bool> gTrapCalls;
// A plain function with no state of its own, so it records into the namespace-scope vector, which
// a test must clear before each scan it examines.
void recordTrap(bool set) { gTrapCalls.push_back(set); }

TEST(ScanLine, HoldsTheErrorTrapOnlyWhileANumberConverts) {
    // The text field stands between two numbers so that a trap held during text, or across fields,
    // would change the recorded sequence.
    const std::uint8_t kinds[] = {kNumber, kText, kNumber};
    std::vector<FieldResult> results;
    // The last number converts, overflows, or fails with a type mismatch; the trap must be
    // released in all three cases.
    for (const char* line : {"1,a,2", "1,a,1E39", "1,a,5.5%"}) {
        gTrapCalls.clear();
        scanLine(line, kinds, results, recordTrap);
        // One true/false pair per number and nothing for the text. The parentheses around the
        // vector keep the macro from splitting its argument at the commas in the braces.
        EXPECT_EQ(gTrapCalls, (std::vector<bool>{true, false, true, false})) << line;
    }
    gTrapCalls.clear();
    scanLine("1 x,a,2", kinds, results, recordTrap);  // refused at the first terminator
    // A single pair: the first number has been through conversion although its terminator is then
    // refused, and the second number is never reached.
    EXPECT_EQ(gTrapCalls, (std::vector<bool>{true, false}));
}

// A zero byte reads as the end of the line.
TEST(ScanLine, ZeroByteEndsTheLine) {
    const std::uint8_t number[] = {kNumber};
    const std::uint8_t text[] = {kText};
    std::vector<FieldResult> results;
    using namespace std::string_literals;
    // The s suffix builds the string with its full length of 4. From a plain literal the string
    // would stop at the zero byte and the x would never be passed. Read as part of the line, that
    // x would cause a refusal.
    ASSERT_EQ(scanLine("12\0x"s, number, results).verdict, LineVerdict::Accepted);
    EXPECT_EQ(results[0].value.bits, arith::bitCast<std::uint32_t>(12.0f));
    // The zero byte comes before the closing quote, so the text ends there as an unclosed one does
    // at the end of a line: it begins at 1 and is 2 long.
    const std::string quoted = "\"ab\0cd\""s;
    ASSERT_EQ(scanLine(quoted, text, results).verdict, LineVerdict::Accepted);
    EXPECT_EQ(quoted.substr(results[0].textBegin, results[0].textLength), "ab");
}

// The expected values fit first + second - third - 18, held within -346 to 314. The extreme
// arguments check that the sum does not wrap around before it is limited.
TEST(DecimalExponent, IsLimitedWithoutOverflow) {
    // 0 + 3 - 0 - 18 = -15, well inside the limits.
    EXPECT_EQ(arith::decimalExponent(0, 3, 0), -15);
    EXPECT_EQ(arith::decimalExponent(-2, 1, 1), -20);
    EXPECT_EQ(arith::decimalExponent(INT64_MAX, 0, 0), 314);
    EXPECT_EQ(arith::decimalExponent(INT64_MIN, 0, 0), -346);
    // All three arguments push upwards, to a sum far beyond 64 bits; a wrapped sum could come out
    // negative and end at the wrong limit.
    EXPECT_EQ(arith::decimalExponent(INT64_MAX, INT64_MAX, INT64_MIN), 314);
    // 400 + 1 - 400 - 18 = -17. The limit applies to the finished sum: cutting the first argument
    // to 314 beforehand would give -103.
    EXPECT_EQ(arith::decimalExponent(400, 1, 400), -17);
    // The sum is -347, one below the lower limit, and is raised to it; the next two cases land
    // exactly on the limit and one above it.
    EXPECT_EQ(arith::decimalExponent(0, 0, 329), -346);
    EXPECT_EQ(arith::decimalExponent(0, 0, 328), -346);
    EXPECT_EQ(arith::decimalExponent(0, 0, 327), -345);
}

}  // namespace
