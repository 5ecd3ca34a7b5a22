#include "shell/Procedure.h"

#include <cstdlib>

#include "shell/IO.h"
#include "shell/UiServices.h"

namespace tavrin {

RunState& Run() {
  static RunState state;
  return state;
}

void ReportRuntimeError(const std::string& procedure, const std::exception& e) {
  Ui().MsgBox(e.what(), MB_CRITICAL, procedure);
  Run().ErrorFlag = true;
}

void ReportRuntimeErrorLogged(const std::string& procedure, const std::exception& e) {
  IOMsgBox(e.what(), MB_CRITICAL, procedure);
  Run().ErrorFlag = true;
}

void HandlerFailed(const char* handler, const std::exception& e) {
  Ui().MsgBox(e.what(), MB_CRITICAL, handler);
  IOFlushDiskLog();
  Ui().EndProgram(1);
  // EndProgram never returns; a replaced UI service that did would be a fault.
  std::abort();
}

}  // namespace tavrin
