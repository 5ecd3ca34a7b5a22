#pragma once
// Simulated DCX boards and simulated PHA and counter-timer devices, behind the library
// interfaces of controller/DeviceLibrary.h. The boards move in time: a move follows a
// trapezoidal trajectory from the axis's motion configuration, the actual position follows the
// trajectory through a first-order servo, so the following error is real and grows on a
// blocked axis; a stop brakes at the axis's acceleration; limit switches stand at positions a
// little outside the software limits; faults can be set to strike in mid-run; a latched motor
// error (with its following-error bit when a lag caused it), velocity mode, digital channels and
// the crystal flip-busy inputs behave as the hardware does.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/DeviceLibrary.h"
#include "realtime/LimitSwitches.h"

namespace tavrin {

// Time that moves only when told: tests advance it, waits advance it by their length.
class ManualClock : public DeviceClock {
 public:
  double Seconds() override { return now_; }
  void Sleep(double seconds) override {
    Advance(seconds);
    if (seconds > 0) waited += seconds;
  }
  void Delay(double seconds) override;
  void Advance(double seconds) {
    if (seconds > 0) now_ += seconds;
  }
  double waited = 0.0;  // total of Sleep and Delay
  // When set, a Delay is this wait instead (a test that lets events run while time passes, as
  // the program's own waits do); it advances the clock itself.
  std::function<void(double seconds)> delayWithEvents;

 private:
  double now_ = 1000.0;
};

// The monotonic clock; Delay lets window events run and stops on the user's cancel.
class SteadyClock : public DeviceClock {
 public:
  double Seconds() override;
  void Sleep(double seconds) override;
  void Delay(double seconds) override;
};

// One board as the description file sets it up.
struct SimBoardDescription {
  int ControllerType = kControllerPCI100;
  int Axes = -1;                 // -1: what the motor table needs on this board
  std::vector<int> ModuleTypes;  // per axis; missing entries are 4
  int LibraryMajor = 4, LibraryMinor = 5;
  int DriverMajor = 4, DriverMinor = 5;
  bool OpenFails = false;
  int ErrorCode = 0;  // reported by MCGetError once the configuration has been read
  // Reported by the first MCGetError ErrorCodeAfterSeconds or more after the boards were made
  // (0: none).
  int ErrorCodeAfter = 0;
  double ErrorCodeAfterSeconds = 0.0;
  // Not in the file: a library routine that answers 0 for one axis or channel (tests).
  std::string FailingRoutine;
  int FailingIndex = 0;
};

// A value for one motor: a limit-switch position in motor units, or seconds.
struct SimMotorValue {
  int Motor = 0;
  double Value = 0.0;
  bool operator==(const SimMotorValue&) const = default;
};

struct SimDescription {
  std::array<SimBoardDescription, 2> Board;
  // Motor numbers (motor 1..8 board 0 axes 1..8, motor 9.. board 1 axes 1..).
  std::vector<int> MotorErrorMotors;
  std::vector<int> BlockedMotors;
  std::vector<int> LimitSwitchMotors;
  // Switch positions in motor units, in place of the defaults of the motors named.
  std::vector<SimMotorValue> LowLimitSwitches, HighLimitSwitches;
  // From the start of the motor's first move at least this many seconds after the boards were
  // made: a motor error that cannot be cleared, or an axis that stops following.
  std::vector<SimMotorValue> MotorErrorAfter, FollowingErrorAfter;
  double CrystalFlipSeconds = 1.5;
  // The PHA and counter-timer devices.
  bool PhaOpenFails = false;
  int PhaErrorCode = 0;  // returned by PHA_Output
  bool CounterTimerOpenFails = false;
  int CounterTimerErrorCode = 0;  // returned by DCC20AX_MasterReset
};

struct SimAxis {
  bool On = false;
  short Mode = kModePosition;
  double Actual = 0.0;   // counts, continuous; the encoder reads it rounded
  double Optimal = 0.0;  // the trajectory
  double Target = 0.0;
  double Velocity = 0.0;  // of the trajectory, signed
  bool Moving = false;
  bool Running = false;  // velocity-mode travel (or a stop in progress): no end position
  double RunSpeed = 0.0;
  double Speed = 0.0;  // set by MCSetVelocity; the configured velocity until then
  int Direction = 1;
  FilterConfig Filter;
  MotionConfig Motion;
  bool MotorError = false;
  bool FollowingError = false;  // latched with MotorError when the servo gave up on a lag
  bool Faulty = false;          // a motor error that switching the axis off and on does not clear
  bool Blocked = false;
  bool LimitForced = false;
  // The limit switches, counts in the axis's present coordinates.
  double LowLimit = -std::numeric_limits<double>::infinity();
  double HighLimit = std::numeric_limits<double>::infinity();
  // Clock times from which the next move starts a fault (infinity: none).
  double MotorErrorFrom = std::numeric_limits<double>::infinity();
  double FollowingErrorFrom = std::numeric_limits<double>::infinity();
};

struct SimBoard {
  SimBoardDescription Description;
  std::vector<SimAxis> Axes;  // index 0 unused
  std::array<int, 17> ChannelMode{};
  std::array<bool, 17> Output{};
  std::array<double, 10> FlipBusyUntil{};  // per spectrometer 1..9
  bool ConfigurationRead = false;
  int OpenCount = 0;
  double ErrorCodeDue = std::numeric_limits<double>::infinity();  // of ErrorCodeAfter
};

class SimulatedMotionLibrary : public MotionLibrary {
 public:
  // motorCount: the motors of the motor table, for the default axis counts.
  SimulatedMotionLibrary(const SimDescription& description, int motorCount,
                         std::shared_ptr<DeviceClock> clock);

