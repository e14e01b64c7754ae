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

const FieldResult& takeResult(HeldInput& input, FieldKind kind) {
    if (input.next >= input.results.size() || input.results[input.next].kind != kind) {
        throw std::logic_error("prompted input: store out of order");
    }
    return input.results[input.next++];
}

}  // namespace

void promptedInput(ScreenConsole& screen, const LineInput& input, const InputRequest& request,
                   HeldInput& held) {
    const std::uint8_t* compact = request.compact;
    const unsigned count = compact[0] | (static_cast<unsigned>(compact[1]) << 8);
    const std::uint8_t flags = compact[2];
    const std::span<const std::uint8_t> kinds(compact + 3, count > 0 ? count - 1 : 0);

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

        const LineScan scan = scanLine(held.line.view(), kinds, held.results);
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

void storeSingleField(HeldInput& held, arith::Single& variable) {
    variable = takeResult(held, FieldKind::SingleField).value;
}

void storeStringField(HeldInput& held, std::string& variable) {
    const FieldResult& result = takeResult(held, FieldKind::StringField);
    // The same length as before (the common case) leaves the string's length alone.
    variable.resize(result.textLength);
    if (result.textLength != 0)
        std::memcpy(variable.data(), held.line.text + result.textBegin, result.textLength);
}

void endInput(HeldInput& held) {
    held.results.clear();
    held.next = 0;
}

}  // namespace console
