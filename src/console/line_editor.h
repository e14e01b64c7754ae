// The line editor: one line of text read from key events, echoed and edited on the screen console.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen_console.h"

constexpr int kMaxLineLength = 255;
constexpr int kTypeAheadBatch = 16;
constexpr int kTabStop = 8;
constexpr int kKeyLegendWidth = 8;

// A key as the keyboard gives it: a character code and a scan code.
struct KeyEvent {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
};

// Where keys come from. `waiting` tells whether a key is ready without blocking (keyboard input
// only); `read` blocks for the next key and returns false at the end of redirected input.
struct KeySource {
    bool (*waiting)(void* context) = nullptr;
    bool (*read)(void* context, KeyEvent& key) = nullptr;
    void* context = nullptr;
    bool redirected = false;  // bytes of redirected standard input, not keyboard keys
};

// Reads one line; returns only at Enter. A break ends the program through breakProgram, the end
// of redirected input raises run-time error 62.
std::string readLine(ScreenConsole& screen, const KeySource& keys);

// The function-key line persists across lines for the whole run.
bool keyLineShown();
void resetLineEditorState();  // for tests

// The key source of the run (the platform layer installs it at start-up).
KeySource& theKeySource();