  std::int16_t MCOpen(int board, int mode, const std::string& name) override;
  void MCClose(std::int16_t h) override;
  std::int32_t MCGetVersion(std::int16_t h) override;
  void MCGetConfiguration(std::int16_t h, BoardConfiguration& config) override;
  int MCGetError(std::int16_t h) override;
  int MCGetFilterConfig(std::int16_t h, int a, FilterConfig& filter) override;
  int MCSetFilterConfig(std::int16_t h, int a, const FilterConfig& filter) override;
  int MCGetMotionConfig(std::int16_t h, int a, MotionConfig& motion) override;
  int MCSetMotionConfig(std::int16_t h, int a, const MotionConfig& motion) override;
  void MCEnableAxis(std::int16_t h, int a, bool on) override;
  std::int32_t MCGetStatus(std::int16_t h, int a) override;
  short MCGetOperatingMode(std::int16_t h, int a) override;
  void MCSetOperatingMode(std::int16_t h, int a, int master, short mode) override;
  void MCSetPosition(std::int16_t h, int a, double counts) override;
  void MCGetPositionEx(std::int16_t h, int a, double& counts) override;
  void MCGetTargetEx(std::int16_t h, int a, double& counts) override;
  void MCGetOptimalEx(std::int16_t h, int a, double& counts) override;
  void MCGetVelocityEx(std::int16_t h, int a, double& velocity) override;
  void MCDirection(std::int16_t h, int a, int direction) override;
  void MCSetVelocity(std::int16_t h, int a, double speed) override;
  void MCGo(std::int16_t h, int a) override;
  void MCMoveRelative(std::int16_t h, int a, double counts) override;
  void MCStop(std::int16_t h, int a) override;
  void MCWait(std::int16_t h, double seconds) override;
  int MCConfigureDigitalIO(std::int16_t h, int channel, int mode) override;
  void MCEnableDigitalIO(std::int16_t h, int channel, bool on) override;
  int MCGetDigitalIO(std::int16_t h, int channel) override;

  // For tests and demonstrations: the boards as they stand now.
  SimBoard& Board(int board);
  SimAxis& Axis(int motor);
  // Whether board 0's Faraday cup output is on now: channel 9 of a PCI-100 board, on a PC-100
  // board channel 3 with FaradayCupPresent and channel 1 without. The channel follows the
  // board's own type, not what the interface believes it to be. Read-only.
  bool CupOutputOn() const;

 private:
  SimBoard* Open(std::int16_t h);
  SimAxis* AxisOf(std::int16_t h, int a);
  bool Fails(const SimBoard& board, const char* routine, int index) const;
  // Brings every axis up to the clock's present time.
  void Advance();
  void Step(SimAxis& axis, double dt);
  // A move starts: a fault due by now strikes.
  void StartMove(SimAxis& axis);

  std::array<SimBoard, 2> boards_;
  std::array<bool, 2> open_{};
  std::shared_ptr<DeviceClock> clock_;
  double crystalFlipSeconds_;
  double time_;
};

class SimulatedPha : public PhaLibrary {
 public:
  struct Output {
    std::int32_t handle;
    int scaler;
    float factor1, value1, factor2, value2;
  };
  std::int32_t PHA_Open(const std::string& device, int boards, int channels) override;
  int PHA_Output(std::int32_t handle, int scaler, float factor1, float value1, float factor2,
                 float value2) override;
  int PHA_Close(std::int32_t handle) override;

  // Fault injection and what was sent.
  std::optional<std::int32_t> openResult;  // none: a new handle
  int outputResult = 0;
  int closeResult = 1;
  std::vector<std::string> opened;
  std::vector<Output> outputs;
  std::vector<std::int32_t> closed;

 private:
  std::int32_t nextHandle_ = 100;
};

class SimulatedCounterTimer : public CounterTimerLibrary {
 public:
  std::int32_t DCC20AX_Open(const std::string& device, int boards) override;
  int DCC20AX_MasterReset(std::int32_t handle) override;
  int DCC20AX_Close(std::int32_t handle) override;

  std::optional<std::int32_t> openResult;  // none: a new handle
  int resetResult = 0;
  int closeResult = 1;
  std::vector<std::pair<std::string, int>> opened;  // device, board argument
  std::vector<std::int32_t> resets, closed;

 private:
  std::int32_t nextHandle_ = 200;
};

// The simulated device set on the given clock.
DeviceSet MakeSimulatedDevices(const SimDescription& description, int motorCount,
                               std::shared_ptr<DeviceClock> clock);

// CupOutputOn of the simulated boards in place (Devices()); false when the devices in place are
// not simulated boards.
bool SimulatedCupOutputOn();

}  // namespace tavrin
