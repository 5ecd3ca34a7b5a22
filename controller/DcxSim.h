#pragma once
// DCXSIM.INI: how the simulated motion-controller boards are set up and which faults they
// carry, so that operators, demonstrations and tests can change them without rebuilding.
// Every key is optional; a missing file gives healthy boards.

#include <string>

#include "controller/SimulatedBoards.h"

namespace tavrin {

inline constexpr const char* kDcxSimFileName = "DCXSIM.INI";

// Reads the file into description; false with error set to the message when a value is bad, a
// key unknown or a fault list names a motor beyond motorCount (the motors of the motor table).
// A missing file leaves the defaults.
bool DcxSimRead(const std::string& path, int motorCount, SimDescription& description,
                std::string& error);

// DcxSimRead on the program directory's file; a bad value is shown and sets ErrorFlag.
[[nodiscard]] bool DcxSimLoad(SimDescription& description);

}  // namespace tavrin
