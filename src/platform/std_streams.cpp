// Not built yet: filled in by its module's work.
#include "platform/std_streams.h"
#include <stdexcept>

void writeStdout(std::string_view) { throw std::logic_error("writeStdout"); }
void flushStdout() {}
bool writeStdoutQuietly(std::string_view) { return false; }
int readStdinByte() { return -1; }
int criticalErrorFor(int, bool) { return 57; }
