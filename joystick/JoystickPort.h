#pragma once
// The main window's joystick controls as the joystick logic sees them: the mode options, the
// speed options, the "Disable" box, the read-out labels, the buttons whose enabling depends
// on the motor counts, and whether the stick keeps the park buttons off. The main window
// registers its own; until then a stand-in remembers what a window would show.

#include <map>
#include <string>

namespace tavrin {

// Which motors the stick drives: "X and Y Stage", one stage axis (index 1..4: X, Y, Z, W) or
// one spectrometer (index 1..6).
enum class JoyModeKind { None, XYStage, Stage, Spectrometer };
struct JoyMode {
  JoyModeKind Kind = JoyModeKind::None;
  short Index = 0;
  bool operator==(const JoyMode&) const = default;
};

// The option's caption on the main window ("Z Stage Only", "Spectrometer 2").
std::string ModeCaption(JoyMode mode);

class JoystickControlsPort {
 public:
  virtual ~JoystickControlsPort() = default;
  virtual JoyMode SelectedMode() = 0;
  virtual void SelectMode(JoyMode mode) = 0;
  virtual void EnableMode(JoyMode mode, bool enabled) = 0;
  // 0 "Normal", 1 "Slow", 2 "Extra Slow".
  virtual short SelectedSpeed() = 0;
  virtual void SelectSpeed(short index) = 0;
  virtual void SetDisableChecked(bool checked) = 0;
  // CommandStandby, CommandParkSpectrometers, CommandParkStage, CommandReset, CommandMove.
  virtual void EnableButton(const std::string& name, bool enabled) = 0;
  // LabelX, LabelY, LabelZ, LabelXPos, LabelYPos.
  virtual void ShowReadout(const std::string& label, const std::string& text) = 0;
  // While the stick drives motors no park may start: why not (for the park buttons' tool tip);
  // empty once the stick is let go and the motion it commanded has ended.
  virtual void ShowStickDriving(const std::string& why) = 0;
};

// Remembers what the window would show; serves until a window registers (and in tests).
class JoystickControlsStandIn : public JoystickControlsPort {
 public:
  JoyMode Mode;
  std::map<std::string, bool> Enabled;  // by option text ("X and Y Stage") or button name
  short Speed = 0;
  bool DisableChecked = false;
  std::map<std::string, std::string> Readouts;
  std::string StickDriving;

  JoyMode SelectedMode() override { return Mode; }
  void SelectMode(JoyMode mode) override { Mode = mode; }
  void EnableMode(JoyMode mode, bool enabled) override { Enabled[ModeCaption(mode)] = enabled; }
  short SelectedSpeed() override { return Speed; }
  void SelectSpeed(short index) override { Speed = index; }
  void SetDisableChecked(bool checked) override { DisableChecked = checked; }
  void EnableButton(const std::string& name, bool enabled) override { Enabled[name] = enabled; }
  void ShowReadout(const std::string& label, const std::string& text) override {
    Readouts[label] = text;
  }
  void ShowStickDriving(const std::string& why) override { StickDriving = why; }
};

JoystickControlsPort& JoystickControls();
void SetJoystickControls(JoystickControlsPort* port);
// The stand-in used while no window is registered.
JoystickControlsStandIn& JoystickControlsDefault();
void JoystickControlsReset();

}  // namespace tavrin
