// What the browser platform asks of its host, the JavaScript around the program (host.js): the
// page's terminal widget, its keys and its size; or, without a widget (node, the page's batch
// worker), standard input and output as plain streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace browser {

// Whether the program runs in the page's terminal widget (else its streams are files).
bool hostHasWidget();

// The widget's size in cells.
void hostWidgetSize(int& width, int& height);

// Sends bytes (UTF-8 and control sequences) to the widget.
void hostWrite(const char* bytes, std::size_t count);

// Waits until the widget has news (keys typed, a new size) and hands it in through the entry
// points of browser_keys.h; returns false when the page has closed the keyboard. The one wait of
// the program: the wasm stack is unwound and rewound around it (Asyncify).
bool hostWaitForInput();

}  // namespace browser
