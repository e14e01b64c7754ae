// The system as the browser build's run time sees it.
#pragma once

#include <cstdint>

namespace browser {

// The system version the run time reports.
struct Version {
    int major;
    int minor;
};
Version systemVersion();

// The host's environment (node's, or what the page gives), ending with nullptr.
const char* const* processEnvironment();

// The code base shown in error reports: the same for every run of one build.
std::uint16_t codeBase();

// Running out of memory, anywhere in the run: the widget given back, one line on standard error,
// exit code 70 (an internal failure); also a failure without an exception the run could report.
void installFailureHandlers();

}  // namespace browser
