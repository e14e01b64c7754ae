// Start-up, the end sequence and the report of a run-time error.
#pragma once

#include <cstdint>

#include "app/platform.h"

namespace app {

// Prepares the run in order on the platform given and runs the calculation loop; returns the exit code once
// the end sequence has run: 0 on every way out of the program (normal end, run-time error, break). Only a
// fault of the program itself (an exception that is no run-time error) ends with 70, after the
// terminal has been given back, so that it is never reported as success.
int startUp(Platform& platform);

}  // namespace app
