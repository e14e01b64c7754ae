#include "runtime/run_time_error.h"

namespace {
std::uint16_t gStepLocation = 0;
bool gErrorTrap = false;
}  // namespace

void raiseRunTimeError(std::uint16_t code) {
    // With the trap set the code goes to prompted input, which clears the trap; without it the
    // exception reaches the top, where the report and the end sequence run.
    throw RunTimeError{code};
}

void setStepLocation(std::uint16_t location) { gStepLocation = location; }
std::uint16_t stepLocation() { return gStepLocation; }

void setErrorTrap(bool set) { gErrorTrap = set; }
bool errorTrapSet() { return gErrorTrap; }
