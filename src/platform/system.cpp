// The operating system as the run time sees it: version, environment, code base.
#include "platform/system.h"

#include <cstdint>

#include <unistd.h>

extern char** environ;  // NOLINT(readability-redundant-declaration): not every C library declares it

namespace platform {

SystemVersion systemVersion() {
    // Every system this runs on offers all the run time needs of a version 2.10 or later.
    return {5, 0};
}

const char* const* processEnvironment() {
    static const char* const kEmpty[] = {nullptr};
    if (environ == nullptr) return kEmpty;
    return environ;
}

std::uint16_t codeBase() {
    // The paragraph (address / 16) at which a function of the program was loaded, in 16 bits:
    // fixed for the run, different between builds and, with address-space randomisation, between
    // runs.
    const auto address = reinterpret_cast<std::uintptr_t>(&codeBase);
    return static_cast<std::uint16_t>((address >> 4) & 0xFFFFu);
}

}  // namespace platform
