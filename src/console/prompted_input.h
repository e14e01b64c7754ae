// Prompted input: a prompt, one typed line, its fields converted and held for the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arith/single.h"
#include "console/field_scanner.h"

constexpr std::uint8_t kNoQuestionMark = 0x01;
constexpr std::uint8_t kNoLineEnd = 0x02;

// A request in its compact form: a 16-bit count (fields + 1), the flags byte, one byte per field.
struct InputRequest {
    std::string_view prompt;
    const std::uint8_t* compact;  // count low byte, count high byte, flags, field kinds
};

void promptedInput(const InputRequest& request);
void storeSingleField(Single& variable);
void storeStringField(std::string& variable);
void endInput();

struct ScreenConsole;
struct KeySource;

// promptedInput on a given screen and key source; the one above uses theScreen() and
// theKeySource().
void promptedInput(ScreenConsole& screen, const KeySource& keys, const InputRequest& request);
