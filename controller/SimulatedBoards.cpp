/*
 * Simulates the two motion-controller boards, the PHA driver and the counter-timer driver from a
 * SimDescription, together with the clocks the devices run on. Each axis keeps a commanded
 * trajectory (Optimal, Target, Velocity) and an encoder position (Actual). Each motion-library
 * call first runs Advance, which integrates every axis up to the clock's present time, so state
 * changes only when the program calls in. Faults from the description are placed on axes at
 * construction; the delayed ones fire when a move starts or when the board error is read. The PHA
 * and counter-timer objects record every call and return the results set on them.
 */
#include "controller/SimulatedBoards.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/Misc.h"
#include "shell/RunState.h"

namespace tavrin {

namespace {

// The servo's time constant: at full speed the actual position trails the trajectory by
// velocity x this.
constexpr double kServoLagSeconds = 0.01;
// Integration step of the trajectory and servo.
constexpr double kStepSeconds = 0.001;

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

double Acceleration(const SimAxis& axis) {
  // A zero or negative acceleration becomes 1e9 counts/s², making speed changes all but instant.
  return axis.Motion.Acceleration > 0 ? axis.Motion.Acceleration : 1.0e9;
}

const SimMotorValue* Find(const std::vector<SimMotorValue>& list, int motor) {
  // When a motor is listed twice, its first entry wins.
  for (const SimMotorValue& v : list)
    if (v.Motor == motor) return &v;
  return nullptr;
}

}  // namespace

// --- Clocks ----------------------------------------------------------------------------------

void ManualClock::Delay(double seconds) {
  // The flag is cleared as for a wait that was not cancelled. A non-positive wait is not counted
  // in waited; a positive one goes to delayWithEvents if set, or else advances the clock.
  Run().ErrorFlag = false;
  if (seconds <= 0) return;
  waited += seconds;
  if (delayWithEvents) return delayWithEvents(seconds);
  Advance(seconds);
}

double SteadyClock::Seconds() {
  using namespace std::chrono;
  // Seconds from the steady clock's epoch; the motion boards use these only as differences and as
  // offsets from construction time.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::Sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void SteadyClock::Delay(double seconds) {
  // A board's own wait: an abort meanwhile is the caller's to read from the flag.
  (void)MiscDelay(seconds, MiscNow());
}

// --- Motion boards ---------------------------------------------------------------------------

SimulatedMotionLibrary::SimulatedMotionLibrary(const SimDescription& description, int motorCount,
                                               std::shared_ptr<DeviceClock> clock)
    : clock_(std::move(clock)),
      crystalFlipSeconds_(description.CrystalFlipSeconds),
      time_(clock_->Seconds()) {
  // Board 0 holds motors 1..8 and board 1 holds motors 9..16, since motor = b*8 + a.
  for (int b = 0; b < 2; ++b) {
    SimBoard& board = boards_[static_cast<std::size_t>(b)];
    board.Description = description.Board[static_cast<std::size_t>(b)];
    int axes = board.Description.Axes;
    // A negative axis count is taken from the motor count: 11 motors give 8 axes on board 0 and 3
    // on board 1.
    if (axes < 0) axes = std::clamp(b == 0 ? motorCount : motorCount - 8, 0, 8);
    // Index 0 is unused, so axes are addressed 1..axes.
    board.Axes.resize(static_cast<std::size_t>(axes) + 1);
    for (int a = 1; a <= axes; ++a) {
      SimAxis& axis = board.Axes[static_cast<std::size_t>(a)];
      const int motor = b * 8 + a;
      axis.Faulty = Contains(description.MotorErrorMotors, motor);
      axis.Blocked = Contains(description.BlockedMotors, motor);
      axis.LimitForced = Contains(description.LimitSwitchMotors, motor);
      // Delayed faults become absolute clock times counted from construction.
      if (const SimMotorValue* v = Find(description.MotorErrorAfter, motor))
        axis.MotorErrorFrom = time_ + v->Value;
      if (const SimMotorValue* v = Find(description.FollowingErrorAfter, motor))
        axis.FollowingErrorFrom = time_ + v->Value;
      // The axis stands where the program believes it to be (its position restored from the
      // data files) and count 0 is there until the program redefines it.
      if (motor > motorCount) continue;
      const MotorEntry& e = Tables().MotorTable[static_cast<std::size_t>(motor)];
      const double steps = e.MotorStepsPerUnit;
      double low = 0.0, high = 0.0;
      const bool switches = DefaultLimitSwitches(motor, low, high);
      const SimMotorValue* givenLow = Find(description.LowLimitSwitches, motor);
      const SimMotorValue* givenHigh = Find(description.HighLimitSwitches, motor);
      if (givenLow) low = givenLow->Value;
      if (givenHigh) high = givenHigh->Value;
      if (!(steps > 0)) continue;
      // Limits are converted from units to counts relative to the motor's present position, which
      // is count 0. For example, 100 steps per unit, position 5 and a low switch at 2 give
      // LowLimit -300.
      if (switches || givenLow) axis.LowLimit = steps * (low - e.MotorPosition);
      if (switches || givenHigh) axis.HighLimit = steps * (high - e.MotorPosition);
    }
    // An ErrorCodeAfter of 0 means no delayed board error is scheduled.
    if (board.Description.ErrorCodeAfter != 0)
      board.ErrorCodeDue = time_ + board.Description.ErrorCodeAfterSeconds;
  }
}

SimBoard& SimulatedMotionLibrary::Board(int board) {
  return boards_.at(static_cast<std::size_t>(board));
}

bool SimulatedMotionLibrary::CupOutputOn() const {
  const SimBoard& board = boards_[0];
  // Channel 9 on a PCI-100 board; a PC-100 uses channel 3 when a Faraday cup is configured,
  // otherwise channel 1.
  int channel = 9;
  if (board.Description.ControllerType == kControllerPC100)
    channel = Ini().FaradayCupPresent ? 3 : 1;
  return board.Output[static_cast<std::size_t>(channel)];
}

SimAxis& SimulatedMotionLibrary::Axis(int motor) {
  Advance();
  // Motors above 8 map to board 1 at motor - 8, so motor 11 is board 1 axis 3. at() throws for an
  // axis that does not exist.
  SimBoard& board = Board(motor > 8 ? 1 : 0);
  return board.Axes.at(static_cast<std::size_t>(motor > 8 ? motor - 8 : motor));
}

SimBoard* SimulatedMotionLibrary::Open(std::int16_t h) {
  Advance();
  // Handles 1 and 2 stand for boards 0 and 1 and are valid only while that board is open.
  if (h < 1 || h > 2 || !open_[static_cast<std::size_t>(h - 1)]) return nullptr;
  return &boards_[static_cast<std::size_t>(h - 1)];
}

SimAxis* SimulatedMotionLibrary::AxisOf(std::int16_t h, int a) {
  SimBoard* board = Open(h);
  if (!board || a < 1 || a >= static_cast<int>(board->Axes.size())) return nullptr;
  return &board->Axes[static_cast<std::size_t>(a)];
}

bool SimulatedMotionLibrary::Fails(const SimBoard& board, const char* routine, int index) const {
  // Lets the description make one routine fail for one axis or channel.
  return board.Description.FailingRoutine == routine && board.Description.FailingIndex == index;
}

void SimulatedMotionLibrary::Advance() {
  const double now = clock_->Seconds();
  double left = now - time_;
  time_ = now;
  // A clock that stands still or runs backwards gives no integration, but time_ still moves to
  // now.
  if (left <= 0) return;
  for (SimBoard& board : boards_) {
    for (std::size_t a = 1; a < board.Axes.size(); ++a) {
      SimAxis& axis = board.Axes[a];
      double t = left;
      // An axis at rest with the servo settled needs no integration.
      while (t > 0 && (axis.Moving || std::fabs(axis.Optimal - axis.Actual) > 1e-6)) {
        // A 25 ms gap is integrated as 25 steps of 1 ms.
        const double dt = std::min(t, kStepSeconds);
        Step(axis, dt);
        t -= dt;
      }
    }
  }
}

void SimulatedMotionLibrary::Step(SimAxis& axis, double dt) {
  // With the servo off and no braking under way, the trajectory snaps to the encoder.
  if (!axis.On && !axis.Moving) {
    // Without the servo nothing drives the axis; the trajectory follows the encoder.
    axis.Running = false;
    axis.Velocity = 0.0;
    axis.Optimal = axis.Target = axis.Actual;
    return;
  }
  const double acc = Acceleration(axis);
  const double optimalBefore = axis.Optimal;
  if (axis.Moving) {
    if (axis.Running) {
      // Velocity mode, or a stop: ramp towards the running speed.
      const double wanted = axis.RunSpeed * axis.Direction;
      // Velocity changes by at most acc·dt per step: acc 10000 and dt 0.001 allow 10 counts/s.
      const double dv = std::clamp(wanted - axis.Velocity, -acc * dt, acc * dt);
      axis.Velocity += dv;
      axis.Optimal += axis.Velocity * dt;
      axis.Target = axis.Optimal;
      // The stop or ramp ends only when both the target speed and the velocity reach zero.
      if (axis.RunSpeed == 0.0 && axis.Velocity == 0.0) axis.Moving = axis.Running = false;
    } else {
      // Trapezoid: accelerate to the speed, brake in time to stop at the target; a move begun
      // while the axis still runs the other way first brakes.
      const double remaining = axis.Target - axis.Optimal;
      const double sign = remaining < 0 ? -1.0 : 1.0;
      const double along = axis.Velocity * sign;  // speed towards the target, negative away
      // The speed is the lesser of the set speed and the speed from which braking stops exactly at
      // the target, √(2·acc·remaining). With acc 1000 and 50 counts left this is about 316
      // counts/s.
      const double wanted = std::min(axis.Speed, std::sqrt(2.0 * acc * std::fabs(remaining)));
      double next = std::clamp(wanted, along - acc * dt, along + acc * dt);
      // If clamping leaves no forward speed while the axis is not moving away, one step of
      // acceleration keeps it going.
      if (next <= 0 && along >= 0) next = std::min(acc * dt, axis.Speed);
      const double step = next * dt;
      // The move ends when this step would reach or pass the target. A speed of zero or less ends
      // it where it stands.
      if (axis.Speed <= 0 || (next > 0 && step >= std::fabs(remaining))) {
        if (axis.Speed > 0) axis.Optimal = axis.Target;
        axis.Velocity = 0.0;
        axis.Moving = false;
      } else {
        axis.Optimal += sign * step;
        axis.Velocity = sign * next;
      }
    }
  }
  // The servo: the actual position follows the trajectory unless the axis is blocked. With the
  // servo off a moving axis is braked by its amplifier along the same ramp.
  const double before = axis.Actual;
  if (!axis.Blocked) {
    if (axis.On)
      axis.Actual += (axis.Optimal - axis.Actual) * (1.0 - std::exp(-dt / kServoLagSeconds));
    else
      axis.Actual += axis.Optimal - optimalBefore;
  }
  // A limit switch stops the travel in its direction at once (an axis already beyond one goes
  // no further out).
  const bool pastHigh = axis.Actual >= axis.HighLimit && axis.Actual > before;
  const bool pastLow = axis.Actual <= axis.LowLimit && axis.Actual < before;
  if (pastHigh || pastLow) {
    axis.Actual = pastHigh ? std::max(before, axis.HighLimit) : std::min(before, axis.LowLimit);
    axis.Optimal = axis.Target = axis.Actual;
    axis.Velocity = 0.0;
    axis.Moving = axis.Running = false;
  }
  // A following error beyond the limit latches the motor error, saying it was a following
  // error, and drops the servo.
  if (axis.On && axis.Filter.FollowingErrorLimit > 0 &&
      std::fabs(axis.Optimal - axis.Actual) > axis.Filter.FollowingErrorLimit) {
    axis.MotorError = axis.FollowingError = true;
    axis.On = false;
    axis.Moving = axis.Running = false;
    axis.Velocity = 0.0;
  }
}

void SimulatedMotionLibrary::StartMove(SimAxis& axis) {
  // Delayed faults fire on the first move at or after their time, and only once because the time
  // becomes infinity. A motor error drops the servo, so the callers check On again and do not
  // start.
  if (time_ >= axis.MotorErrorFrom) {
    axis.MotorErrorFrom = std::numeric_limits<double>::infinity();
    axis.Faulty = axis.MotorError = true;
    axis.On = false;
    axis.Moving = axis.Running = false;
    axis.Velocity = 0.0;
    axis.Optimal = axis.Target = axis.Actual;
  }
  if (time_ >= axis.FollowingErrorFrom) {
    axis.FollowingErrorFrom = std::numeric_limits<double>::infinity();
    // A blocked axis keeps its encoder still while the trajectory runs on, which trips a following
    // error when the filter's limit is set.
    axis.Blocked = true;
  }
}

std::int16_t SimulatedMotionLibrary::MCOpen(int board, int mode, const std::string& name) {
  Advance();
  // Board 0 gets handle 1 and board 1 gets handle 2. Reopening an open board returns the same
  // handle and raises OpenCount again.
  if (board < 0 || board > 1) return -1;
  SimBoard& b = boards_[static_cast<std::size_t>(board)];
  if (b.Description.OpenFails || mode != kOpenModeDefault) return -1;
  open_[static_cast<std::size_t>(board)] = true;
  ++b.OpenCount;
  return static_cast<std::int16_t>(board + 1);
}

void SimulatedMotionLibrary::MCClose(std::int16_t h) {
  if (Open(h)) open_[static_cast<std::size_t>(h - 1)] = false;
}

std::int32_t SimulatedMotionLibrary::MCGetVersion(std::int16_t h) {
  SimBoard* b = Open(h);
  if (!b) return 0;
  const SimBoardDescription& d = b->Description;
  auto byte = [](int v) { return static_cast<std::uint32_t>(v & 0xFF); };
  // Packs four bytes, lowest first: library 2.1 with driver 3.0 gives 0x00030102.
  return static_cast<std::int32_t>(byte(d.LibraryMajor) | byte(d.LibraryMinor) << 8 |
                                   byte(d.DriverMajor) << 16 | byte(d.DriverMinor) << 24);
}

void SimulatedMotionLibrary::MCGetConfiguration(std::int16_t h, BoardConfiguration& config) {
  // Reset first, so a bad handle yields ControllerType 0 and no axes.
  config = BoardConfiguration{};
  SimBoard* b = Open(h);
  if (!b) return;
  b->ConfigurationRead = true;
  config.ControllerType = b->Description.ControllerType;
  config.NumberOfAxes = static_cast<int>(b->Axes.size()) - 1;
  for (int a = 1; a <= std::min(config.NumberOfAxes, 8); ++a) {
    const std::vector<int>& types = b->Description.ModuleTypes;
    // Module types missing from the description default to 4.
    config.ModuleType[a] = a <= static_cast<int>(types.size()) ? types[a - 1] : 4;
  }
}

int SimulatedMotionLibrary::MCGetError(std::int16_t h) {
  SimBoard* b = Open(h);
  // A due delayed error code is returned once. Otherwise the board's standing error code shows
  // only after its configuration has been read.
  if (!b) return 13;  // invalid handle
  if (time_ >= b->ErrorCodeDue) {
    b->ErrorCodeDue = std::numeric_limits<double>::infinity();
    return b->Description.ErrorCodeAfter;
  }
  return b->ConfigurationRead ? b->Description.ErrorCode : 0;
}

int SimulatedMotionLibrary::MCGetFilterConfig(std::int16_t h, int a, FilterConfig& filter) {
  SimAxis* axis = AxisOf(h, a);
  // Open(h) is not null here because AxisOf already succeeded with the same handle.
  if (!axis || Fails(*Open(h), "MCGetFilterConfig", a)) return 0;
  filter = axis->Filter;
  return 1;
}

int SimulatedMotionLibrary::MCSetFilterConfig(std::int16_t h, int a, const FilterConfig& filter) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis || Fails(*Open(h), "MCSetFilterConfig", a)) return 0;
  axis->Filter = filter;
  return 1;
}

