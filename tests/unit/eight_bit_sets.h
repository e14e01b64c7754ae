// Whether this test program can convert to and from the 8-bit character sets. A cross build's
// programs are static, and glibc's iconv then finds none of its target's character-set modules to
// load: there the 8-bit sets cannot be opened, and the native builds show them instead.
#pragma once

#include <iconv.h>

#include <cstdint>

inline bool eightBitSetsMissingInStaticCrossBuild() {
    if (AEROCALC_STATIC_CROSS == 0) return false;
    const iconv_t cd = iconv_open("UTF-8", "ISO-8859-1");
    if (reinterpret_cast<std::intptr_t>(cd) == -1) return true;
    iconv_close(cd);
    return false;
}
