// Redirected input for tests: bytes given in advance, offered as a line source in blocks of a
// chosen size (the whole input as one block unless told).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/line_source.h"

class TestLineSource final : public console::LineSource {
  public:
    explicit TestLineSource(std::string bytes = {}, std::size_t blockSize = SIZE_MAX)
        : bytes_(std::move(bytes)), blockSize_(blockSize) {}

    bool refill() override {
        ++refills_;
        if (offset_ == bytes_.size()) return false;
        const std::size_t count = std::min(blockSize_, bytes_.size() - offset_);
        next = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + offset_;
        end = next + count;
        offset_ += count;
        return true;
    }

    // The bytes taken by the reader so far.
    std::size_t taken() const { return offset_ - static_cast<std::size_t>(end - next); }
    int refills() const { return refills_; }

  private:
    std::string bytes_;
    std::size_t blockSize_;
    std::size_t offset_ = 0;
    int refills_ = 0;
};
