// The page's terminal widget as the display of the run: the screen model rendered with the
// terminal renderer for an xterm-compatible widget (its sequences known without a database),
// written through the host. Without a widget (node, the page's batch worker) the screen lives in
// memory only and standard input and output are the streams.
#pragma once

#include <string_view>

#include "console/screen_console.h"
#include "console/screen_output.h"

namespace browser {

// Opens the display: the widget at its size, or (without one) both streams redirected.
console::DisplayInfo openWidget();

// Brings the widget in line with the model (at the widget's size, taken first).
void presentOnWidget(const console::ScreenConsole& screen);

// The widget as the console's display: present() is presentOnWidget.
console::Display& widgetDisplay();

// The one give-back of the end: the screen's text kept in the widget's own colours, the cursor
// below the last output. Nothing when never opened or given back already.
void giveBackWidget(const console::ScreenConsole& screen);
// The give-back of a failure (out of memory): from what the renderer last showed.
void giveBackWidgetForEnd();

// The system's console output (the report, "*Break*", the end prompt): the model follows the
// bytes, and the widget shows them at once.
void widgetSystemOutput(console::ScreenConsole& screen, std::string_view bytes);

// The widget now has width x height cells: the renderer takes the size before it renders again
// (the screen follows when the core takes the size event).
void widgetResized(int width, int height);
// The core has taken the size event of the last resize.
void widgetSizeTaken();

}  // namespace browser
