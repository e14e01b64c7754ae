// The texts of the dialogue, written by the loop's steps and, joined into blocks, by the common
// passes of a batch run.
#pragma once

#include <string_view>

namespace calc {

inline constexpr std::string_view kLengthPrompt = "Fuselage Length (ft) = ";
inline constexpr std::string_view kInletPrompt = "Position of Inlet (ft) = ";
inline constexpr std::string_view kSpeedPrompt = "Aircraft Speed (kts) = ";
inline constexpr std::string_view kResultLabel = "Turbulent Boundary Layer Thickness =";
inline constexpr std::string_view kResultUnit = "in.";
inline constexpr std::string_view kRepeatPrompt = "Calculate Another (Y or N)";

}  // namespace calc
