#include "config/Init.h"
#include "config/Paths.h"
#include "config/Settings.h"
#include "shell/IO.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"

namespace tavrin {

void InitData() {
  Run().ErrorFlag = false;
  try {
    // Debug switches and the Output menu's check marks from the configuration.
    Run().DebugMode = Ini().DebugMode;
    Run().ExtendedFormat = Ini().ExtendedFormat;
    if (Log().OutputMenuChanged) Log().OutputMenuChanged();
    if (Run().DebugMode) {
      IOOpenDebugDiskLog(Paths().ProgramPath + Paths().ExeName + ".OUT");
      if (Run().ErrorFlag) Ui().EndProgram(1);
    }

    InitCheckFiles();
    if (Run().ErrorFlag) Ui().EndProgram(1);

    // Welcome lines, once per run.
    if (Run().DebugMode) IOWriteLog("");
    IOWriteLog("Welcome to " + Paths().ExeName +
               ", Kalvoran NT/2000 (32 bit, Enterprise Edition) v. " + NumText(ProgramVersion));
    IOWriteLog("");
    IOWriteLog("Press the F1 key in any window for context sensitive help");
    IOWriteLog("");
  } catch (const std::exception& e) {
    ReportRuntimeError("InitData", e);
    Ui().EndProgram(1);
  }
}

}  // namespace tavrin
