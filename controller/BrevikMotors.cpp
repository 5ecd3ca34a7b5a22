// Motor operations on the DCX axes: moves, positions, status and fault checks, velocity mode.

#include <array>
#include <cmath>
#include <cstdint>

#include "controller/BrevikInternal.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeCommon.h"
#include "realtime/RealTimeState.h"

namespace tavrin {

using namespace dcx;

namespace {

// Counts of a motor-unit position, and back.
double Counts(int motor, float position) {
  // For example, with 1000 steps per unit and offset 2, position 5.5 gives 1000*(5.5-2) = 3500
  // counts. Units reverses this: 3500/1000+2 = 5.5.
  const MotorEntry& e = Motor(motor);
  return static_cast<double>(e.MotorStepsPerUnit) *
         (static_cast<double>(position) - static_cast<double>(e.MotorOffset));
}
float Units(int motor, double counts) {
  const MotorEntry& e = Motor(motor);
  return static_cast<float>(counts / e.MotorStepsPerUnit + e.MotorOffset);
}
// Rounds halves upward: 2.5 becomes 3, and -2.5 becomes floor(-2.0) = -2.
std::int32_t Round32(double value) {
  return static_cast<std::int32_t>(std::floor(value + 0.5));
}
// The status word of the motor's axis; 0 after a failed read (ErrorFlag set).
std::int32_t MotorStatusWord(short motor) {
  return ProcedureValue<std::int32_t>(
      "BrevikGetMotorError", 0,
      [&]() -> std::int32_t {
        int board = 0, axis = 0;
        if (!BrevikGetBoardMotorNumber(motor, board, axis)) return 0;
        // Looks up the handle with at(), so a board index out of range throws and Failed reports
        // it.
        const std::int16_t h = Brevik().BoardHandle.at(static_cast<std::size_t>(board));
        return Lib().MCGetStatus(h, axis);
      },
      Failed);
}
double& SettleStart(int motor) {
  // The time when the current settling wait began for this motor. A value of 0 means no settling
  // wait is being timed.
  return Brevik().MotorSettleStart.at(static_cast<std::size_t>(motor));
}

// Switches an axis on, with the short settle wait unless stage axes stay on anyway.
void SwitchOn(std::int16_t h, int axis) {
  Lib().MCEnableAxis(h, axis, true);
  // The wait is skipped for any axis, spectrometer or stage, whenever StageMotorsAlwaysOn is set.
  if (!Ini().StageMotorsAlwaysOn) Lib().MCWait(h, 0.05);
}

// The frame of an operation on one axis: the motor's board and axis looked up (refused when it
// has none), then the body with them; a run-time error is reported with the cup in.
template <class R, class Body>
R OnAxis(const std::string& title, short motor, R failed, Body body) {
  // Returns `failed` when the motor has no mapping or when the procedure catches a run-time error.
  return ProcedureValue<R>(
      title, failed,
      [&]() -> R {
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return failed;
        return body(h, axis);
      },
      Failed);
}
template <class Body>
bool OnAxis(const std::string& title, short motor, Body body) {
  return Procedure(
      title,
      [&] {
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return;
        body(h, axis);
      },
      Failed);
}

// Stops one motor that has not completed its trajectory; false when it or its board did not
// answer.
bool StopMotor(short m, const std::string& title) {
  // Only a motor whose trajectory is incomplete is stopped. An error from the trajectory query
  // ends this silently, with ErrorFlag set.
  return Procedure(
      title,
      [&] {
        const bool complete = BrevikGetTrajectoryComplete(m);
        if (complete || Run().ErrorFlag) return;
        DebugLog("Stopping motor " + NumText(m));
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(m, title, h, axis)) return;
        Lib().MCStop(h, axis);
        // After the stop, the axis is switched off, put back in position mode, and switched on
        // again, so it is left on in position mode.
        Lib().MCEnableAxis(h, axis, false);
        Lib().MCSetOperatingMode(h, axis, 0, kModePosition);
        Lib().MCEnableAxis(h, axis, true);
      },
      Failed);
}

}  // namespace

