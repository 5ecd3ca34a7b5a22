// Backlash: a motor finishes every position from one side, so that gear and lead-screw play
// is always taken up the same way. Also the instrument's default state at start-up.

#include "config/data/Settings.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeCommon.h"
#include "shell/StatusPort.h"
#include "shell/UiServices.h"

namespace tavrin {

using rt::At;
using rt::Debug;
using rt::Motor;

namespace rt {

float OvershootPosition(int motor, float target) {
  const MotorEntry& m = Motor(motor);
  float overshoot = target + (m.MotorHighLimit - m.MotorLowLimit) / m.MotorBacklashFactor;
  if (overshoot > m.MotorHighLimit) overshoot = m.MotorHighLimit;
  if (overshoot < m.MotorLowLimit) overshoot = m.MotorLowLimit;
  return overshoot;
}

}  // namespace rt

namespace {

// Reads the motor's status until it reports in position, waiting RealTimeInterval seconds
// after each reading that is not; false when a reading failed or the wait was cancelled
// (ErrorFlag).
[[nodiscard]] bool WaitForMotor(short motor) {
  const unsigned stops = Run().StopCount;
  for (;;) {
    bool done = false;
    if (!RealTimeGetMotorStatus(motor, done)) return false;
    if (done) return true;
    if (!MiscDelay(Ini().RealTimeInterval, MiscNow()) || rt::StoppedSince(stops)) return false;
  }
}

// Rounds over the group until one round finds every motor in position; false as WaitForMotor.
[[nodiscard]] bool WaitForGroup(const std::vector<short>& motors) {
  const unsigned stops = Run().StopCount;
  for (;;) {
    bool allDone = true;
    for (short motor : motors) {
      bool done = false;
      if (!RealTimeGetMotorStatus(motor, done)) return false;
      if (!done) {
        allDone = false;
        if (!MiscDelay(Ini().RealTimeInterval, MiscNow()) || rt::StoppedSince(stops)) return false;
      }
    }
    if (allDone) return true;
  }
}

// Sends every motor of the group to its position: all stage motors in one command when the
// hardware can, otherwise one by one; false after a move that failed.
[[nodiscard]] bool MoveGroup(const std::vector<short>& motors,
                             const std::array<float, 14>& positions) {
  const IniSettings& ini = Ini();
  for (short motor : motors) {
    const bool stage = !rt::IsSpectrometer(motor);
    if (ini.MoveAllStageMotorsHardwarePresent && stage) {
      if (motor != ini.XMotor) continue;
      float w = positions[static_cast<std::size_t>(ini.WMotor)];
      if (!RealTimeMoveStageMotors(1, positions[static_cast<std::size_t>(ini.XMotor)],
                                   positions[static_cast<std::size_t>(ini.YMotor)],
                                   positions[static_cast<std::size_t>(ini.ZMotor)], w))
        return false;
    } else {
      float target = positions[static_cast<std::size_t>(motor)];
      if (!RealTimeMoveMotor(motor, target)) return false;
    }
  }
  return true;
}

}  // namespace

bool RealTimeCheckBacklash(short motor, float target) {
  return Procedure(
      "RealTimeCheckBacklash",
      [&] {
        const MotorEntry& m = Motor(motor);
        // A motor without a backlash factor (the W index axis may have none) takes up no backlash.
        if (m.MotorBacklashFactor == 0.0f) return;
        const float p = m.MotorPosition;
        const float d = std::fabs(target - p);
        const float b = std::fabs((m.MotorHighLimit - m.MotorLowLimit) / m.MotorBacklashFactor);
        const float tolerance = m.MotorTolerance;
        const bool reaches = MiscDifferenceIsSmall(d, b, tolerance) || d > b;
        bool& done = At(RealTime().MotorBacklashDone, motor);
        if (m.MotorBacklashFactor > 0 && target < p && reaches) {
          done = true;
        } else if (m.MotorBacklashFactor < 0 && target > p && reaches) {
          done = true;
        } else if (!MiscDifferenceIsSmall(target, p, tolerance / 10.0f)) {
          done = false;
        }
      },
      ReportRuntimeErrorLogged);
}

bool RealTimeBacklash(short motor, float target) {
  return Procedure(
      "RealTimeBacklash",
      [&] {
        const IniSettings& ini = Ini();
        if (!rt::ValidMotor(motor)) return rt::Refuse("RealTimeBacklash", "Invalid motor number");
        if (IsWMotor(motor)) return;
        const bool spectrometer = rt::IsSpectrometer(motor);
        if (spectrometer && ini.SpecBacklashType == 2) return;
        if (!spectrometer && ini.StageBacklashType == 2) return;
        if (At(RealTime().MotorBacklashDone, motor)) return;

        Debug("Performing backlash on motor " + NumText(motor) + " at " + NumText(target));
        float away = rt::OvershootPosition(motor, target);
        if (!RealTimeMoveMotor(motor, away) || !WaitForMotor(motor)) return;
        float back = target;
        if (!RealTimeMoveMotor(motor, back)) return;
        (void)WaitForMotor(motor);  // the last step: its failure is this procedure's
      },
      rt::Failed);
}

bool RealTimeBacklashSpecStage(short group, const std::vector<float>& /*targets*/) {
  return Procedure(
      "RealTimeBacklashSpecStage",
      [&] {
        const IniSettings& ini = Ini();
        if (group == 1 && ini.SpecBacklashType == 2) return;
        if (group == 2 && ini.StageBacklashType == 2) return;

        std::vector<short> motors;
        if (group == 1) {
          for (short m = 1; m <= ini.NumberOfTunableSpecs; ++m) motors.push_back(m);
          Debug("Performing spectrometer jog...");
        } else if (group == 2) {
          for (int m = ini.XMotor; m <= rt::MotorCount(); ++m)
            if (!IsWMotor(m)) motors.push_back(static_cast<short>(m));
          Debug("Performing stage jog...");
        }

        std::array<float, 14> home{}, away{};
        for (short motor : motors) {
          float position = 0.0f;
          if (!RealTimeGetMotorPosition(motor, position)) return;
          At(home, motor) = Motor(motor).MotorPosition;
          At(away, motor) = rt::OvershootPosition(motor, At(home, motor));
        }

        if (!MoveGroup(motors, away) || !WaitForGroup(motors) || !MoveGroup(motors, home)) return;
        (void)WaitForGroup(motors);  // the last step: its failure is this procedure's
      },
      rt::Failed);
}

bool RealTimeSetDefaultState() {
  return Procedure("RealTimeSetDefaultState", [] {
    const IniSettings& ini = Ini();
    if (!RealTimeInitStatus(3)) return;

    Debug("Reading current motor positions...");
    if (!RealTimeGetAllPositions()) return;

    Debug("Setting PHA defaults...");
    for (short j = 1; j <= rt::ScalerCount(); ++j) {
      const ScalerEntry& s = rt::Scaler(j);
      if (!RealTimeSetPHAParameters(j, s.ScalerBaseline, s.ScalerWindow, s.ScalerGain, s.ScalerBias,
                                    0, s.ScalerDeadtime))
        return;
    }

    Debug("Setting Detector defaults...");
    for (short j = 1; j <= rt::ScalerCount(); ++j) {
      const DetectorEntry& d = rt::Detector(j);
      if (!RealTimeSetDetector(j, At(d.DetectorSlitSizeName, d.DetectorDefaultSlitSize),
                               At(d.DetectorSlitPositionName, d.DetectorDefaultSlitPosition),
                               At(d.DetectorModeName, d.DetectorDefaultMode)))
        return;
    }

    if (ini.FilamentStandbyPresent) {
      Debug("Turning off filament standby...");
      if (!RealTimeFilamentStandby(FilamentStandbyMode::Off)) return;
    }

    if (ini.DefaultBlankBeamFlag) Debug("Setting default faraday cup or beam blank state...");
    if (!RealTimeFaraday(ini.DefaultBlankBeamFlag ? FaradayMode::Insert : FaradayMode::Remove))
      return;
    (void)RealTimeInitStatus(2);  // the last step: its failure is this procedure's
  });
}

bool RealTimeInitStatus(short mode) {
  return Procedure(
      "RealTimeInitStatus",
      [&] {
        StatusPort& status = Status();
        if (mode == 1) {
          status.SetStatusText("");
          status.ShowStatus();
          status.SetStatusText(std::string("Please wait while ") + Instrument().Name +
                               " interface is initialized...");
          // The window's Cancel ends the start-up; the wait itself only fails on it.
          (void)MiscDelay(1.0, MiscNow());
          if (Run().UserAbort) {
            status.HideStatus();
            Run().ErrorFlag = true;
          }
        } else if (mode == 2) {
          status.HideStatus();
        } else if (mode == 3) {
          status.SetStatusText("");
          status.ShowStatus();
          status.SetStatusText("Setting default instrument state...");
        }
      },
      ReportRuntimeErrorLogged);
}

}  // namespace tavrin
