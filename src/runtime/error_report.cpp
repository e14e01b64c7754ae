/*
 * Builds the text of a run-time error report from the message table: errorReport joins the error's
 * message with the module name and location, dropping parts as the code reaches each of two
 * thresholds.
 */
#include "runtime/error_report.h"

#include "runtime/message_table.h"

namespace runtime {

namespace {
constexpr std::uint16_t kFirstWithoutIn = 0x9400;
constexpr std::uint16_t kFirstWithoutLocation = 0x9800;
constexpr std::string_view kLineEnd = "\r\n";

// Highest digit first, with leading zeros kept: 0x2F gives "002F".
void appendHex4(std::string& out, std::uint16_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}
}  // namespace

const char* errorMessageText(std::uint16_t code) {
    if (const char* text = messageText(messageIdOf(code))) return text;
    return messageText(kMsgUnprintable);
}

std::string locationText(std::uint16_t codeBase, std::uint16_t step) {
    std::string out;
    appendHex4(out, codeBase);
    out += ':';
    appendHex4(out, step);
    return out;
}

std::string errorReport(std::uint16_t code, std::string_view moduleName, std::uint16_t codeBase,
                        std::uint16_t step) {
    std::string out(kLineEnd);
    out += errorMessageText(code);
    if (code < kFirstWithoutLocation) {
        // The fragments are appended without a null check, so the table must keep their ids: a
        // null pointer may not be appended to a std::string.
        if (code < kFirstWithoutIn) out += messageText(kMsgIn);
        out += messageText(kMsgModule);
        out += moduleName;
        out += messageText(kMsgAtAddress);
        out += locationText(codeBase, step);
    }
    out += kLineEnd;
    return out;
}

}  // namespace runtime
