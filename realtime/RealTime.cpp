// Interface start-up and the motor operations of the real-time layer.

#include "realtime/RealTime.h"

#include "config/data/Settings.h"
#include "realtime/Demo.h"
#include "realtime/Instrument.h"
#include "realtime/RealTimeCommon.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

using rt::At;
using rt::BusyCall;
using rt::Debug;
using rt::Failed;
using rt::Motor;
using rt::OnFailure;
using rt::Operation;
using rt::Pace;
using rt::Refuse;
using rt::ValidMotor;

RealTimeState& RealTime() {
  static RealTimeState state;
  static const bool reset = RegisterStateReset(RealTimeResetState);
  (void)reset;
  return state;
}

void RealTimeResetState() {
  RealTime() = RealTimeState{};
  Demo() = DemoState{};
  ReplaceInstrument(nullptr);
}

bool RelativeMovesLimited(short motor) {
  return !Ini().NoMotorPositionLimitsChecking && !IsWMotor(motor);
}

namespace {

// W positions are whole index numbers 1..RotationMotorIndexNumber.
float WIndexTarget(float target) {
  float index = rt::RoundHalfEven(target);
  if (index > Ini().RotationMotorIndexNumber) index = Ini().RotationMotorIndexNumber;
  if (index < 1.0f) index = 1.0f;
  return index;
}

// An index motor that turned past a limit reads one index count beyond it: bring the position
// (and the motor's offset with it) back into the range.
void FoldBackW(short motor, float& position) {
  if (!IsWMotor(motor)) return;
  MotorEntry& w = Motor(motor);
  const float count = Ini().RotationMotorIndexNumber;
  if (Ini().RotationMotorDirectionType == 0) {
    if (position > w.MotorHighLimit) {
      position -= count;
      w.MotorOffset -= count;
    }
  } else if (position < w.MotorLowLimit) {
    position += count;
    w.MotorOffset += count;
  }
}

std::string LimitsText(short motor) {
  return "(must be between " + NumText(Motor(motor).MotorLowLimit) + " and " +
         NumText(Motor(motor).MotorHighLimit) + ")";
}

}  // namespace

bool InitRealTime() {
  return Procedure("InitRealTime", [] {
    RealTimeState& s = RealTime();
    for (int i = 1; i <= 9; ++i) {
      s.SpecCounts[i] = 0.0f;
      s.SpecCountTimes[i] = 0.0f;
      s.SpecCountDone[i] = true;
    }
    s.FaradayCurrent = 0.0f;
    s.FaradayCountSeconds = 0.0f;
  });
}

bool RealTimeInitInterface() {
  return Procedure("RealTimeInitInterface", [] {
    if (!InitRealTime()) return;
    if (!RealTimeInitStatus(1)) return;
    // The interface start-up has said why; without an interface the program cannot go on.
    if (!Instrument().InitInterface()) Ui().EndProgram(1);
    RealTime().InterfaceUp = true;
    (void)RealTimeInitStatus(2);  // the last step: its failure is this procedure's
  });
}

bool RealTimeCloseInterface() {
  return Procedure(
      "RealTimeCloseInterface",
      [] {
        RealTime().InterfaceUp = false;
        (void)Instrument().CloseInterface();  // the last step: its failure is this procedure's
      },
      ReportRuntimeErrorLogged);
}

std::string RealTimeOutOfLimitsText(short motor, float target) {
  return "Motor position " + NumText(target) + " to move to is out of limits for motor " +
         Motor(motor).MotorName + " " + LimitsText(motor);
}

