/*
 * Runs the start-up procedures from one ordered table, each step reporting failure only through
 * ErrorFlag. The host is told before each step and after it, and a failing step marked endsOnError
 * asks Ui().EndProgram(1) before AfterStep is called. The Configuration extent stops at the first
 * step not marked as configuration, so the configuration steps must stay at the head of the table.
 */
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

// Clears ErrorFlag itself so that the check after this step reads only its own outcome.
void SetRealTimeMode() {
  Run().ErrorFlag = false;
  Run().RealTimeMode = true;
}
// A step's failure is read from ErrorFlag after it, as for the steps of the other layers.
void CheckInterfaceConfiguration() {
  (void)Instrument().CheckConfiguration();
}
void ResetController() {
  (void)Instrument().ResetController();
}
void InitInterface() {
  (void)RealTimeInitInterface();
}
void SetDefaultState() {
  (void)RealTimeSetDefaultState();
}

// The table's order is the run order. JoyFormUpdate is the only step whose failure lets start-up
// go on.
const Step kSteps[] = {
    {"InitFiles", InitFiles, true, true},
    {"InitINI", InitINI, true, true},
    {"StartupCheckInterfaceType", StartupCheckInterfaceType, true, true},
    {"InitData", InitData, true, true},
    {"CheckInterfaceConfiguration", CheckInterfaceConfiguration, true, true},
    {"RealTimeMode", SetRealTimeMode, true, false},
    {"RecalbLoadCrystalMotorPositions", RecalbLoadCrystalMotorPositions, true, false},
    {"ResetController", ResetController, true, false},
    {"RealTimeInitInterface", InitInterface, true, false},
    {"RealTimeSetDefaultState", SetDefaultState, true, false},
    {"RecalbConfirmCrystalMotorPositions", RecalbConfirmCrystalMotorPositions, true, false},
    {"RecalbSaveCrystalMotorPositions", RecalbSaveCrystalMotorPositions, true, false},
    {"JoyFormUpdate", JoyFormUpdate, false, false},
    {"JoyFormInitJoyStick", JoyFormInitJoyStick, true, false},
};

}  // namespace

void StartupCheckInterfaceType() {
  Run().ErrorFlag = false;
  // Types 0 and 1 pass; 2 shows the message and sets ErrorFlag, which ends start-up.
  if (Ini().InterfaceType > 1) {
    Ui().MsgBox("Tavrin will only operate with the Brevik interface", MB_EXCLAMATION, "Tavrin");
    Run().ErrorFlag = true;
  }
}

void RunStartup(StartupExtent extent, StartupHost& host) {
  for (const Step& step : kSteps) {
    // Break, not continue: every step after the first non-configuration one is skipped as well.
    if (extent == StartupExtent::Configuration && !step.configuration) break;
    host.BeforeStep(step.name);
    step.run();
    // A step with endsOnError false may leave ErrorFlag set, and the loop still moves on to the
    // next step.
    if (step.endsOnError && Run().ErrorFlag) Ui().EndProgram(1);
    host.AfterStep(step.name);
  }
}

}  // namespace tavrin
