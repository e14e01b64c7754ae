// The field scanner: the grammar of the typed fields.
#include "console/field_scanner.h"

#include <cstdlib>
#include <stdexcept>

#include "arith/decimal_conversion.h"
#include "runtime/run_time_error.h"

namespace console {

namespace {

// The byte at `position`, or 0 behind the end of the line.
inline std::uint8_t byteAt(std::string_view line, std::size_t position) {
    // The 0 belongs to none of the character classes below, so the scanning loops stop at the end
    // of the line without a bounds test of their own.
    return position < line.size() ? static_cast<std::uint8_t>(line[position]) : std::uint8_t{0};
}

// Inside a decimal number a carriage return is ignored as well.
constexpr bool isNumberBlank(std::uint8_t c) { return isFieldBlank(c) || c == '\r'; }
constexpr bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool isSuffix(std::uint8_t c) { return c == '!' || c == '#' || c == '%' || c == '&'; }
constexpr bool isExponentLetter(std::uint8_t c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
constexpr bool isSign(std::uint8_t c) { return c == '+' || c == '-'; }

// Digit value in base 8 or 16, or -1.
constexpr int digitValue(std::uint8_t c, unsigned base) {
    if (c >= '0' && c <= '7') return c - '0';
    // Base 8 leaves here with 8, 9 and the letters unmatched, so &O18 reads the digit 1 and stops
    // at the 8.
    if (base == 8) return -1;
    if (c == '8' || c == '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A typed exponent saturates here; far beyond any decimal exponent a line can reach.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000;
// Whole-number values saturate here; beyond every suffix range.
constexpr std::uint64_t kWholeLimit = std::uint64_t{1} << 33;

// Only % and & restrict the value; !, # and no suffix (0) pass unchecked. The caller supplies the
// % range because based and decimal numbers differ in it.
void checkSuffix(std::uint8_t suffix, bool whole, std::int64_t value, std::int64_t lowestPercent,
                 std::int64_t highestPercent) {
    if (suffix == '%') {
        if (!whole || value < lowestPercent || value > highestPercent)
            runtime::raiseRunTimeError(runtime::kErrorTypeMismatch);
    } else if (suffix == '&') {
        if (!whole || value < -2147483648LL || value > 2147483647LL)
            runtime::raiseRunTimeError(runtime::kErrorTypeMismatch);
    }
}

// "&" numbers: &H hexadecimal, &O or a bare & octal. `position` is at the "&".
NumberScan scanBasedNumber(std::string_view line, std::size_t position) {
    ++position;
    unsigned base = 8;
    const std::uint8_t letter = byteAt(line, position);
    // Without a letter the position stays put, so the digits of a bare & are read as octal: &17
    // gives 15.
    if (letter == 'H' || letter == 'h') {
        base = 16;
        ++position;
    } else if (letter == 'O' || letter == 'o') {
        ++position;
    }
    bool negative = false;
    // The sign stands behind the prefix here, as in &H-1; blanks are not skipped inside a based
    // number.
    if (isSign(byteAt(line, position))) {
        negative = byteAt(line, position) == '-';
        ++position;
    }
    // The digits beyond 32 bits keep being read (the number ends at the first byte that is not
    // a digit); the value keeps its low 32 bits and the field is not a whole number.
    std::uint32_t digits = 0;
    bool anyDigit = false;
    bool beyond32Bits = false;
    for (int d = digitValue(byteAt(line, position), base); d >= 0;
         d = digitValue(byteAt(line, position), base)) {
        anyDigit = true;
        const auto digit = static_cast<std::uint32_t>(d);
        // Tested before the multiplication, which would wrap. With base 16 and digit 15 the bound
        // is 0x0FFFFFFF: that value still grows to 0xFFFFFFFF, while 0x10000000 sets the flag,
        // which then stays set.
        if (digits > (0xFFFF'FFFFu - digit) / base) beyond32Bits = true;
        digits = digits * base + digit;
        ++position;
    }
    std::uint8_t suffix = 0;
    if (isSuffix(byteAt(line, position))) suffix = byteAt(line, position++);

    // Widened to 64 bits before the negation, so that even -4294967295 is held exactly for the
    // range checks.
    const std::int64_t withSign =
        negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
    // The % range reaches 65535 because a 16-bit pattern is accepted: &HFFFF% passes and becomes
    // -1 below. A suffix without digits raises, whereas &H alone is 0.
    checkSuffix(suffix, anyDigit && !beyond32Bits, withSign, -32768, 65535);

    std::int64_t value = 0;
    // Up to 0xFFFF the digits are a signed 16-bit pattern unless & asks for the wide reading:
    // &HFFFF is -1, &HFFFF& is 65535 and &H10000 is 65536.
    if (!beyond32Bits && suffix != '&' && withSign >= 0 && withSign <= 0xFFFF) {
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(withSign));
    } else {
        // Unsigned negation wraps modulo 2^32, which gives the two's complement of the low 32 bits
        // without signed overflow.
        const std::uint32_t low = negative ? 0u - digits : digits;
        value = static_cast<std::int32_t>(low);
    }
    return NumberScan{arith::singleFromInteger(value), position};
}

}  // namespace

std::size_t skipFieldBlanks(std::string_view line, std::size_t position) {
    while (position < line.size() && isFieldBlank(static_cast<std::uint8_t>(line[position]))) ++position;
    return position;
}

NumberScan scanNumberField(std::string_view line, std::size_t position) {
    position = skipFieldBlanks(line, position);
    // Tested before the sign. An & behind a sign is taken as a suffix without digits and raises
    // "Type mismatch".
    if (byteAt(line, position) == '&') return scanBasedNumber(line, position);

    bool negative = false;
    if (isSign(byteAt(line, position))) {
        negative = byteAt(line, position) == '-';
        ++position;
    }

    // ExponentSign lasts from the exponent letter to the first sign or digit; a sign found in
    // ExponentDigits ends the number.
    enum class Part : std::uint8_t { Digits, ExponentSign, ExponentDigits };
    Part part = Part::Digits;
    bool anyDigit = false;
    bool point = false;
    bool exponentLetter = false;
    bool exponentNegative = false;
    // Zeros before the point count here and in leadingZeros: 0.05 leaves digitsBeforePoint 1,
    // leadingZeros 2 and significand 5.
    std::int64_t digitsBeforePoint = 0;
    std::int64_t leadingZeros = 0;
    std::uint64_t significand = 0;  // the first significant digits, at most 18 of them
    int significantDigits = 0;
    std::uint64_t whole = 0;  // the value of all digits, saturated
    std::int64_t exponent = 0;
    std::uint8_t suffix = 0;

    for (;; ++position) {
        const std::uint8_t c = byteAt(line, position);
        // Blanks are dropped inside the number too, so "1 2" reads as 12, and blanks behind it are
        // consumed before the terminator is seen.
        if (isNumberBlank(c)) continue;
        if (part == Part::Digits) {
            if (isDigit(c)) {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                anyDigit = true;
                if (!point) ++digitsBeforePoint;
                if (significantDigits == 0 && digit == 0) {
                    ++leadingZeros;
                } else if (significantDigits < arith::kSignificantDigits) {
                    significand = significand * 10 + digit;
                    ++significantDigits;
                }
                whole = whole * 10 + digit;
                // Capping after each digit keeps the next multiplication by ten well inside 64
                // bits.
                if (whole > kWholeLimit) whole = kWholeLimit;
                continue;
            }
            if (c == '.') {
                if (!point) {
                    point = true;
                    continue;
                }
                if (!anyDigit) continue;  // a second point before any digit joins the empty number
                // The point stays unread: 1.2.3 ends before the second point, which scanLine then
                // refuses as a terminator.
                break;
            }
            if (isExponentLetter(c)) {
                exponentLetter = true;
                part = Part::ExponentSign;
                continue;
            }
        } else {
            if (part == Part::ExponentSign && isSign(c)) {
                exponentNegative = c == '-';
                part = Part::ExponentDigits;
                continue;
            }
            if (isDigit(c)) {
                part = Part::ExponentDigits;
                exponent = exponent * 10 + (c - '0');
                if (exponent > kExponentLimit) exponent = kExponentLimit;
                continue;
            }
        }
        if (isSuffix(c)) {
            suffix = c;
            ++position;
        }
        break;
    }

    // The form decides, not the value: 1.0% and 1E2% raise although both are whole numbers.
    const bool isWhole = anyDigit && !point && !exponentLetter;
    const std::int64_t wholeValue =
        negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
    checkSuffix(suffix, isWhole, wholeValue, -32768, 32767);

    // An empty field or one of zeros ends here, with any sign dropped. The suffix check comes
    // first, so a lone % still raises.
    if (significantDigits == 0) return NumberScan{arith::Single{}, position};
    // Pads the digits with zeros to the full kSignificantDigits, so that the significand has a
    // fixed length whatever was typed.
    significand *= arith::kWholePowersOfTen[arith::kSignificantDigits - significantDigits];
    const int n =
        arith::decimalExponent(exponentNegative ? -exponent : exponent, digitsBeforePoint, leadingZeros);
    return NumberScan{arith::convertDecimal(significand, n, negative), position};
}

TextScan scanStringField(std::string_view line, std::size_t position) {
    position = skipFieldBlanks(line, position);
    if (byteAt(line, position) == '"') {
        const std::size_t begin = position + 1;
        // Commas and blanks between the quotes belong to the text, and the next quote closes it; a
        // missing one lets the text run to the end of the line.
        std::size_t close = begin;
        while (close < line.size() && line[close] != '"' && line[close] != '\0') ++close;
        const bool closed = byteAt(line, close) == '"';
        return TextScan{begin, close - begin, closed ? close + 1 : close};
    }
    std::size_t stop = position;
    while (stop < line.size() && line[stop] != ',' && line[stop] != '\0') ++stop;
    // Only trailing spaces are trimmed; a tab stays. The end returned is still the comma, not the
    // trimmed length.
    std::size_t length = stop - position;
    while (length > 0 && line[position + length - 1] == ' ') --length;
    return TextScan{position, length, stop};
}

LineScan scanLine(std::string_view line, std::span<const std::uint8_t> kinds,
                  std::vector<FieldResult>& results, void (*errorTrap)(bool)) {
    results.clear();
    std::size_t position = 0;
    for (std::size_t field = 0; field < kinds.size(); ++field) {
        FieldResult result;
        if (kinds[field] == static_cast<std::uint8_t>(FieldKind::SingleField)) {
            if (errorTrap != nullptr) errorTrap(true);
            NumberScan number;
            try {
                number = scanNumberField(line, position);
            } catch (const runtime::RunTimeError& error) {
                // The trap is switched off on this path as well, before the partial results are
                // dropped.
                if (errorTrap != nullptr) errorTrap(false);
                results.clear();
                return LineScan{LineVerdict::ConversionError, error.code};
            }
            if (errorTrap != nullptr) errorTrap(false);
            result.kind = FieldKind::SingleField;
            result.value = number.value;
            position = number.end;
        } else if (kinds[field] == static_cast<std::uint8_t>(FieldKind::StringField)) {
            const TextScan text = scanStringField(line, position);
            result.kind = FieldKind::StringField;
            result.textBegin = text.begin;
            result.textLength = text.length;
            position = text.end;
        } else {
            // An unknown kind byte is a caller's error, so it leaves as an exception instead of a
            // verdict.
            throw std::logic_error("field kind");
        }
        results.push_back(result);

        // Needed behind a closing quote or a suffix, where blanks are still unread.
        position = skipFieldBlanks(line, position);
        const std::uint8_t terminator = byteAt(line, position);
        const bool last = field + 1 == kinds.size();
        // The field count must match exactly: for two kinds "1,2" is accepted, "1" and "1,2,3" are
        // refused.
        if (last ? terminator != 0 : terminator != ',') {
            results.clear();
            return LineScan{LineVerdict::Refused, 0};
        }
        ++position;
    }
    // With no fields the loop checks nothing, so a line holding more than blanks is refused here.
    if (kinds.empty() && byteAt(line, skipFieldBlanks(line, 0)) != 0)
        return LineScan{LineVerdict::Refused, 0};
    return LineScan{};
}

}  // namespace console