bool RealTimeMoveMotor(short motor, float& target) {
  const unsigned stops = Run().StopCount;
  return Operation("RealTimeMoveMotor", [&] {
    if (rt::CommandStopped(stops)) return;
    if (!ValidMotor(motor)) return Refuse("RealTimeMoveMotor", "Bad motor number");
    // No limit test lets a target that is not a number through: such a move never ends.
    const bool inBounds = std::isfinite(target) && MiscMotorInBounds(motor, target);
    if (Run().ErrorFlag) return;
    if (!inBounds) return Refuse("RealTimeMoveMotor", RealTimeOutOfLimitsText(motor, target));

    // A motor still running in velocity mode is not sent to a position; the caller goes on.
    const OperatingMode mode = RealTimeGetOperatingMode(motor);
    if (Run().ErrorFlag) return;
    if (mode != OperatingMode::Position) {
      const float velocity = RealTimeGetVelocity(motor);
      if (Run().ErrorFlag) return;
      if (std::fabs(velocity) > 1000.0f) {
        const float again = RealTimeGetVelocity(motor);
        if (Run().ErrorFlag) return;
        IOWriteLog("Warning in RealTimeMoveMotor: cannot move motor " + NumText(motor) +
                   " to a new position because it is still moving in velocity mode (Velocity=" +
                   NumText(again) + ")");
        Ui().Beep();
        Ui().Beep();
        return;
      }
    }

    if (!RealTimeSetOperatingMode(motor, OperatingMode::Position)) return;
    if (IsWMotor(motor)) target = WIndexTarget(target);
    if (!RealTimeCheckBacklash(motor, target)) return;
    // The mode calls above let events run too.
    if (rt::CommandStopped(stops)) return;
    if (!Instrument().MoveMotor(motor, target)) return;
    Debug("Moving motor " + NumText(motor) + " from " + NumText(Motor(motor).MotorPosition) +
          " to " + NumText(target));
    At(RealTime().MotorStatus, motor) = false;
  });
}

bool RealTimeMoveStageMotors(short skipW, float x, float y, float z, float& w) {
  const unsigned stops = Run().StopCount;
  return Operation("RealTimeMoveStageMotors", [&] {
    if (rt::CommandStopped(stops)) return;
    const IniSettings& ini = Ini();
    const bool withZ = ini.NumberOfStageMotors >= 3;
    const bool withW = ini.NumberOfStageMotors == 4 && skipW != 1;

    struct Axis {
      const char* letter;
      short motor;
      float target;
      bool used;
    };
    const Axis axes[] = {{"X", ini.XMotor, x, true},
                         {"Y", ini.YMotor, y, true},
                         {"Z", ini.ZMotor, z, withZ},
                         {"W", ini.WMotor, w, withW}};
    for (const Axis& a : axes) {
      if (!a.used) continue;
      const bool inBounds = MiscMotorInBounds(a.motor, a.target);
      if (Run().ErrorFlag) return;
      if (!inBounds)
        return Refuse("RealTimeMoveStageMotors",
                      std::string(a.letter) + " motor position " + NumText(a.target) +
                          " to move to is out of limits " + LimitsText(a.motor));
    }
    if (withW) w = WIndexTarget(w);

    if (!RealTimeCheckBacklash(ini.XMotor, x)) return;
    if (!RealTimeCheckBacklash(ini.YMotor, y)) return;
    if (withZ && !RealTimeCheckBacklash(ini.ZMotor, z)) return;
    if (withW && !RealTimeCheckBacklash(ini.WMotor, w)) return;

    if (rt::CommandStopped(stops)) return;
    if (!Instrument().MoveStageMotors(skipW, x, y, z, w)) return;

    if (Run().DebugMode) {
      std::string line = "Moving stage motors from " + NumText(Motor(ini.XMotor).MotorPosition) +
                         " to " + NumText(x) + ", " + NumText(Motor(ini.YMotor).MotorPosition) +
                         " to " + NumText(y);
      if (withZ) line += ", " + NumText(Motor(ini.ZMotor).MotorPosition) + " to " + NumText(z);
      if (withW) line += ", " + NumText(Motor(ini.WMotor).MotorPosition) + " to " + NumText(w);
      IOWriteLog(line);
    }
    RealTimeState& s = RealTime();
    At(s.MotorStatus, ini.XMotor) = false;
    At(s.MotorStatus, ini.YMotor) = false;
    if (withZ) At(s.MotorStatus, ini.ZMotor) = false;
    if (withW) At(s.MotorStatus, ini.WMotor) = false;
  });
}

bool RealTimeGetMotorPosition(short motor, float& position) {
  return Operation("RealTimeGetMotorPosition", [&] {
    if (!ValidMotor(motor)) return Refuse("RealTimeGetMotorPosition", "Bad motor number");
    float read = 0.0f;
    if (!RealTimeGetMotorPosition2(motor, read)) return;
    FoldBackW(motor, read);
    position = read;
    Motor(motor).MotorPosition = read;
  });
}