int SimulatedMotionLibrary::MCGetMotionConfig(std::int16_t h, int a, MotionConfig& motion) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis || Fails(*Open(h), "MCGetMotionConfig", a)) return 0;
  motion = axis->Motion;
  return 1;
}

int SimulatedMotionLibrary::MCSetMotionConfig(std::int16_t h, int a, const MotionConfig& motion) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis || Fails(*Open(h), "MCSetMotionConfig", a)) return 0;
  axis->Motion = motion;
  // The configured velocity also becomes the trapezoid speed of the next moves.
  axis->Speed = motion.Velocity;
  return 1;
}

void SimulatedMotionLibrary::MCEnableAxis(std::int16_t h, int a, bool on) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis) return;
  if (on && !axis->On) {
    // Switching the servo on holds the axis where it stands and clears a latched error; an
    // axis still braking brakes on from there.
    axis->Optimal = axis->Target = axis->Actual;
    axis->MotorError = axis->FollowingError = false;
  }
  if (!on && axis->Moving) {
    // The amplifier brakes a moving axis whose servo goes off.
    axis->Running = true;
    axis->RunSpeed = 0.0;
    axis->Direction = axis->Velocity < 0 ? -1 : 1;
  }
  axis->On = on;
  // A zero-length step applies the servo-off state at once; an axis at rest has its trajectory
  // snapped to the encoder.
  if (!on) Step(*axis, 0.0);
}

