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

void InitRealTime() {
  Run().ErrorFlag = false;
  try {
    RealTimeState& s = RealTime();
    for (int i = 1; i <= 9; ++i) {
      s.SpecCounts[i] = 0.0f;
      s.SpecCountTimes[i] = 0.0f;
      s.SpecCountDone[i] = true;
    }
    s.FaradayCurrent = 0.0f;
    s.FaradayCountSeconds = 0.0f;
  } catch (const std::exception& e) {
    ReportRuntimeError("InitRealTime", e);
  }
}

void RealTimeInitInterface() {
  Run().ErrorFlag = false;
  try {
    InitRealTime();
    if (Run().ErrorFlag) return;
    RealTimeInitStatus(1);
    if (Run().ErrorFlag) return;
    Instrument().InitInterface();
    // The interface start-up has said why; without an interface the program cannot go on.
    if (Run().ErrorFlag) Ui().EndProgram(1);
    RealTime().InterfaceUp = true;
    RealTimeInitStatus(2);
  } catch (const std::exception& e) {
    ReportRuntimeError("RealTimeInitInterface", e);
  }
}

void RealTimeCloseInterface() {
  Run().ErrorFlag = false;
  try {
    RealTime().InterfaceUp = false;
    Instrument().CloseInterface();
  } catch (const std::exception& e) {
    ReportRuntimeErrorLogged("RealTimeCloseInterface", e);
  }
}

std::string RealTimeOutOfLimitsText(short motor, float target) {
  return "Motor position " + NumText(target) + " to move to is out of limits for motor " +
         Motor(motor).MotorName + " " + LimitsText(motor);
}

void RealTimeMoveMotor(short motor, float& target) {
  Operation("RealTimeMoveMotor", [&] {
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

    RealTimeSetOperatingMode(motor, OperatingMode::Position);
    if (Run().ErrorFlag) return;
    if (IsWMotor(motor)) target = WIndexTarget(target);
    RealTimeCheckBacklash(motor, target);
    if (Run().ErrorFlag) return;
    Instrument().MoveMotor(motor, target);
    if (Run().ErrorFlag) return;
    Debug("Moving motor " + NumText(motor) + " from " + NumText(Motor(motor).MotorPosition) +
          " to " + NumText(target));
    At(RealTime().MotorStatus, motor) = false;
  });
}

