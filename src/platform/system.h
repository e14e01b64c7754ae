// What the run time asks of the operating system.
#pragma once

#include <cstdint>

namespace platform {

struct SystemVersion {
    int major;
    int minor;
};

// The system version as the run time sees it (a modern system reports 2.10 or later).
SystemVersion systemVersion();

// The environment of the process, entries "NAME=value" in order, ending with nullptr.
const char* const* processEnvironment();

// The code base shown in error reports: derived from where the program's code was loaded; the
// same for the whole run.
std::uint16_t codeBase();

}  // namespace platform
