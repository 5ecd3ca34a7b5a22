#pragma once
// What the motion-controller interface needs from the motion-control library of the DCX boards
// and from the drivers of the pulse-height-analyser and counter-timer devices: one method per
// library routine, with the values and codes the callers rely on. The program reaches them
// through Devices(); today they are the simulated boards (controller/SimulatedBoards.h), a
// driver for real boards can implement the same interfaces later.

#include <cstdint>
#include <memory>
#include <string>

namespace tavrin {

// Controller types and the status word of the motion-control library.
inline constexpr int kControllerPC100 = 1;
inline constexpr int kControllerPCI100 = 8;
inline constexpr std::int32_t kStatusMotorOn = 2;
inline constexpr std::int32_t kStatusTrajectoryComplete = 8;
inline constexpr std::int32_t kStatusMotorError = 128;
// Latched with the motor error when the servo gave up because the axis lagged too far.
inline constexpr std::int32_t kStatusFollowingError = 0x800;
inline constexpr std::int32_t kStatusLimitSwitch = 0xA0000;  // either limit tripped
inline constexpr std::int32_t kStatusLimitPositive = 0x20000;
inline constexpr std::int32_t kStatusLimitNegative = 0x80000;
inline constexpr short kModePosition = 2;
inline constexpr short kModeVelocity = 4;
inline constexpr short kOpenModeDefault = 2;

struct BoardConfiguration {
  int ControllerType = 0;  // 1 PC-100, 8 PCI-100, 0 none configured
  int NumberOfAxes = 0;
  int ModuleType[9]{};  // per axis 1..8
};

// The servo filter of one axis; the program writes the first four and keeps the rest.
struct FilterConfig {
  double Gain = 0.0;
  double IntegralGain = 0.0;
  double DerivativeSampling = 0.0;
  double FollowingErrorLimit = 0.0;  // counts
  double IntegrationLimit = 0.0;
};

// The motion configuration of one axis; the program writes the first four and keeps the rest.
struct MotionConfig {
  double MinimumVelocity = 0.0;
  double Velocity = 0.0;      // counts per second
  double Acceleration = 0.0;  // counts per second squared
  short Mode = 0;             // 7 servo, 11 stepper
  double Deceleration = 0.0;  // 0: as the acceleration
};

class MotionLibrary {
 public:
  virtual ~MotionLibrary() = default;
  // Negative when the driver failed to load.
  virtual std::int16_t MCOpen(int board, int mode, const std::string& name) = 0;
  virtual void MCClose(std::int16_t h) = 0;
  // Byte 1 (lowest) and 2: library major, minor; bytes 3 and 4: driver major, minor.
  virtual std::int32_t MCGetVersion(std::int16_t h) = 0;
  virtual void MCGetConfiguration(std::int16_t h, BoardConfiguration& config) = 0;
  // The last error code of the board, 0 none.
  virtual int MCGetError(std::int16_t h) = 0;
  // Non-zero on success.
  virtual int MCGetFilterConfig(std::int16_t h, int a, FilterConfig& filter) = 0;
  virtual int MCSetFilterConfig(std::int16_t h, int a, const FilterConfig& filter) = 0;
  virtual int MCGetMotionConfig(std::int16_t h, int a, MotionConfig& motion) = 0;
  virtual int MCSetMotionConfig(std::int16_t h, int a, const MotionConfig& motion) = 0;
  virtual void MCEnableAxis(std::int16_t h, int a, bool on) = 0;
  virtual std::int32_t MCGetStatus(std::int16_t h, int a) = 0;
  virtual short MCGetOperatingMode(std::int16_t h, int a) = 0;
  virtual void MCSetOperatingMode(std::int16_t h, int a, int master, short mode) = 0;
  virtual void MCSetPosition(std::int16_t h, int a, double counts) = 0;
  virtual void MCGetPositionEx(std::int16_t h, int a, double& counts) = 0;
  virtual void MCGetTargetEx(std::int16_t h, int a, double& counts) = 0;
  virtual void MCGetOptimalEx(std::int16_t h, int a, double& counts) = 0;
  virtual void MCGetVelocityEx(std::int16_t h, int a, double& velocity) = 0;
  // 1 positive, 2 negative.
  virtual void MCDirection(std::int16_t h, int a, int direction) = 0;
  virtual void MCSetVelocity(std::int16_t h, int a, double speed) = 0;
  virtual void MCGo(std::int16_t h, int a) = 0;
  virtual void MCMoveRelative(std::int16_t h, int a, double counts) = 0;
  virtual void MCStop(std::int16_t h, int a) = 0;
  virtual void MCWait(std::int16_t h, double seconds) = 0;
  // Non-zero on success.
  virtual int MCConfigureDigitalIO(std::int16_t h, int channel, int mode) = 0;
  virtual void MCEnableDigitalIO(std::int16_t h, int channel, bool on) = 0;
  // Non-zero when the input is active.
  virtual int MCGetDigitalIO(std::int16_t h, int channel) = 0;
};

// Pulse-height-analyser driver.
class PhaLibrary {
 public:
  virtual ~PhaLibrary() = default;
  // Handle; -1 invalid, below -1 an error number.
  virtual std::int32_t PHA_Open(const std::string& device, int boards, int channels) = 0;
  // 0 on success, else an error number.
  virtual int PHA_Output(std::int32_t handle, int scaler, float factor1, float value1,
                         float factor2, float value2) = 0;
  // 1 on success.
  virtual int PHA_Close(std::int32_t handle) = 0;
};

// Counter-timer driver.
class CounterTimerLibrary {
 public:
  virtual ~CounterTimerLibrary() = default;
  // Handle; 0 and -1 are failures, below -1 an error number.
  virtual std::int32_t DCC20AX_Open(const std::string& device, int boards) = 0;
  // 0 on success.
  virtual int DCC20AX_MasterReset(std::int32_t handle) = 0;
  // 1 on success.
  virtual int DCC20AX_Close(std::int32_t handle) = 0;
};

// Time as the devices see it: the monotonic clock in the program, a manual clock in tests.
class DeviceClock {
 public:
  virtual ~DeviceClock() = default;
  virtual double Seconds() = 0;
  // Blocks for the time, as a wait inside a driver does.
  virtual void Sleep(double seconds) = 0;
  // Waits while letting window events run; ErrorFlag set when the user cancelled.
  virtual void Delay(double seconds) = 0;
};

struct DeviceSet {
  std::shared_ptr<DeviceClock> Clock;
  std::shared_ptr<MotionLibrary> Motion;
  std::shared_ptr<PhaLibrary> Pha;
  std::shared_ptr<CounterTimerLibrary> CounterTimer;
};

// The devices of this run. The first call makes them (the simulated boards described by
// DCXSIM.INI); false, with the message shown and ErrorFlag set, when that fails.
[[nodiscard]] bool DevicesReady();
DeviceSet& Devices();
// Puts a device set in place (tests); an empty set makes the next DevicesReady build anew.
void ReplaceDevices(DeviceSet devices);

}  // namespace tavrin
