// The operands of the fused sequence r = a x b x c / d, p = r ^ y, t = n / p x m, t stored into a
// Single (evaluation.h, fusedPowerQuotient; the hardware unit's runPowerQuotient).
#pragma once

#include "arith/single.h"

namespace arith {

struct PowerQuotientOperands {
    Single a;
    Single b;
    Single c;
    Single d;
    Single y;
    Single n;
    Single m;
};

}  // namespace arith
