// Not built yet: filled in by its module's work.
#include "arith/evaluation.h"
#include <stdexcept>

bool hardwareUnitAvailable() { return false; }
FloatUnitKind chooseFloatUnit(const char* const*, std::string_view& announce) { announce = {}; return FloatUnitKind::Software; }
void selectFloatUnit(FloatUnitKind) {}
FloatUnitKind activeFloatUnit() { return FloatUnitKind::Software; }
void resetFloatingPoint() {}
void shutDownFloatingPoint() {}
Extended multiply(const Extended&, const Extended&) { throw std::logic_error("multiply"); }
Extended divide(const Extended&, const Extended&) { throw std::logic_error("divide"); }
Extended power(const Extended&, const Extended&) { throw std::logic_error("power"); }
Single storeSingle(const Extended&) { throw std::logic_error("storeSingle"); }
