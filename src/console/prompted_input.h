// Prompted input: a prompt, one typed line, its fields converted and held for the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arith/single.h"
#include "console/field_scanner.h"

namespace console {

constexpr std::uint8_t kNoQuestionMark = 0x01;
constexpr std::uint8_t kNoLineEnd = 0x02;

// A request in its compact form: a 16-bit count (fields + 1), the flags byte, one byte per field.
struct InputRequest {
    std::string_view prompt;
    const std::uint8_t* compact;  // count low byte, count high byte, flags, field kinds
};

struct ScreenConsole;
struct LineInput;

// Shows the prompt and reads one line until its fields convert (a refused line asks again), on
// the screen given, from the lines of the run; holds the results until the caller stores them, in
// order, then calls endInput.
void promptedInput(ScreenConsole& screen, const LineInput& input, const InputRequest& request);
void storeSingleField(arith::Single& variable);
void storeStringField(std::string& variable);
void endInput();

}  // namespace console
