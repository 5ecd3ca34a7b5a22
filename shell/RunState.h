#pragma once
// Program-wide run-state flags. Everything runs on the one UI thread, so plain booleans suffice.

namespace tavrin {

struct RunState {
  bool ErrorFlag = false;       // the error convention: cleared on entry, set on failure
  bool DebugMode = false;       // Output > Debug Mode
  bool ExtendedFormat = false;  // Output > Extended Format
  bool RealTimeMode = false;    // the interface is in use; timers idle until then
  bool RealTimeBusy = false;    // an interface call is under way
  bool BeamOn = false;          // process flag 1 is not 1
  bool MoveInProgress = false;  // process flag 2 is not 0
  bool UserAbort = false;       // the user asked to stop the current move or wait
  bool MovePaused = false;      // the status window's Pause
  bool MoveRunning = false;     // a targeted move is running
  // A start is under way (motion/Move.h, MoveStart): from the first check of whatever asked for a
  // move until the move runs or the start has ended. Its waits let events run, so another start
  // must see it as busy as a running move.
  bool MoveStarting = false;
  unsigned StartStopCount = 0;  // StopCount when the start under way began
  // A step of the running move is under way (its waits let events run too).
  bool MoveStepping = false;
  unsigned StepStopCount = 0;  // StopCount when the step began
  // Counted up whenever every motor is stopped; a wait for a motor that began before ends as
  // cancelled, so that nothing waiting inside a move step drives a stopped motor on.
  unsigned StopCount = 0;
  // Counted up when the operator or a script stops all motion (Free/Clear, the scripting
  // interface's Stop), before anything is stopped; every wait in progress ends on it. A move
  // that ends by itself counts StopCount only.
  unsigned StopRequests = 0;
};

RunState& Run();

// The program's version, written with the number rule wherever it is shown.
inline constexpr float ProgramVersion = 6.09f;

}  // namespace tavrin
