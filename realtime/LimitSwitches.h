#pragma once
// Where the simulated axes' limit switches stand, shared by the simulated instrument and the
// simulated boards so that both stop a stage at the same place.

namespace tavrin {

// The switches of a motor not named in the file stand this fraction of the travel outside its
// software limits, so that a stage can overrun a limit a little but never leave its travel.
inline constexpr double kLimitSwitchMargin = 0.01;

// Where the motor's limit switches stand by default, in motor units; false for a motor that
// has none (the index axis turns through its limits).
bool DefaultLimitSwitches(int motor, double& low, double& high);

}  // namespace tavrin
