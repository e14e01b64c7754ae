// The command line of the program: the usual two options of every command, answered before
// the run.
#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

constexpr const char* kUsage =
    "Usage: aerocalc [--help | --version]\n"
    "\n"
    "Asks for a fuselage length (ft), the position of an air inlet along it (ft) and an\n"
    "airspeed (kts), prints the turbulent boundary layer thickness at the inlet (in.), and asks\n"
    "\"Calculate Another (Y or N)?\" until the answer is not Y.\n"
    "\n"
    "Batch use: with standard input redirected the answers are read from it, one per line, and\n"
    "with standard output redirected the dialogue goes to it:\n"
    "  aerocalc < answers.txt > results.txt\n"
    "A carriage return ends each line and a line feed is ignored; a file with LF line ends\n"
    "is given CRs on the way:\n"
    "  sed 's/$/\\r/' answers.txt | aerocalc > results.txt\n"
    "\n"
    "Environment:\n"
    "  NO87=      software floating point; a value after the = is printed at start\n"
    "  NO_COLOR   (set and not empty) the terminal keeps its own colours\n"
    "  TERM       the terminal, whose capabilities are read from its terminfo entry\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "More in the manual: man aerocalc\n";

// Writes the text to standard output; the exit status says whether it got there, and a text
// that did not get there is reported on standard error.
int writeOut(const char* text) {
    errno = 0;
    const bool written = std::fputs(text, stdout) >= 0;
    if (std::fflush(stdout) == 0 && written) return 0;
    const int error = errno;
    std::fprintf(stderr, "aerocalc: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write failed");
    return 1;
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    // The calculator takes no arguments; of the usual two of every command, the first given
    // decides, and anything else is ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return writeOut(kUsage);
        if (std::strcmp(argv[i], "--version") == 0) return writeOut("aerocalc " AEROCALC_VERSION "\n");
    }
    return std::nullopt;
}

}  // namespace app
