// Raising run-time errors, and the step location they are reported at.
#pragma once

#include <cstdint>

namespace runtime {

// The one exception type of a raised run-time error. It unwinds to prompted input while a typed
// field converts (the error trap), otherwise to the top of the program, where the report and the
// end sequence run.
struct RunTimeError {
    std::uint16_t code;  // an error number 1..255, or a message id 0x9000 and above
};

// The end of the program by `endProgram` (code 0) or `breakProgram` (code 0x800D); unwinds to the
// end sequence at the top.
struct ProgramEnd {
    std::uint16_t code;
};

// The run-time error numbers the program raises; the message of error n is the message table's
// entry 0x1000 + n.
constexpr std::uint16_t kErrorIllegalFunctionCall = 5;
constexpr std::uint16_t kErrorOverflow = 6;
constexpr std::uint16_t kErrorDivisionByZero = 11;
constexpr std::uint16_t kErrorTypeMismatch = 13;
constexpr std::uint16_t kErrorDeviceTimeout = 24;
constexpr std::uint16_t kErrorDeviceFault = 25;
constexpr std::uint16_t kErrorDeviceIoError = 57;
constexpr std::uint16_t kErrorInputPastEndOfFile = 62;
constexpr std::uint16_t kErrorDeviceUnavailable = 68;
constexpr std::uint16_t kErrorPermissionDenied = 70;
constexpr std::uint16_t kErrorDiskNotReady = 71;
constexpr std::uint16_t kErrorDiskMediaError = 72;

[[noreturn]] void raiseRunTimeError(std::uint16_t code);

// The end of the program: the normal end (the reply that asks for no other pass) and the break
// typed at the keyboard. Both are plain throws; whoever catches them at the top runs the end.
[[noreturn]] void endProgram();
[[noreturn]] void breakProgram();

// The step of the calculation loop that is running; shown in error reports. Set a dozen times a
// pass, so the setting is inline.
namespace detail {
inline std::uint16_t gStepLocation = 0;
}  // namespace detail
inline void setStepLocation(std::uint16_t location) { detail::gStepLocation = location; }
inline std::uint16_t stepLocation() { return detail::gStepLocation; }

}  // namespace runtime
