#include "runtime/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "calc/calc_loop.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace calc;     // NOLINT(google-build-using-namespace)

TEST(ErrorReport, LayoutOfEachKindOfMessage) {
    struct Case {
        std::uint16_t code;
        std::uint16_t base;
        std::uint16_t step;
        const char* report;
    };
    const Case cases[] = {
        // an error number with its own text, with the location
        {11, 0x1A2B, 0x00EA, "\r\nDivision by zero in module AEROCALC at address 1A2B:00EA\r\n"},
        {62, 0xF00D, 0x00AB, "\r\nInput past end of file in module AEROCALC at address F00D:00AB\r\n"},
        {5, 0x0000, 0x00E7, "\r\nIllegal function call in module AEROCALC at address 0000:00E7\r\n"},
        // an error number without text of its own
        {1, 0x00AF, 0x0005, "\r\nUnprintable error in module AEROCALC at address 00AF:0005\r\n"},
        {255, 0xFFFF, 0xFFFF, "\r\nUnprintable error in module AEROCALC at address FFFF:FFFF\r\n"},
        // other messages with a location: " in " only below 0x9400, "module " follows directly
        {0x93FF, 0x1234, 0x0059, "\r\nUnprintable error in module AEROCALC at address 1234:0059\r\n"},
        {0x9400, 0x1234, 0x0059, "\r\nUnprintable errormodule AEROCALC at address 1234:0059\r\n"},
        {0x97FF, 0x1234, 0x0059, "\r\nUnprintable errormodule AEROCALC at address 1234:0059\r\n"},
        // start-up errors: no location
        {0x9800, 0x1234, 0x0059, "\r\nRequires DOS 2.10 or later\r\n"},
        {0x9801, 0x1234, 0x0059, "\r\nUnprintable error\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorReport(c.code, kModuleName, c.base, c.step), c.report) << std::hex << c.code;
    }
}

TEST(ErrorReport, MessageTextOfACode) {
    struct Case {
        std::uint16_t code;
        const char* text;
    };
    const Case cases[] = {
        {6, "Overflow"},
        {13, "Type mismatch"},
        {24, "Device timeout"},
        {25, "Device fault"},
        {27, "Out of paper"},
        {57, "Device I/O error"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {0, "Unprintable error"},
        {2, "Unprintable error"},
        // a code with an upper byte is itself the message id
        {0x800D, "*Break*"},
        {0x8007, "Hit any key to return to system"},
        {0x1006, "Overflow"},
        {0x9000, "Unprintable error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(errorMessageText(c.code), c.text) << std::hex << c.code;
}
