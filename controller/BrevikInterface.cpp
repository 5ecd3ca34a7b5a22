#include "controller/BrevikInterface.h"

#include "config/Settings.h"
#include "controller/Brevik.h"
#include "controller/DcxSim.h"

namespace tavrin {

void BrevikInterface::InitInterface() {
  BrevikInitInterface();
}
void BrevikInterface::CloseInterface() {
  BrevikCloseInterface();
}
void BrevikInterface::MoveMotor(short motor, float target) {
  BrevikMoveMotor(motor, target);
}

void BrevikInterface::MoveStageMotors(short skipW, float x, float y, float z, float w) {
  Run().ErrorFlag = false;
  const IniSettings& ini = Ini();
  const int stage = ini.NumberOfStageMotors;
  const short motors[] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
  const float targets[] = {x, y, z, w};
  for (int i = 0; i < stage && i < 4; ++i) {
    if (i == 3 && skipW == 1) break;
    BrevikMoveMotor(motors[i], targets[i]);
    if (Run().ErrorFlag) return;
  }
}

float BrevikInterface::GetMotorPosition(short motor) {
  return BrevikGetMotorPosition(motor);
}

void BrevikInterface::GetStageMotorPositions(float& x, float& y, float& z, float& w) {
  Run().ErrorFlag = false;
  const IniSettings& ini = Ini();
  const short motors[] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
  float* values[] = {&x, &y, &z, &w};
  for (int i = 0; i < ini.NumberOfStageMotors && i < 4; ++i) {
    *values[i] = BrevikGetMotorPosition(motors[i]);
    if (Run().ErrorFlag) return;
  }
}

bool BrevikInterface::GetMotorStatus(short motor) {
  return BrevikGetMotorStatus(motor);
}
void BrevikInterface::SetMotor(short motor, float position) {
  BrevikSetMotor(motor, position);
}
void BrevikInterface::StopAllMotors() {
  BrevikStopAllMotors();
}
void BrevikInterface::SetOperatingMode(short motor, short mode) {
  BrevikSetOperatingMode(motor, mode);
}
short BrevikInterface::GetOperatingMode(short motor) {
  return BrevikGetOperatingMode(motor);
}
void BrevikInterface::SetVelocity(short motor, float velocity) {
  BrevikSetVelocity(motor, velocity);
}
float BrevikInterface::GetVelocity(short motor) {
  return BrevikGetVelocity(motor);
}
bool BrevikInterface::GetTrajectoryComplete(short motor) {
  return BrevikGetTrajectoryComplete(motor);
}
void BrevikInterface::GetTargetActualDifference(short motor, double& target, double& actual) {
  BrevikGetTargetActualDifference(motor, target, actual);
}
void BrevikInterface::ChangeCrystal(short spectrometer, const std::string& crystal) {
  BrevikChangeCrystal(spectrometer, crystal);
}
bool BrevikInterface::GetCrystalStatus(short spectrometer) {
  return BrevikGetCrystalStatus(spectrometer);
}
void BrevikInterface::GetCrystalPosition(short spectrometer, std::string& crystal) {
  BrevikGetCrystalPosition(spectrometer, crystal);
}
void BrevikInterface::Faraday(short mode) {
  BrevikFaraday(mode);
}
void BrevikInterface::SetMotorOff(short motor) {
  BrevikSetMotorOff(motor);
}
void BrevikInterface::FreeAllMotors() {
  BrevikFreeAllMotors();
}
void BrevikInterface::CheckMotor(short motor) {
  BrevikCheckMotor(motor);
}
void BrevikInterface::Wait(double seconds) {
  BrevikWait(static_cast<float>(seconds));
}
void BrevikInterface::SetPHAParameters(short scaler, float baseline, float window, float gain,
                                       float bias, short mode, float deadTime) {
  BrevikSetPHAParameters(scaler, baseline, window, gain, bias, mode, deadTime);
}
void BrevikInterface::FilamentStandby(short mode) {
  BrevikFilamentStandby(mode);
}
void BrevikInterface::CheckConfiguration() {
  SimDescription description;
  DcxSimLoad(description);
}
void BrevikInterface::ResetController() {
  BrevikDCXResetController();
}

InstrumentInterface& BrevikInstrument() {
  static BrevikInterface controller;
  return controller;
}

}  // namespace tavrin
