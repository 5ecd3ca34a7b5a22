#pragma once
// The simulated instrument: motors creep towards their targets by a fixed fraction of their
// travel on every position read, targets carry a little noise, crystal changes, the Faraday cup
// and detector settings are accepted at once. Lets the whole program run without hardware.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "realtime/Instrument.h"

namespace tavrin {

struct DemoState {
  bool DemoInitialized = false;
  bool DemoNoise = false;                             // targets get random noise
  std::array<float, 14> DemoTarget{};                 // commanded targets, motor units
  std::array<OperatingMode, 14> DemoOperatingMode{};  // position or velocity mode
  std::array<float, 14> DemoVelocity{};               // velocity set in velocity mode
  std::array<float, 14> DemoTravelTime{};             // seconds of polling for a full-range move
  float DemoLastW = 0.0f;                             // last W position computed in position mode
  bool DemoWSet = false;                              // a W position has been defined once
  std::mt19937 Random;                                // seeded by DemoInitInterface
  std::optional<std::uint32_t> SeedForTesting;        // used instead of the clock when set
};

// The one place the simulation's state lives.
DemoState& Demo();

// The simulated interface's table of operations, chosen by Instrument() for InterfaceType 0.
const InstrumentInterface& DemoInstrument();

// The named procedures of the simulated interface.
[[nodiscard]] bool DemoInitInterface();
[[nodiscard]] bool DemoCloseInterface();
[[nodiscard]] bool DemoMoveMotor(short motor, float target);
[[nodiscard]] bool DemoMoveStageMotors(short skipW, float x, float y, float z, float w);
[[nodiscard]] float DemoGetMotorPosition(short motor);
[[nodiscard]] float DemoGetMotorPosition1(short motor);  // one position-mode step
[[nodiscard]] float DemoGetMotorPosition2(short motor);  // one velocity-mode step
[[nodiscard]] bool DemoGetStageMotorPositions(float& x, float& y, float& z, float& w);
[[nodiscard]] bool DemoGetMotorStatus(short motor);
[[nodiscard]] bool DemoSetMotor(short motor, float position);
[[nodiscard]] bool DemoStopAllMotors();
[[nodiscard]] bool DemoSetOperatingMode(short motor, OperatingMode mode);
[[nodiscard]] OperatingMode DemoGetOperatingMode(short motor);
[[nodiscard]] bool DemoSetVelocity(short motor, float velocity);
[[nodiscard]] float DemoGetVelocity(short motor);
[[nodiscard]] bool DemoGetTrajectoryComplete(short motor);
[[nodiscard]] bool DemoGetTargetActualDifference(short motor, double& target, double& actual);
[[nodiscard]] bool DemoFaraday(FaradayMode mode);
[[nodiscard]] bool DemoChangeCrystal(short spectrometer, const std::string& crystal);
[[nodiscard]] bool DemoGetCrystalStatus(short spectrometer);
[[nodiscard]] bool DemoGetCrystalPosition(short spectrometer, std::string& crystal);
[[nodiscard]] bool DemoUpdateConversion(short spectrometer, const std::string& crystal);
[[nodiscard]] bool DemoSetDetector(DetectorSetting which, short scaler, short sizeIndex,
                                   short positionIndex, short modeIndex);

}  // namespace tavrin