void RealTimeMoveStageMotors(short skipW, float x, float y, float z, float& w) {
  Operation("RealTimeMoveStageMotors", [&] {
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

    RealTimeCheckBacklash(ini.XMotor, x);
    if (Run().ErrorFlag) return;
    RealTimeCheckBacklash(ini.YMotor, y);
    if (Run().ErrorFlag) return;
    if (withZ) {
      RealTimeCheckBacklash(ini.ZMotor, z);
      if (Run().ErrorFlag) return;
    }
    if (withW) {
      RealTimeCheckBacklash(ini.WMotor, w);
      if (Run().ErrorFlag) return;
    }

    Instrument().MoveStageMotors(skipW, x, y, z, w);
    if (Run().ErrorFlag) return;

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

void RealTimeGetMotorPosition(short motor, float& position) {
  Operation("RealTimeGetMotorPosition", [&] {
    if (!ValidMotor(motor)) return Refuse("RealTimeGetMotorPosition", "Bad motor number");
    float read = 0.0f;
    RealTimeGetMotorPosition2(motor, read);
    if (Run().ErrorFlag) return;
    FoldBackW(motor, read);
    position = read;
    Motor(motor).MotorPosition = read;
  });
}

void RealTimeGetMotorPosition2(short motor, float& position) {
  Operation(
      "RealTimeGetMotorPosition2",
      [&] {
        const float read = Instrument().GetMotorPosition(motor);
        if (Run().ErrorFlag) return;
        position = read;
      },
      OnFailure::InsertCup, false);
}

void RealTimeGetStageMotorPositions() {
  Operation("RealTimeGetStageMotorPositions", [&] {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    RealTimeGetStageMotorPositions2(x, y, z, w);
    if (Run().ErrorFlag) return;
    const IniSettings& ini = Ini();
    if (ini.NumberOfStageMotors == 4) FoldBackW(ini.WMotor, w);
    Motor(ini.XMotor).MotorPosition = x;
    Motor(ini.YMotor).MotorPosition = y;
    Motor(ini.ZMotor).MotorPosition = z;
    Motor(ini.WMotor).MotorPosition = w;
  });
}

void RealTimeGetStageMotorPositions2(float& x, float& y, float& z, float& w) {
  Operation(
      "RealTimeGetStageMotorPositions2", [&] { Instrument().GetStageMotorPositions(x, y, z, w); },
      OnFailure::InsertCup, false);
}

void RealTimeGetMotorStatus(short motor, bool& status) {
  Operation("RealTimeGetMotorStatus", [&] {
    if (!ValidMotor(motor)) return Refuse("RealTimeGetMotorStatus", "Bad motor number");
    const bool inPosition = Instrument().GetMotorStatus(motor);
    if (Run().ErrorFlag) return;
    status = inPosition;
    if (inPosition) {
      // So that MotorPosition holds the final position.
      float position = 0.0f;
      RealTimeGetMotorPosition(motor, position);
      if (Run().ErrorFlag) return;
    }
    At(RealTime().MotorStatus, motor) = inPosition;
  });
}

void RealTimeSetMotor(short motor, float position) {
  Operation("RealTimeSetMotor", [&] {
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
    Instrument().SetMotor(motor, position);
    if (Run().ErrorFlag) return;
    Debug("Motor " + NumText(motor) + " position set to " + NumText(position));
  });
}

void RealTimeSetMotorOff(short motor) {
  Operation("RealTimeSetMotorOff", [&] {
    const IniSettings& ini = Ini();
    // The joystick buffer sizes double as switch-off delays in milliseconds.
    double seconds = 0.0;
    if (motor == ini.XMotor) seconds = ini.JoyStickXBufferSize / 1000.0;
    if (motor == ini.YMotor) seconds = ini.JoyStickYBufferSize / 1000.0;
    if (motor == ini.ZMotor) seconds = ini.JoyStickZBufferSize / 1000.0;
    BusyCall([&] {
      Instrument().Wait(seconds);
      if (!Run().ErrorFlag) Instrument().SetMotorOff(motor);
    });
    if (Run().ErrorFlag) return;
    Debug("Setting motor " + NumText(motor) + " off");
  });
}

void RealTimeFreeAllMotors() {
  Operation("RealTimeFreeAllMotors", [&] {
    Instrument().FreeAllMotors();
    if (Run().ErrorFlag) return;
    Debug("All motors free");
  });
}

void RealTimeStopAllMotors() {
  Operation("RealTimeStopAllMotors", [&] {
    RealTimeState& s = RealTime();
    ++Run().StopCount;
    s.MotorNoLimitCheck.fill(false);
    s.MotorIgnoreLimitSwitch.fill(false);
    Instrument().StopAllMotors();
    if (Run().ErrorFlag) return;
    Debug("All motors stopped");
  });
}

void RealTimeSetOperatingMode(short motor, OperatingMode mode) {
  Operation("RealTimeSetOperatingMode", [&] {
    BusyCall([&] { Instrument().SetOperatingMode(motor, mode); });
    if (Run().ErrorFlag) return;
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

void RealTimeSetVelocity(short motor, float velocity) {
  Operation("RealTimeSetVelocity", [&] {
    // A motor still on its way to a position is left alone; the caller goes on.
    const OperatingMode mode = RealTimeGetOperatingMode(motor);
    if (Run().ErrorFlag) return;
    if (mode == OperatingMode::Position) {
      const bool complete = RealTimeGetTrajectoryComplete(motor);
      if (Run().ErrorFlag) return;
      if (!complete) {
        double target = 0.0, actual = 0.0;
        RealTimeGetTargetActualDifference(motor, target, actual);
        if (Run().ErrorFlag) return;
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
    RealTimeSetOperatingMode(motor, OperatingMode::Velocity);
    if (Run().ErrorFlag) return;
    BusyCall([&] { Instrument().SetVelocity(motor, velocity); });
    if (Run().ErrorFlag) return;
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

void RealTimeGetTargetActualDifference(short motor, double& target, double& actual) {
  Operation("RealTimeGetTargetActualDifference", [&] {
    BusyCall([&] { Instrument().GetTargetActualDifference(motor, target, actual); });
    if (Run().ErrorFlag) return;
    Debug("Getting motor " + NumText(motor) + ", target: " + NumText(target) +
          ", actual: " + NumText(actual));
  });
}

void RealTimeCheckMotor(short motor) {
  Operation(
      "RealTimeCheckMotor", [&] { BusyCall([&] { Instrument().CheckMotor(motor); }); },
      OnFailure::LeaveCup);
}

void RealTimeStringClear() {
  Operation("RealTimeStringClear", [&] { Debug("Serial buffers clear"); });
}

bool MiscMotorInBounds(short motor, float position) {
  Run().ErrorFlag = false;
  try {
    if (motor == 0) return true;
    if (!ValidMotor(motor)) {
      Ui().MsgBox("Invalid motor number", MB_EXCLAMATION, "MiscMotorInBounds");
      Run().ErrorFlag = true;
      return true;
    }
    if (At(RealTime().MotorNoLimitCheck, motor)) return true;
    const MotorEntry& m = Motor(motor);
    return m.MotorLowLimit <= position && position <= m.MotorHighLimit;
  } catch (const std::exception& e) {
    ReportRuntimeError("MiscMotorInBounds", e);
  }
  return true;
}

}  // namespace tavrin
