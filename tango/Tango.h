#pragma once
// The TANGO interface: the stage and spectrometer motors, the Faraday cup and filament standby
// as devices of a lab's TANGO control system, named by the motor map (tango/TangoMap.h).
//
// Every procedure clears ErrorFlag on entry and sets it on failure after showing its own
// message; a fault inserts the Faraday cup before the message. Positions are polled: all motors
// in one grouped read, which a position tick's reads share. A device that stops answering is
// reported once (the first read that fails) until it answers again; the moves and stops the
// operator starts are always reported. A failure of the TANGO library reaches the operator as
// its description inside this interface's own message.
//
// Velocity mode follows Tavrin's own convention, since TANGO has none: the motor's Jog command
// takes a signed velocity in device units per second, 0 stops, and the device stops by itself
// when no new velocity arrives within its time-out; Tavrin sends the velocity again at every
// position tick while the joystick is deflected.

#include <array>
#include <memory>
#include <string>

#include "realtime/Instrument.h"
#include "tango/TangoMap.h"

namespace tavrin {

namespace tango {
class Device;
}

// One motor's answer to the last grouped read.
struct TangoReading {
  bool Answered = false;
  std::string Error;      // why not
  double Position = 0.0;  // motor units
  int State = -1;         // tango::DeviceState; -1 not read
  bool UpperLimit = false, LowerLimit = false;
  // Not yet used by a position or status question: a grouped read is made again once used.
  bool PositionFresh = false, StatusFresh = false;
};

struct TangoState {
  TangoMap Map;
  bool Ready = false;
  std::array<std::shared_ptr<tango::Device>, 14> Motors;
  std::shared_ptr<tango::Device> Faraday, Standby;
  std::array<TangoReading, 14> Last;
  double ReadAt = 0.0;  // MiscNow of the last grouped read
  // Devices whose silence has been reported (0: the cup's).
  std::array<bool, 14> ReportedSilent{};
  bool FaradayReportedSilent = false;
  std::array<OperatingMode, 14> Mode{};
  std::array<float, 14> Velocity{};  // last sent in velocity mode, as the joystick gives it
  std::array<float, 14> Target{};    // last commanded, motor units
  bool CupIn = false;
};

TangoState& Tango();

// --- The named procedures of the interface ---
[[nodiscard]] bool TangoCheckConfiguration();
[[nodiscard]] bool TangoInitInterface();
[[nodiscard]] bool TangoCloseInterface();
[[nodiscard]] bool TangoMoveMotor(short motor, float target);
[[nodiscard]] bool TangoMoveStageMotors(short skipW, float x, float y, float z, float w);
[[nodiscard]] float TangoGetMotorPosition(short motor);
[[nodiscard]] bool TangoGetStageMotorPositions(float& x, float& y, float& z, float& w);
[[nodiscard]] bool TangoGetMotorStatus(short motor);
[[nodiscard]] bool TangoSetMotor(short motor, float position);
[[nodiscard]] bool TangoStopAllMotors();
[[nodiscard]] bool TangoSetOperatingMode(short motor, OperatingMode mode);
[[nodiscard]] OperatingMode TangoGetOperatingMode(short motor);
[[nodiscard]] bool TangoSetVelocity(short motor, float velocity);
[[nodiscard]] float TangoGetVelocity(short motor);
[[nodiscard]] bool TangoGetTrajectoryComplete(short motor);
[[nodiscard]] bool TangoGetTargetActualDifference(short motor, double& target, double& actual);
[[nodiscard]] bool TangoChangeCrystal(short spectrometer, const std::string& crystal);
[[nodiscard]] bool TangoGetCrystalStatus(short spectrometer);
[[nodiscard]] bool TangoGetCrystalPosition(short spectrometer, std::string& crystal);
[[nodiscard]] bool TangoFaraday(FaradayMode mode);
[[nodiscard]] bool TangoFilamentStandby(FilamentStandbyMode mode);
[[nodiscard]] bool TangoCheckMotor(short motor);
[[nodiscard]] bool TangoWait(double seconds);

// The interface's table, chosen by Instrument() when the program directory holds TANGO.INI.
const InstrumentInterface& TangoInstrument();
// Hands that table to the interface chooser; the program's wiring calls it before start-up.
void RegisterTangoInterface();

}  // namespace tavrin
