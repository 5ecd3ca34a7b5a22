#pragma once
// The move machinery shared by every targeted move (move window, park buttons, position list,
// stage map) and the relative moves of the joystick and the jog buttons.
//
// The windows that show move controls register a MoveControlsPort; the machinery never names a
// window.
//
// Its procedures return true when they succeeded; a failure has been shown and leaves ErrorFlag
// set.

#include <array>
#include <string>

namespace tavrin {

// How a move ended: all its steps done, the operator's Cancel or Escape, a failure, or a stop of
// every motor (Free/Clear, the scripting interface's Stop).
enum class MoveEnd { Completed, Cancelled, Failed, Stopped };

// Per-motor move table, entries 1..13 (entry 0 unused), and the move mode.
struct MoveTableState {
  std::array<bool, 14> MoveFlag{};
  std::array<float, 14> MoveTarget{};
  std::array<std::string, 14> MoveCrystal{};
  std::array<short, 14> MoveState{};
  short MoveMode = 0;
  // Counted up at the end of every move that ran, with how it ended; those who started a move
  // from outside the windows learn its outcome here.
  unsigned MoveEndCount = 0;
  MoveEnd MoveLastEnd = MoveEnd::Completed;
};
MoveTableState& MoveTable();
void MoveTableReset();

// Why a move cannot start while another runs.
extern const char* const kMoveBusyText;

// The names of the move states 1..6, shown in the status window.
extern const char* const kMoveStateNames[7];

// What the windows with move controls must show, computed by MoveSetEnables.
struct MoveEnables {
  bool MovesAllowed = true;        // no move of this or another program is running
  bool LeaveFaradayAlone = false;  // FaradayStagePresent: the cup buttons are not touched
  bool StageMapAvailable = true;   // StageBitMapCount > 0
  bool StagePresent = true;        // NumberOfStageMotors > 0
};

// A window with move controls (move window, position list, stage map, confirmation window).
class MoveControlsPort {
 public:
  virtual ~MoveControlsPort() = default;
  // Enables or disables the window's move controls.
  virtual void ApplyMoveEnables(const MoveEnables& enables) = 0;
  // The window's CommandBeamOnOff: caption, or disabled when enabled is false. Windows without
  // such a button ignore it.
  virtual void ShowFaradayButton(const std::string& caption, bool enabled) {}
  // Refills the window from the present state (the move window's MoveLoadMove).
  virtual void LoadMove() {}
  // True while the window holds targets the operator has typed and not yet sent with Go.
  virtual bool HasTypedTargets() const { return false; }
};
void RegisterMoveControls(MoveControlsPort* port);
void UnregisterMoveControls(MoveControlsPort* port);

// True, after telling the operator, when a move of this or another program of the suite runs
// or a start is under way: every entry that fills the move table asks this first (through
// MoveStart), so that no running move is overwritten.
bool MoveRefusedWhileRunning(const char* procedure);

// True while a move runs, a start is under way, or another program of the suite moves.
bool MoveBusy();

// A start under way, held by whatever asks for a move (Go, Park, a stored position, the stage
// map, a jog, the scripting interface) from its first check until the move runs or the start has
// ended. The start's waits (positions read, the cup, the windows) let events run: meanwhile every
// other start is refused as while a move runs, and a stop of every motor or the operator's abort
// ends this one, so that nothing it loaded moves afterwards.
class MoveStart {
 public:
  // Refused while a move runs or another start is under way: the operator is told (unless
  // quiet: the caller has refused already in its own words) and Held() is false.
  explicit MoveStart(const char* procedure, bool quiet = false);
  ~MoveStart();
  MoveStart(const MoveStart&) = delete;
  MoveStart& operator=(const MoveStart&) = delete;

  bool Held() const { return held_; }
  // Every motor stopped, or the operator's abort, since the start began.
  bool Stopped() const;
  // The move runs: from now on it is stopped as a running move.
  void Release();

 private:
  bool held_ = false;
};

// True while a window with move controls holds targets the operator is typing.
bool MoveTargetsBeingTyped();

// The out-of-limits message for the first flagged target of the move table outside its motor's
// limits (for a crystal change also its way through the flip position); empty when none is.
std::string MoveTableLimitFault();

[[nodiscard]] bool MoveLoadCurrent();
// The move window's targets and crystals into the move table: targets[i] is motor i's typed
// target, crystals[i] the crystal chosen for spectrometer i (empty: keep the present one).
[[nodiscard]] bool MoveLoadTargets(const std::array<float, 14>& targets,
                                   const std::array<std::string, 14>& crystals);
[[nodiscard]] bool MoveLoadMotor(short motor, float target);
// targets[1..4] by stage axis (X, Y, Z, W); entry 0 unused.
[[nodiscard]] bool MoveLoadStage(const std::array<float, 5>& targets);
[[nodiscard]] bool MoveLoadStageArray(std::array<float, 5>& positions);
[[nodiscard]] bool MoveIsStageMotion();
// Starts the loaded move of the start under way; once it runs, the log gets the operator's
// action (what started it) with the move's targets. A stop or an abort before it runs ends the
// start: it fails without a message and the move table's end says Stopped or Cancelled.
[[nodiscard]] bool MoveStartMove(MoveStart& start, short mode,
                                 const std::string& action = "Move started");
// The loaded move's targets as the log shows them: "X 100, Y -5, Sp1 120 PET".
std::string MoveTargetsText();
// One step of the running move; called by the position timer while MoveRunning is set.
[[nodiscard]] bool MoveDoMove();
// One step of one motor; row is the motor's scaler row.
[[nodiscard]] bool MoveDoMotorCrystal(short motor, short row);
// Ends the running move (also on abort or error).
[[nodiscard]] bool MoveStop();
// Gives the position timer MoveDoMove and MoveStop; the program's wiring calls it before
// start-up.
void RegisterMoveMachinery();
[[nodiscard]] bool MoveMotorIncrement(bool wait, short motor, float increment);
// group 1 parks the spectrometers, 2 the stage; returns when the park move has ended.
[[nodiscard]] bool MoveParkMotors(short group);
// The park targets of the group into the move table (present positions elsewhere).
[[nodiscard]] bool MoveLoadPark(short group);
[[nodiscard]] bool MoveSetEnables();
// Caption of CommandBeamOnOff in every registered window (move window and stage map).
[[nodiscard]] bool MoveUpdateFaraday();
[[nodiscard]] bool MoveSetFaradayDefault(short mode);
// The Faraday button of the move windows: the cup goes in while the beam is on, otherwise out
// once the operator has confirmed; then every window's caption follows.
[[nodiscard]] bool MoveBeamOnOff();
// Refills every registered window from the present state.
[[nodiscard]] bool MoveLoadMove();
// After a question: deletes the process flags, lets every wait see an abort, then clears the
// interface buffers and stops and frees every motor.
[[nodiscard]] bool MoveFreeClear();
// Free/Clear's stop once answered, without the question and leaving the process flags alone:
// every wait sees an abort, the running move ends (as stopped), every motor stops and is freed.
[[nodiscard]] bool MoveStopAll();

}  // namespace tavrin
