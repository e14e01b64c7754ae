// The function-key line: the legend of the function keys on the last row of the screen, shown
// and hidden with Ctrl-T for the rest of the run.
#pragma once

#include <cstdint>

namespace console {

// Each key's legend is this many columns wide: its number, then its text (empty for every key of
// this system), padded with blanks.
constexpr int kKeyLegendWidth = 8;

// What column `column` (1..width) of a key line `width` columns wide shows: the character, and
// whether it belongs to a key's legend (shown in the text attribute) or to the fill behind the
// last whole legend (shown blank in the fill attribute).
struct KeyLineCell {
    std::uint8_t character;
    bool legend;
};
KeyLineCell keyLineCell(int column, int width);

}  // namespace console
