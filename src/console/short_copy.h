// A copy of a few bytes, inline.
#pragma once

#include <cstddef>
#include <cstring>

namespace console {

// Copies the few bytes of a prompt, a typed line or a number without a call: two fixed-size copies
// that overlap in the middle cover every length in their range.
inline void copyBytes(char* to, const char* from, std::size_t count) {
    if (count >= 16) {
        if (count > 32) {
            std::memcpy(to, from, count);
            return;
        }
        std::memcpy(to, from, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

}  // namespace console
