// Tavrin: wires the subsystems together and starts the main window.

#include <QApplication>
#include <QFontDatabase>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "automation/Automation.h"
#include "automation/AutomationBus.h"
#include "config/InitINI.h"
#include "config/data/Paths.h"
#include "controller/BrevikInterface.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickDevice.h"
#include "joystick/KeyboardStick.h"
#include "joystick/windows/KeyboardJoystickKeys.h"
#include "motion/Move.h"
#include "motion/windows/FormMOVE.h"
#include "motion/windows/FormMOVE2.h"
#include "positions/windows/FormPOSITION.h"
#include "positions/windows/FormSTAGEMAP.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "shell/SingleInstance.h"
#include "shell/UiServices.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/QtUiServices.h"
#include "shell/windows/TerminationSignals.h"
#include "tango/Tango.h"

namespace {

// Test hook: TAVRIN_TEST_SIGNAL_AT names the start-up step before which the program sends itself
// SIGTERM, so that the tests place a signal exactly where a real one comes only by luck.
void TestSignalBefore(const char* step) {
  const char* at = std::getenv("TAVRIN_TEST_SIGNAL_AT");
  if (at && std::strcmp(at, step) == 0) std::raise(SIGTERM);
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace tavrin;
  CommandLine cl = ParseCommandLine(argc, argv);
  if (cl.exitCode >= 0) return cl.exitCode;
  // The instrument's upper floors hand its lower ones what they call up to: the boards' table
  // to the interface chooser, the move machinery and the joystick to the position timer.
  RegisterBoardInterface();
  RegisterTangoInterface();
  RegisterMoveMachinery();
  RegisterJoystickLogic();
  if (cl.checkConfig) return RunConfigurationCheck();

  // Told to end (logout, shut-down of the machine) while starting: the handlers go in before
  // anything slow, so that the signal is kept instead of killing the program. Until the main
  // window exists nothing has been written, and start-up simply stops.
  InstallTerminationHandlers();
  TestSignalBefore("application");
  QApplication app(argc, argv);
  if (TerminationSignalReceived()) return 0;
  // Numbers are read and written with "." whatever the regional settings.
  std::setlocale(LC_NUMERIC, "C");
  const char* unattended = std::getenv("TAVRIN_UNATTENDED");
  QtUiServices ui(unattended && std::strcmp(unattended, "1") == 0);
  SetUi(&ui);

  TestSignalBefore("lock");
  if (!AcquireSingleInstanceLock()) {
    // The suite's own words first; then, for this system, who holds the lock.
    std::string text =
        "Tavrin is already running, click OK, then type <ctrl> <esc> for the Task Manager "
        "and select TAVRIN.EXE from the Task List";
    std::string holder = LockHolderText(SingleInstanceLockPath());
    if (!holder.empty()) text += "\n\n" + holder;
    ui.MsgBox(text, MB_EXCLAMATION, "TAVRIN");
    return 1;
  }
  if (TerminationSignalReceived()) return 0;

  // The configuration reader applies the log font's name only when that font is installed.
  InitDesktop().IsScreenFont = [](const std::string& name) {
    return QFontDatabase::families().contains(QString::fromStdString(name));
  };

  TestSignalBefore("window");
  FormSTAGEMAP::Install();
  FormMAIN form;
  if (cl.keyboardJoystick) {
    auto stick = std::make_unique<KeyboardStick>();
    new KeyboardJoystickKeys(&form, stick.get());
    Joystick().UseSource(std::move(stick));
  }
  // Unattended runs confirm the loaded positions with the window's default button, "OK".
  InstallFormMOVE2(&form, unattended && std::strcmp(unattended, "1") == 0);
  // The move window's "Positions" opens the position list over it.
  FormMOVE::SetPositionsOpener([] { FormPOSITION::OpenPositions(FormMOVE::Instance()); });
  FormPOSITION::SetStageMapOpener(&FormSTAGEMAP::Open);
  if (TerminationSignalReceived()) return 0;
  // From here on the normal shut-down with nobody to ask, as soon as the events are seen.
  TerminationSignals termination([&ui, &form](int) {
    ui.SetUnattended(true);
    form.ShutDownWithoutQuestions();
  });
  // Scripts reach the instrument only when asked for, and only once start-up has finished.
  std::unique_ptr<Automation> automation;
  std::unique_ptr<AutomationBus> automationBus;
  if (cl.automation) {
    automation = std::make_unique<Automation>();
    automation->Ready = [&form] { return form.StartupDone() && Run().RealTimeMode; };
    automationBus = std::make_unique<AutomationBus>(*automation);
    QString error;
    if (!automationBus->Start(error)) {
      automationBus.reset();
      automation.reset();
      IOWriteLog("Automation: not available. " + error.toStdString());
      ui.MsgBox("The scripting interface is not available. " + error.toStdString(), MB_EXCLAMATION,
                "Automation");
    }
  }
  TestSignalBefore("load");
  form.Load();
  form.show();
  return app.exec();
}
