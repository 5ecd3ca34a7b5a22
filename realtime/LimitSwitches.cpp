#include "realtime/LimitSwitches.h"

#include "config/data/Settings.h"
#include "config/data/Tables.h"

namespace tavrin {

bool DefaultLimitSwitches(int motor, double& low, double& high) {
  if (motor < 1 || motor > 13) return false;
  if (IsWMotor(motor)) return false;
  const MotorEntry& e = Tables().MotorTable[static_cast<std::size_t>(motor)];
  const double range = static_cast<double>(e.MotorHighLimit) - e.MotorLowLimit;
  if (!(range > 0)) return false;
  low = e.MotorLowLimit - kLimitSwitchMargin * range;
  high = e.MotorHighLimit + kLimitSwitchMargin * range;
  return true;
}

}  // namespace tavrin
