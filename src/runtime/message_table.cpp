/*
 * Maps message ids to fixed texts by a linear scan of one constant table; the texts are string
 * literals, so callers may keep the pointers and must not free them.
 */
#include "runtime/message_table.h"

namespace runtime {

namespace {
// The 0xFFFF entry ends the scan and must stay last; the others may stand in any order.
constexpr MessageEntry kTable[] = {
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1039, "Device I/O error"},
    {0x103E, "Input past end of file"},
    {0x1044, "Device unavailable"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0xFFFF, nullptr},
};
}  // namespace

const char* messageText(std::uint16_t id) {
    for (const MessageEntry* e = kTable; e->id != 0xFFFF; ++e) {
        if (e->id == id) return e->text;
    }
    // Also the result for 0xFFFF itself, since the scan stops before comparing it.
    return nullptr;
}

}  // namespace runtime
