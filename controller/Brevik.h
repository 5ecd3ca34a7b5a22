#pragma once
// The motion-controller interface (InterfaceType 1): DCX boards reached through the motion
// library of controller/DeviceLibrary.h, their digital channels for the Faraday cup, filament
// standby and crystal changes, and the PHA and counter-timer devices.
//
// Every procedure clears ErrorFlag on entry and sets it on failure after showing its own
// message; faults insert the Faraday cup before the message, so the beam is blanked while the
// operator reads it. Motors 1..8 are axes 1..8 of board 0, motors 9.. axes 1.. of board 1.

#include <array>
#include <cstdint>
#include <string>

#include "realtime/InstrumentModes.h"

namespace tavrin {

struct BrevikState {
  std::array<std::int16_t, 2> BoardHandle{};  // 0: not open
  std::array<int, 2> BoardType{};             // 1 PC-100, 8 PCI-100
  std::array<double, 14> MotorSettleStart{};  // clock seconds; 0 when not timing
  std::int32_t PHAHardwareHandle = 0;
  std::int32_t PHAGainBiasHandle = 0;
  std::array<std::int32_t, 6> CounterTimerHandle{};  // boards 1..5
  // The cup as BrevikFaraday last set it; standby and the close sequence leave a cup that is in
  // where it is, also where standby shares its output.
  bool CupIn = false;
};

BrevikState& Brevik();
// Program start: boards closed, devices forgotten.
void BrevikResetState();

// --- Start-up, reset, errors ---
void BrevikInitInterface();
void BrevikCloseInterface();
void BrevikDCXResetController();
void BrevikDCXInitController();
void BrevikDCXGetVersion(std::int16_t handle);
void BrevikDCXInitDigitalPC();
void BrevikDCXInitDigitalPCI();
void BrevikDCXErrorMessage(int code, const std::string& caller);
void BrevikGetBoardMotorNumber(short motor, int& board, int& axis);
void BrevikDCXCloseController();

// --- Motor operations (positions in motor units, counts where said) ---
void BrevikMoveMotor(short motor, float target);
float BrevikGetMotorPosition(short motor);
void BrevikSetMotor(short motor, float position);
bool BrevikGetMotorStatus(short motor);
void BrevikSetVelocity(short motor, float velocity);
float BrevikGetVelocity(short motor);
void BrevikSetOperatingMode(short motor, OperatingMode mode);
OperatingMode BrevikGetOperatingMode(short motor);
bool BrevikGetTrajectoryComplete(short motor);
void BrevikGetTargetActualDifference(short motor, double& target, double& actual);
void BrevikStopAllMotors();
void BrevikSetMotorOff(short motor);
void BrevikFreeAllMotors();
void BrevikCheckMotor(short motor);
void BrevikWait(float seconds);
bool BrevikGetMotorOn(short motor);
bool BrevikGetMotorError(short motor);
void BrevikMotorClearError(short motor);
bool BrevikGetMotorLimit(short motor);
bool BrevikGetMotorFollowingError(short motor);

// --- Crystals, Faraday cup, filament standby ---
void BrevikChangeCrystal(short spectrometer, const std::string& crystal);
bool BrevikGetCrystalStatus(short spectrometer);
void BrevikGetCrystalPosition(short spectrometer, std::string& crystal);
// Insert blanks the beam.
void BrevikFaraday(FaradayMode mode);
void BrevikFilamentStandby(FilamentStandbyMode mode);
void BrevikSetPHAParameters(short scaler, float baseline, float window, float gain, float bias,
                            short mode, float deadTime);
// The flip-busy input of spectrometer s on board 0; the Faraday and standby outputs.
int BrevikFlipBusyChannel(short spectrometer);
int BrevikFaradayChannel();
int BrevikStandbyChannel();

}  // namespace tavrin
