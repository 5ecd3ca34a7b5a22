#pragma once
// The motion-controller interface (InterfaceType 1): DCX boards reached through the motion
// library of controller/DeviceLibrary.h, their digital channels for the Faraday cup, filament
// standby and crystal changes, and the PHA and counter-timer devices.
//
// Every procedure clears ErrorFlag on entry and sets it on failure after showing its own
// message (one without a result answers true when it succeeded); faults insert the Faraday cup
// before the message, so the beam is blanked while the operator reads it. Motors 1..8 are axes 1..8
// of board 0, motors 9.. axes 1.. of board 1.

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
[[nodiscard]] bool BrevikInitInterface();
[[nodiscard]] bool BrevikCloseInterface();
[[nodiscard]] bool BrevikDCXResetController();
[[nodiscard]] bool BrevikDCXInitController();
[[nodiscard]] bool BrevikDCXGetVersion(std::int16_t handle);
[[nodiscard]] bool BrevikDCXInitDigitalPC();
[[nodiscard]] bool BrevikDCXInitDigitalPCI();
[[nodiscard]] bool BrevikDCXErrorMessage(int code, const std::string& caller);
[[nodiscard]] bool BrevikGetBoardMotorNumber(short motor, int& board, int& axis);
[[nodiscard]] bool BrevikDCXCloseController();

// --- Motor operations (positions in motor units, counts where said) ---
[[nodiscard]] bool BrevikMoveMotor(short motor, float target);
[[nodiscard]] float BrevikGetMotorPosition(short motor);
[[nodiscard]] bool BrevikSetMotor(short motor, float position);
[[nodiscard]] bool BrevikGetMotorStatus(short motor);
[[nodiscard]] bool BrevikSetVelocity(short motor, float velocity);
[[nodiscard]] float BrevikGetVelocity(short motor);
[[nodiscard]] bool BrevikSetOperatingMode(short motor, OperatingMode mode);
[[nodiscard]] OperatingMode BrevikGetOperatingMode(short motor);
[[nodiscard]] bool BrevikGetTrajectoryComplete(short motor);
[[nodiscard]] bool BrevikGetTargetActualDifference(short motor, double& target, double& actual);
[[nodiscard]] bool BrevikStopAllMotors();
[[nodiscard]] bool BrevikSetMotorOff(short motor);
[[nodiscard]] bool BrevikFreeAllMotors();
[[nodiscard]] bool BrevikCheckMotor(short motor);
[[nodiscard]] bool BrevikWait(float seconds);
[[nodiscard]] bool BrevikGetMotorOn(short motor);
[[nodiscard]] bool BrevikGetMotorError(short motor);
[[nodiscard]] bool BrevikMotorClearError(short motor);
[[nodiscard]] bool BrevikGetMotorLimit(short motor);
[[nodiscard]] bool BrevikGetMotorFollowingError(short motor);

// --- Crystals, Faraday cup, filament standby ---
[[nodiscard]] bool BrevikChangeCrystal(short spectrometer, const std::string& crystal);
[[nodiscard]] bool BrevikGetCrystalStatus(short spectrometer);
[[nodiscard]] bool BrevikGetCrystalPosition(short spectrometer, std::string& crystal);
// Insert blanks the beam.
[[nodiscard]] bool BrevikFaraday(FaradayMode mode);
[[nodiscard]] bool BrevikFilamentStandby(FilamentStandbyMode mode);
[[nodiscard]] bool BrevikSetPHAParameters(short scaler, float baseline, float window, float gain,
                                          float bias, short mode, float deadTime);
// The flip-busy input of spectrometer s on board 0; the Faraday and standby outputs.
int BrevikFlipBusyChannel(short spectrometer);
int BrevikFaradayChannel();
int BrevikStandbyChannel();

}  // namespace tavrin