std::int32_t SimulatedMotionLibrary::MCGetStatus(std::int16_t h, int a) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis) return 0;
  std::int32_t status = 0;
  if (axis->On) status |= kStatusMotorOn;
  if (!axis->Moving) status |= kStatusTrajectoryComplete;
  if (axis->MotorError || axis->Faulty) status |= kStatusMotorError;
  if (axis->FollowingError) status |= kStatusFollowingError;
  // LimitForced reports the positive limit without any motion. Both limit bits follow from the
  // position, so they stay set while the axis is at or beyond a switch.
  if (axis->LimitForced || axis->Actual >= axis->HighLimit) status |= kStatusLimitPositive;
  if (axis->Actual <= axis->LowLimit) status |= kStatusLimitNegative;
  return status;
}

short SimulatedMotionLibrary::MCGetOperatingMode(std::int16_t h, int a) {
  SimAxis* axis = AxisOf(h, a);
  return axis ? axis->Mode : 0;
}

void SimulatedMotionLibrary::MCSetOperatingMode(std::int16_t h, int a, int master, short mode) {
  SimAxis* axis = AxisOf(h, a);
  if (axis && (mode == kModePosition || mode == kModeVelocity)) axis->Mode = mode;
}

void SimulatedMotionLibrary::MCSetPosition(std::int16_t h, int a, double counts) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis) return;
  // Redefining the position shifts the limits too, so the switches stay at the same physical
  // place.
  const double shift = counts - axis->Actual;
  axis->Actual += shift;
  axis->Optimal += shift;
  axis->Target += shift;
  axis->LowLimit += shift;
  axis->HighLimit += shift;
}

