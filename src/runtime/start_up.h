// Start-up, the end sequence and the report of a run-time error.
#pragma once

#include <cstdint>

#include "platform/system.h"

// Prepares the run in order and runs the calculation loop; returns the exit code (always 0) once
// the end sequence has run.
int startUp(SystemVersion version);

[[noreturn]] void endProgram();
[[noreturn]] void breakProgram();

// The code of the error that is ending the program (0 while running and at a normal end).
std::uint16_t currentErrorCode();
