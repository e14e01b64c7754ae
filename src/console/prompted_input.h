// Prompted input: a prompt, one typed line, its fields converted and held for the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "arith/single.h"
#include "console/field_scanner.h"
#include "console/line_editor.h"

namespace console {

constexpr std::uint8_t kNoQuestionMark = 0x01;
constexpr std::uint8_t kNoLineEnd = 0x02;

// A request in its compact form: a 16-bit count (fields + 1), the flags byte, one byte per field.
struct InputRequest {
    std::string_view prompt;
    const std::uint8_t* compact;  // count low byte, count high byte, flags, field kinds
};

// The state of prompted input: the accepted line and the values converted from it, held until the
// caller has stored them. The top of the run owns it and passes it down; its storage is reused
// from one input to the next.
struct HeldInput {
    LineEditor line;
    std::vector<FieldResult> results;
    std::size_t next = 0;
};

// Shows the prompt and reads one line until its fields convert (a refused line asks again), on
// the screen given, from the lines of the run; fills `held` with the results, which the caller
// stores in order, then calls endInput.
void promptedInput(ScreenConsole& screen, const LineInput& input, const InputRequest& request,
                   HeldInput& held);
void storeSingleField(HeldInput& held, arith::Single& variable);
void storeStringField(HeldInput& held, std::string& variable);
void endInput(HeldInput& held);

}  // namespace console
