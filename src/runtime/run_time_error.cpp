#include "runtime/run_time_error.h"

#include "runtime/message_table.h"

namespace runtime {

void raiseRunTimeError(std::uint16_t code) {
    // Prompted input catches the errors of a typed field's conversion; any other reaches the top,
    // where the report and the end sequence run.
    throw RunTimeError{code};
}

void endProgram() { throw ProgramEnd{0}; }

void breakProgram() { throw ProgramEnd{kMsgBreak}; }

}  // namespace runtime
