// What the fuzz targets that read lines through readLine share: the fuzz data as the lines of the
// run (redirected bytes as a line source, or keyboard keys of three bytes each: character code,
// scan code, and in bit 0 of the third whether the key was typed ahead of the previous one), and
// the screen invariants checked whenever a key or a block of bytes is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>

#include "console/line_editor.h"
#include "console/line_source.h"
#include "console/screen_console.h"

namespace fuzz_keys {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next;  // the next unread byte
    bool keyboard;
    bool echo;
    const console::ScreenConsole* screen =
        nullptr;  // the screen the lines are read on, where the target has its own
};

// The cursor on the screen and off the key line; with the echo shown, the wrap fix keeps it on
// its row.
inline void checkScreen(const console::ScreenConsole& s, bool echo) {
    check(s.cursorRow() >= 1 && s.cursorRow() < s.height());
    check(s.cursorColumn() >= 1 && s.cursorColumn() <= s.width() + 1);
    check(s.cells().size() == static_cast<std::size_t>(s.width()) * s.height());
    if (echo) check(s.cursorColumn() <= s.width());
}

inline bool keyWaiting(void* context) {
    const Input& in = *static_cast<const Input*>(context);
    return in.next + 2 < in.size && (in.data[in.next + 2] & 1u) != 0;
}

// The next key of the input; false once it is used up.
inline bool takeKey(Input& in, console::KeyEvent& key) {
    if (in.keyboard) {
        if (in.next + 2 >= in.size) return false;
        key = console::KeyEvent{in.data[in.next], in.data[in.next + 1]};
        in.next += 3;
        return true;
    }
    if (in.next >= in.size) return false;
    key = console::KeyEvent{in.data[in.next++], 0};
    return true;
}

inline bool usedUp(const Input& in) { return in.next + (in.keyboard ? 2 : 0) >= in.size; }

// The keys of the input; `onRead` (the target's checks) runs before every key is taken.
template <void (*onRead)(Input&)>
class Keys final : public console::KeySource {
  public:
    explicit Keys(Input& in) : in_(in) {}
    bool waiting() override { return keyWaiting(&in_); }
    console::KeyRead read(console::KeyEvent& key) override {
        onRead(in_);
        return takeKey(in_, key) ? console::KeyRead::Key : console::KeyRead::End;
    }
    bool wait() override { return false; }

  private:
    Input& in_;
};

// The redirected bytes of the input as a line source, `blockSize` bytes at a time; `onRead` runs
// before every block is read.
template <void (*onRead)(Input&)>
class Lines final : public console::LineSource {
  public:
    Lines(Input& in, std::size_t blockSize) : in_(in), blockSize_(blockSize) {}
    bool refill() override {
        onRead(in_);
        if (in_.next >= in_.size) return false;
        const std::size_t count = std::min(blockSize_, in_.size - in_.next);
        next = in_.data + in_.next;
        end = next + count;
        in_.next += count;
        return true;
    }

  private:
    Input& in_;
    std::size_t blockSize_;
};

}  // namespace fuzz_keys
