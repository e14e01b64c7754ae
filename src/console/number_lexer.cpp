// The lexer of the common number forms.
//
// Why it gives the field scanner's value: for a text of digits d1..dk with the decimal point after
// the first p of them (p = k without a point) the scanner counts the zeros z before the first
// nonzero digit (across the point), keeps the s = k - z significant digits (s <= 18, so all of them)
// as the significand M = (their value) x 10^(18 - s), and converts M x 10^n with n =
// decimalExponent(0, p, z) and no sign; with no significant digit (only zeros) the value is zero.
// Here the digits' value is the same integer (leading zeros add nothing to it), z and p are counted
// the same way, and the same two entry points of the conversion get the same arguments (or its
// short cut, which gives the same value for what it takes, the digits' value and the count of
// digits behind the point: M x 10^n is that value over 10^(count behind the point)). The
// boundaries (18 and 19 digits, a point first or last, only zeros, two points) are in the tests.
#include "console/number_lexer.h"

#include "arith/decimal_conversion.h"
#include "arith/short_decimal.h"

namespace console {

namespace {

constexpr std::uint64_t kPowerOfTen[] = {1,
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
static_assert(kCommonNumberDigits <= arith::kSignificantDigits);

}  // namespace

namespace {

// The digits [first, last) read so far, and the value they stand for.
inline bool convertDigits(std::uint64_t digits, int count, int leadingZeros, int beforePoint,
                          arith::Single& value) {
    if (count == 0 || count > kCommonNumberDigits) return false;
    if (digits == 0) {
        value = arith::Single{};
        return true;
    }
    if (beforePoint < 0) beforePoint = count;
    // The short cut gives the conversion's value where it can tell it.
    if (arith::convertShortDecimal(digits, count - beforePoint, value)) return true;
    const int significant = count - leadingZeros;
    const std::uint64_t significand = digits * kPowerOfTen[arith::kSignificantDigits - significant];
    value = arith::convertDecimal(significand, arith::decimalExponent(0, beforePoint, leadingZeros), false);
    return true;
}

}  // namespace

bool lexCommonNumber(const std::uint8_t* first, const std::uint8_t* last, arith::Single& value) {
    if (last - first > kCommonNumberDigits + 1) return false;
    std::uint64_t digits = 0;
    int count = 0;         // digits
    int leadingZeros = 0;  // before the first nonzero digit
    int beforePoint = -1;  // digits before the point; -1: no point yet
    for (const std::uint8_t* p = first; p != last; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit < 10) {
            if (digits == 0 && digit == 0) ++leadingZeros;
            digits = digits * 10 + digit;
            ++count;
        } else if (*p == '.' && beforePoint < 0) {
            beforePoint = count;
        } else {
            return false;
        }
    }
    return convertDigits(digits, count, leadingZeros, beforePoint, value);
}

const std::uint8_t* lexCommonNumberLine(const std::uint8_t* first, const std::uint8_t* end,
                                        arith::Single& value) {
    const std::uint8_t* const last =
        end - first > kCommonNumberDigits + 1 ? first + kCommonNumberDigits + 1 : end;
    std::uint64_t digits = 0;
    int count = 0;
    int leadingZeros = 0;
    int beforePoint = -1;
    const std::uint8_t* p = first;
    for (; p != last; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit < 10) {
            if (digits == 0 && digit == 0) ++leadingZeros;
            digits = digits * 10 + digit;
            ++count;
        } else if (*p == '.' && beforePoint < 0) {
            beforePoint = count;
        } else {
            break;
        }
    }
    if (p == end || *p != '\r') return nullptr;
    return convertDigits(digits, count, leadingZeros, beforePoint, value) ? p : nullptr;
}

}  // namespace console