bool BrevikMoveMotor(short motor, float target) {
  const std::string title = "BrevikMoveMotor";
  // StopCount is taken before the flip check and the position read, both of which can let events
  // run.
  const unsigned stops = Run().StopCount;
  return Procedure(
      title,
      [&] {
        const IniSettings& ini = Ini();
        if (!IsStage(motor)) {
          const std::int16_t h0 = OpenBoard(0, title);
          if (!h0) return;
          // A spectrometer axis is refused while its crystal flip-busy input is non-zero. Stage
          // axes skip this check.
          if (Lib().MCGetDigitalIO(h0, BrevikFlipBusyChannel(motor)) != 0)
            return Fault(title, "Cannot move spectrometer " + NumText(motor) +
                                    " because a crystal flip is in progress");
        }
        float present = 0.0f;
        if (!RealTimeGetMotorPosition(motor, present)) return;
        const MotorEntry& e = Motor(motor);
        // The move is relative to the position stored in the motor entry.
        float relative = target - e.MotorPosition;
        if (IsWMotor(motor)) {
          // The index axis turns one way only.
          const float count = ini.RotationMotorIndexNumber;
          if (ini.RotationMotorDirectionType == 0) {
            // For example, with 360 index positions and direction type 0, going from 350 to 10
            // gives -340, which becomes 20. With the other direction type, +20 becomes -340 and a
            // relative of 0 becomes -360.
            if (relative < 0) relative = count - std::fabs(relative);
          } else if (relative >= 0) {
            relative = -(count - relative);
          }
        }
        const std::int32_t steps =
            Round32(static_cast<double>(relative) * static_cast<double>(e.MotorStepsPerUnit));
        // A move smaller than the deadband sends nothing and succeeds.
        if (std::abs(steps) < e.MotorDeadbandSteps) return;
        DebugLog("Moving motor " + NumText(motor) + " " + NumText(steps) + " relative steps from " +
                 NumText(Round32(Counts(motor, e.MotorPosition))) + " to " +
                 NumText(Round32(Counts(motor, target))) + " (" + NumText(relative) +
                 " relative units from " + NumText(e.MotorPosition) + " to " + NumText(target) +
                 ")");
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return;
        // Stage axes first go through BrevikSetVelocity, which switches the axis on if needed,
        // sets direction and speed, and issues MCGo.
        if (IsStage(motor) && !BrevikSetVelocity(motor, static_cast<float>(e.MotorVelocity)))
          return;
        const bool on = BrevikGetMotorOn(motor);
        if (Run().ErrorFlag) return;
        if (!on) SwitchOn(h, axis);
        // The position read and the settle wait let events run: a stop meanwhile sends nothing.
        if (rt::CommandStopped(stops)) return;
        // The board is given relative steps, not absolute counts.
        Lib().MCMoveRelative(h, axis, steps);
      },
      Failed);
}

float BrevikGetMotorPosition(short motor) {
  const std::string title = "BrevikGetMotorPosition";
  return ProcedureValue<float>(
      title, 0.0f,
      [&]() -> float {
        // A latched motor error is cleared first. If the clear fails, 0 is returned.
        if (!BrevikMotorClearError(motor)) return 0.0f;
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return 0.0f;
        double counts = 0.0;
        Lib().MCGetPositionEx(h, axis, counts);
        return Units(motor, counts);
      },
      Failed);
}

bool BrevikSetMotor(short motor, float position) {
  return OnAxis("BrevikSetMotor", motor, [&](std::int16_t h, int axis) {
    // Only the board's position register is rewritten to the counts of this position; the axis
    // does not move.
    Lib().MCSetPosition(h, axis, Counts(motor, position));
  });
}

