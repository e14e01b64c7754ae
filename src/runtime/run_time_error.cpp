#include "runtime/run_time_error.h"

#include "runtime/message_table.h"

namespace runtime {

namespace {
bool gErrorTrap = false;
}  // namespace

void raiseRunTimeError(std::uint16_t code) {
    // With the trap set the code goes to prompted input, which clears the trap; without it the
    // exception reaches the top, where the report and the end sequence run.
    throw RunTimeError{code};
}

void endProgram() { throw ProgramEnd{0}; }

void breakProgram() { throw ProgramEnd{kMsgBreak}; }

void setErrorTrap(bool set) { gErrorTrap = set; }
bool errorTrapSet() { return gErrorTrap; }

}  // namespace runtime
