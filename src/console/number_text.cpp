// The number text of a Single: its seven significant digits (from the arithmetic) laid out in
// plain or exponent notation behind a sign character.
#include "console/number_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "arith/single_digits.h"

namespace console {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// The decimal digits of 0 <= n < 10^8, one a byte (values 0 to 9), the first of the eight in the
// lowest byte: the two halves of four digits in 32-bit lanes, their halves of two digits in 16-bit
// lanes, their digits in bytes (n / 100 = (n x 5243) >> 19 below 43699, n / 10 = (n x 103) >> 10
// below 179, lane by lane).
inline std::uint64_t eightDigitBytes(std::uint32_t n) {
    const std::uint64_t fours = (n / 10000u) | (static_cast<std::uint64_t>(n % 10000u) << 32);
    const std::uint64_t hundreds = ((fours * 5243u) >> 19) & 0x0000007F0000007Fu;
    const std::uint64_t twos = hundreds | ((fours - hundreds * 100u) << 16);
    const std::uint64_t tens = ((twos * 103u) >> 10) & 0x000F000F000F000Fu;
    return tens | ((twos - tens * 10u) << 8);
}

// Stores eight characters, the first from the lowest byte of `chars`.
inline void storeChars(char* to, std::uint64_t chars) {
    if constexpr (std::endian::native == std::endian::big) chars = __builtin_bswap64(chars);
    std::memcpy(to, &chars, sizeof chars);
}

// Stores four characters, the first from the lowest byte of `chars`.
inline void storeFourChars(char* to, std::uint32_t chars) {
    if constexpr (std::endian::native == std::endian::big) chars = __builtin_bswap32(chars);
    std::memcpy(to, &chars, sizeof chars);
}

// The lowest `bytes` bytes (0 to 7) of a word.
inline std::uint64_t lowBytes(int bytes) { return (std::uint64_t{1} << (8 * bytes)) - 1; }

// The body for the digits d1 ... d7 (10^6 <= digits < 10^7) of a value about 0.d1 ... d7 x 10^k,
// written at `out`, which has room for 15 bytes; returns its length. With n the digits left when
// the trailing zeros are removed and e = k - n the exponent of the last of them, the value is
// about D x 10^e and p = e + n = k digits stand before the point.
//
// The text is put together in a word of eight characters and stored whole (the bytes behind the
// length returned are of no meaning).
inline std::size_t layOut(std::uint32_t digits, int k, char* out) {
    // The seven digits in bytes 0 to 6, byte 7 zero; n: up to the last nonzero one.
    const std::uint64_t values = eightDigitBytes(digits) >> 8;
    const int n = ((63 - __builtin_clzll(values)) >> 3) + 1;
    const std::uint64_t chars = values | ('0' * kEveryByte);

    if (k > kMaxFixedExponent || k - n < -kMaxFixedExponent) {
        // Exponent notation: the first digit, the others behind a point, E and the power k - 1 as
        // a sign and two digits.
        const int power = k - 1;
        const auto magnitude = static_cast<std::uint32_t>(power < 0 ? -power : power);
        const std::uint32_t exponent = 'E' | static_cast<std::uint32_t>(power < 0 ? '-' : '+') << 8 |
                                       ('0' + magnitude / 10u) << 16 | ('0' + magnitude % 10u) << 24;
        std::size_t length = 1;
        if (n > 1) {
            storeChars(out, (chars & 0xFFu) | (std::uint64_t{'.'} << 8) | ((chars << 8) & ~lowBytes(2)));
            length = static_cast<std::size_t>(n + 1);
        } else {
            storeChars(out, chars);
        }
        storeFourChars(out + length, exponent);
        return length + 4;
    }
    if (k <= 0) {
        // A point, -k zeros (at most six: the last digit stands within seven places), the digits.
        storeChars(out, '.' | ('0' * (kEveryByte & ~std::uint64_t{0xFF})));
        storeChars(out + 1 - k, chars);
        return static_cast<std::size_t>(1 - k + n);
    }
    // The first k digits (the zeros behind the n significant ones included), then, when some
    // digits stand behind the point, the point and those (n + 1 <= 8 characters).
    if (k >= n) {
        storeChars(out, chars);
        return static_cast<std::size_t>(k);
    }
    storeChars(out,
               (chars & lowBytes(k)) | (std::uint64_t{'.'} << (8 * k)) | ((chars << 8) & ~lowBytes(k + 1)));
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