bool BrevikGetMotorStatus(short motor) {
  const std::string title = "BrevikGetMotorStatus";
  // A fault found here switches the axis off before it is reported; the report stands whether
  // or not the switching off succeeds.
  const auto switchOffAndFault = [&](const std::string& text) {
    (void)BrevikSetMotorOff(motor);
    Fault(title, text + NumText(motor));
    return false;
  };
  return ProcedureValue<bool>(
      title, false,
      [&]() -> bool {
        // What the board latched since the last poll is noted before the position read clears
        // it: a motor error, and whether the servo gave up on a following error with it or the
        // drive failed on its own.
        const std::int32_t latched = MotorStatusWord(motor);
        // true means the motor has finished or needs no check. false means it is still moving, or
        // a fault has been reported.
        if (Run().ErrorFlag) return false;
        float position = 0.0f;
        if (!RealTimeGetMotorPosition(motor, position)) return false;

        const bool limit = BrevikGetMotorLimit(motor);
        if (Run().ErrorFlag) return false;
        if (limit) return switchOffAndFault("Motor limit switch tripped on motor ");
        const OperatingMode mode = BrevikGetOperatingMode(motor);
        if (Run().ErrorFlag) return false;
        // An axis that is not in position mode, such as a velocity-mode axis, counts as done
        // without further checks.
        if (mode != OperatingMode::Position) return true;

        const bool following =
            (latched & kStatusFollowingError) != 0 || BrevikGetMotorFollowingError(motor);
        if (Run().ErrorFlag) return false;
        if (following) return switchOffAndFault("Following error on motor ");
        if (latched & kStatusMotorError) return switchOffAndFault("Motor error on motor ");
        const bool on = BrevikGetMotorOn(motor);
        if (Run().ErrorFlag) return false;
        // An axis that is switched off counts as done.
        if (!on) return true;

        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return false;
        if (!ErrorCheck(h, title)) return false;
        double target = 0.0, actual = 0.0;
        Lib().MCGetTargetEx(h, axis, target);
        Lib().MCGetPositionEx(h, axis, actual);
        const std::int32_t difference = Round32(target - actual);
        const MotorEntry& e = Motor(motor);
        // For example, target 10000 and actual 9990 give a difference of 10. With a deadband of 5
        // the motor is still on its way.
        if (std::abs(difference) > e.MotorDeadbandSteps) {
          DebugLog("Waiting motor " + NumText(motor) + ", target: " + NumText(target) +
                   ", actual: " + NumText(actual) + ", tolerance: " +
                   NumText(e.MotorDeadbandSteps) + ", difference: " + NumText(difference));
          const bool complete = BrevikGetTrajectoryComplete(motor);
          if (Run().ErrorFlag) return false;
          // For example, the first miss at 100.0 s records the start time. A call at 102.5 s
          // passes the 2 s limit, clears the start and faults.
          if (complete) {
            // The trajectory has ended but the axis has not arrived: allow it 2 seconds to
            // settle.
            const double now = Devices().Clock->Seconds();
            double& start = SettleStart(motor);
            if (start == 0.0) {
              start = now;
            } else if (now - start > 2.0) {
              start = 0.0;
              return switchOffAndFault("Time out error on motor ");
            }
          }
          // false here means the motor is still moving or settling.
          return false;
        }

        // Arrival ends any settling wait.
        SettleStart(motor) = 0.0;
        if (IsStage(motor) && !Ini().StageMotorsAlwaysOn) {
          const bool tripped = BrevikGetMotorLimit(motor);
          if (Run().ErrorFlag) return false;
          // The axis was on to get here, so a stage axis is switched off after arriving unless
          // StageMotorsAlwaysOn is set.
          if ((on || tripped) && !BrevikSetMotorOff(motor)) return false;
        }
        if (IsWMotor(motor)) {
          Devices().Clock->Delay(Ini().RealTimeInterval);
          if (Run().ErrorFlag) return false;
          // After one RealTimeInterval, the W axis's board position is set to the nearest whole
          // unit: a stored 89.6 gives floor(90.1) = 90.
          if (!BrevikSetMotor(motor, std::floor(Motor(motor).MotorPosition + 0.5f))) return false;
        }
        return true;
      },
      Failed);
}

bool BrevikGetMotorLimit(short motor) {
  const std::string title = "BrevikGetMotorLimit";
  return ProcedureValue<bool>(
      title, false,
      [&]() -> bool {
        // A motor whose limit switch is ignored reads false without any board access. at() throws
        // when the motor index is out of range.
        if (RealTime().MotorIgnoreLimitSwitch.at(static_cast<std::size_t>(motor))) return false;
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return false;
        return (Lib().MCGetStatus(h, axis) & kStatusLimitSwitch) != 0;
      },
      Failed);
}

