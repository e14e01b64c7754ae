// Not built yet: filled in by its module's work.
#include "arith/extended.h"
#include <stdexcept>

bool isZero(const Extended& x) { return x.significand == 0 && x.exponent == 0; }
bool isInfinite(const Extended&) { throw std::logic_error("isInfinite"); }
bool isNaN(const Extended&) { throw std::logic_error("isNaN"); }
Extended extendedFromSingle(Single) { throw std::logic_error("extendedFromSingle"); }
Extended extendedFromUint64(std::uint64_t) { throw std::logic_error("extendedFromUint64"); }
Extended extendedFromInt64(std::int64_t) { throw std::logic_error("extendedFromInt64"); }
Extended softMultiply(const Extended&, const Extended&, unsigned&) { throw std::logic_error("softMultiply"); }
Extended softDivide(const Extended&, const Extended&, unsigned&) { throw std::logic_error("softDivide"); }
Extended softAdd(const Extended&, const Extended&, unsigned&) { throw std::logic_error("softAdd"); }
Extended softSubtract(const Extended&, const Extended&, unsigned&) { throw std::logic_error("softSubtract"); }
Single softStoreSingle(const Extended&, unsigned&) { throw std::logic_error("softStoreSingle"); }
Extended softRoundToDouble(const Extended&, unsigned&) { throw std::logic_error("softRoundToDouble"); }