void SimulatedMotionLibrary::MCGetPositionEx(std::int16_t h, int a, double& counts) {
  SimAxis* axis = AxisOf(h, a);
  // The encoder counts whole steps.
  if (axis) counts = std::nearbyint(axis->Actual);
}

void SimulatedMotionLibrary::MCGetTargetEx(std::int16_t h, int a, double& counts) {
  SimAxis* axis = AxisOf(h, a);
  if (axis) counts = axis->Target;
}

void SimulatedMotionLibrary::MCGetOptimalEx(std::int16_t h, int a, double& counts) {
  SimAxis* axis = AxisOf(h, a);
  if (axis) counts = axis->Optimal;
}

void SimulatedMotionLibrary::MCGetVelocityEx(std::int16_t h, int a, double& velocity) {
  SimAxis* axis = AxisOf(h, a);
  if (axis) velocity = axis->Velocity;
}

void SimulatedMotionLibrary::MCDirection(std::int16_t h, int a, int direction) {
  SimAxis* axis = AxisOf(h, a);
  // Values other than 1 and 2 are ignored.
  if (axis && (direction == 1 || direction == 2)) axis->Direction = direction == 2 ? -1 : 1;
}

void SimulatedMotionLibrary::MCSetVelocity(std::int16_t h, int a, double speed) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis || speed < 0) return;
  axis->Speed = speed;
  // A running axis takes the new speed at once.
  if (axis->Running && axis->Mode == kModeVelocity) axis->RunSpeed = speed;
}

