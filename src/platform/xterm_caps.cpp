// The sequences of the xterm family and the scrolling region's sequence: no terminfo library,
// so that a display without a database (the page's terminal widget) uses them as they are.
#include <string>

#include "platform/terminal_caps.h"

namespace platform {

TerminalCaps xtermCaps(bool noColour) {
    TerminalCaps caps;
    caps.palette = true;
    caps.colour = !noColour;
    if (caps.colour) {
        for (int n = 0; n < 8; ++n) {
            caps.foreground[n] = "\x1b[3" + std::to_string(n) + "m";
            caps.background[n] = "\x1b[4" + std::to_string(n) + "m";
            caps.foreground[n + 8] = "\x1b[9" + std::to_string(n) + "m";
            caps.background[n + 8] = "\x1b[10" + std::to_string(n) + "m";
        }
    }
    caps.resetAttributes = "\x1b[0m";
    caps.hideCursor = "\x1b[?25l";
    caps.showCursor = "\x1b[?25h";
    caps.shapeSequence = true;
    caps.insertCursor = "\x1b[2 q";
    caps.normalCursor = "\x1b[4 q";
    caps.shapeReset = "\x1b[0 q";
    caps.bell = "\a";
    caps.scrollRegion = true;
    caps.backgroundErase = true;
    caps.keypadTransmit = "\x1b[?1h\x1b=";
    caps.keypadLocal = "\x1b[?1l\x1b>";
    return caps;
}

void appendScrollRegion(const TerminalCaps& caps, int top, int bottom, std::string& out) {
    if (!caps.scrollRegion) return;
    if (caps.formatRegion != nullptr) {
        caps.formatRegion(caps.regionFormat, top, bottom, out);
        return;
    }
    out += "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}

}  // namespace platform
