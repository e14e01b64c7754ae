// The system as the browser build's run time sees it: the environment is the host's (node's, or
// none in the page), there are no signals, and the code base is where the program's data lies.
#include "platform/system.h"

#include <cstdint>

// NOLINTNEXTLINE(readability-redundant-declaration,readability-identifier-naming): the C library's own
extern char** environ;

namespace platform {

SystemVersion systemVersion() { return {5, 0}; }

const char* const* processEnvironment() {
    static const char* const kEmpty[] = {nullptr};
    if (environ == nullptr) return kEmpty;
    return environ;
}

std::uint16_t codeBase() {
    // A WebAssembly module's code has no address; the paragraph (address / 16) of its data in the
    // module's memory takes its place: the same for every run of one build.
    static const char kAnchor = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(&kAnchor);
    return static_cast<std::uint16_t>((address >> 4) & 0xFFFFu);
}

// Nothing outside can signal a page or a module: there is nothing to give back on a signal.
void installSignalHandlers() {}
void removeSignalHandlers() {}

}  // namespace platform