bool BrevikGetMotorFollowingError(short motor) {
  const std::string title = "BrevikGetMotorFollowingError";
  return OnAxis<bool>(title, motor, false, [&](std::int16_t h, int axis) -> bool {
    double optimal = 0.0, actual = 0.0;
    Lib().MCGetOptimalEx(h, axis, optimal);
    Lib().MCGetPositionEx(h, axis, actual);
    // Signed: only a lag behind a move in the positive direction counts.
    const std::int32_t difference = Round32(optimal - actual);
    FilterConfig filter;
    if (!Lib().MCGetFilterConfig(h, axis, filter))
      return Fault(title, "Get filter error returned from motor " + NumText(motor)), false;
    const std::int32_t allowed = Round32(filter.FollowingErrorLimit);
    // For example, a FollowingErrorLimit of 200 makes the threshold 100.0. A difference of 101 is
    // an error; a difference of -500 is not.
    const bool answer = difference > allowed / 2.0;
    if (answer && Run().DebugMode) {
      InsertCup();
      const std::string nl = "\r\n";
      IOMsgBox("Following error data on motor: " + NumText(motor) + nl + "Board #    " +
                   NumText(motor > 8 ? 1 : 0) + nl + "Motor #    " + NumText(axis) + nl +
                   "DCX Handle " + NumText(h) + nl + "Optimal    " + NumText(optimal) + nl +
                   "Current    " + NumText(actual) + nl + "Difference " + NumText(difference) + nl +
                   "Allowed    " + NumText(allowed) + nl + "Allowed /2 " + NumText(allowed / 2.0),
               MB_EXCLAMATION, title);
      // The box only shows the data; the caller reports the following error and stops the
      // axis.
      Run().ErrorFlag = false;
    }
    return answer;
  });
}

bool BrevikGetMotorOn(short motor) {
  return OnAxis<bool>("BrevikGetMotorOn", motor, false, [&](std::int16_t h, int axis) -> bool {
    return (Lib().MCGetStatus(h, axis) & kStatusMotorOn) != 0;
  });
}

bool BrevikGetMotorError(short motor) {
  return (MotorStatusWord(motor) & kStatusMotorError) != 0;  // ErrorFlag tells a failed read
}

bool BrevikMotorClearError(short motor) {
  const std::string title = "BrevikMotorClearError";
  return Procedure(
      title,
      [&] {
        // The axis is cycled only when its error bit is set: switched off if it is on, then
        // switched on again.
        const bool error = BrevikGetMotorError(motor);
        if (Run().ErrorFlag || !error) return;
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return;
        if (Lib().MCGetStatus(h, axis) & kStatusMotorOn) Lib().MCEnableAxis(h, axis, false);
        Lib().MCEnableAxis(h, axis, true);
        // Spectrometer axes stay on, stage axes rest switched off.
        if (IsStage(motor)) Lib().MCEnableAxis(h, axis, false);
      },
      Failed);
}

// Checks in order the limit switch, then following error, then the board's error. The first fault
// found switches the axis off and is reported.
bool BrevikCheckMotor(short motor) {
  const std::string title = "BrevikCheckMotor";
  // As in BrevikGetMotorStatus: the axis is switched off, then the fault reported regardless.
  const auto switchOffAndFault = [&](const std::string& text) {
    (void)BrevikSetMotorOff(motor);
    Fault(title, text + NumText(motor));
  };
  return Procedure(
      title,
      [&] {
        const bool limit = BrevikGetMotorLimit(motor);
        if (Run().ErrorFlag) return;
        if (limit) return switchOffAndFault("Motor limit switch tripped on motor ");
        const bool following = BrevikGetMotorFollowingError(motor);
        if (Run().ErrorFlag) return;
        if (following) return switchOffAndFault("Following error on motor ");
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return;
        (void)ErrorCheck(h, title);  // its failure is this procedure's: ErrorFlag stays set
      },
      Failed);
}

bool BrevikSetOperatingMode(short motor, OperatingMode mode) {
  const std::string title = "BrevikSetOperatingMode";
  return Procedure(
      title,
      [&] {
        // With JoyStickType 0 nothing changes and the call succeeds. BrevikGetOperatingMode then
        // always answers Position.
        if (Ini().JoyStickType == 0) return;
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return;
        const short present = Lib().MCGetOperatingMode(h, axis);
        const short wanted = mode == OperatingMode::Velocity ? kModeVelocity : kModePosition;
        if (present == wanted) return;
        // The axis is switched off while its mode changes, then switched on again.
        Lib().MCEnableAxis(h, axis, false);
        Lib().MCSetOperatingMode(h, axis, 0, wanted);
        Lib().MCEnableAxis(h, axis, true);
      },
      Failed);
}

