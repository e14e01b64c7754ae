#include "runtime/message_table.h"

#include <gtest/gtest.h>

#include <string>

using namespace runtime;  // NOLINT(google-build-using-namespace)

TEST(MessageTable, LooksUpTextsByIdAndEndsAtFFFF) {
    struct Case {
        std::uint16_t id;
        const char* text;
    };
    const Case cases[] = {
        {0x1005, "Illegal function call"},
        {0x1006, "Overflow"},
        {0x100B, "Division by zero"},
        {0x100D, "Type mismatch"},
        {0x103E, "Input past end of file"},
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
    };
    for (const Case& c : cases) {
        ASSERT_NE(messageText(c.id), nullptr) << std::hex << c.id;
        EXPECT_EQ(std::string(messageText(c.id)), c.text) << std::hex << c.id;
    }
    EXPECT_EQ(messageText(0x1001), nullptr);
    EXPECT_EQ(messageText(0x9000), nullptr);
    EXPECT_EQ(messageText(0xFFFF), nullptr);
    int entries = 0;
    for (const MessageEntry* e = messageTable(); e->id != 0xFFFF; ++e) ++entries;
    EXPECT_EQ(entries, 23);
}