void SimulatedMotionLibrary::MCGo(std::int16_t h, int a) {
  SimAxis* axis = AxisOf(h, a);
  // In position mode there is no pending motion to start.
  if (!axis || !axis->On || axis->Mode != kModeVelocity) return;
  StartMove(*axis);
  if (!axis->On) return;
  axis->Moving = axis->Running = true;
  axis->RunSpeed = axis->Speed;
}

void SimulatedMotionLibrary::MCMoveRelative(std::int16_t h, int a, double counts) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis || !axis->On || axis->Mode != kModePosition) return;
  StartMove(*axis);
  if (!axis->On) return;
  // A move ordered while one is under way adds to its target, so two moves of 100 end 200 counts
  // from the start.
  axis->Target = (axis->Moving ? axis->Target : axis->Optimal) + counts;
  axis->Moving = true;
  axis->Running = false;
}

void SimulatedMotionLibrary::MCStop(std::int16_t h, int a) {
  SimAxis* axis = AxisOf(h, a);
  if (!axis || !axis->Moving) return;
  // Decelerate from the present velocity.
  axis->Running = true;
  axis->RunSpeed = 0.0;
  axis->Direction = axis->Velocity < 0 ? -1 : 1;
}

void SimulatedMotionLibrary::MCWait(std::int16_t h, double seconds) {
  // Sleep blocks, and the next call's Advance integrates the time that passed.
  if (Open(h)) clock_->Sleep(seconds);
}

