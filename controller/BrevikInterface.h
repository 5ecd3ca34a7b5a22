#pragma once
// The motion-controller boards as an instrument of the real-time layer (InterfaceType 1).

#include "realtime/Instrument.h"

namespace tavrin {

class BrevikInterface : public InstrumentInterface {
 public:
  std::string Name() const override { return "Brevik (DLL)"; }
  void InitInterface() override;
  void CloseInterface() override;
  void MoveMotor(short motor, float target) override;
  // The boards have no combined stage commands: the stage motors are moved and read one by
  // one, so that MoveAllStageMotorsHardwarePresent works with them too.
  void MoveStageMotors(short skipW, float x, float y, float z, float w) override;
  float GetMotorPosition(short motor) override;
  void GetStageMotorPositions(float& x, float& y, float& z, float& w) override;
  bool GetMotorStatus(short motor) override;
  void SetMotor(short motor, float position) override;
  void StopAllMotors() override;
  void SetOperatingMode(short motor, short mode) override;
  short GetOperatingMode(short motor) override;
  void SetVelocity(short motor, float velocity) override;
  float GetVelocity(short motor) override;
  bool GetTrajectoryComplete(short motor) override;
  void GetTargetActualDifference(short motor, double& target, double& actual) override;
  void ChangeCrystal(short spectrometer, const std::string& crystal) override;
  bool GetCrystalStatus(short spectrometer) override;
  void GetCrystalPosition(short spectrometer, std::string& crystal) override;
  void UpdateConversion(short, const std::string&) override { Run().ErrorFlag = false; }
  void SetDetector(short, short, short, short, short) override { Run().ErrorFlag = false; }
  void Faraday(short mode) override;
  void SetMotorOff(short motor) override;
  void FreeAllMotors() override;
  void CheckMotor(short motor) override;
  void Wait(double seconds) override;
  void SetPHAParameters(short scaler, float baseline, float window, float gain, float bias,
                        short mode, float deadTime) override;
  void FilamentStandby(short mode) override;
  // The description file of the simulated boards.
  void CheckConfiguration() override;
  void ResetController() override;
};

// The one instance, chosen by Instrument() for InterfaceType 1.
InstrumentInterface& BrevikInstrument();

}  // namespace tavrin