OperatingMode BrevikGetOperatingMode(short motor) {
  const std::string title = "BrevikGetOperatingMode";
  return ProcedureValue<OperatingMode>(
      title, OperatingMode::Position,
      [&]() -> OperatingMode {
        if (Ini().JoyStickType == 0) return OperatingMode::Position;
        std::int16_t h = 0;
        int axis = 0;
        if (!MapMotor(motor, title, h, axis)) return OperatingMode::Position;
        return Lib().MCGetOperatingMode(h, axis) == kModeVelocity ? OperatingMode::Velocity
                                                                  : OperatingMode::Position;
      },
      Failed);
}

bool BrevikSetVelocity(short motor, float velocity) {
  return OnAxis("BrevikSetVelocity", motor, [&](std::int16_t h, int axis) {
    if (!(Lib().MCGetStatus(h, axis) & kStatusMotorOn)) SwitchOn(h, axis);
    // Direction 2 is used for a negative velocity and 1 otherwise. The speed given to the board is
    // always the magnitude.
    Lib().MCDirection(h, axis, velocity < 0 ? 2 : 1);
    Lib().MCSetVelocity(h, axis, std::fabs(static_cast<double>(velocity)));
    Lib().MCGo(h, axis);
  });
}

float BrevikGetVelocity(short motor) {
  return OnAxis<float>("BrevikGetVelocity", motor, 0.0f, [&](std::int16_t h, int axis) -> float {
    double velocity = 0.0;
    Lib().MCGetVelocityEx(h, axis, velocity);
    return static_cast<float>(velocity);
  });
}

bool BrevikGetTrajectoryComplete(short motor) {
  return OnAxis<bool>("BrevikGetTrajectoryComplete", motor, false,
                      [&](std::int16_t h, int axis) -> bool {
                        return (Lib().MCGetStatus(h, axis) & kStatusTrajectoryComplete) != 0;
                      });
}

bool BrevikGetTargetActualDifference(short motor, double& target, double& actual) {
  return OnAxis("BrevikGetTargetActualDifference", motor, [&](std::int16_t h, int axis) {
    // Both values are raw board counts, not motor units.
    Lib().MCGetTargetEx(h, axis, target);
    Lib().MCGetPositionEx(h, axis, actual);
  });
}

bool BrevikStopAllMotors() {
  const std::string title = "BrevikStopAllMotors";
  return Procedure(
      title,
      [&] {
        // Every motor is told to stop even when another does not answer: a failure on one must
        // not keep the others running. A board without a handle is reported once, not once for
        // each of its motors.
        std::array<bool, 2> reportedUnopened{};
        bool failed = false;
        for (short m = 1; m <= MotorCount(); ++m) {
          int board = 0, axis = 0;
          if (!BrevikGetBoardMotorNumber(m, board, axis)) {
            failed = true;
            continue;
          }
          const auto b = static_cast<std::size_t>(board);
          const bool unopened = Brevik().BoardHandle.at(b) == 0;
          if (unopened && reportedUnopened.at(b)) continue;
          if (StopMotor(m, title)) continue;
          failed = true;
          if (unopened) reportedUnopened.at(b) = true;
        }
        // Every settling timer is cleared, so a later status poll starts its 2 s count afresh.
        for (short m = 1; m <= MotorCount(); ++m) SettleStart(m) = 0.0;
        // ErrorFlag ends up set exactly when some motor could not be mapped or stopped.
        Run().ErrorFlag = failed;
      },
      Failed);
}

bool BrevikSetMotorOff(short motor) {
  return OnAxis("BrevikSetMotorOff", motor,
                [&](std::int16_t h, int axis) { Lib().MCEnableAxis(h, axis, false); });
}

bool BrevikFreeAllMotors() {
  return Procedure(
      "BrevikFreeAllMotors",
      [] {
        // Unlike BrevikStopAllMotors, the first motor that fails to answer or to switch off ends
        // the loop.
        for (short m = 1; m <= MotorCount(); ++m) {
          const bool on = BrevikGetMotorOn(m);
          if (Run().ErrorFlag) return;
          if (!on) continue;
          DebugLog("Freeing motor " + NumText(m));
          if (!BrevikSetMotorOff(m)) return;
        }
      },
      Failed);
}

bool BrevikWait(float seconds) {
  const std::string title = "BrevikWait";
  return Procedure(
      title,
      [&] {
        const std::int16_t h = OpenBoard(0, title);
        // Without a handle, OpenBoard has already reported the fault and nothing is waited.
        if (h) Lib().MCWait(h, seconds);
      },
      Failed);
}

}  // namespace tavrin
