// The number text of a Single: its seven significant digits (from the arithmetic) laid out in
// plain or exponent notation behind a sign character.
#include "console/number_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "arith/single_digits.h"

namespace console {

namespace {

// "00" to "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline void putPair(char* to, std::uint32_t pair) { std::memcpy(to, &kDigitPairs[2 * pair], 2); }

// The body for the digits d1 ... d7 (10^6 <= digits < 10^7) of a value about 0.d1 ... d7 x 10^k,
// written at `out`, which has room for 15 bytes; returns its length. With n the digits left when
// the trailing zeros are removed and e = k - n the exponent of the last of them, the value is
// about D x 10^e and p = e + n = k digits stand before the point.
//
// The digits are written whole, into a buffer longer than they are, and moved in blocks of eight;
// the bytes behind the length returned are of no meaning.
inline std::size_t layOut(std::uint32_t digits, int k, char* out) {
    char d[16] = {};
    const std::uint32_t high = digits / 10000u;  // 100 to 999
    const std::uint32_t low = digits % 10000u;
    d[0] = static_cast<char>('0' + high / 100u);
    putPair(d + 1, high % 100u);
    putPair(d + 3, low / 100u);
    putPair(d + 5, low % 100u);
    int n = arith::kPrintDigits;
    while (n > 1 && d[n - 1] == '0') --n;

    if (k > kMaxFixedExponent || k - n < -kMaxFixedExponent) {
        // Exponent notation: the first digit, the others behind a point, E and the power k - 1 as
        // a sign and two digits.
        char* p = out;
        *p++ = d[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, d + 1, 8);
            p += n - 1;
        }
        const int power = k - 1;
        *p++ = 'E';
        *p++ = power < 0 ? '-' : '+';
        putPair(p, static_cast<std::uint32_t>(power < 0 ? -power : power));
        return static_cast<std::size_t>(p + 2 - out);
    }
    if (k <= 0) {
        // A point, -k zeros (at most six: the last digit stands within seven places), the digits.
        static constexpr char kPointAndZeros[8] = {'.', '0', '0', '0', '0', '0', '0', '0'};
        std::memcpy(out, kPointAndZeros, 8);
        std::memcpy(out + 1 - k, d, 8);
        return static_cast<std::size_t>(1 - k + n);
    }
    // The first k digits (the zeros behind the n significant ones included), then, when some
    // digits stand behind the point, the point and those.
    std::memcpy(out, d, 8);
    if (k >= n) return static_cast<std::size_t>(k);
    out[k] = '.';
    std::memcpy(out + k + 1, d + k, 8);
    return static_cast<std::size_t>(n + 1);
}

}  // namespace

std::size_t formatSingle(arith::Single value, char* out) {
    if (isZero(value)) {
        out[0] = ' ';
        out[1] = '0';
        return 2;
    }
    out[0] = isNegative(value) ? '-' : ' ';
    arith::SevenDigits seven;
    if (!arith::sevenDigitsDirect(value, seven)) seven = arith::sevenDigitsOf(arith::singleDigits(value));
    return 1 + layOut(seven.digits, seven.decimalExponent, out + 1);
}

std::string formatSingle(arith::Single value) {
    char text[16];
    return std::string(text, formatSingle(value, text));
}

}  // namespace console
