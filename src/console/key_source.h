// Keys in: the key events the line editor reads and the source they come from (the platform
// layer provides the source of the run).
#pragma once

#include <cstdint>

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
    // Redirected input may offer the bytes it has read ahead, from *readAheadNext up to
    // *readAheadEnd: `read` would return them first, one by one, and the editor takes them
    // straight from there instead, advancing *readAheadNext.
    const std::uint8_t** readAheadNext = nullptr;
    const std::uint8_t* const* readAheadEnd = nullptr;
};
