// Prompted input: the prompt, one typed line read with the line editor, its fields converted by
// the field scanner and held until the caller has stored them.
#include "console/prompted_input.h"

#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "console/field_scanner.h"
#include "console/line_editor.h"
#include "console/screen_console.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

namespace console {

namespace {

// The accepted line and its results, kept from one input to the next so that their storage is
// reused.
struct HeldInput {
    LineEditor line;
    std::vector<FieldResult> results;
    std::size_t next = 0;
};

// At namespace scope: taken four times a pass, it is there from the start, with no check of a
// first use.
HeldInput gHeldInput;

HeldInput& heldInput() { return gHeldInput; }

const FieldResult& takeResult(FieldKind kind) {
    HeldInput& input = heldInput();
    if (input.next >= input.results.size() || input.results[input.next].kind != kind) {
        throw std::logic_error("prompted input: store out of order");
    }
    return input.results[input.next++];
}

}  // namespace

void promptedInput(ScreenConsole& screen, const LineInput& input, const InputRequest& request) {
    const std::uint8_t* compact = request.compact;
    const unsigned count = compact[0] | (static_cast<unsigned>(compact[1]) << 8);
    const std::uint8_t flags = compact[2];
    const std::span<const std::uint8_t> kinds(compact + 3, count > 0 ? count - 1 : 0);

    HeldInput& held = heldInput();
    held.results.clear();
    held.next = 0;
    for (;;) {
        putText(screen, request.prompt);
        if ((flags & kNoQuestionMark) == 0) {
            putChar(screen, '?');
            putChar(screen, ' ');
        }
        readLineInto(screen, input, held.line);
        if ((flags & kNoLineEnd) == 0) endInputLine(screen);

        const LineScan scan = scanLine(held.line.view(), kinds, held.results, runtime::setErrorTrap);
        if (scan.verdict == LineVerdict::Accepted) return;

        // Refused: the results are gone, the caller's variables untouched.
        held.results.clear();
        if (scan.verdict == LineVerdict::ConversionError) {
            lineEnd(screen);
            putMessage(screen, scan.errorCode);
        }
        lineEnd(screen);
        putMessage(screen, runtime::kMsgRedoFromStart);
        lineEnd(screen);
    }
}

void storeSingleField(arith::Single& variable) { variable = takeResult(FieldKind::SingleField).value; }

void storeStringField(std::string& variable) {
    const FieldResult& result = takeResult(FieldKind::StringField);
    // The same length as before (the common case) leaves the string's length alone.
    variable.resize(result.textLength);
    if (result.textLength != 0)
        std::memcpy(variable.data(), heldInput().line.text + result.textBegin, result.textLength);
}

void endInput() {
    HeldInput& input = heldInput();
    input.results.clear();
    input.next = 0;
}

}  // namespace console
