// The number text of a Single: a sign character and up to seven significant digits in plain or
// exponent notation.
#pragma once

#include <cstddef>
#include <string>

#include "arith/single.h"

namespace console {

constexpr int kMaxFixedExponent = 7;

// Writes the number text (without the trailing space) into `out`, which has room for at least
// 16 bytes; returns its length. The bytes of `out` behind the text may be overwritten. For finite
// values.
std::size_t formatSingle(arith::Single value, char* out);
std::string formatSingle(arith::Single value);

}  // namespace console
