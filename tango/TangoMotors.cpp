// The motor, cup and standby operations of the TANGO interface.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/Crystals.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"
#include "tango/Tango.h"
#include "tango/TangoClient.h"

namespace tavrin {

using tango::DeviceState;
using tango::TangoError;

// Holds the state shared by every operation in this file. The static bool's initializer runs once,
// on first use, and registers a callback that replaces the state with a default TangoState.
TangoState& Tango() {
  static TangoState state;
  static const bool reset = RegisterStateReset([] { state = TangoState{}; });
  (void)reset;
  return state;
}

namespace {

// A number inside a sentence, without NumText's leading blank.
std::string Figure(double value) {
  return Trim(NumText(value));
}

// Motors are numbered 1 to MotorCount, with the tunable spectrometers first and the stage motors
// after them, which IsSpectrometer relies on.
int MotorCount() {
  return Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
}
bool IsSpectrometer(int motor) {
  return motor >= 1 && motor <= Ini().NumberOfTunableSpecs;
}
std::size_t Index(int motor) {
  // Every per-motor lookup goes through here, so a motor number outside 1 to MotorCount throws
  // std::out_of_range instead of indexing the tables.
  if (motor < 1 || motor > MotorCount()) throw std::out_of_range("Motor number out of range");
  return static_cast<std::size_t>(motor);
}
const TangoMotorMap& MapOf(int motor) {
  return Tango().Map.Motors[Index(motor)];
}
MotorEntry& Entry(int motor) {
  return Tables().MotorTable[Index(motor)];
}

// "motor 3 (X, device sim/motor/3)".
std::string Named(int motor) {
  return "motor " + std::to_string(motor) + " (" + Entry(motor).MotorName + ", device " +
         MapOf(motor).Device + ")";
}

tango::Device& DeviceOf(int motor) {
  const auto& device = Tango().Motors[Index(motor)];
  // The Motors slots are filled by TangoInitInterface and cleared by TangoCloseInterface, so a
  // call before start-up or after close throws.
  if (!device) throw std::logic_error("The TANGO interface has not been started");
  return *device;
}

// Puts the cup in where the map names its device, keeping ErrorFlag; the text to add to a
// fault's message when the cup's device did not answer.
std::string InsertCup() {
  // ErrorFlag is saved before the write and RecordFaradayState and restored after them, so putting
  // the cup in never changes it. With no cup device, nothing is written and the note stays empty.
  const bool flag = Run().ErrorFlag;
  std::string note;
  TangoState& s = Tango();
  if (s.Faraday) {
    try {
      s.Faraday->Write(s.Map.Faraday.Output, 1.0);
      s.CupIn = true;
      s.FaradayReportedSilent = false;
      (void)RecordFaradayState(FaradayMode::Insert);
    } catch (const TangoError& e) {
      note = "\r\n\r\nThe beam could not be blanked: the Faraday cup's device " +
             s.Map.Faraday.Device + " does not answer (" + e.what() + ").";
    }
  }
  Run().ErrorFlag = flag;
  return note;
}

// Cup in, the message, ErrorFlag.
void Fault(const std::string& title, const std::string& text) {
  // The cup goes in before the message box opens, so the beam is blanked while the operator reads
  // it. ErrorFlag is set last, after InsertCup has restored its old value.
  const std::string note = InsertCup();
  IOMsgBox(text + note, MB_EXCLAMATION, title);
  Run().ErrorFlag = true;
}

// A run-time failure of a procedure: reported as a fault.
void Failed(const std::string& title, const std::exception& e) {
  Fault(title, e.what());
}

// A device of a motor did not answer: reported the first time, then only ErrorFlag until it
// answers again, so that a dead server gives one message and not one each tick.
void Silent(const std::string& title, int motor, const std::string& why, bool always) {
  TangoState& s = Tango();
  // always forces a message even when the motor was already reported; CheckReading passes it for
  // the status and check questions.
  bool& reported = s.ReportedSilent[Index(motor)];
  if (reported && !always) {
    Run().ErrorFlag = true;
    return;
  }
  reported = true;
  // The other devices silent in the same grouped read (a server that is gone) are named in the
  // same message, and not reported again one by one.
  std::string others;
  int count = 0;
  // Motors whose last grouped read failed with an error, and that were not reported yet, are
  // marked reported and listed. With motors 2 and 5 also silent, the text ends "The devices of
  // motors 2, 5 do not answer either."
  for (int m = 1; m <= MotorCount(); ++m) {
    const auto i = static_cast<std::size_t>(m);
    if (m == motor || s.Last[i].Answered || s.Last[i].Error.empty() || s.ReportedSilent[i])
      continue;
    s.ReportedSilent[i] = true;
    others += (others.empty() ? "" : ", ") + std::to_string(m);
    ++count;
  }
  std::string text = "The TANGO device of " + Named(motor) + " does not answer: " + why;
  if (count == 1) text += "\r\n\r\nThe device of motor " + others + " does not answer either.";
  if (count > 1) text += "\r\n\r\nThe devices of motors " + others + " do not answer either.";
  Fault(title, text);
}

void Answers(int motor) {
  // Only a motor that was reported silent gets the log line, so a device that keeps answering logs
  // nothing.
  bool& reported = Tango().ReportedSilent[Index(motor)];
  if (reported) IOWriteLog("The TANGO device of " + Named(motor) + " answers again");
  reported = false;
}

double DeviceUnits(int motor, double units) {
  // Scale converts motor units to device units and back: with Scale 2, a target of 10 is written
  // as 20, and a read of 20 returns 10. The map refuses a Scale of 0, so the division is defined.
  return units * MapOf(motor).Scale;
}
double MotorUnits(int motor, double device) {
  return device / MapOf(motor).Scale;
}
// The joystick's velocity is in steps per second, as the boards take it.
double DeviceVelocity(int motor, float velocity) {
  // Steps per second divided by steps per unit gives motor units per second, which is then scaled:
  // 500 steps/s at 100 steps per unit and Scale 1 sends 5. Without a positive step count the
  // velocity is only scaled.
  const double steps = Entry(motor).MotorStepsPerUnit;
  return DeviceUnits(motor, steps > 0 ? velocity / steps : velocity);
}

// Sends the velocity again to every motor that runs in velocity mode, so that its device's
// time-out does not stop it while the stick is held.
void ResendVelocities() {
  TangoState& s = Tango();
  for (int m = 1; m <= MotorCount(); ++m) {
    const auto i = static_cast<std::size_t>(m);
    // Motors with velocity 0 or with no Jog command are skipped. Errors are dropped here.
    if (s.Mode[i] != OperatingMode::Velocity || s.Velocity[i] == 0.0f || MapOf(m).Jog.empty())
      continue;
    try {
      DeviceOf(m).Command(MapOf(m).Jog, DeviceVelocity(m, s.Velocity[i]));
    } catch (const TangoError&) {
      // The read below finds the device silent and says so.
    }
  }
}

// One grouped read of every motor: position, state and limit switches, all requests sent before
// any answer is awaited.
void ReadAll() {
  TangoState& s = Tango();
  ResendVelocities();
  const int count = MotorCount();
  // started marks motors whose request went out. A motor whose StartRead threw keeps its Error and
  // is skipped in the second pass, so no reply is awaited for it.
  std::array<bool, 14> started{};
  for (int m = 1; m <= count; ++m) {
    TangoReading& r = s.Last[static_cast<std::size_t>(m)];
    const TangoMotorMap& map = MapOf(m);
    r.Answered = false;
    r.Error.clear();
    // Values come back in this order: position, state, then the limit switches when they are
    // mapped.
    std::vector<std::string> names = {map.Position, map.State};
    if (!map.LimitSwitches.empty()) names.push_back(map.LimitSwitches);
    try {
      DeviceOf(m).StartRead(names);
      started[static_cast<std::size_t>(m)] = true;
    } catch (const TangoError& e) {
      r.Error = e.what();
    }
  }
  for (int m = 1; m <= count; ++m) {
    TangoReading& r = s.Last[static_cast<std::size_t>(m)];
    // The fresh flags are set for every motor, answered or not, so the next position question and
    // the next status question of this moment reuse this read.
    r.PositionFresh = r.StatusFresh = true;
    if (!started[static_cast<std::size_t>(m)]) continue;
    try {
      const std::vector<tango::Value> v = DeviceOf(m).FinishRead();
      // Fewer than two values is handled like a communication error, leaving Answered false.
      if (v.size() < 2) throw TangoError("too few values");
      r.Position = MotorUnits(m, v[0].Number);
      r.State = static_cast<int>(v[1].State);
      // Limit_switches: home, upper, lower.
      const std::vector<double>& sw = v.size() > 2 ? v[2].Numbers : std::vector<double>{};
      r.UpperLimit = sw.size() > 1 && sw[1] != 0.0;
      r.LowerLimit = sw.size() > 2 && sw[2] != 0.0;
      r.Answered = true;
    } catch (const TangoError& e) {
      r.Error = e.what();
    }
  }
}

// A grouped read serves the questions of one moment (one position tick), never a later one.
constexpr double kFreshSeconds = 0.02;

// The motor's reading for a position or status question: the last grouped read's when this
// question has not used it yet and it is fresh, else a new grouped read's.
const TangoReading& Reading(int motor, bool status) {
  TangoState& s = Tango();
  TangoReading& r = s.Last[Index(motor)];
  const bool recent = std::fabs(MiscNow() - s.ReadAt) * 86400.0 < kFreshSeconds;
  // Example: within one 20 ms tick, a position question and then a status question of motor 3
  // share one read. A second position question in the same tick starts a new read, because the
  // first question cleared PositionFresh.
  if (!recent || !(status ? r.StatusFresh : r.PositionFresh)) {
    ReadAll();
    // ReadAt is taken after ReadAll returns, so time spent waiting for answers does not age the
    // result.
    s.ReadAt = MiscNow();
  }
  (status ? r.StatusFresh : r.PositionFresh) = false;
  return r;
}

// Everything read before a command was sent is stale after it.
void Invalidate() {
  // ReadAt is left alone; clearing both flags makes the next question of either kind read again.
  for (TangoReading& r : Tango().Last) r.PositionFresh = r.StatusFresh = false;
}

bool IsFault(int state) {
  // Only Alarm and Fault count as faults; Moving, Running and every other state do not.
  return state == static_cast<int>(DeviceState::Alarm) ||
         state == static_cast<int>(DeviceState::Fault);
}

// Stops one motor, for a fault found on it; the fault is reported whether or not this works.
void StopQuietly(int motor) {
  // Any TangoError from the stop is dropped, since the caller reports the fault anyway. Setting
  // the stored velocity to zero keeps ResendVelocities from sending Jog to this motor again.
  try {
    DeviceOf(motor).Command(MapOf(motor).Stop);
  } catch (const TangoError&) {
  }
  Tango().Velocity[Index(motor)] = 0.0f;
}

// The motor's faults as its last reading shows them; false after the fault's message.
bool CheckReading(const std::string& title, int motor, const TangoReading& r, bool always) {
  // A silent device counts as a failure, and Silent decides whether a message is shown.
  if (!r.Answered) {
    Silent(title, motor, r.Error, always);
    return false;
  }
  Answers(motor);
  if (IsFault(r.State)) {
    StopQuietly(motor);
    Fault(title, std::string("The TANGO device of ") + Named(motor) + " reports " +
                     tango::StateName(static_cast<DeviceState>(r.State)));
    return false;
  }
  // MotorIgnoreLimitSwitch is read with at(), which throws std::out_of_range past its size. Either
  // switch trips the fault, and the message says upper when both are set.
  if (!RealTime().MotorIgnoreLimitSwitch.at(Index(motor)) && (r.UpperLimit || r.LowerLimit)) {
    StopQuietly(motor);
    Fault(title, "Motor limit switch tripped on motor " + NumText(motor) + " (" +
                     (r.UpperLimit ? "upper" : "lower") + " switch of device " +
                     MapOf(motor).Device + ")");
    return false;
  }
  return true;
}

// A command to a motor's device that the operator started: always reported.
template <class Work>
bool Command(const std::string& title, int motor, const std::string& what, Work work) {
  // Readings are invalidated whether the work succeeds or throws. On failure the motor is marked
  // reported, so later reads that find it silent only set ErrorFlag and show no second message.
  try {
    work(DeviceOf(motor));
    Invalidate();
    return true;
  } catch (const TangoError& e) {
    Invalidate();
    Tango().ReportedSilent[Index(motor)] = true;
    Fault(title, "The TANGO device of " + Named(motor) + " did not " + what + ": " + e.what());
    return false;
  }
}

}  // namespace

// --- Start-up and shut-down --------------------------------------------------------------------

bool TangoCheckConfiguration() {
  return Procedure(
      "TangoCheckConfiguration",
      [] {
        // The map is read into a local TangoMap, so this only checks the file and logs a summary,
        // leaving the shared state alone.
        TangoMap map;
        std::string error;
        const std::string path = Paths().ProgramPath + kTangoMapFileName;
        if (!TangoMapRead(path, MotorCount(), map, error)) {
          IOMsgBox(error, MB_EXCLAMATION, "TangoCheckConfiguration");
          Run().ErrorFlag = true;
          return;
        }
        // A velocity joystick needs the velocity command of every stage motor it drives.
        const IniSettings& ini = Ini();
        if (ini.JoyStickType == 1) {
          // Only the X, Y and Z motors are checked, and numbers outside 1 to MotorCount are
          // skipped. The first motor without Jog stops the check with one message.
          for (short m : {ini.XMotor, ini.YMotor, ini.ZMotor}) {
            if (m < 1 || m > MotorCount() || !map.Motors[static_cast<std::size_t>(m)].Jog.empty())
              continue;
            IOMsgBox("JoyStickType 1 (a velocity joystick) needs a velocity command for motor " +
                         std::to_string(m) + ": key Jog in section [Motor" + std::to_string(m) +
                         "] in " + path +
                         " is missing. Use JoyStickType 0 (position mode) instead.",
                     MB_EXCLAMATION, "TangoCheckConfiguration");
            Run().ErrorFlag = true;
            return;
          }
        }
        IOWriteLog(std::string(kTangoMapFileName) + ": " + std::to_string(MotorCount()) +
                   " motors on " +
                   (map.Host.empty() ? std::string("the database of TANGO_HOST") : map.Host) +
                   ", time-out " + std::to_string(map.TimeoutMs) + " ms");
      },
      ReportRuntimeErrorLogged);
}

bool TangoInitInterface() {
  const std::string title = "TangoInitInterface";
  return Procedure(
      title,
      [&] {
        IOWriteLog("Initializing TANGO Interface");
        TangoState& s = Tango();
        // Replacing the state first drops every earlier device and reading; Ready stays false
        // unless every step below succeeds.
        s = TangoState{};
        std::string error;
        if (!TangoMapRead(Paths().ProgramPath + kTangoMapFileName, MotorCount(), s.Map, error)) {
          IOMsgBox(error, MB_EXCLAMATION, title);
          Run().ErrorFlag = true;
          return;
        }
        const TangoMap& map = s.Map;
        // Device objects are made before any device is contacted. Outputs get one only when
        // mapped, but every motor gets one, since TangoMapRead requires each motor's Device.
        if (!map.Faraday.Device.empty())
          s.Faraday =
              std::make_shared<tango::Device>(map.FullName(map.Faraday.Device), map.TimeoutMs);
        if (!map.FilamentStandby.Device.empty())
          s.Standby = std::make_shared<tango::Device>(map.FullName(map.FilamentStandby.Device),
                                                      map.TimeoutMs);
        for (int m = 1; m <= MotorCount(); ++m)
          s.Motors[static_cast<std::size_t>(m)] = std::make_shared<tango::Device>(
              map.FullName(map.Motors[static_cast<std::size_t>(m)].Device), map.TimeoutMs);
        // The cup first, so that every later fault finds it in.
        if (s.Faraday) {
          try {
            // A failed ping of the cup is shown directly rather than through Fault, whose
            // InsertCup would write to the same unreachable device.
            s.Faraday->Ping();
          } catch (const TangoError& e) {
            IOMsgBox("The Faraday cup's TANGO device " + map.Faraday.Device +
                         " cannot be reached: " + e.what() +
                         "\r\n\r\nThe beam could not be blanked.",
                     MB_EXCLAMATION, title);
            Run().ErrorFlag = true;
            return;
          }
        }
        for (int m = 1; m <= MotorCount(); ++m) {
          try {
            // The first motor that cannot be reached ends start-up through Fault, which puts the
            // cup in.
            DeviceOf(m).Ping();
          } catch (const TangoError& e) {
            return Fault(title,
                         "The TANGO device of " + Named(m) + " cannot be reached: " + e.what());
          }
        }
        // The devices move at the speeds of the motor table, in their own units.
        for (int m = 1; m <= MotorCount(); ++m) {
          const MotorEntry& e = Entry(m);
          const TangoMotorMap& mm = MapOf(m);
          // Motors without a positive step count keep the speeds their devices already have.
          if (!(e.MotorStepsPerUnit > 0)) continue;
          // Table values are per step, so dividing by steps per unit and multiplying by the
          // scale's magnitude gives device units: MotorVelocity 1000 at 200 steps per unit and
          // Scale -0.5 writes 2.5. fabs keeps a negative scale from giving a negative speed.
          const double scale = std::fabs(mm.Scale) / e.MotorStepsPerUnit;
          // An empty attribute name or a non-positive table value skips that write. A failed
          // velocity write skips the acceleration, which is taken from MotorMotionValue3, and
          // either failure ends start-up.
          const bool ok =
              (mm.Velocity.empty() || !(e.MotorVelocity > 0) ||
               Command(title, m, "take its velocity",
                       [&](tango::Device& d) { d.Write(mm.Velocity, e.MotorVelocity * scale); })) &&
              (mm.Acceleration.empty() || !(e.MotorMotionValue3 > 0) ||
               Command(title, m, "take its acceleration", [&](tango::Device& d) {
                 d.Write(mm.Acceleration, e.MotorMotionValue3 * scale);
               }));
          if (!ok) return;
        }
        // The first grouped read sets each motor's target to its position, so the target and the
        // actual position start out equal.
        ReadAll();
        for (int m = 1; m <= MotorCount(); ++m) {
          const TangoReading& r = s.Last[static_cast<std::size_t>(m)];
          if (!r.Answered)
            return Fault(title, "The TANGO device of " + Named(m) + " cannot be read: " + r.Error);
          s.Target[static_cast<std::size_t>(m)] = static_cast<float>(r.Position);
        }
        s.Ready = true;
        IOWriteLog("TANGO Interface Initialized (" + std::to_string(MotorCount()) + " motors on " +
                   (map.Host.empty() ? std::string("TANGO_HOST") : map.Host) + ")");
      },
      Failed);
}

bool TangoCloseInterface() {
  return Procedure(
      "TangoCloseInterface",
      [] {
        // The devices keep what they were last told: a blanked beam stays blanked after exit.
        TangoState& s = Tango();
        // Releasing the device objects makes any later DeviceOf throw until the next start.
        s.Ready = false;
        for (auto& d : s.Motors) d.reset();
        s.Faraday.reset();
        s.Standby.reset();
      },
      ReportRuntimeErrorLogged);
}

// --- Motors --------------------------------------------------------------------------------------

bool TangoMoveMotor(short motor, float target) {
  const std::string title = "TangoMoveMotor";
  return Procedure(
      title,
      [&] {
        const TangoMotorMap& map = MapOf(motor);
        // For a spectrometer with a FlipBusy attribute, a non-zero reading refuses the move, and a
        // failed read ends it through Command's message.
        if (IsSpectrometer(motor) && !map.FlipBusy.empty()) {
          bool busy = false;
          if (!Command(title, motor, "say whether a crystal flip runs",
                       [&](tango::Device& d) { busy = d.Read(map.FlipBusy).Number != 0.0; }))
            return;
          if (busy)
            return Fault(title, "Cannot move spectrometer " + NumText(motor) +
                                    " because a crystal flip is in progress");
        }
        if (Run().DebugMode)
          IOWriteLog("Moving motor " + NumText(motor) + " to " + NumText(target));
        // The target is written in device units. Target keeps it in motor units and is updated
        // only when the write succeeded.
        if (!Command(title, motor, "take its target " + Figure(target),
                     [&](tango::Device& d) { d.Write(map.Position, DeviceUnits(motor, target)); }))
          return;
        Tango().Target[Index(motor)] = target;
      },
      Failed);
}

bool TangoMoveStageMotors(short skipW, float x, float y, float z, float w) {
  return Procedure(
      "TangoMoveStageMotors",
      [&] {
        const IniSettings& ini = Ini();
        const short motors[] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
        const float targets[] = {x, y, z, w};
        // At most four stage motors are moved, in X, Y, Z, W order, and skipW 1 leaves W in place.
        // The first move that returns false stops the rest.
        for (int i = 0; i < ini.NumberOfStageMotors && i < 4; ++i) {
          if (i == 3 && skipW == 1) break;
          if (!TangoMoveMotor(motors[i], targets[i])) return;
        }
      },
      Failed);
}

float TangoGetMotorPosition(short motor) {
  const std::string title = "TangoGetMotorPosition";
  return ProcedureValue<float>(
      title, 0.0f,
      [&]() -> float {
        // Asking with status false uses the position freshness flag, so a status question in the
        // same tick can share this read.
        const TangoReading& r = Reading(motor, false);
        if (!r.Answered) {
          // always is false here, so a device already reported only sets ErrorFlag, and 0 is
          // returned.
          Silent(title, motor, r.Error, false);
          return 0.0f;
        }
        Answers(motor);
        return static_cast<float>(r.Position);
      },
      Failed);
}

bool TangoGetStageMotorPositions(float& x, float& y, float& z, float& w) {
  return Procedure(
      "TangoGetStageMotorPositions",
      [&] {
        const IniSettings& ini = Ini();
        const short motors[] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
        float* values[] = {&x, &y, &z, &w};
        for (int i = 0; i < ini.NumberOfStageMotors && i < 4; ++i) {
          *values[i] = TangoGetMotorPosition(motors[i]);
          if (Run().ErrorFlag) return;
        }
      },
      Failed);
}

bool TangoGetMotorStatus(short motor) {
  const std::string title = "TangoGetMotorStatus";
  return ProcedureValue<bool>(
      title, false,
      [&]() -> bool {
        const TangoReading r = Reading(motor, true);
        // A motor that was asked to move and has not answered since is reported at once.
        if (!CheckReading(title, motor, r, true)) return false;
        // A motor in velocity mode counts as done even while it runs. In position mode, done means
        // neither Moving nor Running.
        if (Tango().Mode[Index(motor)] == OperatingMode::Velocity) return true;
        return r.State != static_cast<int>(DeviceState::Moving) &&
               r.State != static_cast<int>(DeviceState::Running);
      },
      Failed);
}

bool TangoCheckMotor(short motor) {
  const std::string title = "TangoCheckMotor";
  return Procedure(
      title, [&] { (void)CheckReading(title, motor, Reading(motor, true), true); }, Failed);
}

bool TangoSetMotor(short motor, float position) {
  const std::string title = "TangoSetMotor";
  return Procedure(
      title,
      [&] {
        const TangoMotorMap& map = MapOf(motor);
        // Without a SetPosition command nothing is sent and ErrorFlag is set. The map leaves
        // SetPosition empty unless the key names a command.
        if (map.SetPosition.empty()) {
          IOMsgBox("The TANGO device of " + Named(motor) +
                       " has no command to set its position (key SetPosition in section [Motor" +
                       std::to_string(motor) + "] of " + kTangoMapFileName +
                       "); its position was not changed.",
                   MB_EXCLAMATION, title);
          Run().ErrorFlag = true;
          return;
        }
        if (!Command(title, motor, "set its position to " + Figure(position),
                     [&](tango::Device& d) {
                       d.Command(map.SetPosition, DeviceUnits(motor, position));
                     }))
          return;
        // Target follows the redefined position, so the next target–actual difference is measured
        // from it.
        Tango().Target[Index(motor)] = position;
      },
      Failed);
}

bool TangoStopAllMotors() {
  const std::string title = "TangoStopAllMotors";
  return Procedure(
      title,
      [&] {
        // Every device is told before any answer is awaited, so that one that does not answer
        // keeps no other motor running. One message names every device that did not take it,
        // unless each was reported silent already.
        TangoState& s = Tango();
        const int count = MotorCount();
        std::array<std::string, 14> errors;
        std::array<bool, 14> sent{};
        for (int m = 1; m <= count; ++m) {
          const auto i = static_cast<std::size_t>(m);
          // The velocity is set to zero before sending, even for a device that then fails, so
          // nothing resends a velocity to it.
          s.Velocity[i] = 0.0f;
          try {
            DeviceOf(m).StartCommand(MapOf(m).Stop);
            sent[i] = true;
          } catch (const TangoError& e) {
            errors[i] = e.what();
          }
        }
        for (int m = 1; m <= count; ++m) {
          const auto i = static_cast<std::size_t>(m);
          if (!sent[i]) continue;
          try {
            DeviceOf(m).FinishCommand();
          } catch (const TangoError& e) {
            errors[i] = e.what();
          }
        }
        Invalidate();
        std::string text;
        bool failed = false;
        for (int m = 1; m <= count; ++m) {
          const auto i = static_cast<std::size_t>(m);
          if (errors[i].empty()) continue;
          failed = true;
          // A device already reported silent still counts as a failure but adds no text. When
          // every failing device was already reported, only ErrorFlag is set, and with no failures
          // ErrorFlag is set to false.
          if (s.ReportedSilent[i]) continue;
          s.ReportedSilent[i] = true;
          text += "\r\nThe TANGO device of " + Named(m) + " did not take the stop: " + errors[i];
        }
        if (!text.empty()) return Fault(title, "Not every motor could be stopped." + text);
        Run().ErrorFlag = failed;
      },
      Failed);
}

bool TangoSetOperatingMode(short motor, OperatingMode mode) {
  return Procedure(
      "TangoSetOperatingMode",
      [&] {
        // With JoyStickType 0 no mode is stored, and TangoGetOperatingMode reports Position.
        if (Ini().JoyStickType == 0) return;
        TangoState& s = Tango();
        const auto i = Index(motor);
        if (s.Mode[i] == mode) return;
        // Back to position mode: a running motor stops first.
        if (mode == OperatingMode::Position && s.Velocity[i] != 0.0f && !MapOf(motor).Jog.empty() &&
            !Command("TangoSetOperatingMode", motor, "stop",
                     [&](tango::Device& d) { d.Command(MapOf(motor).Jog, 0.0); }))
          return;
        s.Velocity[i] = 0.0f;
        s.Mode[i] = mode;
      },
      Failed);
}

OperatingMode TangoGetOperatingMode(short motor) {
  return ProcedureValue<OperatingMode>(
      "TangoGetOperatingMode", OperatingMode::Position,
      [&] {
        return Ini().JoyStickType == 0 ? OperatingMode::Position : Tango().Mode[Index(motor)];
      },
      Failed);
}

bool TangoSetVelocity(short motor, float velocity) {
  const std::string title = "TangoSetVelocity";
  return Procedure(
      title,
      [&] {
        const TangoMotorMap& map = MapOf(motor);
        if (map.Jog.empty()) {
          IOMsgBox("The TANGO device of " + Named(motor) +
                       " has no velocity command (key Jog in section [Motor" +
                       std::to_string(motor) + "] of " + kTangoMapFileName + ")",
                   MB_EXCLAMATION, title);
          Run().ErrorFlag = true;
          return;
        }
        // The velocity is stored as given, in steps per second. DeviceVelocity converts it on each
        // send, including the sends from ResendVelocities.
        if (!Command(title, motor, "take the velocity " + Figure(velocity), [&](tango::Device& d) {
              d.Command(map.Jog, DeviceVelocity(motor, velocity));
            }))
          return;
        Tango().Velocity[Index(motor)] = velocity;
      },
      Failed);
}

float TangoGetVelocity(short motor) {
  // Returns the last velocity set here, not a value read from the device.
  return ProcedureValue<float>(
      "TangoGetVelocity", 0.0f, [&] { return Tango().Velocity[Index(motor)]; }, Failed);
}

bool TangoGetTrajectoryComplete(short motor) {
  const std::string title = "TangoGetTrajectoryComplete";
  return ProcedureValue<bool>(
      title, false,
      [&]() -> bool {
        // Unlike TangoGetMotorStatus, this checks neither faults nor limit switches and does not
        // treat velocity mode as complete. A device already reported silent gets no second
        // message.
        const TangoReading r = Reading(motor, true);
        if (!r.Answered) {
          Silent(title, motor, r.Error, false);
          return false;
        }
        return r.State != static_cast<int>(DeviceState::Moving) &&
               r.State != static_cast<int>(DeviceState::Running);
      },
      Failed);
}

bool TangoGetTargetActualDifference(short motor, double& target, double& actual) {
  const std::string title = "TangoGetTargetActualDifference";
  return Procedure(
      title,
      [&] {
        const TangoReading& r = Reading(motor, false);
        if (!r.Answered) return Silent(title, motor, r.Error, false);
        // In steps, as the boards give it, so that the joystick's lag buffer means the same.
        const double steps =
            Entry(motor).MotorStepsPerUnit > 0 ? Entry(motor).MotorStepsPerUnit : 1;
        target = Tango().Target[Index(motor)] * steps;
        actual = r.Position * steps;
        // In velocity mode the target is set equal to the actual position, so the difference is
        // zero.
        if (Tango().Mode[Index(motor)] == OperatingMode::Velocity) target = actual;
      },
      Failed);
}

bool TangoWait(double seconds) {
  // The wait counts from MiscNow at the moment of the call, and MiscDelay's result is dropped.
  return Procedure(
      "TangoWait", [&] { (void)MiscDelay(seconds, MiscNow()); }, Failed);
}

// --- Crystals, cup, standby --------------------------------------------------------------------

bool TangoChangeCrystal(short spectrometer, const std::string& crystal) {
  const std::string title = "TangoChangeCrystal";
  return Procedure(
      title,
      [&] {
        // The crystal lookup numbers spectrometers after the fixed ones. If the lookup sets
        // ErrorFlag, this only puts the cup in and shows no message of its own.
        const short k = MiscGetCrystalIndex(
            static_cast<short>(Ini().NumberOfFixedSpecs + spectrometer), crystal);
        if (Run().ErrorFlag) return (void)InsertCup();
        // An index of 0 is treated as a crystal not valid for this spectrometer.
        if (k == 0)
          return Fault(title, "Crystal " + crystal + " is not valid for spectrometer " +
                                  NumText(spectrometer));
        const TangoMotorMap& map = MapOf(spectrometer);
        // A spectrometer without a crystal changer keeps its one crystal.
        if (map.Crystal.empty()) return;
        (void)Command(title, spectrometer, "take crystal " + crystal,
                      [&](tango::Device& d) { d.Write(map.Crystal, k); });
      },
      Failed);
}

bool TangoGetCrystalStatus(short spectrometer) {
  const std::string title = "TangoGetCrystalStatus";
  return ProcedureValue<bool>(
      title, false,
      [&]() -> bool {
        const TangoMotorMap& map = MapOf(spectrometer);
        // Without a FlipBusy attribute, the spectrometer is reported as not busy at once.
        if (map.FlipBusy.empty()) return true;
        bool busy = false;
        if (!Command(title, spectrometer, "say whether its crystal flip runs",
                     [&](tango::Device& d) { busy = d.Read(map.FlipBusy).Number != 0.0; }))
          return false;
        return !busy;
      },
      Failed);
}

bool TangoGetCrystalPosition(short spectrometer, std::string& crystal) {
  return Procedure(
      "TangoGetCrystalPosition", [&] { crystal = Entry(spectrometer).MotorCrystal; }, Failed);
}

bool TangoFaraday(FaradayMode mode) {
  const std::string title = "TangoFaraday";
  return Procedure(
      title,
      [&] {
        TangoState& s = Tango();
        // A failure is shown with IOMsgBox rather than through Fault, whose InsertCup would write
        // to the same device again.
        if (!s.Faraday) return;  // no cup: nothing to move
        const bool in = mode == FaradayMode::Insert;
        try {
          s.Faraday->Write(s.Map.Faraday.Output, in ? 1.0 : 0.0);
        } catch (const TangoError& e) {
          IOMsgBox("The Faraday cup's TANGO device " + s.Map.Faraday.Device + " does not answer: " +
                       e.what() + (in ? "\r\n\r\nThe beam could not be blanked." : ""),
                   MB_EXCLAMATION, title);
          Run().ErrorFlag = true;
          return;
        }
        // CupIn changes only after the write succeeds.
        s.CupIn = in;
      },
      ReportRuntimeErrorLogged);
}

bool TangoFilamentStandby(FilamentStandbyMode mode) {
  const std::string title = "TangoFilamentStandby";
  return Procedure(
      title,
      [&] {
        TangoState& s = Tango();
        // With no standby device mapped, nothing is done and no error is set.
        if (!s.Standby) return;
        try {
          s.Standby->Write(s.Map.FilamentStandby.Output,
                           mode == FilamentStandbyMode::On ? 1.0 : 0.0);
        } catch (const TangoError& e) {
          // A failure goes through Fault, so the cup is put in as well.
          Fault(title, "The filament standby's TANGO device " + s.Map.FilamentStandby.Device +
                           " does not answer: " + e.what());
        }
      },
      Failed);
}

}  // namespace tavrin
