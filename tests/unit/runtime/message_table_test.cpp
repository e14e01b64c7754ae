// The texts the program shows: every run-time error it can raise gives its report through the
// report function, an unknown code gives "Unprintable error", and the messages of the dialogue
// and the end have their texts.
#include "runtime/message_table.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/error_report.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)

namespace {

// Shown as 2B3C:00EA, four upper-case hex digits each. The step's leading zeros check the padding,
// and the letters in both check the case.
constexpr std::uint16_t kBase = 0x2B3C;
constexpr std::uint16_t kStep = 0x00EA;

// Spells the address out instead of formatting kBase and kStep, so the expected text doesn't
// depend on number formatting. Change either constant and this string must change too.
std::string reportWithLocation(const char* text) {
    return std::string("\r\n") + text + " in module AEROCALC at address 2B3C:00EA\r\n";
}

TEST(Messages, EveryErrorTheProgramRaisesHasItsReport) {
    struct Case {
        std::uint16_t code;
        const char* text;
    };
    const Case cases[] = {
        {kErrorIllegalFunctionCall, "Illegal function call"},
        {kErrorOverflow, "Overflow"},
        {kErrorDivisionByZero, "Division by zero"},
        {kErrorTypeMismatch, "Type mismatch"},
        {kErrorDeviceTimeout, "Device timeout"},
        {kErrorDeviceFault, "Device fault"},
        {kErrorDeviceIoError, "Device I/O error"},
        {kErrorInputPastEndOfFile, "Input past end of file"},
        {kErrorDeviceUnavailable, "Device unavailable"},
        {kErrorPermissionDenied, "Permission denied"},
        {kErrorDiskNotReady, "Disk not ready"},
        {kErrorDiskMediaError, "Disk-media error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorReport(c.code, "AEROCALC", kBase, kStep), reportWithLocation(c.text)) << c.code;
    }
    // The start-up error has no location.
    EXPECT_EQ(errorReport(kMsgRequiresVersion, "AEROCALC", kBase, kStep),
              "\r\nRequires DOS 2.10 or later\r\n");
}

TEST(Messages, AnUnknownCodeIsAnUnprintableError) {
    // All lie below 0x9400, so the fallback text is still followed by " in module" and the
    // address.
    constexpr std::uint16_t kUnknown[] = {0, 1, 2, 100, 254, 255};
    for (const std::uint16_t code : kUnknown) {
        EXPECT_EQ(errorReport(code, "AEROCALC", kBase, kStep), reportWithLocation("Unprintable error"))
            << code;
    }
    // A start-up code keeps its layout without a location even when its text is unknown, so
    // reportWithLocation doesn't fit here.
    EXPECT_EQ(errorReport(0x9801, "AEROCALC", kBase, kStep), "\r\nUnprintable error\r\n");
}

TEST(Messages, TheDialogueAndTheEndHaveTheirTexts) {
    struct Case {
        std::uint16_t id;
        const char* text;
    };
    const Case cases[] = {
        {kMsgRedoFromStart, "Redo from start"},
        {kMsgHitAnyKey, "Hit any key to return to system"},
        {kMsgBreak, "*Break*"},
    };
    for (const Case& c : cases) {
        // A missing text ends the whole test here, leaving the later ids unchecked.
        ASSERT_NE(messageText(c.id), nullptr) << std::hex << c.id;
        EXPECT_STREQ(messageText(c.id), c.text) << std::hex << c.id;
    }
    // The lookup itself answers an unknown id with null; the "Unprintable error" fallback appears
    // only in the report. Id 0x1001 has the form of 0x1006, the id of Overflow, error 6.
    EXPECT_EQ(messageText(0x1001), nullptr);
    EXPECT_EQ(messageText(0xFFFF), nullptr);
}

}  // namespace
