// The number text of a Single: its seven significant digits (from the arithmetic) laid out in
// plain or exponent notation behind a sign character.
#include "console/number_text.h"

#include <cstdint>

#include "arith/single_digits.h"

namespace console {

namespace {

// Writes the decimal digits of 0 < value < 10^7 at `out`; returns the number written.
inline int writeDigits(std::uint32_t value, char* out) {
    char reversed[8];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

std::size_t formatSingle(arith::Single value, char* out) {
    char* p = out;
    *p++ = isNegative(value) && !isZero(value) ? '-' : ' ';
    if (isZero(value)) {
        *p++ = '0';
        return static_cast<std::size_t>(p - out);
    }
    const arith::DecimalDigits decimal = singleDigits(value);
    const std::uint32_t digits = decimal.digits;
    const int exponent = decimal.exponent;

    char body[8];
    const int n = writeDigits(digits, body);
    const int before = exponent + n;  // digits before the decimal point

    if (exponent < -kMaxFixedExponent || before > kMaxFixedExponent) {
        *p++ = body[0];
        if (n > 1) {
            *p++ = '.';
            for (int i = 1; i < n; ++i) *p++ = body[i];
        }
        const int power = before - 1;
        const int magnitude = power < 0 ? -power : power;
        *p++ = 'E';
        *p++ = power < 0 ? '-' : '+';
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    } else if (before <= 0) {
        *p++ = '.';
        for (int i = 0; i < -before; ++i) *p++ = '0';
        for (int i = 0; i < n; ++i) *p++ = body[i];
    } else if (before >= n) {
        for (int i = 0; i < n; ++i) *p++ = body[i];
        for (int i = n; i < before; ++i) *p++ = '0';
    } else {
        for (int i = 0; i < before; ++i) *p++ = body[i];
        *p++ = '.';
        for (int i = before; i < n; ++i) *p++ = body[i];
    }
    return static_cast<std::size_t>(p - out);
}

std::string formatSingle(arith::Single value) {
    char text[16];
    return std::string(text, formatSingle(value, text));
}

}  // namespace console
