#pragma once
// The instrument as the real-time layer sees it: one table of operations that every interface
// fills (the simulated instrument, the motion-controller boards).
//
// Every operation clears ErrorFlag on entry, shows its own message and sets ErrorFlag on
// failure, and returns without waiting for motion to end unless stated. An operation without a
// result answers true when it succeeded; one with a result leaves the caller to test ErrorFlag.
// Positions are in motor units. Operations that only one kind of interface has are part of the
// contract: the other kind leaves them to the shared defaults below, which clear ErrorFlag and do
// nothing.

#include <string>

#include "realtime/InstrumentModes.h"
#include "shell/RunState.h"

namespace tavrin {

// The shared defaults of the optional operations: clear ErrorFlag and succeed, nothing else.
[[nodiscard]] bool NoMotorOperation(short motor);
[[nodiscard]] bool NoInstrumentOperation();
[[nodiscard]] bool NoWait(double seconds);
[[nodiscard]] bool NoPHAParameters(short scaler, float baseline, float window, float gain,
                                   float bias, short mode, float deadTime);
[[nodiscard]] bool NoFilamentStandby(FilamentStandbyMode mode);
[[nodiscard]] bool NoUpdateConversion(short spectrometer, const std::string& crystal);
[[nodiscard]] bool NoSetDetector(DetectorSetting which, short scaler, short sizeIndex,
                                 short positionIndex, short modeIndex);
// The position timer's interval.
double PollAtRealTimeInterval();

struct InstrumentInterface {
  // The name shown while the interface starts ("Demonstration (Internal)").
  const char* Name = nullptr;

  // Makes the interface ready; ErrorFlag false means every later call may be made.
  bool (*InitInterface)() = nullptr;
  bool (*CloseInterface)() = nullptr;

  // Starts a move of the motor to the target.
  bool (*MoveMotor)(short motor, float target) = nullptr;
  // Moves all stage motors at once; skipW 1 leaves W out.
  bool (*MoveStageMotors)(short skipW, float x, float y, float z, float w) = nullptr;
  // The motor's actual position; for W it may lie one index count beyond a limit.
  float (*GetMotorPosition)(short motor) = nullptr;
  // Reads all stage motors at once; motors the interface does not read stay 0.
  bool (*GetStageMotorPositions)(float& x, float& y, float& z, float& w) = nullptr;
  // True when the motor is in position and idle.
  bool (*GetMotorStatus)(short motor) = nullptr;
  // Makes the present position read as the given value, without moving.
  bool (*SetMotor)(short motor, float position) = nullptr;
  // Stops every motor where it is.
  bool (*StopAllMotors)() = nullptr;
  bool (*SetOperatingMode)(short motor, OperatingMode mode) = nullptr;
  OperatingMode (*GetOperatingMode)(short motor) = nullptr;
  // Runs the motor continuously in velocity mode; 0 stops it.
  bool (*SetVelocity)(short motor, float velocity) = nullptr;
  float (*GetVelocity)(short motor) = nullptr;
  bool (*GetTrajectoryComplete)(short motor) = nullptr;
  // Commanded target and actual position in the interface's own units.
  bool (*GetTargetActualDifference)(short motor, double& target, double& actual) = nullptr;

  // Starts a crystal change; GetCrystalStatus answers true once it is complete.
  bool (*ChangeCrystal)(short spectrometer, const std::string& crystal) = nullptr;
  bool (*GetCrystalStatus)(short spectrometer) = nullptr;
  // The crystal now in place; crystal holds the layer's current crystal on entry.
  bool (*GetCrystalPosition)(short spectrometer, std::string& crystal) = nullptr;
  // Insert blanks the beam; the layer does the waiting.
  bool (*Faraday)(FaradayMode mode) = nullptr;

  // Crystal conversions and detector settings the interface keeps itself (the simulated one).
  bool (*UpdateConversion)(short spectrometer, const std::string& crystal) = NoUpdateConversion;
  bool (*SetDetector)(DetectorSetting which, short scaler, short sizeIndex, short positionIndex,
                      short modeIndex) = NoSetDetector;
  // Motion-controller operations; nothing to do for an interface without such hardware.
  bool (*SetMotorOff)(short motor) = NoMotorOperation;
  bool (*FreeAllMotors)() = NoInstrumentOperation;
  bool (*CheckMotor)(short motor) = NoMotorOperation;
  bool (*Wait)(double seconds) = NoWait;
  bool (*SetPHAParameters)(short scaler, float baseline, float window, float gain, float bias,
                           short mode, float deadTime) = NoPHAParameters;
  bool (*FilamentStandby)(FilamentStandbyMode mode) = NoFilamentStandby;
  // Start-up and the configuration check: reads and checks the interface's own configuration
  // (none for an interface without one); a bad value is shown and sets ErrorFlag.
  bool (*CheckConfiguration)() = NoInstrumentOperation;
  // Start-up: makes the controllers take the positions loaded from the calibration file.
  bool (*ResetController)() = NoInstrumentOperation;
  // Seconds between two status questions while a detector exchange moves.
  double (*DetectorExchangePollSeconds)() = PollAtRealTimeInterval;
};

// True when every operation without a shared default is filled in.
constexpr bool IsComplete(const InstrumentInterface& i) {
  return i.Name && i.InitInterface && i.CloseInterface && i.MoveMotor && i.MoveStageMotors &&
         i.GetMotorPosition && i.GetStageMotorPositions && i.GetMotorStatus && i.SetMotor &&
         i.StopAllMotors && i.SetOperatingMode && i.GetOperatingMode && i.SetVelocity &&
         i.GetVelocity && i.GetTrajectoryComplete && i.GetTargetActualDifference &&
         i.ChangeCrystal && i.GetCrystalStatus && i.GetCrystalPosition && i.UpdateConversion &&
         i.SetDetector && i.Faraday && i.SetMotorOff && i.FreeAllMotors && i.CheckMotor && i.Wait &&
         i.SetPHAParameters && i.FilamentStandby && i.CheckConfiguration && i.ResetController &&
         i.DetectorExchangePollSeconds;
}

// The interface selected by InterfaceType, or the TANGO interface when the program directory
// holds its motor map (TANGO.INI), whatever InterfaceType says; the one place where the choice
// is made.
const InstrumentInterface& Instrument();
// The name of the file whose presence chooses the TANGO interface.
inline constexpr const char* kTangoChoiceFileName = "TANGO.INI";
// The motion-controller boards' table, which their driver above this layer registers when the
// program is wired (RegisterBoardInterface); nullptr: none. Without one, InterfaceType 1 gets a
// table whose every operation fails with a message. Wiring, not state: not reset.
void SetBoardInterface(const InstrumentInterface* table);
// The same for the TANGO interface (RegisterTangoInterface); without it, a program directory
// holding TANGO.INI gets a table whose every operation fails with a message.
void SetTangoInterface(const InstrumentInterface* table);
// Puts another table in place of the selected one (a recording instrument in tests); nullptr
// goes back to the selection by InterfaceType. The table must outlive its use.
void ReplaceInstrument(const InstrumentInterface* replacement);

}  // namespace tavrin
