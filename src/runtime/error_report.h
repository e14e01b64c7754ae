// The text of a run-time error report, as the bytes written to the console output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The message text of an error code: an error number n (upper byte 0) stands for the message
// 0x1000 + n, any other code is itself the message id; a code without text has the text of
// "Unprintable error".
const char* errorMessageText(std::uint16_t code);

// A location: four upper-case hexadecimal digits of the code base, ":", four of the step.
std::string locationText(std::uint16_t codeBase, std::uint16_t step);

// The whole report: a line end, the message text, then (below 0x9800 only) " in " (left out from
// 0x9400 on), "module ", the module name, " at address " and the location, and a line end.
std::string errorReport(std::uint16_t code, std::string_view moduleName, std::uint16_t codeBase,
                        std::uint16_t step);

}  // namespace runtime
