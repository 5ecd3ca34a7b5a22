#pragma once
// The error convention: a run-time error (a C++ exception) is caught inside the procedure where
// it happens, shown under that procedure's name and turned into ErrorFlag. Nothing crosses a
// procedure boundary.

#include <exception>
#include <string>

#include "shell/RunState.h"

namespace tavrin {

// Critical message box with the error's text, titled with the procedure; sets ErrorFlag.
void ReportRuntimeError(const std::string& procedure, const std::exception& e);
// The same through IOMsgBox, so that the error also reaches the error log (instrument layers).
void ReportRuntimeErrorLogged(const std::string& procedure, const std::exception& e);

// Shows an error that escaped an event handler (DebugMode on) and ends the program.
[[noreturn]] void HandlerFailed(const char* handler, const std::exception& e);

// Runs the statements of an event handler. A run-time error escaping them is ignored unless
// DebugMode is on; with it on, the error is shown and the program ends.
template <class Body>
void RunHandler(const char* handler, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (Run().DebugMode) HandlerFailed(handler, e);
  }
}

}  // namespace tavrin
