// The system as the browser build's run time sees it: the environment is the host's (node's, or
// what the page gives), there are no signals, and the code base is where the program's data lies.
#include "browser/system.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "browser/widget.h"
#include "platform/std_streams.h"

// NOLINTNEXTLINE(readability-redundant-declaration,readability-identifier-naming): the C library's own
extern char** environ;

namespace browser {

namespace {

constexpr int kInternalFailureExitCode = 70;

[[noreturn]] void endForFailure(const char* line) {
    giveBackWidgetForEnd();
    platform::writeStderr(line);
    std::_Exit(kInternalFailureExitCode);
}

void onOutOfMemory() { endForFailure("aerocalc: out of memory\n"); }
void onTerminate() { endForFailure("aerocalc: internal failure\n"); }

}  // namespace

Version systemVersion() { return {5, 0}; }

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

void installFailureHandlers() {
    std::set_new_handler(onOutOfMemory);
    std::set_terminate(onTerminate);
}

}  // namespace browser
