// The command line of the program: --help and --version, answered on standard output.
#pragma once

#include <optional>

namespace app {

// The exit status when the command line asks for the usage or the version (written to standard
// output); nothing when the run is to start.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace app
