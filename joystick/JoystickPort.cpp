#include "joystick/JoystickPort.h"

#include "shell/StateReset.h"

namespace tavrin {

namespace {
JoystickControlsPort* current = nullptr;
}  // namespace

std::string ModeCaption(JoyMode mode) {
  static const char* const stages[] = {"X Stage Only", "Y Stage Only", "Z Stage Only",
                                       "W Stage Only"};
  switch (mode.Kind) {
    case JoyModeKind::XYStage:
      return "X and Y Stage";
    case JoyModeKind::Stage:
      // An index outside 1..4 gives an empty caption: Stage with index 5 yields "".
      return mode.Index >= 1 && mode.Index <= 4 ? stages[mode.Index - 1] : "";
    case JoyModeKind::Spectrometer:
      return "Spectrometer " + std::to_string(mode.Index);
    case JoyModeKind::None:
      break;
  }
  return "";
}

JoystickControlsStandIn& JoystickControlsDefault() {
  static JoystickControlsStandIn standIn;
  static const bool reset = RegisterStateReset(JoystickControlsReset);
  (void)reset;
  return standIn;
}

JoystickControlsPort& JoystickControls() {
  return current ? *current : JoystickControlsDefault();
}

void SetJoystickControls(JoystickControlsPort* port) {
  current = port;
}

void JoystickControlsReset() {
  JoystickControlsDefault() = JoystickControlsStandIn{};
}

}  // namespace tavrin
