// Not built yet: filled in by its module's work.
#include "console/prompted_input.h"
#include <stdexcept>

void promptedInput(const InputRequest&) { throw std::logic_error("promptedInput"); }
void storeSingleField(Single&) { throw std::logic_error("storeSingleField"); }
void storeStringField(std::string&) { throw std::logic_error("storeStringField"); }
void endInput() {}
