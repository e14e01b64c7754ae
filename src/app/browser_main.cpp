// aerocalc in the browser and under node: the WebAssembly build's entry, which wires the
// browser's platform in.
#include "app/browser_platform.h"
#include "app/command_line.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
    if (const auto answered = app::answerCommandLine(argc, argv)) return *answered;
    app::BrowserPlatform browser;
    return app::startUp(browser);
}