int SimulatedMotionLibrary::MCConfigureDigitalIO(std::int16_t h, int channel, int mode) {
  SimBoard* b = Open(h);
  if (!b || channel < 1 || channel > 16 || Fails(*b, "MCConfigureDigitalIO", channel)) return 0;
  // Modes other than 2, 4, 6, 8, 9 and 10 are refused.
  if (mode != 2 && mode != 4 && mode != 6 && mode != 8 && mode != 9 && mode != 10) return 0;
  b->ChannelMode[static_cast<std::size_t>(channel)] = mode;
  return 1;
}

void SimulatedMotionLibrary::MCEnableDigitalIO(std::int16_t h, int channel, bool on) {
  SimBoard* b = Open(h);
  if (!b || channel < 1 || channel > 16) return;
  bool& out = b->Output[static_cast<std::size_t>(channel)];
  // Only a rising edge on channel 11 strobes.
  const bool strobe = channel == 11 && on && !out;
  out = on;
  if (!strobe) return;
  // The spectrometer named by the code on channels 12..16 starts its crystal flip.
  int code = 0;
  for (int bit = 0; bit < 5; ++bit)
    if (b->Output[static_cast<std::size_t>(12 + bit)]) code |= 1 << bit;
  // Channels 12..16 form bits 0..4 of the code, and the spectrometer is code/4 + 1: channels 14
  // and 15 give code 12 and spectrometer 4. Codes of 36 and up name no spectrometer and are
  // ignored.
  const int spectrometer = code / 4 + 1;
  if (spectrometer <= 9)
    b->FlipBusyUntil[static_cast<std::size_t>(spectrometer)] = time_ + crystalFlipSeconds_;
}

