// aerocalc: the turbulent boundary layer thickness at an air inlet.
#include "app/command_line.h"
#include "app/posix_platform.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
    if (const auto answered = app::answerCommandLine(argc, argv)) return *answered;
    // The terminal's platform; another main wires another one in.
    app::PosixPlatform posix;
    return app::startUp(posix);
}
