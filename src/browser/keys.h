// The keyboard of the browser build: the widget's keys and its changes of size as the line
// editor's key source, or, without the widget, the lines of standard input.
#pragma once

#include "console/line_editor.h"
#include "console/screen_console.h"
#include "console/screen_output.h"

namespace browser {

// The lines of the run, chosen once: the widget's keys, or redirected standard input.
console::LineInput openWidgetLines(const console::ScreenConsole& screen, console::Display* display);

// Empties the keyboard: keys typed ahead and any partial key sequence.
void flushWidgetKeys();

// The end prompt's wait for one key (the screen shown while it waits); at once without a widget.
void waitForAnyWidgetKey(const console::ScreenConsole& screen);

}  // namespace browser
