#pragma once
// The instrument as the real-time layer sees it: one operation set that every interface
// implements (the simulated instrument now, the motion-controller boards later).
//
// Every operation clears ErrorFlag on entry, shows its own message and sets ErrorFlag on
// failure, and returns without waiting for motion to end unless stated. Positions are in motor
// units. Operations that only one kind of interface has are part of the contract: the other
// kind does nothing for them (the defaults below).

#include <string>

#include "shell/RunState.h"

namespace tavrin {

class InstrumentInterface {
 public:
  virtual ~InstrumentInterface() = default;

  // The name shown while the interface starts ("Demonstration (Internal)").
  virtual std::string Name() const = 0;

  // Makes the interface ready; ErrorFlag false means every later call may be made.
  virtual void InitInterface() = 0;
  virtual void CloseInterface() = 0;

  // Starts a move of the motor to the target.
  virtual void MoveMotor(short motor, float target) = 0;
  // Moves all stage motors at once; skipW 1 leaves W out.
  virtual void MoveStageMotors(short skipW, float x, float y, float z, float w) = 0;
  // The motor's actual position; for W it may lie one index count beyond a limit.
  virtual float GetMotorPosition(short motor) = 0;
  // Reads all stage motors at once; motors the interface does not read stay 0.
  virtual void GetStageMotorPositions(float& x, float& y, float& z, float& w) = 0;
  // True when the motor is in position and idle.
  virtual bool GetMotorStatus(short motor) = 0;
  // Makes the present position read as the given value, without moving.
  virtual void SetMotor(short motor, float position) = 0;
  // Stops every motor where it is.
  virtual void StopAllMotors() = 0;
  // 0 position mode, 1 velocity mode.
  virtual void SetOperatingMode(short motor, short mode) = 0;
  virtual short GetOperatingMode(short motor) = 0;
  // Runs the motor continuously in velocity mode; 0 stops it.
  virtual void SetVelocity(short motor, float velocity) = 0;
  virtual float GetVelocity(short motor) = 0;
  virtual bool GetTrajectoryComplete(short motor) = 0;
  // Commanded target and actual position in the interface's own units.
  virtual void GetTargetActualDifference(short motor, double& target, double& actual) = 0;

  // Starts a crystal change; GetCrystalStatus answers true once it is complete.
  virtual void ChangeCrystal(short spectrometer, const std::string& crystal) = 0;
  virtual bool GetCrystalStatus(short spectrometer) = 0;
  // The crystal now in place; crystal holds the layer's current crystal on entry.
  virtual void GetCrystalPosition(short spectrometer, std::string& crystal) = 0;
  virtual void UpdateConversion(short spectrometer, const std::string& crystal) = 0;
  // which: 1 slit size, 2 slit position, 3 detector mode; indexes into the name lists.
  virtual void SetDetector(short which, short scaler, short sizeIndex, short positionIndex,
                           short modeIndex) = 0;
  // 1 inserts the Faraday cup (blanks the beam), 2 removes it; the layer does the waiting.
  virtual void Faraday(short mode) = 0;

  // Motion-controller operations; nothing to do for an interface without such hardware.
  virtual void SetMotorOff(short motor) { Run().ErrorFlag = false; }
  virtual void FreeAllMotors() { Run().ErrorFlag = false; }
  virtual void CheckMotor(short motor) { Run().ErrorFlag = false; }
  virtual void Wait(double seconds) { Run().ErrorFlag = false; }
  virtual void SetPHAParameters(short scaler, float baseline, float window, float gain, float bias,
                                short mode, float deadTime) {
    Run().ErrorFlag = false;
  }
  // 1 switches filament standby on, 2 off.
  virtual void FilamentStandby(short mode) { Run().ErrorFlag = false; }
  // Start-up and the configuration check: reads and checks the interface's own configuration
  // (none for an interface without one); a bad value is shown and sets ErrorFlag.
  virtual void CheckConfiguration() { Run().ErrorFlag = false; }
  // Start-up: makes the controllers take the positions loaded from the calibration file.
  virtual void ResetController() { Run().ErrorFlag = false; }
  // Seconds between two status questions while a detector exchange moves.
  virtual double DetectorExchangePollSeconds() const;
};

// The interface selected by InterfaceType; the one place where the choice is made.
InstrumentInterface& Instrument();
// Puts another implementation in place of the selected one (a recording instrument in tests);
// nullptr goes back to the selection by InterfaceType.
void ReplaceInstrument(InstrumentInterface* replacement);

}  // namespace tavrin
