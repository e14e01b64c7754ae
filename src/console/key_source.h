// Keys in: the key events the line editor reads from the keyboard, and the source they come from
// (the platform layer provides the source of the run).
#pragma once

#include <cstdint>

namespace console {

// A key as the keyboard gives it: a character code and a scan code. With a size event, the new
// size of the display instead, and how many rows a taller display brought back into view above
// the text (from its history).
struct KeyEvent {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    int width = 0;
    int height = 0;
    int rowsBack = 0;
};

// What a read of the keyboard gave: a key; the need to wait for the user (the caller shows the
// screen first, then waits); the end of the keyboard; the display's new size (in the event: the
// caller lays the screen out at that size and shows it); the program continued after a stop (the
// caller shows the screen again).
enum class KeyRead : std::uint8_t { Key, Wait, End, Resized, Continued };

// Where keys come from. `waiting` tells whether a key is ready without waiting; `read` gives the
// next key or event without waiting for the user (a key sequence that has begun may still take a
// moment to complete); `wait` blocks until the user types (or something happens to the display)
// and returns false when the keyboard is gone.
class KeySource {
  public:
    virtual bool waiting() = 0;
    virtual KeyRead read(KeyEvent& key) = 0;
    virtual bool wait() = 0;

  protected:
    KeySource() = default;
    KeySource(const KeySource&) = default;
    KeySource& operator=(const KeySource&) = default;
    ~KeySource() = default;
};

}  // namespace console
