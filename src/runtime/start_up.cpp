// Not built yet: filled in by its module's work.
#include "runtime/start_up.h"
#include <stdexcept>

int startUp(SystemVersion) { throw std::logic_error("startUp"); }
void endProgram() { throw std::logic_error("endProgram"); }
void breakProgram() { throw std::logic_error("breakProgram"); }
std::uint16_t currentErrorCode() { return 0; }
