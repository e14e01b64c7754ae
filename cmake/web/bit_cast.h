// Forced into the unit tests of the WebAssembly build: emscripten's C++ library of today has no
// std::bit_cast, which the tests use; the compiler's builtin does the same.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
