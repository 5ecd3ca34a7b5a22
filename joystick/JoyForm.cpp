#include "joystick/JoyForm.h"

#include <filesystem>
#include <string>

#include "config/Paths.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

JoystickControl& Joystick() {
  static JoystickControl control;
  static const bool reset = RegisterStateReset([] { Joystick() = JoystickControl{}; });
  (void)reset;
  return control;
}

void JoyFormStart() {
  Run().ErrorFlag = false;
  try {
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
  } catch (const std::exception& e) {
    ReportRuntimeError("JoyFormStart", e);
  }
}

void JoyFormUpdate() {
  Run().ErrorFlag = false;
}

void JoyFormInitJoyStick() {
  Run().ErrorFlag = false;
  Joystick().Enabled = true;
}

void JoyFormCloseJoyStick() {
  Run().ErrorFlag = false;
  try {
    int answer = Ui().MsgBox("Are you sure you want to close program Tavrin?",
                             MB_QUESTION | MB_YESNO, "JoyFormCloseJoyStick");
    if (answer == IDNO) {
      Run().ErrorFlag = true;
      return;
    }
    Joystick().Enabled = false;
  } catch (const std::exception& e) {
    ReportRuntimeError("JoyFormCloseJoyStick", e);
  }
}

void JoyFormMove(short, int&, int&, int&) {
  Run().ErrorFlag = false;
}

void JoyFormGetStatus() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
