// Not built yet: filled in by its module's work.
#include "arith/decimal_powers.h"
#include <stdexcept>

Extended nearestPowerOfTen(int) { throw std::logic_error("nearestPowerOfTen"); }
