#pragma once
// Shared steps of the motion-controller procedures. Internal to controller/.

#include <cstdint>
#include <exception>
#include <string>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "controller/Brevik.h"
#include "controller/DeviceLibrary.h"
#include "shell/IO.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin::dcx {

inline int MotorCount() {
  return Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
}
inline bool IsStage(int motor) {
  return motor > Ini().NumberOfTunableSpecs;
}
inline MotionLibrary& Lib() {
  return *Devices().Motion;
}
MotorEntry& Motor(int motor);

// Switches the Faraday output on when board 0 is open; says nothing otherwise, since there is
// then no cup to move. Leaves ErrorFlag as it was.
void InsertCup();
// Cup in, the message, ErrorFlag.
void Fault(const std::string& title, const std::string& text);
// Cup in, the run-time error's text, ErrorFlag.
void Failed(const std::string& title, const std::exception& e);
// The board's handle, or 0 after the not-initialised fault.
std::int16_t OpenBoard(int board, const std::string& title);
// Maps the motor and checks its board; false after the fault.
[[nodiscard]] bool MapMotor(short motor, const std::string& title, std::int16_t& handle, int& axis);
// MCGetError of the board through BrevikDCXErrorMessage; false after an error.
[[nodiscard]] bool ErrorCheck(std::int16_t handle, const std::string& caller);
void DebugLog(const std::string& line);

}  // namespace tavrin::dcx