int SimulatedMotionLibrary::MCGetDigitalIO(std::int16_t h, int channel) {
  SimBoard* b = Open(h);
  if (!b || channel < 1 || channel > 16) return 0;
  // The flip-busy inputs: channels 5..10 on a PC-100 board, 1..6 on a PCI-100 board.
  const int spectrometer =
      b->Description.ControllerType == kControllerPC100 ? channel - 4 : channel;
  const bool input = b->Description.ControllerType == kControllerPC100
                         ? channel >= 5 && channel <= 10
                         : channel <= 6;
  if (input && spectrometer >= 1 && spectrometer <= 9)
    return time_ < b->FlipBusyUntil[static_cast<std::size_t>(spectrometer)] ? 1 : 0;
  // Any other channel reads back the board's own output.
  return b->Output[static_cast<std::size_t>(channel)] ? 1 : 0;
}

// --- PHA and counter-timer devices -----------------------------------------------------------

std::int32_t SimulatedPha::PHA_Open(const std::string& device, int boards, int channels) {
  opened.push_back(device);
  if (openResult) return *openResult;
  // The device is recorded before any outcome. A set openResult overrides everything; otherwise a
  // blank name gives -1 and others get handles counting up.
  if (Trim(device).empty()) return -1;
  return nextHandle_++;
}

int SimulatedPha::PHA_Output(std::int32_t handle, int scaler, float factor1, float value1,
                             float factor2, float value2) {
  outputs.push_back({handle, scaler, factor1, value1, factor2, value2});
  return outputResult;
}

int SimulatedPha::PHA_Close(std::int32_t handle) {
  closed.push_back(handle);
  return closeResult;
}

std::int32_t SimulatedCounterTimer::DCC20AX_Open(const std::string& device, int boards) {
  opened.emplace_back(device, boards);
  if (openResult) return *openResult;
  return nextHandle_++;
}

int SimulatedCounterTimer::DCC20AX_MasterReset(std::int32_t handle) {
  resets.push_back(handle);
  return resetResult;
}

int SimulatedCounterTimer::DCC20AX_Close(std::int32_t handle) {
  closed.push_back(handle);
  return closeResult;
}

DeviceSet MakeSimulatedDevices(const SimDescription& description, int motorCount,
                               std::shared_ptr<DeviceClock> clock) {
  DeviceSet set;
  set.Clock = clock;
  set.Motion = std::make_shared<SimulatedMotionLibrary>(description, motorCount, clock);
  auto pha = std::make_shared<SimulatedPha>();
  // OpenPha reports the resulting -1 as an invalid handle.
  if (description.PhaOpenFails) pha->openResult = -1;
  pha->outputResult = description.PhaErrorCode;
  set.Pha = pha;
  auto counters = std::make_shared<SimulatedCounterTimer>();
  if (description.CounterTimerOpenFails) counters->openResult = -1;
  // TCOpenTimerCounter reports any non-zero reset result as missing hardware.
  counters->resetResult = description.CounterTimerErrorCode;
  set.CounterTimer = counters;
  return set;
}

bool SimulatedCupOutputOn() {
  // False when the motion library in place is not the simulation.
  const auto* boards = dynamic_cast<const SimulatedMotionLibrary*>(Devices().Motion.get());
  return boards && boards->CupOutputOn();
}

}  // namespace tavrin
