#include "joystick/Startup.h"

#include "config/Init.h"
#include "config/data/Settings.h"
#include "joystick/JoyForm.h"
#include "motion/Recalb.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

struct Step {
  const char* name;
  void (*run)();
  bool endsOnError;
  bool configuration;  // part of the configuration check
};

void SetRealTimeMode() {
  Run().ErrorFlag = false;
  Run().RealTimeMode = true;
}
void CheckInterfaceConfiguration() {
  Instrument().CheckConfiguration();
}
void ResetController() {
  Instrument().ResetController();
}

const Step kSteps[] = {
    {"InitFiles", InitFiles, true, true},
    {"InitINI", InitINI, true, true},
    {"StartupCheckInterfaceType", StartupCheckInterfaceType, true, true},
    {"InitData", InitData, true, true},
    {"CheckInterfaceConfiguration", CheckInterfaceConfiguration, true, true},
    {"RealTimeMode", SetRealTimeMode, true, false},
    {"RecalbLoadCrystalMotorPositions", RecalbLoadCrystalMotorPositions, true, false},
    {"ResetController", ResetController, true, false},
    {"RealTimeInitInterface", RealTimeInitInterface, true, false},
    {"RealTimeSetDefaultState", RealTimeSetDefaultState, true, false},
    {"RecalbConfirmCrystalMotorPositions", RecalbConfirmCrystalMotorPositions, true, false},
    {"RecalbSaveCrystalMotorPositions", RecalbSaveCrystalMotorPositions, true, false},
    {"JoyFormUpdate", JoyFormUpdate, false, false},
    {"JoyFormInitJoyStick", JoyFormInitJoyStick, true, false},
};

}  // namespace

void StartupCheckInterfaceType() {
  Run().ErrorFlag = false;
  if (Ini().InterfaceType > 1) {
    Ui().MsgBox("Tavrin will only operate with the Brevik interface", MB_EXCLAMATION, "Tavrin");
    Run().ErrorFlag = true;
  }
}

void RunStartup(StartupExtent extent, StartupHost& host) {
  for (const Step& step : kSteps) {
    if (extent == StartupExtent::Configuration && !step.configuration) break;
    host.BeforeStep(step.name);
    step.run();
    if (step.endsOnError && Run().ErrorFlag) Ui().EndProgram(1);
    host.AfterStep(step.name);
  }
}

}  // namespace tavrin
