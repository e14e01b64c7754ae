// Keys in: the key events the line editor reads from the keyboard, and the source they come from
// (the platform layer provides the source of the run).
#pragma once

#include <cstdint>

namespace console {

// A key as the keyboard gives it: a character code and a scan code.
struct KeyEvent {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
};

// What a read of the keyboard gave: a key, the need to wait for the user (the caller shows the
// screen first, then waits), or the end of the keyboard.
enum class KeyRead : std::uint8_t { Key, Wait, End };

// Where keys come from. `waiting` tells whether a key is ready without waiting; `read` gives the
// next key without waiting for the user (a key sequence that has begun may still take a moment
// to complete); `wait` blocks until the user types and returns false when the keyboard is gone.
struct KeySource {
    bool (*waiting)(void* context) = nullptr;
    KeyRead (*read)(void* context, KeyEvent& key) = nullptr;
    bool (*wait)(void* context) = nullptr;
    void* context = nullptr;
};

}  // namespace console
