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

#include <bit>
#include <cstring>

#include "arith/decimal_conversion.h"
#include "arith/short_decimal.h"

namespace console {

static_assert(kCommonNumberDigits <= arith::kSignificantDigits);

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
    const std::uint64_t significand =
        digits * arith::kWholePowersOfTen[arith::kSignificantDigits - significant];
    value = arith::convertDecimal(significand, arith::decimalExponent(0, beforePoint, leadingZeros), false);
    return true;
}

}  // namespace

namespace {

// The digits and the point of a number line, read up to `last` or the first other byte.
struct DigitsRead {
    std::uint64_t digits = 0;
    int count = 0;         // digits
    int leadingZeros = 0;  // before the first nonzero digit
    int beforePoint = -1;  // digits before the point; -1: no point yet
    const std::uint8_t* stop = nullptr;
};

inline DigitsRead readDigits(const std::uint8_t* first, const std::uint8_t* last) {
    DigitsRead r;
    const std::uint8_t* p = first;
    for (; p != last; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit < 10) {
            if (r.digits == 0 && digit == 0) ++r.leadingZeros;
            r.digits = r.digits * 10 + digit;
            ++r.count;
        } else if (*p == '.' && r.beforePoint < 0) {
            r.beforePoint = r.count;
        } else {
            break;
        }
    }
    r.stop = p;
    return r;
}

}  // namespace

bool lexCommonNumber(const std::uint8_t* first, const std::uint8_t* last, arith::Single& value) {
    if (last - first > kCommonNumberDigits + 1) return false;
    const DigitsRead r = readDigits(first, last);
    return r.stop == last && convertDigits(r.digits, r.count, r.leadingZeros, r.beforePoint, value);
}

namespace {

// The line reader byte by byte.
const std::uint8_t* lexLineByBytes(const std::uint8_t* first, const std::uint8_t* end, arith::Single& value) {
    const std::uint8_t* const last =
        end - first > kCommonNumberDigits + 1 ? first + kCommonNumberDigits + 1 : end;
    const DigitsRead r = readDigits(first, last);
    if (r.stop == end || *r.stop != '\r') return nullptr;
    return convertDigits(r.digits, r.count, r.leadingZeros, r.beforePoint, value) ? r.stop : nullptr;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// The value of the eight digits (0 to 9 each) of `lanes`, the first one in the lowest byte.
inline std::uint64_t eightDigits(std::uint64_t lanes) {
    lanes = (lanes * 10) + (lanes >> 8);  // pairs in the even bytes
    return (((lanes & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
            (((lanes >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
           32;
}

}  // namespace

// The common line of at most seven bytes before its carriage return (digits, perhaps one point) is
// read eight bytes at a time where the window holds them: the digits' value and the count behind
// the point are those the byte reader gets, and the short cut converts them. Every other line, and
// a number the short cut leaves, goes to the byte reader.
const std::uint8_t* lexCommonNumberLine(const std::uint8_t* first, const std::uint8_t* end,
                                        arith::Single& value) {
    if constexpr (std::endian::native == std::endian::little) {
        if (end - first >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, first, sizeof chunk);
            const std::uint64_t lanes = chunk ^ (0x30 * kEveryByte);  // a digit byte becomes its value
            // Bit 7 of each byte that is not a digit.
            const std::uint64_t other =
                (((lanes & (0x7F * kEveryByte)) + (0x76 * kEveryByte)) | lanes) & (0x80 * kEveryByte);
            if (other != 0) {
                const int stop = __builtin_ctzll(other) >> 3;  // the first byte that is not a digit
                std::uint64_t packed = lanes;
                int count = stop;
                int decimals = 0;
                const std::uint8_t* cr = first + stop;
                bool plain = *cr == '\r';
                if (*cr == '.') {
                    // The digits behind the point move up over it.
                    const std::uint64_t rest = other & (other - 1);
                    const int stop2 = rest != 0 ? __builtin_ctzll(rest) >> 3 : 8;
                    if (stop2 < 8 && first[stop2] == '\r') {
                        const std::uint64_t below = stop == 0 ? 0 : (~std::uint64_t{0} >> (64 - 8 * stop));
                        packed = (lanes & below) | ((lanes >> 8) & ~below);
                        count = stop2 - 1;
                        decimals = stop2 - 1 - stop;
                        cr = first + stop2;
                        plain = true;
                    }
                }
                if (plain && count > 0) {
                    // The digits, right-aligned in the eight bytes: zeros in front of them.
                    const std::uint64_t digits = eightDigits(packed << (8 * (8 - count)));
                    if (digits == 0) {
                        value = arith::Single{};
                        return cr;
                    }
                    if (arith::convertShortDecimal(digits, decimals, value)) return cr;
                }
            }
        }
    }
    return lexLineByBytes(first, end, value);
}

}  // namespace console
