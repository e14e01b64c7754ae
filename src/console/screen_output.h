// Screen out: where the console's output goes. The display shows the screen model; redirected
// standard output is a stream of bytes.
#pragma once

#include <cstddef>

namespace console {

class ScreenConsole;

// The display: brings what the user sees in line with the screen model. Prompted input calls it
// before every wait for the user.
class Display {
  public:
    virtual void present(const ScreenConsole& screen) = 0;

  protected:
    Display() = default;
    Display(const Display&) = default;
    Display& operator=(const Display&) = default;
    ~Display() = default;
};

// Redirected standard output: the free part of its buffer is the window [next, end), which the
// console fills directly; bytes that do not fit go through write() (like a stream buffer's put
// area and its overflow).
class OutputStream {
  public:
    char* next = nullptr;
    char* end = nullptr;

    virtual void write(const char* bytes, std::size_t count) = 0;

  protected:
    OutputStream() = default;
    OutputStream(const OutputStream&) = default;
    OutputStream& operator=(const OutputStream&) = default;
    ~OutputStream() = default;
};

}  // namespace console
