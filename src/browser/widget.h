// The page's terminal widget as the display of the run: what the browser's implementation of the
// platform's keyboard needs of it (the terminal side is platform/terminal.h, implemented in
// widget.cpp for the browser).
#pragma once

namespace browser {

// The widget now has width x height cells: followed at the next showing of the screen.
void widgetResized(int width, int height);

}  // namespace browser
