#include "joystick/JoyForm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "joystick/JoystickDevice.h"
#include "joystick/JoystickPort.h"
#include "joystick/KeyboardStick.h"
#include "motion/Move.h"
#include "motion/Recalb.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

JoyState& Joy() {
  static JoyState state;
  static const bool reset = RegisterStateReset(JoyStateReset);
  (void)reset;
  return state;
}

void JoyStateReset() {
  Joy() = JoyState{};
}

namespace {

// Rounds to the nearest 32-bit integer, halves to the even neighbour. Values beyond the 32-bit
// range are held at its ends: a stick pushed hard on a large scale gives the largest output,
// not a run-time error at every event.
int RoundToInt(double value) {
  const double r = std::nearbyint(value);
  if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

// (v * scale) ^ power with the sign of v (0 counts as negative and gives 0).
int Response(int v, float scale, float power) {
  const double scaled = static_cast<double>(v) * static_cast<double>(scale);
  if (v > 0) return RoundToInt(std::pow(scaled, static_cast<double>(power)));
  return RoundToInt(-std::pow(std::fabs(scaled), static_cast<double>(power)));
}

void DeadBand(int& v, int band, bool polarity) {
  if (std::abs(static_cast<long long>(v)) < band) v = 0;
  if (polarity) v = -v;
  if (v > 0) v -= band;
  if (v < 0) v += band;
}

const MotorEntry& MotorOf(short motor) {
  return Tables().MotorTable.at(static_cast<std::size_t>(motor));
}

float& LastVelocity(short motor) {
  return Joy().JoyLastVelocity.at(static_cast<std::size_t>(motor));
}

// Output to one motor as the configured joystick type says.
bool Output(short motor, float value) {
  if (Ini().JoyStickType == 0) return JoyFormMoveMotor(motor, value);
  return JoyFormMoveMotor2(motor, value);
}

// Velocity 0 to one motor the stick set running. Its last velocity is forgotten only once the
// stop has been accepted: a refused stop is sent again at the next chance.
void StopVelocity(short motor) {
  if (RealTimeSetVelocity(motor, 0.0f)) LastVelocity(motor) = 0.0f;
}

// Velocity 0 to every motor the stick set running, each tried even when another refused;
// ErrorFlag tells whether any refused.
void StopAllVelocities() {
  bool failed = false;
  for (short m = 1; m < static_cast<short>(Joy().JoyLastVelocity.size()); ++m) {
    if (LastVelocity(m) == 0.0f) continue;
    StopVelocity(m);
    failed = failed || Run().ErrorFlag;
  }
  Run().ErrorFlag = failed;
}

// The motor stands at or past the limit that a velocity of this sign drives it towards.
bool AtLimitTowards(short motor, float velocity) {
  if (!RelativeMovesLimited(motor)) return false;
  const MotorEntry& m = MotorOf(motor);
  if (velocity > 0) return m.MotorPosition >= m.MotorHighLimit;
  if (velocity < 0) return m.MotorPosition <= m.MotorLowLimit;
  return false;
}

// The increment cut so that the move machinery's target, the position it reads when the move
// starts plus the increment, lies inside the limits; 0 when nothing is left of it. A motor still
// on its way may be anywhere between its present position and its target when the move starts,
// so the target must fit from every point of that stretch. The stretch is taken as the distance
// the interface reports, in its own units, on both sides of the position: exact on the simulated
// instrument, wider on boards whose count is finer than a motor unit. An increment is never
// enlarged: from outside the limits, one too small to get back inside is dropped.
float ClipToLimits(short motor, float increment) {
  float position = 0.0f;
  if (!RealTimeGetMotorPosition(motor, position)) return 0.0f;
  double target = 0.0, actual = 0.0;
  if (!RealTimeGetTargetActualDifference(motor, target, actual)) return 0.0f;
  const double away = std::fabs(target - actual);
  const float nearLow = static_cast<float>(position - away);
  const float nearHigh = static_cast<float>(position + away);
  const MotorEntry& m = MotorOf(motor);
  const double least = static_cast<double>(m.MotorLowLimit) - nearLow;
  const double most = static_cast<double>(m.MotorHighLimit) - nearHigh;
  if (least > most) return 0.0f;
  double cut = std::clamp(static_cast<double>(increment), least, most);
  if (cut != increment && (cut * increment <= 0.0 || std::fabs(cut) > std::fabs(increment)))
    return 0.0f;
  // The move machinery adds in single precision; step the increment inwards until that sum
  // fits at both ends of the stretch.
  float clipped = static_cast<float>(cut);
  for (int step = 0; step < 8; ++step) {
    if (nearHigh + clipped > m.MotorHighLimit)
      clipped = std::nextafter(clipped, -std::numeric_limits<float>::infinity());
    else if (nearLow + clipped < m.MotorLowLimit)
      clipped = std::nextafter(clipped, std::numeric_limits<float>::infinity());
    else
      return clipped * increment > 0.0f ? clipped : 0.0f;
  }
  return 0.0f;
}

// The main window's park buttons follow the stick: off, saying why, while it drives motors.
void ShowStickDriving() {
  JoystickControls().ShowStickDriving(JoyFormStickDrivingText());
}

}  // namespace

bool JoyFormStickDriving() {
  return Joy().JoyDeflected || Joy().JoyMotionStarted;
}

std::string JoyFormStickDrivingText() {
  if (!JoyFormStickDriving()) return {};
  std::string motors;
  for (short m : Joy().JoyDrivenMotors)
    motors += (motors.empty() ? "" : ", ") + MotorOf(m).MotorName;
  return "The joystick is driving " + (motors.empty() ? std::string("the motors") : motors) +
         ". Let the stick go; parking is possible once they stand.";
}

bool JoyFormStart() {
  return Procedure("JoyFormStart", [] {
    for (const char* pattern : kSuiteCaptionPatterns) {
      std::string caption, className;
      if (FindWindowLike(0, pattern, "*", caption, className) != 0) {
        std::string name(pattern);
        name.pop_back();
        Ui().MsgBox("The " + name +
                        " application is already running. Tavrin must be started before all "
                        "other Kalvoran applications. Please terminate " +
                        name + " and any other Kalvoran applications before re-starting Tavrin.",
                    MB_INFORMATION, "JoyFormStart");
        Run().ErrorFlag = true;
        return;
      }
    }
    // A fresh start: the suite's process flags begin again from their initial content. This
    // runs before the paths are set, so the file is found from the program's location.
    const std::string flags = Location().ExecutableDir + "/PROCESS.DAT";
    if (std::filesystem::exists(flags)) std::filesystem::remove(flags);
  });
}

void JoyFormUpdate() {
  (void)Procedure("JoyFormUpdate", [] {
    const IniSettings& ini = Ini();
    JoystickControlsPort& port = JoystickControls();
    const bool stage = ini.NumberOfStageMotors > 0;
    const bool specs = ini.NumberOfTunableSpecs > 0;
    if (ini.NumberOfStageMotors >= 2)
      port.SelectMode({JoyModeKind::XYStage, 0});
    else if (specs)
      port.SelectMode({JoyModeKind::Spectrometer, 1});
    port.EnableMode({JoyModeKind::XYStage, 0}, ini.NumberOfStageMotors >= 2);
    port.SetDisableChecked(false);
    for (short i = 1; i <= 6; ++i)
      port.EnableMode({JoyModeKind::Spectrometer, i}, i <= ini.NumberOfTunableSpecs);
    for (short i = 1; i <= 4; ++i)
      port.EnableMode({JoyModeKind::Stage, i}, i <= ini.NumberOfStageMotors);
    port.EnableMode({JoyModeKind::Stage, 4}, false);
    port.EnableButton("CommandStandby", ini.FilamentStandbyPresent);
    port.EnableButton("CommandParkSpectrometers", specs);
    port.EnableButton("CommandParkStage", stage);
    port.EnableButton("CommandReset", stage);
    if (!stage) port.EnableButton("CommandStandby", false);
    port.EnableButton("CommandMove", stage || specs);
    port.SelectSpeed(0);
  });
}

void JoyFormInitJoyStick() {
  (void)Procedure("JoyFormInitJoyStick", [] {
    if (!Ini().JoyStickPresent) {
      Ui().MsgBox("Joystick is not defined in KALVORAN.INI", MB_EXCLAMATION, "JoyFormInitJoyStick");
      Run().ErrorFlag = true;
      return;
    }
    JoystickControl& control = Joystick();
    if (dynamic_cast<KeyboardStick*>(control.Source()))
      IOWriteLog(
          "Keyboard joystick on: hold Ctrl+Left/Right (X), Ctrl+Up/Down (Y), "
          "Ctrl+Page Up/Page Down (Z), Ctrl+1 to Ctrl+4 (buttons)");
    control.SetProperty(22, 1);
    control.SetProperty(23, 55);
    std::string error;
    if (!control.Open(error)) {
      // Without the device layer the program still runs; the stick simply never moves.
      IOWriteLog("Joystick cannot be used: " + error);
      return;
    }
    control.SetEnabled(true);
    if (!control.Source()->StickConnected())
      IOWriteLog("No joystick connected: waiting for one to be plugged in");
  });
}

bool JoyFormCloseJoyStick() {
  return Procedure("JoyFormCloseJoyStick", [] {
    int answer = Ui().MsgBox("Are you sure you want to close program Tavrin?",
                             MB_QUESTION | MB_YESNO, "JoyFormCloseJoyStick");
    if (answer == IDNO) {
      Run().ErrorFlag = true;
      return;
    }
    Joystick().SetEnabled(false);
    (void)JoyFormStopJoystickMotion();
    Run().ErrorFlag = false;  // the close goes on whatever the motors answered
  });
}

void JoyFormInitOffsets(int x, int y, int z) {
  JoyState& joy = Joy();
  joy.JoyOffsetX = -x;
  joy.JoyOffsetY = -y;
  joy.JoyOffsetZ = -z;
}

bool JoyFormMove(short mode, int& x, int& y, int& z) {
  return Procedure("JoyFormMove", [&] {
    JoyState& joy = Joy();
    if (mode == 1) {
      joy.JoyOffsetsSet = false;
      return;
    }
    if (!joy.JoyOffsetsSet) {
      JoyFormInitOffsets(x, y, z);
      joy.JoyOffsetsSet = true;
    }
    x += joy.JoyOffsetX;
    y += joy.JoyOffsetY;
    z += joy.JoyOffsetZ;
    y = -y;
    const IniSettings& ini = Ini();
    DeadBand(x, ini.JoyStickXDeadBand, ini.JoyStickXPolarity);
    DeadBand(y, ini.JoyStickYDeadBand, ini.JoyStickYPolarity);
    DeadBand(z, ini.JoyStickZDeadBand, ini.JoyStickZPolarity);
    JoystickControlsPort& port = JoystickControls();
    port.ShowReadout("LabelX", NumText(x));
    port.ShowReadout("LabelY", NumText(y));
    port.ShowReadout("LabelZ", NumText(z));
  });
}

bool JoyFormMove2(short velocityMode, int x, int y, int z, float& outX, float& outY, float& outZ) {
  return Procedure("JoyFormMove2", [&] {
    const IniSettings& ini = Ini();
    const bool hasZ = ini.NumberOfStageMotors >= 3;
    const MotorEntry& mx = MotorOf(ini.XMotor);
    const MotorEntry& my = MotorOf(ini.YMotor);
    x = Response(x, mx.MotorJoystickScale, mx.MotorJoystickPower);
    y = Response(y, my.MotorJoystickScale, my.MotorJoystickPower);
    if (hasZ)
      z = Response(z, MotorOf(ini.ZMotor).MotorJoystickScale,
                   MotorOf(ini.ZMotor).MotorJoystickPower);

    const short speed = JoystickControls().SelectedSpeed();
    if (speed == 1 || speed == 2) {
      const double divisor = speed == 1 ? 10.0 : 100.0;
      x = RoundToInt(x / divisor);
      y = RoundToInt(y / divisor);
      z = RoundToInt(z / divisor);
    }

    if (velocityMode != 0) {
      auto velocity = [](int v, const MotorEntry& m) {
        const double limit = m.MotorVelocity;
        double out = v / 100.0;
        if (out > limit) out = limit;
        if (out < -limit) out = -limit;
        return static_cast<float>(out);
      };
      outX = velocity(x, mx);
      outY = velocity(y, my);
      if (hasZ) outZ = velocity(z, MotorOf(ini.ZMotor));
    } else {
      auto increment = [](int v, const MotorEntry& m) {
        const double range = std::fabs(static_cast<double>(m.MotorHighLimit) - m.MotorLowLimit);
        return static_cast<float>(v * range / 1000000000.0);
      };
      outX = increment(x, mx);
      outY = increment(y, my);
      if (hasZ) outZ = increment(z, MotorOf(ini.ZMotor));
    }
    JoystickControlsPort& port = JoystickControls();
    port.ShowReadout("LabelXPos", NumText(outX));
    port.ShowReadout("LabelYPos", NumText(outY));
  });
}

bool JoyFormMoveMotor(short motor, float increment) {
  return Procedure("JoyFormMoveMotor", [&] {
    // A stick at rest sends zeros at every poll: nothing is read for them.
    if (increment == 0.0f) return;
    const IniSettings& ini = Ini();
    if (IsWMotor(motor)) {
      if (increment < 0 && ini.RotationMotorDirectionType == 0) return;
      if (increment > 0 && ini.RotationMotorDirectionType == 1) return;
    }
    double target = 0.0, actual = 0.0;
    if (!RealTimeGetTargetActualDifference(motor, target, actual)) return;
    const double lag = std::fabs(target - actual);
    short buffer = ini.JoyStickXBufferSize;
    if (motor == ini.YMotor) buffer = ini.JoyStickYBufferSize;
    if (motor == ini.ZMotor) buffer = ini.JoyStickZBufferSize;
    if (lag > buffer) return;
    if (RelativeMovesLimited(motor)) {
      increment = ClipToLimits(motor, increment);
      if (Run().ErrorFlag || increment == 0.0f) return;
    }
    Joy().JoyMotionStarted = true;
    (void)MoveMotorIncrement(false, motor, increment);  // ErrorFlag carries its failure
  });
}

bool JoyFormMoveMotor2(short motor, float velocity) {
  return Procedure("JoyFormMoveMotor2", [&] {
    // Driving on past a limit is not allowed; driving away from it is.
    if (AtLimitTowards(motor, velocity)) velocity = 0.0f;
    float& last = LastVelocity(motor);
    if (velocity == 0.0f && last == 0.0f) return;
    const float previous = last;
    last = velocity;
    Joy().JoyMotionStarted = true;
    // A refused stop is sent again at the next event.
    if (!RealTimeSetVelocity(motor, velocity) && velocity == 0.0f) last = previous;
  });
}

bool JoyFormGetStatus() {
  return Procedure("JoyFormGetStatus", [] {
    const auto look = [] {
      if (!JoyFormCheckDrivenMotors()) return;
      JoyState& joy = Joy();
      if (!joy.JoyMotionStarted) return;
      // A motor the stick runs into a limit stops there, also when no stick event comes.
      bool failed = false;
      for (short m = 1; m < static_cast<short>(joy.JoyLastVelocity.size()); ++m) {
        if (LastVelocity(m) == 0.0f || !AtLimitTowards(m, LastVelocity(m))) continue;
        StopVelocity(m);
        failed = failed || Run().ErrorFlag;
      }
      if (failed) {
        Run().ErrorFlag = true;
        return;
      }
      const IniSettings& ini = Ini();
      bool done = true;
      const short count = static_cast<short>(ini.NumberOfTunableSpecs + ini.NumberOfStageMotors);
      for (short i = 1; i <= count; ++i) {
        if (RealTimeGetOperatingMode(i) != OperatingMode::Position) {
          // Every motor is looked at whatever another answered; the last answer is the flag's.
          (void)RealTimeCheckMotor(i);
          if (RealTimeGetVelocity(i) != 0.0f)
            done = false;
          else if (i >= ini.XMotor && !ini.StageMotorsAlwaysOn)
            (void)RealTimeSetMotorOff(i);
        } else {
          bool status = false;
          (void)RealTimeGetMotorStatus(i, status);
          done = done && status;
        }
      }
      if (done) joy.JoyMotionStarted = false;
      if (Run().DebugMode)
        IOWriteLog(joy.JoyMotionStarted ? "Joy Motion Started = True"
                                        : "Joy Motion Started = False");
    };
    look();
    // This is where the end of the stick's motion is seen.
    ShowStickDriving();
  });
}

std::vector<short> JoyFormDrivenMotors() {
  const IniSettings& ini = Ini();
  const JoyMode mode = JoystickControls().SelectedMode();
  switch (mode.Kind) {
    case JoyModeKind::XYStage:
      if (Joy().JoyZMode) return {ini.ZMotor};
      if (ini.NumberOfStageMotors >= 3) return {ini.XMotor, ini.YMotor, ini.ZMotor};
      return {ini.XMotor, ini.YMotor};
    case JoyModeKind::Spectrometer:
      return {mode.Index};
    case JoyModeKind::Stage:
      return {static_cast<short>(ini.NumberOfTunableSpecs + mode.Index)};
    case JoyModeKind::None:
      break;
  }
  return {};
}

namespace {

// The mode as the main window's options name it, and the motors the stick now drives.
std::string JoyModeText(const std::vector<short>& driven) {
  std::string text = ModeCaption(JoystickControls().SelectedMode());
  std::string motors;
  for (short m : driven) motors += (motors.empty() ? "" : ", ") + Tables().MotorTable[m].MotorName;
  return motors.empty() ? text : text + " (" + motors + ")";
}

}  // namespace

bool JoyFormCheckDrivenMotors() {
  return Procedure("JoyFormCheckDrivenMotors", [] {
    JoyState& joy = Joy();
    std::vector<short> driven = JoyFormDrivenMotors();
    const bool changed = !joy.JoyDrivenKnown || driven != joy.JoyDrivenMotors;
    // The first look at start-up is no change of the operator's.
    if (changed && joy.JoyDrivenKnown) IOWriteActionLog("Joystick mode: " + JoyModeText(driven));
    joy.JoyDrivenMotors = std::move(driven);
    joy.JoyDrivenKnown = true;
    if (changed) {
      StopAllVelocities();
      return;
    }
    // A stop refused at the change is sent again at each look, as the stick no longer steers
    // that motor.
    bool failed = false;
    for (short m = 1; m < static_cast<short>(joy.JoyLastVelocity.size()); ++m) {
      if (LastVelocity(m) == 0.0f ||
          std::find(joy.JoyDrivenMotors.begin(), joy.JoyDrivenMotors.end(), m) !=
              joy.JoyDrivenMotors.end())
        continue;
      StopVelocity(m);
      failed = failed || Run().ErrorFlag;
    }
    Run().ErrorFlag = failed;
  });
}

void JoyFormJoystickMove(int x, int y, int z) {
  RunHandler("FormMAIN.Joystick1_Move", [&] {
    const auto event = [&] {
      if (!JoyFormCheckDrivenMotors()) return;
      if (!JoyFormMove(0, x, y, z)) return;
      Joy().JoyDeflected = x != 0 || y != 0 || z != 0;
      const IniSettings& ini = Ini();
      float outX = 0.0f, outY = 0.0f, outZ = 0.0f;
      if (!JoyFormMove2(ini.JoyStickType, x, y, z, outX, outY, outZ)) return;
      // The X deflection drives a single motor; in "X and Y Stage" each axis drives its own.
      const std::vector<short> driven = JoyFormDrivenMotors();
      const bool eachAxis = driven.size() > 1;
      const float outputs[] = {outX, outY, outZ};
      bool failed = false;
      for (std::size_t i = 0; i < driven.size(); ++i) {
        const short motor = driven[i];
        if (failed) {
          // In position mode the event ends at the first error. A velocity is another matter:
          // the stick's other motors must not run on behind the one that refused.
          if (ini.JoyStickType == 0) break;
          if (LastVelocity(motor) != 0.0f) StopVelocity(motor);
          continue;
        }
        failed = !Output(motor, eachAxis ? outputs[i] : outX);
      }
      Run().ErrorFlag = failed;
    };
    event();
    ShowStickDriving();
  });
}

void JoyFormJoystickButtonDown(int button) {
  RunHandler("FormMAIN.Joystick1_ButtonDown", [button] {
    const IniSettings& ini = Ini();
    switch (button) {
      case 1:
        if (ini.NumberOfStageMotors >= 3) Joy().JoyZMode = true;
        (void)JoyFormCheckDrivenMotors();  // nothing follows in this event
        break;
      case 2:
        if (!RealTimeBacklashSpecStage(2, std::vector<float>(4, 0.0f))) return;
        (void)MoveLoad();  // nothing follows in this event
        break;
      case 3:
        (void)RealTimeFaraday(Run().BeamOn ? FaradayMode::Insert : FaradayMode::Remove);
        break;  // a failure has shown its message; nothing follows in this event
      case 4: {
        short& index = Joy().JoySpeedIndex;
        index = static_cast<short>(index >= 2 ? 0 : index + 1);
        JoystickControls().SelectSpeed(index);
        break;
      }
      default:
        break;
    }
  });
}

void JoyFormJoystickButtonUp(int button) {
  RunHandler("FormMAIN.Joystick1_ButtonUp", [button] {
    const IniSettings& ini = Ini();
    if (button != 1 || ini.NumberOfStageMotors < 3) return;
    Joy().JoyZMode = false;
    // Z is stopped below whatever the other motors answered.
    (void)JoyFormCheckDrivenMotors();
    if (!RealTimeSetVelocity(ini.ZMotor, 0.0f)) return;
    LastVelocity(ini.ZMotor) = 0.0f;
    (void)RealTimeSetMotorOff(ini.ZMotor);  // nothing follows in this event
  });
}

void JoyFormDisableClick(bool checked) {
  RunHandler("FormMAIN.CheckDisableJoystick_Click", [checked] {
    Joystick().SetEnabled(!checked);
    if (checked) (void)JoyFormStopJoystickMotion();  // nothing follows in this event
  });
}

bool JoyFormStopJoystickMotion() {
  return Procedure("JoyFormStopJoystickMotion", [] {
    Joy().JoyZMode = false;
    Joy().JoyDeflected = false;
    StopAllVelocities();
    ShowStickDriving();
  });
}

}  // namespace tavrin