bool RealTimeGetMotorPosition2(short motor, float& position) {
  return Operation(
      "RealTimeGetMotorPosition2",
      [&] {
        const float read = Instrument().GetMotorPosition(motor);
        if (Run().ErrorFlag) return;
        position = read;
      },
      OnFailure::InsertCup, false);
}

bool RealTimeGetStageMotorPositions() {
  return Operation("RealTimeGetStageMotorPositions", [&] {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    if (!RealTimeGetStageMotorPositions2(x, y, z, w)) return;
    const IniSettings& ini = Ini();
    if (ini.NumberOfStageMotors == 4) FoldBackW(ini.WMotor, w);
    Motor(ini.XMotor).MotorPosition = x;
    Motor(ini.YMotor).MotorPosition = y;
    Motor(ini.ZMotor).MotorPosition = z;
    Motor(ini.WMotor).MotorPosition = w;
  });
}

bool RealTimeGetStageMotorPositions2(float& x, float& y, float& z, float& w) {
  return Operation(
      "RealTimeGetStageMotorPositions2",
      [&] { (void)Instrument().GetStageMotorPositions(x, y, z, w); }, OnFailure::InsertCup, false);
}

bool RealTimeGetMotorStatus(short motor, bool& status) {
  return Operation("RealTimeGetMotorStatus", [&] {
    if (!ValidMotor(motor)) return Refuse("RealTimeGetMotorStatus", "Bad motor number");
    const bool inPosition = Instrument().GetMotorStatus(motor);
    if (Run().ErrorFlag) return;
    status = inPosition;
    if (inPosition) {
      // So that MotorPosition holds the final position.
      float position = 0.0f;
      if (!RealTimeGetMotorPosition(motor, position)) return;
    }
    At(RealTime().MotorStatus, motor) = inPosition;
  });
}

bool RealTimeSetMotor(short motor, float position) {
  return Operation("RealTimeSetMotor", [&] {
    if (!ValidMotor(motor)) return Refuse("RealTimeSetMotor", "Bad motor number");
    const bool inBounds = MiscMotorInBounds(motor, position);
    if (Run().ErrorFlag) return;
    if (!inBounds)
      return Refuse("RealTimeSetMotor", "Motor position " + NumText(position) +
                                            " to set is out of limits for motor " +
                                            Motor(motor).MotorName + " " + LimitsText(motor));
    Motor(motor).MotorPosition = position;
    const bool spectrometer = rt::IsSpectrometer(motor);
    if (spectrometer && Ini().ReadOnlySpecPositions) return;
    if (!spectrometer && Ini().ReadOnlyStagePositions) return;
    if (!Instrument().SetMotor(motor, position)) return;
    Debug("Motor " + NumText(motor) + " position set to " + NumText(position));
  });
}

bool RealTimeSetMotorOff(short motor) {
  return Operation("RealTimeSetMotorOff", [&] {
    const IniSettings& ini = Ini();
    // The joystick buffer sizes double as switch-off delays in milliseconds.
    double seconds = 0.0;
    if (motor == ini.XMotor) seconds = ini.JoyStickXBufferSize / 1000.0;
    if (motor == ini.YMotor) seconds = ini.JoyStickYBufferSize / 1000.0;
    if (motor == ini.ZMotor) seconds = ini.JoyStickZBufferSize / 1000.0;
    const bool off =
        BusyCall([&] { return Instrument().Wait(seconds) && Instrument().SetMotorOff(motor); });
    if (!off) return;
    Debug("Setting motor " + NumText(motor) + " off");
  });
}

bool RealTimeFreeAllMotors() {
  return Operation("RealTimeFreeAllMotors", [&] {
    if (!Instrument().FreeAllMotors()) return;
    Debug("All motors free");
  });
}

bool RealTimeStopAllMotors() {
  return Operation("RealTimeStopAllMotors", [&] {
    RealTimeState& s = RealTime();
    ++Run().StopCount;
    s.MotorNoLimitCheck.fill(false);
    s.MotorIgnoreLimitSwitch.fill(false);
    if (!Instrument().StopAllMotors()) return;
    Debug("All motors stopped");
  });
}

bool RealTimeSetOperatingMode(short motor, OperatingMode mode) {
  return Operation("RealTimeSetOperatingMode", [&] {
    if (!BusyCall([&] { return Instrument().SetOperatingMode(motor, mode); })) return;
    Debug("Setting motor " + NumText(motor) +
          ", operating mode: " + NumText(static_cast<short>(mode)) + " (position=0, velocity=1)");
  });
}

