#pragma once
// The error convention: a run-time error (a C++ exception) is caught inside the procedure where
// it happens, shown under that procedure's name and turned into ErrorFlag. Nothing crosses a
// procedure boundary.

#include <exception>
#include <string>
#include <string_view>

#include "shell/RunState.h"

namespace tavrin {

// Critical message box with the error's text, titled with the procedure; sets ErrorFlag.
void ReportRuntimeError(const std::string& procedure, const std::exception& e);
// The same through IOMsgBox, so that the error also reaches the error log (instrument layers).
void ReportRuntimeErrorLogged(const std::string& procedure, const std::exception& e);

// How a procedure's run-time failure is shown: ReportRuntimeError, ReportRuntimeErrorLogged, or
// an instrument layer's own that blanks the beam first.
using FailureReport = void (*)(const std::string& procedure, const std::exception& e);

// The frame of a procedure: ErrorFlag cleared on entry, the body run, and a run-time error
// caught and reported once under the procedure's name. The body states its work and its own
// refusals (message, then ErrorFlag) and returns early after a call that failed. True when the
// procedure succeeded, so that a caller that ignores a failure is a compiler error.
template <class Body>
[[nodiscard]] bool Procedure(std::string_view name, Body&& body,
                             FailureReport report = ReportRuntimeError) {
  Run().ErrorFlag = false;
  try {
    body();
  } catch (const std::exception& e) {
    report(std::string(name), e);
    Run().ErrorFlag = true;
  }
  return !Run().ErrorFlag;
}

// The same for a procedure that returns a value: the body's result, or failed after a run-time
// error. Its callers test ErrorFlag, since failed may also be a valid answer.
template <class R, class Body>
[[nodiscard]] R ProcedureValue(std::string_view name, R failed, Body&& body,
                               FailureReport report = ReportRuntimeError) {
  Run().ErrorFlag = false;
  try {
    return body();
  } catch (const std::exception& e) {
    report(std::string(name), e);
    Run().ErrorFlag = true;
  }
  return failed;
}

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
