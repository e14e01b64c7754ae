// Not built yet: filled in by its module's work.
#include "platform/system.h"
#include <stdexcept>

SystemVersion systemVersion() { return {5, 0}; }
const char* const* processEnvironment() { static const char* const e[] = {nullptr}; return e; }
std::uint16_t codeBase() { return 0; }
void installSignalHandlers() {}
void removeSignalHandlers() {}