OperatingMode RealTimeGetOperatingMode(short motor) {
  return Operation<OperatingMode>(
      "RealTimeGetOperatingMode", OperatingMode::Position, [&]() -> OperatingMode {
        const OperatingMode mode = BusyCall([&] { return Instrument().GetOperatingMode(motor); });
        if (Run().ErrorFlag) return OperatingMode::Position;
        Debug("Getting motor " + NumText(motor) + ", operating mode: " +
              NumText(static_cast<short>(mode)) + " (position=0, velocity=1)");
        return mode;
      });
}

bool RealTimeSetVelocity(short motor, float velocity) {
  return Operation("RealTimeSetVelocity", [&] {
    // A motor still on its way to a position is left alone; the caller goes on.
    const OperatingMode mode = RealTimeGetOperatingMode(motor);
    if (Run().ErrorFlag) return;
    if (mode == OperatingMode::Position) {
      const bool complete = RealTimeGetTrajectoryComplete(motor);
      if (Run().ErrorFlag) return;
      if (!complete) {
        double target = 0.0, actual = 0.0;
        if (!RealTimeGetTargetActualDifference(motor, target, actual)) return;
        RealTimeState& s = RealTime();
        if (At(s.VelocityRefused, motor) && At(s.VelocityRefusedTarget, motor) == target) return;
        At(s.VelocityRefused, motor) = true;
        At(s.VelocityRefusedTarget, motor) = target;
        IOWriteLog("Warning in RealTimeSetVelocity: cannot set velocity for motor " +
                   NumText(motor) + " because it is still moving in position mode (Target=" +
                   NumText(target) + ", Actual=" + NumText(actual) + ")");
        Ui().Beep();
        Ui().Beep();
        return;
      }
    }
    if (!RealTimeSetOperatingMode(motor, OperatingMode::Velocity)) return;
    if (!BusyCall([&] { return Instrument().SetVelocity(motor, velocity); })) return;
    At(RealTime().VelocityRefused, motor) = false;
    Debug("Setting motor " + NumText(motor) + ", velocity: " + NumText(velocity));
  });
}

float RealTimeGetVelocity(short motor) {
  return Operation<float>("RealTimeGetVelocity", 0.0f, [&]() -> float {
    const float velocity = BusyCall([&] { return Instrument().GetVelocity(motor); });
    if (Run().ErrorFlag) return 0.0f;
    Debug("Getting motor " + NumText(motor) + ", velocity: " + NumText(velocity));
    return velocity;
  });
}

bool RealTimeGetTrajectoryComplete(short motor) {
  return Operation<bool>("RealTimeGetTrajectoryComplete", false, [&]() -> bool {
    const bool complete = BusyCall([&] { return Instrument().GetTrajectoryComplete(motor); });
    if (Run().ErrorFlag) return false;
    return complete;
  });
}

bool RealTimeGetTargetActualDifference(short motor, double& target, double& actual) {
  return Operation("RealTimeGetTargetActualDifference", [&] {
    if (!BusyCall([&] { return Instrument().GetTargetActualDifference(motor, target, actual); }))
      return;
    Debug("Getting motor " + NumText(motor) + ", target: " + NumText(target) +
          ", actual: " + NumText(actual));
  });
}

bool RealTimeCheckMotor(short motor) {
  return Operation(
      "RealTimeCheckMotor", [&] { (void)BusyCall([&] { return Instrument().CheckMotor(motor); }); },
      OnFailure::LeaveCup);
}

bool RealTimeStringClear() {
  return Operation("RealTimeStringClear", [&] { Debug("Serial buffers clear"); });
}

bool MiscMotorInBounds(short motor, float position) {
  return ProcedureValue<bool>("MiscMotorInBounds", true, [&] {
    if (motor == 0) return true;
    if (!ValidMotor(motor)) {
      Ui().MsgBox("Invalid motor number", MB_EXCLAMATION, "MiscMotorInBounds");
      Run().ErrorFlag = true;
      return true;
    }
    if (At(RealTime().MotorNoLimitCheck, motor)) return true;
    const MotorEntry& m = Motor(motor);
    return m.MotorLowLimit <= position && position <= m.MotorHighLimit;
  });
}

}  // namespace tavrin
