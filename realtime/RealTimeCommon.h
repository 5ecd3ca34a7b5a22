#pragma once
// Shared frame of the real-time operations: motor and scaler numbering, checked table access,
// pacing, refusals and run-time failures. Internal to the real-time layer.

#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"

namespace tavrin::rt {

inline int MotorCount() {
  return Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
}
inline int ScalerCount() {
  return Ini().NumberOfFixedSpecs + Ini().NumberOfTunableSpecs;
}
inline bool ValidMotor(int motor) {
  return motor >= 1 && motor <= MotorCount();
}
inline bool IsSpectrometer(int motor) {
  return motor >= 1 && motor <= Ini().NumberOfTunableSpecs;
}

// Table entry i, or a run-time failure for a number outside the table.
template <class T, std::size_t N>
T& At(std::array<T, N>& table, int i) {
  if (i < 0 || i >= static_cast<int>(N)) throw std::out_of_range("Subscript out of range");
  return table[static_cast<std::size_t>(i)];
}
template <class T, std::size_t N>
const T& At(const std::array<T, N>& table, int i) {
  if (i < 0 || i >= static_cast<int>(N)) throw std::out_of_range("Subscript out of range");
  return table[static_cast<std::size_t>(i)];
}
inline MotorEntry& Motor(int motor) {
  return At(Tables().MotorTable, motor);
}
inline ScalerEntry& Scaler(int scaler) {
  return At(Tables().ScalerTable, scaler);
}
inline DetectorEntry& Detector(int scaler) {
  return At(Tables().DetectorTable, scaler);
}

// Lets pending events run CommandPacingInterval times before an interface command. What ran
// meanwhile keeps its failure to itself (MiscDoEvents), so the command goes on.
[[nodiscard]] inline bool Pace() {
  Run().ErrorFlag = false;
  if (Ini().CommandPacingInterval > 0) MiscDoEvents(Ini().CommandPacingInterval);
  return !Run().ErrorFlag;
}

// A wait for a motor ends as cancelled (ErrorFlag, no message) once every motor has been
// stopped since it began: a stop answered meanwhile must not be followed by the rest of a move.
inline bool StoppedSince(unsigned stops) {
  if (Run().StopCount == stops) return false;
  Run().ErrorFlag = true;
  return true;
}

// The same for a motion command: the operator's abort, a stop while it was paced, or a stop
// since the start under way or the running move's step began ends it before anything is sent.
inline bool CommandStopped(unsigned stops) {
  const RunState& run = Run();
  if (run.UserAbort) {
    Run().ErrorFlag = true;
    return true;
  }
  if (run.MoveStarting && StoppedSince(run.StartStopCount)) return true;
  if (run.MoveStepping && StoppedSince(run.StepStopCount)) return true;
  return StoppedSince(stops);
}

inline void Debug(const std::string& line) {
  if (Run().DebugMode) IOWriteLog(line);
}

// Beam blanked first, so that the operator reads the message with the beam off.
inline void Refuse(const std::string& procedure, const std::string& text) {
  // The refusal is the failure, whether or not the cup went in.
  (void)RealTimeFaraday(FaradayMode::Insert);
  IOMsgBox(text, MB_EXCLAMATION, procedure);
  Run().ErrorFlag = true;
}

inline void Failed(const std::string& procedure, const std::exception& e) {
  (void)RealTimeFaraday(FaradayMode::Insert);  // as for a refusal
  ReportRuntimeErrorLogged(procedure, e);
}

// Nearest whole number, halves to the even neighbour.
inline float RoundHalfEven(float value) {
  return std::nearbyint(value);
}

// RealTimeBusy is set for the length of an interface call that may let events run, and cleared
// afterwards even when the call fails.
class BusyScope {
 public:
  BusyScope() { Run().RealTimeBusy = true; }
  ~BusyScope() { Run().RealTimeBusy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// What a run-time failure in an operation does besides its message.
enum class OnFailure {
  InsertCup,  // blank the beam first: the failure may have left a motor where it should not be
  LeaveCup    // the operation is the cup itself, or only asks; the message alone
};

inline FailureReport Reporter(OnFailure onFailure) {
  return onFailure == OnFailure::InsertCup ? Failed : ReportRuntimeErrorLogged;
}

// The frame every real-time operation shares: the procedure frame (shell/Procedure.h) with the
// command paced first and a failure reported to the error log, the beam blanked first unless
// the operation is the cup itself or only asks. The body states only its call, its messages and
// its debug line; it returns what the operation returns (failed, when the pacing or the body
// fails).
template <class R, class Body>
[[nodiscard]] R Operation(std::string_view procedure, R failed, Body body,
                          OnFailure onFailure = OnFailure::InsertCup, bool paced = true) {
  return ProcedureValue<R>(
      procedure, failed,
      [&]() -> R {
        if (paced && !Pace()) return failed;
        return body();
      },
      Reporter(onFailure));
}

// The same for an operation without a result: true when it succeeded.
template <class Body>
[[nodiscard]] bool Operation(std::string_view procedure, Body body,
                             OnFailure onFailure = OnFailure::InsertCup, bool paced = true) {
  return Procedure(
      procedure,
      [&] {
        if (paced && !Pace()) return;
        body();
      },
      Reporter(onFailure));
}

// An interface call that may let events run: RealTimeBusy is set for its length.
template <class Call>
auto BusyCall(Call call) {
  BusyScope busy;
  return call();
}

// The overshoot position of a backlash move to target: a backlash distance past the target on
// the side given by the sign of the backlash factor, kept inside the travel limits.
float OvershootPosition(int motor, float target);

}  // namespace tavrin::rt
