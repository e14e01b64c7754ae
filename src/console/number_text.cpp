// Not built yet: filled in by its module's work.
#include "console/number_text.h"
#include <stdexcept>

std::size_t formatSingle(Single, char*) { throw std::logic_error("formatSingle"); }
std::string formatSingle(Single) { throw std::logic_error("formatSingle"); }
