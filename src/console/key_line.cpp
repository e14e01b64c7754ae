/*
 * Computes one cell of the key line from its column and the width alone, without state, so cells
 * can be requested in any order.
 */
#include "console/key_line.h"

namespace console {

KeyLineCell keyLineCell(int column, int width) {
    const int keys = width / kKeyLegendWidth;
    const int n = (column - 1) / kKeyLegendWidth + 1;  // the key whose legend covers the column
    if (n > keys) return {' ', false};
    const int offset = (column - 1) % kKeyLegendWidth;
    // Two-digit numbers take two columns: at width 80, columns 73 and 74 show 1 and 0.
    if (n >= 10) {
        if (offset == 0) return {static_cast<std::uint8_t>('0' + n / 10), true};
        if (offset == 1) return {static_cast<std::uint8_t>('0' + n % 10), true};
    } else if (offset == 0) {
        return {static_cast<std::uint8_t>('0' + n), true};
    }
    return {' ', true};
}

}  // namespace console
