// Every message text the system can show, looked up by a 16-bit id.
#pragma once

#include <cstdint>
#include <string_view>

namespace runtime {

struct MessageEntry {
    std::uint16_t id;
    const char* text;  // nullptr only for the 0xFFFF end entry
};

// Scans the table in order; returns the text of the first entry with this id, or nullptr.
const char* messageText(std::uint16_t id);

// The message of a code: an error number n (upper byte 0) stands for the message 0x1000 + n, any
// other code is itself the message id.
constexpr std::uint16_t messageIdOf(std::uint16_t code) {
    return (code >> 8) == 0 ? static_cast<std::uint16_t>(0x1000 + code) : code;
}

constexpr std::uint16_t kMsgRedoFromStart = 0x8000;
constexpr std::uint16_t kMsgHitAnyKey = 0x8007;
constexpr std::uint16_t kMsgIn = 0x8008;
constexpr std::uint16_t kMsgOf = 0x8009;
constexpr std::uint16_t kMsgLine = 0x800A;
constexpr std::uint16_t kMsgModule = 0x800B;
constexpr std::uint16_t kMsgAtAddress = 0x800C;
constexpr std::uint16_t kMsgBreak = 0x800D;
constexpr std::uint16_t kMsgRequiresVersion = 0x9800;
constexpr std::uint16_t kMsgUnprintable = 0x10FF;

}  // namespace runtime
