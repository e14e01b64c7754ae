// A line source: redirected standard input, read as lines of bytes rather than as keys (as
// line-reading libraries take their non-terminal path, chosen once at start-up).
#pragma once

#include <cstdint>

namespace console {

// The bytes read ahead are the window [next, end): a reader takes bytes straight from it by
// advancing `next`; refill() reads the next block into the window once it is used up (like a
// stream buffer's get area and its underflow).
class LineSource {
  public:
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;

    // Reads the next block into the window; false at the end of the input (the window stays
    // empty).
    virtual bool refill() = 0;

  protected:
    LineSource() = default;
    LineSource(const LineSource&) = default;
    LineSource& operator=(const LineSource&) = default;
    ~LineSource() = default;
};

}  // namespace console
