// The simulated instrument. Motion advances one step per position read, not per unit of time:
// the position timer, status reads and wait loops all read positions, so moves take visible
// time and wait loops wait as they would with real motors.

#include "realtime/Demo.h"

#include <algorithm>
#include <chrono>

#include "config/data/Settings.h"
#include "realtime/LimitSwitches.h"
#include "realtime/RealTimeCommon.h"
#include "shell/StateReset.h"

namespace tavrin {

using rt::At;
using rt::Motor;

namespace {

// Every public operation except DemoGetMotorPosition2, DemoGetVelocity, DemoGetTrajectoryComplete
// and DemoGetTargetActualDifference starts here; when the interface is closed it shows the
// message, sets ErrorFlag and does nothing else.
bool Ready(const char* procedure, const char* text = "Demonstration interface not initialized") {
  if (Demo().DemoInitialized) return true;
  IOMsgBox(text, MB_EXCLAMATION, procedure);
  Run().ErrorFlag = true;
  return false;
}

// The simulated counterpart of inserting the Faraday cup, then the report.
void DemoFailed(const std::string& procedure, const std::exception& e) {
  // The message is the failure either way.
  (void)DemoFaraday(FaradayMode::Insert);
  ReportRuntimeErrorLogged(procedure, e);
}

// Uniform in [0, 1).
float Random01() {
  // The 24 high bits of a 32-bit draw scaled by 2^-24; the largest, 0xFFFFFF, gives just under 1.
  return static_cast<float>(Demo().Random() >> 8) * (1.0f / 16777216.0f);
}

// A relative error of at most 0.005 %.
void AddNoise(float& target) {
  // (r - 0.5) lies in [-0.5, 0.5), so a target of 100 moves by less than 0.005 either way.
  if (Demo().DemoNoise) target += (Random01() - 0.5f) * target / 10000.0f;
}

// Where a step from one position to another ends: a limit switch a little outside the software
// limits stops the motion towards it (an axis already beyond one goes no further out).
float AtLimitSwitch(short motor, float from, float to) {
  double low = 0.0, high = 0.0;
  // With no switch known for the motor, the step is not limited.
  if (!DefaultLimitSwitches(motor, low, high)) return to;
  // E.g. high 10: a step from 9 to 12 ends at 10, while an axis already at 11 stays at 11.
  if (to > from && to > high) return std::max(from, static_cast<float>(high));
  if (to < from && to < low) return std::min(from, static_cast<float>(low));
  return to;
}

}  // namespace

DemoState& Demo() {
  // A function-local static, built on first use; the reset is registered once with it.
  static DemoState state;
  static const bool reset = RegisterStateReset(RealTimeResetState);
  (void)reset;
  return state;
}

bool DemoInitInterface() {
  return Procedure(
      "DemoInitInterface",
      [] {
        DemoState& d = Demo();
        IOWriteLog("Initializing Demonstration Interface");
        auto clock = std::chrono::system_clock::now().time_since_epoch().count();
        // The clock count is cut to 32 bits; a test seed makes the noise sequence repeatable.
        d.Random.seed(d.SeedForTesting ? *d.SeedForTesting : static_cast<std::uint32_t>(clock));
        d.DemoNoise = true;
        for (int m = 1; m <= rt::MotorCount(); ++m) {
          // Targets equal to the present positions mean no motor moves until commanded.
          At(d.DemoTarget, m) = Motor(m).MotorPosition;
          // The full range in 25 seconds of reads; position mode relies on this being non-zero.
          At(d.DemoTravelTime, m) = 25.0f;
        }
        // The W motor's last computed position starts where W stands; from 0 its first move to
        // a lower index would jump straight to the target instead of turning through the limit.
        if (Ini().NumberOfStageMotors == 4) d.DemoLastW = Motor(Ini().WMotor).MotorPosition;
        d.DemoInitialized = true;
        IOWriteLog("Demonstration Interface Initialized");
      },
      ReportRuntimeErrorLogged);
}

bool DemoCloseInterface() {
  return Procedure(
      "DemoCloseInterface",
      [] {
        if (!Ready("DemoCloseInterface")) return;
        IOWriteLog("Demonstration Interface Closed");
        Demo().DemoInitialized = false;
      },
      ReportRuntimeErrorLogged);
}

bool DemoMoveMotor(short motor, float target) {
  return Procedure(
      "DemoMoveMotor",
      [&] {
        if (!Ready("DemoMoveMotor")) return;
        float& t = At(Demo().DemoTarget, motor);
        t = target;
        // W targets get no noise, so a W move lands exactly on its commanded value.
        if (!IsWMotor(motor)) AddNoise(t);
      },
      DemoFailed);
}

bool DemoMoveStageMotors(short skipW, float x, float y, float z, float w) {
  return Procedure(
      "DemoMoveStageMotors",
      [&] {
        if (!Ready("DemoMoveStageMotors")) return;
        DemoState& d = Demo();
        const IniSettings& ini = Ini();
        At(d.DemoTarget, ini.XMotor) = x;
        At(d.DemoTarget, ini.YMotor) = y;
        if (ini.NumberOfStageMotors > 2) At(d.DemoTarget, ini.ZMotor) = z;
        // skipW 1 leaves the W target where it was; W is never given noise.
        if (ini.NumberOfStageMotors > 3 && skipW != 1) At(d.DemoTarget, ini.WMotor) = w;
        AddNoise(At(d.DemoTarget, ini.XMotor));
        AddNoise(At(d.DemoTarget, ini.YMotor));
        if (ini.NumberOfStageMotors > 2) AddNoise(At(d.DemoTarget, ini.ZMotor));
      },
      DemoFailed);
}

float DemoGetMotorPosition(short motor) {
  return ProcedureValue<float>(
      "DemoGetMotorPosition", 0.0f,
      [&]() -> float {
        if (!Ready("DemoGetMotorPosition")) return 0.0f;
        // Velocity mode and position mode advance by different rules, one step per call.
        if (At(Demo().DemoOperatingMode, motor) != OperatingMode::Position)
          return DemoGetMotorPosition2(motor);
        return DemoGetMotorPosition1(motor);
      },
      DemoFailed);
}

float DemoGetMotorPosition1(short motor) {
  return ProcedureValue<float>(
      "DemoGetMotorPosition1", 0.0f,
      [&]() -> float {
        if (!Ready("DemoGetMotorPosition1", "Demo interface is not initialized yet")) return 0.0f;
        DemoState& d = Demo();
        const MotorEntry& entry = Motor(motor);
        const float p = entry.MotorPosition;
        const float t = At(d.DemoTarget, motor);
        const float travel = At(d.DemoTravelTime, motor);
        // Only zero before DemoInitInterface has set the travel times.
        if (travel == 0.0f) {
          // Beam blanked before the message; the message is the failure either way.
          (void)DemoFaraday(FaradayMode::Insert);
          IOMsgBox("Demo interface is not initialized yet", MB_EXCLAMATION,
                   "DemoGetMotorPosition1");
          Run().ErrorFlag = true;
          return 0.0f;
        }
        // E.g. limits 0..1000, RealTimeInterval 0.1, travel 25: 4 units per read, the full range
        // in 250 reads.
        const float step = (entry.MotorHighLimit - entry.MotorLowLimit) *
                           static_cast<float>(static_cast<double>(Ini().RealTimeInterval) / travel);
        if (!IsWMotor(motor)) {
          float answer = p;
          // Each step is clamped at the target, so the motor never overshoots.
          if (p < t) answer = std::min(p + step, t);
          if (p > t) answer = std::max(p - step, t);
          // A target beyond a limit switch: the move ends on the switch.
          const float stopped = AtLimitSwitch(motor, p, answer);
          // The target is moved to the switch so that status and trajectory checks see the move as
          // finished.
          if (stopped != answer) At(d.DemoTarget, motor) = stopped;
          return stopped;
        }
        // The W motor turns one way only; a position past a limit is folded back by the layer.
        if (p == t) return p;
        float answer;
        if (Ini().RotationMotorDirectionType == 0) {
          answer = p + step;
          // Snaps to the target only when the last computed W was below it and this step would
          // pass it: last W 8, target 10, step 4 gives 10, not 12.
          if (d.DemoLastW < t && p + step > t) answer = t;
        } else {
          answer = p - step;
          if (d.DemoLastW > t && p - step < t) answer = t;
        }
        // Kept for the next step's comparison.
        d.DemoLastW = answer;
        return answer;
      },
      DemoFailed);
}

float DemoGetMotorPosition2(short motor) {
  return ProcedureValue<float>(
      "DemoGetMotorPosition2", 0.0f,
      [&]() -> float {
        const MotorEntry& entry = Motor(motor);
        float answer = entry.MotorPosition;
        if (!IsWMotor(motor)) {
          const float velocity = At(Demo().DemoVelocity, motor);
          const float delta =
              (entry.MotorHighLimit - entry.MotorLowLimit) / 10000000.0f * std::fabs(velocity);
          if (velocity > 0) answer += delta;
          if (velocity < 0) answer -= delta;
          // The W motor stays put in velocity mode.
          answer = AtLimitSwitch(motor, entry.MotorPosition, answer);
        }
        // The target follows the position, so a return to position mode has no pending move.
        At(Demo().DemoTarget, motor) = answer;
        return answer;
      },
      DemoFailed);
}

bool DemoGetStageMotorPositions(float& x, float& y, float& z, float& w) {
  return Procedure(
      "DemoGetStageMotorPositions",
      [&] {
        if (!Ready("DemoGetStageMotorPositions")) return;
        const IniSettings& ini = Ini();
        x = DemoGetMotorPosition(ini.XMotor);
        // Stops at the first read that sets ErrorFlag; the remaining outputs keep their values.
        if (Run().ErrorFlag) return;
        y = DemoGetMotorPosition(ini.YMotor);
        if (Run().ErrorFlag) return;
        if (ini.NumberOfStageMotors > 2) {
          z = DemoGetMotorPosition(ini.ZMotor);
          if (Run().ErrorFlag) return;
        }
        if (ini.NumberOfStageMotors > 3) {
          w = DemoGetMotorPosition(ini.WMotor);
          if (Run().ErrorFlag) return;
        }
      },
      DemoFailed);
}

bool DemoGetMotorStatus(short motor) {
  return ProcedureValue<bool>(
      "DemoGetMotorStatus", false,
      [&]() -> bool {
        if (!Ready("DemoGetMotorStatus")) return false;
        float& target = At(Demo().DemoTarget, motor);
        // Compares against the position before this call's step, with a tighter tolerance than
        // DemoGetTrajectoryComplete's 0.0001.
        const bool answer = MiscDifferenceIsSmall(Motor(motor).MotorPosition, target, 0.00001f);
        // An arrived W target is rounded to a whole value, half to even.
        if (answer && IsWMotor(motor)) target = rt::RoundHalfEven(target);
        // The answer reflects the position before this step; a failed read leaves ErrorFlag set
        // for the caller.
        float position = 0.0f;
        (void)RealTimeGetMotorPosition(motor, position);
        return answer;
      },
      DemoFailed);
}

bool DemoSetMotor(short motor, float position) {
  return Procedure(
      "DemoSetMotor",
      [&] {
        if (!Ready("DemoSetMotor")) return;
        DemoState& d = Demo();
        // Later W definitions are ignored entirely, target included.
        if (IsWMotor(motor)) {
          // Only the first definition of the W position after start-up takes effect.
          if (d.DemoWSet) return;
          d.DemoWSet = true;
          d.DemoLastW = position;
        }
        At(d.DemoTarget, motor) = position;
      },
      DemoFailed);
}

bool DemoStopAllMotors() {
  return Procedure(
      "DemoStopAllMotors",
      [] {
        if (!Ready("DemoStopAllMotors")) return;
        // A stop ends velocity-mode travel too, as a controller's stop does.
        for (int m = 1; m <= rt::MotorCount(); ++m) {
          // Each target is pulled to the present position so position-mode travel ends.
          At(Demo().DemoTarget, m) = Motor(m).MotorPosition;
          At(Demo().DemoVelocity, m) = 0.0f;
        }
      },
      DemoFailed);
}

bool DemoSetOperatingMode(short motor, OperatingMode mode) {
  return Procedure(
      "DemoSetOperatingMode",
      [&] {
        if (!Ready("DemoSetOperatingMode")) return;
        At(Demo().DemoOperatingMode, motor) = mode;
      },
      DemoFailed);
}

OperatingMode DemoGetOperatingMode(short motor) {
  return ProcedureValue<OperatingMode>(
      "DemoGetOperatingMode", OperatingMode::Position,
      [&]() -> OperatingMode {
        if (!Ready("DemoGetOperatingMode")) return OperatingMode::Position;
        return At(Demo().DemoOperatingMode, motor);
      },
      DemoFailed);
}

bool DemoSetVelocity(short motor, float velocity) {
  return Procedure(
      "DemoSetVelocity",
      [&] {
        if (!Ready("DemoSetVelocity")) return;
        At(Demo().DemoVelocity, motor) = velocity;
      },
      DemoFailed);
}

float DemoGetVelocity(short motor) {
  return ProcedureValue<float>(
      "DemoGetVelocity", 0.0f, [&] { return At(Demo().DemoVelocity, motor); }, DemoFailed);
}

bool DemoGetTrajectoryComplete(short motor) {
  return ProcedureValue<bool>(
      "DemoGetTrajectoryComplete", false,
      [&]() -> bool {
        DemoState& d = Demo();
        if (At(d.DemoOperatingMode, motor) != OperatingMode::Position)
          return At(d.DemoVelocity, motor) == 0.0f;
        // A velocity-mode motor has finished only when its velocity is exactly 0; a position-mode
        // one when it is within 0.0001 of the target.
        return MiscDifferenceIsSmall(At(d.DemoTarget, motor), Motor(motor).MotorPosition, 0.0001f);
      },
      DemoFailed);
}

bool DemoGetTargetActualDifference(short motor, double& target, double& actual) {
  return Procedure(
      "DemoGetTargetActualDifference",
      [&] {
        // Floats are widened to double; neither value is advanced by this call.
        target = At(Demo().DemoTarget, motor);
        actual = Motor(motor).MotorPosition;
      },
      DemoFailed);
}

bool DemoFaraday(FaradayMode) {
  // The cup state belongs to the real-time layer.
  return Procedure(
      "DemoFaraday", [] { (void)Ready("DemoFaraday"); }, ReportRuntimeErrorLogged);
}

bool DemoChangeCrystal(short spectrometer, const std::string& crystal) {
  return Procedure(
      "DemoChangeCrystal",
      [&] {
        if (!Ready("DemoChangeCrystal")) return;
        (void)DemoUpdateConversion(spectrometer, crystal);  // the last step
      },
      DemoFailed);
}

bool DemoGetCrystalStatus(short) {
  return ProcedureValue<bool>(
      "DemoGetCrystalStatus", false,
      []() -> bool {
        if (!Ready("DemoGetCrystalStatus")) return false;
        // Answers whatever MiscDelay returns for one RealTimeInterval starting now.
        return MiscDelay(Ini().RealTimeInterval, MiscNow());
      },
      DemoFailed);
}

bool DemoGetCrystalPosition(short spectrometer, std::string& crystal) {
  return Procedure(
      "DemoGetCrystalPosition",
      [&] {
        if (!Ready("DemoGetCrystalPosition")) return;
        const std::string& current = Motor(spectrometer).MotorCrystal;
        // The caller may pass the motor's own crystal string; the address test skips assigning a
        // string to itself.
        if (&crystal != &current) crystal = current;
      },
      DemoFailed);
}

bool DemoUpdateConversion(short spectrometer, const std::string& crystal) {
  // The simulated instrument keeps no conversions of its own.
  return NoUpdateConversion(spectrometer, crystal);
}

bool DemoSetDetector(DetectorSetting, short, short, short, short) {
  return Procedure(
      "DemoSetDetector",
      [] { (void)Ready("DemoSetDetector", "Demonstration interface is not initialized"); },
      DemoFailed);
}

const InstrumentInterface& DemoInstrument() {
  static constexpr InstrumentInterface table{
      .Name = "Demonstration (Internal)",
      .InitInterface = DemoInitInterface,
      .CloseInterface = DemoCloseInterface,
      .MoveMotor = DemoMoveMotor,
      .MoveStageMotors = DemoMoveStageMotors,
      .GetMotorPosition = DemoGetMotorPosition,
      .GetStageMotorPositions = DemoGetStageMotorPositions,
      .GetMotorStatus = DemoGetMotorStatus,
      .SetMotor = DemoSetMotor,
      .StopAllMotors = DemoStopAllMotors,
      .SetOperatingMode = DemoSetOperatingMode,
      .GetOperatingMode = DemoGetOperatingMode,
      .SetVelocity = DemoSetVelocity,
      .GetVelocity = DemoGetVelocity,
      .GetTrajectoryComplete = DemoGetTrajectoryComplete,
      .GetTargetActualDifference = DemoGetTargetActualDifference,
      .ChangeCrystal = DemoChangeCrystal,
      .GetCrystalStatus = DemoGetCrystalStatus,
      .GetCrystalPosition = DemoGetCrystalPosition,
      .Faraday = DemoFaraday,
      .UpdateConversion = DemoUpdateConversion,
      .SetDetector = DemoSetDetector,
      // The simulated exchange takes its time: ask every 2 seconds.
      .DetectorExchangePollSeconds = [] { return 2.0; },
  };
  // Checked at compile time, so a table slot left empty fails the build.
  static_assert(IsComplete(table));
  return table;
}

}  // namespace tavrin
