// The field scanner and the exact conversion of typed numbers.
#include "console/field_scanner.h"

#include <cstdlib>
#include <stdexcept>

#include "arith/decimal_powers.h"
#include "arith/extended.h"
#include "runtime/run_time_error.h"

namespace {

__extension__ typedef unsigned __int128 arith_u128;

// The byte at `position`, or 0 behind the end of the line.
inline std::uint8_t byteAt(std::string_view line, std::size_t position) {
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

constexpr std::uint64_t kPowersOfTen[] = {1,
                                          10,
                                          100,
                                          1'000,
                                          10'000,
                                          100'000,
                                          1'000'000,
                                          10'000'000,
                                          100'000'000,
                                          1'000'000'000,
                                          10'000'000'000,
                                          100'000'000'000,
                                          1'000'000'000'000,
                                          10'000'000'000'000,
                                          100'000'000'000'000,
                                          1'000'000'000'000'000,
                                          10'000'000'000'000'000,
                                          100'000'000'000'000'000,
                                          1'000'000'000'000'000'000};

// The powers of ten by octal digit: entry [k][d] is the Extended nearest to 10^(d x 8^k)
// (up) or to 10^-(d x 8^k) (down), for k = 0, 1 with d = 1..7 and k = 2 with d = 1..5.
struct PowerTable {
    Extended up[3][8];
    Extended down[3][8];
};

const PowerTable& powerTable() {
    static const PowerTable table = [] {
        PowerTable t{};
        int weight = 1;
        for (int k = 0; k < 3; ++k, weight *= 8) {
            // |n| <= 346 is at most 532 in octal: the top digit needs 1..5 only.
            for (int d = 1; d < (k < 2 ? 8 : 6); ++d) {
                t.up[k][d] = nearestPowerOfTen(d * weight);
                t.down[k][d] = nearestPowerOfTen(-d * weight);
            }
        }
        return t;
    }();
    return table;
}

// The largest finite double, (2 - 2^-52) x 2^1023, as an Extended.
constexpr std::uint16_t kLargestDoubleExponent = 1023 + kExtendedBias;
constexpr std::uint64_t kLargestDoubleSignificand = 0xFFFF'FFFF'FFFF'F800u;

bool belowLargestDouble(const Extended& magnitude) {
    return magnitude.exponent < kLargestDoubleExponent || (magnitude.exponent == kLargestDoubleExponent &&
                                                           magnitude.significand < kLargestDoubleSignificand);
}

Single storeSingleOrRaise(const Extended& value) {
    unsigned flags = 0;
    const Single result = softStoreSingle(value, flags);
    if ((flags & kEventOverflow) != 0) raiseRunTimeError(kErrorOverflow);
    return result;
}

void checkSuffix(std::uint8_t suffix, bool whole, std::int64_t value, std::int64_t lowestPercent,
                 std::int64_t highestPercent) {
    if (suffix == '%') {
        if (!whole || value < lowestPercent || value > highestPercent) raiseRunTimeError(kErrorTypeMismatch);
    } else if (suffix == '&') {
        if (!whole || value < -2147483648LL || value > 2147483647LL) raiseRunTimeError(kErrorTypeMismatch);
    }
}

// "&" numbers: &H hexadecimal, &O or a bare & octal. `position` is at the "&".
NumberScan scanBasedNumber(std::string_view line, std::size_t position) {
    ++position;
    unsigned base = 8;
    const std::uint8_t letter = byteAt(line, position);
    if (letter == 'H' || letter == 'h') {
        base = 16;
        ++position;
    } else if (letter == 'O' || letter == 'o') {
        ++position;
    }
    bool negative = false;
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
        if (digits > (0xFFFF'FFFFu - digit) / base) beyond32Bits = true;
        digits = digits * base + digit;
        ++position;
    }
    std::uint8_t suffix = 0;
    if (isSuffix(byteAt(line, position))) suffix = byteAt(line, position++);

    const std::int64_t withSign =
        negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
    checkSuffix(suffix, anyDigit && !beyond32Bits, withSign, -32768, 65535);

    std::int64_t value = 0;
    if (!beyond32Bits && suffix != '&' && withSign >= 0 && withSign <= 0xFFFF) {
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(withSign));
    } else {
        const std::uint32_t low = negative ? 0u - digits : digits;
        value = static_cast<std::int32_t>(low);
    }
    return NumberScan{storeSingleOrRaise(extendedFromInt64(value)), position};
}

}  // namespace

std::size_t skipFieldBlanks(std::string_view line, std::size_t position) {
    while (position < line.size() && isFieldBlank(static_cast<std::uint8_t>(line[position]))) ++position;
    return position;
}

int decimalExponent(std::int64_t typedExponent, std::int64_t digitsBeforePoint, std::int64_t leadingZeros) {
    constexpr std::int64_t kTermLimit = std::int64_t{1} << 60;
    const auto limitTerm = [](std::int64_t v) {
        return v < -kTermLimit ? -kTermLimit : (v > kTermLimit ? kTermLimit : v);
    };
    const std::int64_t n = limitTerm(typedExponent) + limitTerm(digitsBeforePoint) - limitTerm(leadingZeros) -
                           kSignificantDigits;
    if (n < kLowestDecimalExponent) return kLowestDecimalExponent;
    if (n > kHighestDecimalExponent) return kHighestDecimalExponent;
    return static_cast<int>(n);
}

namespace {

// Keeps the top bits of `x` with `drop` low bits rounded off, to nearest, ties to even (the kept
// part may carry into one bit more).
inline std::uint64_t roundOff(std::uint64_t x, int drop) {
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const std::uint64_t rest = x & ((half << 1) - 1);
    std::uint64_t kept = x >> drop;
    if (rest > half || (rest == half && (kept & 1u) != 0)) ++kept;
    return kept;
}

// The same steps as the general conversion (each product rounded to 64 bits, then to a double,
// then stored into a Single) for the values that stay in the normal range of every format on the
// way, with the roundings done directly on the significands. Returns false for any other value.
bool convertNormalDecimal(std::uint64_t significand, unsigned rest, const Extended (&entries)[3][8],
                          bool negative, Single& out) {
    const int lead = __builtin_clzll(significand);
    std::uint64_t sig = significand << lead;
    int e = 63 - lead;  // value = sig x 2^(e - 63)
    for (int k = 0; k < 3 && rest != 0; ++k, rest >>= 3) {
        const unsigned digit = rest & 7u;
        if (digit == 0) continue;
        const Extended& factor = entries[k][digit];
        const auto product = static_cast<arith_u128>(sig) * factor.significand;
        auto high = static_cast<std::uint64_t>(product >> 64);
        auto low = static_cast<std::uint64_t>(product);
        e += static_cast<int>(factor.exponent) - kExtendedBias;
        if ((high >> 63) != 0) {
            ++e;
        } else {
            high = (high << 1) | (low >> 63);
            low <<= 1;
        }
        const bool roundBit = (low >> 63) != 0;
        const bool sticky = (low << 1) != 0;
        if (roundBit && (sticky || (high & 1u) != 0)) {
            if (++high == 0) {
                high = std::uint64_t{1} << 63;
                ++e;
            }
        }
        sig = high;
    }
    // A double, then a Single, both normal and finite for these exponents.
    if (e < -125 || e > 126) return false;
    std::uint64_t d = roundOff(sig, 11);
    if ((d >> 53) != 0) {
        d >>= 1;
        ++e;
    }
    std::uint64_t f = roundOff(d, 29);
    if ((f >> 24) != 0) {
        f >>= 1;
        ++e;
    }
    const auto bits = static_cast<std::uint32_t>((negative ? 0x80000000u : 0u) |
                                                 (static_cast<std::uint32_t>(e + 127) << 23) |
                                                 (static_cast<std::uint32_t>(f) & 0x7FFFFFu));
    out = Single{bits};
    return true;
}

}  // namespace

Single convertDecimal(std::uint64_t significand, int exponent, bool negative) {
    if (significand == 0) return Single{};
    const PowerTable& table = powerTable();
    const auto& entries = exponent > 0 ? table.up : table.down;
    unsigned rest = static_cast<unsigned>(std::abs(exponent));
    Single fast;
    if (convertNormalDecimal(significand, rest, entries, negative, fast)) return fast;
    Extended value = extendedFromUint64(significand);
    unsigned flags = 0;
    for (int k = 0; k < 3 && rest != 0; ++k, rest >>= 3) {
        const unsigned digit = rest & 7u;
        if (digit != 0) value = softMultiply(value, entries[k][digit], flags);
    }
    if (!belowLargestDouble(value)) raiseRunTimeError(kErrorOverflow);
    value = softRoundToDouble(value, flags);
    value.negative = negative;
    return storeSingleOrRaise(value);
}

NumberScan scanNumberField(std::string_view line, std::size_t position) {
    position = skipFieldBlanks(line, position);
    if (byteAt(line, position) == '&') return scanBasedNumber(line, position);

    bool negative = false;
    if (isSign(byteAt(line, position))) {
        negative = byteAt(line, position) == '-';
        ++position;
    }

    enum class Part : std::uint8_t { Digits, ExponentSign, ExponentDigits };
    Part part = Part::Digits;
    bool anyDigit = false;
    bool point = false;
    bool exponentLetter = false;
    bool exponentNegative = false;
    std::int64_t digitsBeforePoint = 0;
    std::int64_t leadingZeros = 0;
    std::uint64_t significand = 0;  // the first significant digits, at most 18 of them
    int significantDigits = 0;
    std::uint64_t whole = 0;  // the value of all digits, saturated
    std::int64_t exponent = 0;
    std::uint8_t suffix = 0;

    for (;; ++position) {
        const std::uint8_t c = byteAt(line, position);
        if (isNumberBlank(c)) continue;
        if (part == Part::Digits) {
            if (isDigit(c)) {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                anyDigit = true;
                if (!point) ++digitsBeforePoint;
                if (significantDigits == 0 && digit == 0) {
                    ++leadingZeros;
                } else if (significantDigits < kSignificantDigits) {
                    significand = significand * 10 + digit;
                    ++significantDigits;
                }
                whole = whole * 10 + digit;
                if (whole > kWholeLimit) whole = kWholeLimit;
                continue;
            }
            if (c == '.') {
                if (!point) {
                    point = true;
                    continue;
                }
                if (!anyDigit) continue;  // a second point before any digit joins the empty number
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

    const bool isWhole = anyDigit && !point && !exponentLetter;
    const std::int64_t wholeValue =
        negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
    checkSuffix(suffix, isWhole, wholeValue, -32768, 32767);

    if (significantDigits == 0) return NumberScan{Single{}, position};
    significand *= kPowersOfTen[kSignificantDigits - significantDigits];
    const int n = decimalExponent(exponentNegative ? -exponent : exponent, digitsBeforePoint, leadingZeros);
    return NumberScan{convertDecimal(significand, n, negative), position};
}

TextScan scanStringField(std::string_view line, std::size_t position) {
    position = skipFieldBlanks(line, position);
    if (byteAt(line, position) == '"') {
        const std::size_t begin = position + 1;
        std::size_t close = begin;
        while (close < line.size() && line[close] != '"' && line[close] != '\0') ++close;
        const bool closed = byteAt(line, close) == '"';
        return TextScan{begin, close - begin, closed ? close + 1 : close};
    }
    std::size_t stop = position;
    while (stop < line.size() && line[stop] != ',' && line[stop] != '\0') ++stop;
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
            } catch (const RunTimeError& error) {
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
            throw std::logic_error("field kind");
        }
        results.push_back(result);

        position = skipFieldBlanks(line, position);
        const std::uint8_t terminator = byteAt(line, position);
        const bool last = field + 1 == kinds.size();
        if (last ? terminator != 0 : terminator != ',') {
            results.clear();
            return LineScan{LineVerdict::Refused, 0};
        }
        ++position;
    }
    if (kinds.empty() && byteAt(line, skipFieldBlanks(line, 0)) != 0)
        return LineScan{LineVerdict::Refused, 0};
    return LineScan{};
}
