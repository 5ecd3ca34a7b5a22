// The move machinery: the move table, its start / step / stop procedures driven by the
// position timer, relative moves, parking, and what the windows with move controls show.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "motion/Recalb.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeCommon.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"
#include "shell/StatusPort.h"
#include "shell/UiServices.h"

namespace tavrin {

using rt::At;
using rt::Motor;

namespace {

std::vector<MoveControlsPort*>& Ports() {
  static std::vector<MoveControlsPort*> ports;
  return ports;
}

// A copy, so that a window registering or leaving while it is called does not upset the loop.
std::vector<MoveControlsPort*> PortsNow() {
  return Ports();
}

short FirstStageMotor() {
  return static_cast<short>(Ini().NumberOfTunableSpecs + 1);
}
short LastMotor() {
  return static_cast<short>(rt::MotorCount());
}

// A failure inside a running move: the beam is blanked before the operator reads about it.
void MoveFailed(const std::string& procedure, const std::exception& e) {
  (void)RealTimeFaraday(FaradayMode::Insert);  // a failure of the cup has its own message
  ReportRuntimeError(procedure, e);
}

bool SameCrystal(const std::string& a, const std::string& b) {
  return ToUpper(Trim(a)) == ToUpper(Trim(b));
}

bool InLimits(short motor, float target) {
  return std::isfinite(target) && Motor(motor).MotorLowLimit <= target &&
         target <= Motor(motor).MotorHighLimit;
}

// A spectrometer that changes crystal travels without the limit test on its way to the flip
// position, so its targets are tested before anything moves: the final target always, the flip
// target unless the configuration lets flips pass the limits.
std::string CrystalChangeLimitFault() {
  const IniSettings& ini = Ini();
  const MoveTableState& t = MoveTable();
  for (short m = 1; m <= ini.NumberOfTunableSpecs; ++m) {
    if (!At(t.MoveFlag, m) || SameCrystal(At(t.MoveCrystal, m), Motor(m).MotorCrystal)) continue;
    const ScalerEntry& scaler = rt::Scaler(ini.NumberOfFixedSpecs + m);
    const float present = Motor(m).MotorPosition;
    const float f = scaler.ScalerCrystalFlipPosition;
    const short kind = scaler.ScalerCrystalFlipFlag;
    const bool toFlip = kind == 2 || (kind == 3 && present < f) || (kind == 4 && present > f);
    const float target = At(t.MoveTarget, m);
    if (kind != 0 && !InLimits(m, target)) return RealTimeOutOfLimitsText(m, target);
    if (toFlip && !ini.NoMotorPositionLimitsChecking && !InLimits(m, f))
      return RealTimeOutOfLimitsText(m, f);
  }
  return {};
}

bool CrystalChangeTargetsInLimits() {
  const std::string fault = CrystalChangeLimitFault();
  if (fault.empty()) return true;
  rt::Refuse("MoveStartMove", fault);
  return false;
}

// Set while a stop of every motor ends the running move, so that the move counts as stopped.
bool stoppingAll = false;
// Set while a move ends (MoveStop): its waits let events run before the windows allow moves.
bool ending = false;

}  // namespace

const char* const kMoveBusyText =
    "A move is running. Wait until it has ended, or cancel it, before starting another.";

const char* const kMoveStateNames[7] = {"",
                                        "Move Crystal Flip",
                                        "Wait Move Crystal Flip",
                                        "Flip Crystal",
                                        "Wait Flip Crystal",
                                        "Move Motor",
                                        "Wait Move Motor"};

MoveTableState& MoveTable() {
  static MoveTableState table;
  static const bool reset = RegisterStateReset(MoveTableReset);
  (void)reset;
  return table;
}
void MoveTableReset() {
  MoveTable() = MoveTableState{};
}

void RegisterMoveControls(MoveControlsPort* port) {
  if (std::find(Ports().begin(), Ports().end(), port) == Ports().end()) Ports().push_back(port);
}
void UnregisterMoveControls(MoveControlsPort* port) {
  std::erase(Ports(), port);
}

namespace {

void RefuseMove(const char* procedure) {
  Ui().MsgBox(kMoveBusyText, MB_OK | MB_INFORMATION, procedure);
  Run().ErrorFlag = true;
}

}  // namespace

bool MoveTargetsBeingTyped() {
  for (MoveControlsPort* port : PortsNow())
    if (port->HasTypedTargets()) return true;
  return false;
}

std::string MoveTableLimitFault() {
  const MoveTableState& t = MoveTable();
  for (short m = 1; m <= LastMotor(); ++m)
    if (At(t.MoveFlag, m) && !InLimits(m, At(t.MoveTarget, m)))
      return RealTimeOutOfLimitsText(m, At(t.MoveTarget, m));
  return CrystalChangeLimitFault();
}

bool MoveBusy() {
  const RunState& run = Run();
  // A start that arrives while every motor is being stopped is not let in behind the stop.
  return run.MoveRunning || run.MoveInProgress || run.MoveStarting || run.MoveStepping ||
         stoppingAll || ending;
}

bool MoveRefusedWhileRunning(const char* procedure) {
  if (!MoveBusy()) return false;
  RefuseMove(procedure);
  return true;
}

MoveStart::MoveStart(const char* procedure, bool quiet) {
  if (MoveBusy()) {
    if (quiet)
      Run().ErrorFlag = true;
    else
      RefuseMove(procedure);
    return;
  }
  held_ = true;
  RunState& run = Run();
  run.MoveStarting = true;
  run.StartStopCount = run.StopCount;
  // An abort left from before the start (Escape that closed a window) is not meant for it.
  run.UserAbort = false;
  const bool failed = run.ErrorFlag;
  (void)MoveSetEnables();  // a window that cannot follow has said so; the start goes on
  run.ErrorFlag = failed;
}

MoveStart::~MoveStart() {
  if (!held_) return;
  Release();
  // The start ended without a move: the windows allow moves again. What the start answered
  // stays in ErrorFlag.
  const bool failed = Run().ErrorFlag;
  (void)MoveSetEnables();
  Run().ErrorFlag = failed;
}

bool MoveStart::Stopped() const {
  const RunState& run = Run();
  return held_ && (run.StopCount != run.StartStopCount || run.UserAbort);
}

void MoveStart::Release() {
  if (!held_) return;
  held_ = false;
  Run().MoveStarting = false;
}

// --- Loading the move table ------------------------------------------------------------------

bool MoveLoadCurrent() {
  return Procedure("MoveLoadCurrent", [] {
    for (short i = 1; i <= LastMotor(); ++i) {
      float position = 0.0f;
      if (!RealTimeGetMotorPosition(i, position)) return;
    }
    MoveTableState& t = MoveTable();
    for (short i = 1; i <= LastMotor(); ++i) {
      At(t.MoveFlag, i) = false;
      At(t.MoveTarget, i) = Motor(i).MotorPosition;
    }
    for (short i = 1; i <= Ini().NumberOfTunableSpecs; ++i)
      At(t.MoveCrystal, i) = Motor(i).MotorCrystal;
  });
}

bool MoveLoadMotor(short motor, float target) {
  return Procedure("MoveLoadMotor", [&] {
    At(MoveTable().MoveFlag, motor) = true;
    At(MoveTable().MoveTarget, motor) = target;
  });
}

bool MoveLoadStage(const std::array<float, 5>& targets) {
  return Procedure("MoveLoadStage", [&] {
    for (short i = FirstStageMotor(); i <= LastMotor(); ++i) {
      At(MoveTable().MoveFlag, i) = true;
      At(MoveTable().MoveTarget, i) = At(targets, i - Ini().NumberOfTunableSpecs);
    }
  });
}

bool MoveLoadStageArray(std::array<float, 5>& positions) {
  return Procedure("MoveLoadStageArray", [&] {
    for (short i = FirstStageMotor(); i <= LastMotor(); ++i) {
      float position = 0.0f;
      if (!RealTimeGetMotorPosition(i, position)) return;
      At(positions, i - Ini().NumberOfTunableSpecs) = Motor(i).MotorPosition;
    }
  });
}

bool MoveLoadTargets(const std::array<float, 14>& targets,
                     const std::array<std::string, 14>& crystals) {
  return Procedure("MoveGetMotorCrystalText", [&] {
    const IniSettings& ini = Ini();
    MoveTableState& t = MoveTable();
    for (short i = 1; i <= LastMotor(); ++i) {
      At(t.MoveTarget, i) = At(targets, i);
      At(t.MoveFlag, i) = !MiscDifferenceIsSmall(At(targets, i), Motor(i).MotorPosition, 0.00001f);
    }
    // The combined stage move is started from X.
    const short stageCount = ini.NumberOfStageMotors;
    if (ini.MoveAllStageMotorsHardwarePresent && stageCount >= 2) {
      bool others = false;
      for (short i = FirstStageMotor() + 1; i <= LastMotor(); ++i)
        others = others || At(t.MoveFlag, i);
      if (others) At(t.MoveFlag, ini.XMotor) = true;
    }
    if (stageCount == 4 && At(t.MoveFlag, ini.WMotor))
      At(t.MoveTarget, ini.WMotor) = std::floor(At(t.MoveTarget, ini.WMotor) + 0.5f);
    for (short i = 1; i <= ini.NumberOfTunableSpecs; ++i) {
      At(t.MoveCrystal, i) = Motor(i).MotorCrystal;
      if (!At(crystals, i).empty()) At(t.MoveCrystal, i) = At(crystals, i);
      if (At(t.MoveCrystal, i) != Motor(i).MotorCrystal) At(t.MoveFlag, i) = true;
    }
  });
}

bool MoveIsStageMotion() {
  return ProcedureValue<bool>("MoveIsStageMotion", false, [] {
    for (short i = FirstStageMotor(); i <= LastMotor(); ++i)
      if (At(MoveTable().MoveFlag, i)) return true;
    return false;
  });
}

// --- Start, step, stop -----------------------------------------------------------------------

std::string MoveTargetsText() {
  std::string text;
  const MoveTableState& t = MoveTable();
  for (short i = 1; i <= LastMotor(); ++i) {
    const bool crystal = i <= Ini().NumberOfTunableSpecs && !At(t.MoveCrystal, i).empty() &&
                         !SameCrystal(At(t.MoveCrystal, i), Motor(i).MotorCrystal);
    if (!At(t.MoveFlag, i) && !crystal) continue;
    if (!text.empty()) text += ",";
    const std::string target = NumText(At(t.MoveTarget, i));
    text += " " + Motor(i).MotorName + (target[0] == '-' ? " " : "") + target;
    if (crystal) text += " " + At(t.MoveCrystal, i);
  }
  return text.empty() ? text : text.substr(1);
}

namespace {

// A run-time error while a move starts or ends: nothing is left looking as if it runs.
void StartStopFailed(const std::string& procedure, const std::exception& e) {
  Status().HideStatus();
  Run().MoveRunning = false;
  ReportRuntimeError(procedure, e);
}

// A stop or an abort arrived while the start waited: the start ends, as the move would have,
// and those who asked for it learn how (MoveEndCount).
bool EndedBeforeRunning(const MoveStart& start, const std::string& action) {
  if (!start.Stopped()) return false;
  MoveTableState& t = MoveTable();
  t.MoveLastEnd = Run().StopCount != Run().StartStopCount ? MoveEnd::Stopped : MoveEnd::Cancelled;
  ++t.MoveEndCount;
  IOWriteActionLog(action + ": stopped before the move started");
  Run().ErrorFlag = true;
  return true;
}

}  // namespace

bool MoveStartMove(MoveStart& start, short mode, const std::string& action) {
  return Procedure(
      "MoveStartMove",
      [&] {
        MoveTableState& t = MoveTable();
        // Only the start under way runs its move; a second start would restart the running
        // move's states half-way.
        if (!start.Held() || Run().MoveRunning) return RefuseMove("MoveStartMove");
        if (EndedBeforeRunning(start, action)) return;
        if (!CrystalChangeTargetsInLimits()) return;
        t.MoveMode = mode;
        std::fill(t.MoveState.begin() + 1, t.MoveState.end(), short{1});

        // The beam is blanked while the stage moves.
        if (MoveIsStageMotion()) {
          const bool blanked = RealTimeFaraday(FaradayMode::Insert);
          // The captions follow the cup whatever ended its wait.
          const bool shown = MoveUpdateFaraday();
          if (EndedBeforeRunning(start, action) || !blanked || !shown) {
            Run().ErrorFlag = true;
            return;
          }
        }
        // The last moment a stop can end the start; from here on it stops a running move.
        if (EndedBeforeRunning(start, action)) return;
        Status().SetStatusText("");
        Status().ShowStatus();
        Run().MoveRunning = true;
        start.Release();
        if (!MoveSetEnables() || !RealtimeProcessFlagsSet(2, 1)) {
          // The move did not start: nothing is left looking as if it runs.
          Status().HideStatus();
          Run().MoveRunning = false;
          (void)MoveSetEnables();  // the start has failed already, whatever this answers
          Run().ErrorFlag = true;
          return;
        }
        const std::string targets = MoveTargetsText();
        IOWriteActionLog(action + ": " + (targets.empty() ? "nothing to move" : targets));
      },
      StartStopFailed);
}

bool MoveDoMove() {
  // Until the step returns, even when a stop ended the move inside one of its waits.
  struct Stepping {
    Stepping() {
      Run().MoveStepping = true;
      Run().StepStopCount = Run().StopCount;
    }
    ~Stepping() { Run().MoveStepping = false; }
  } stepping;
  return Procedure(
      "MoveDoMove",
      [] {
        bool done = true;
        std::string text;
        const MoveTableState& t = MoveTable();
        const unsigned stops = Run().StopCount;
        for (short i = 1; i <= LastMotor(); ++i) {
          if (At(t.MoveState, i) <= 6) {
            done = false;
            if (!MoveDoMotorCrystal(i, static_cast<short>(Ini().NumberOfFixedSpecs + i))) return;
            // A stop while the step waited (Free/Clear answered meanwhile) ended this move: the
            // motors after this one must not be started again.
            if (!Run().MoveRunning || Run().StopCount != stops) return;
          }
          const short state = At(t.MoveState, i);
          if (state >= 1 && state <= 6) text += NumText(i) + " " + kMoveStateNames[state] + ", ";
        }
        if (done) {
          // Only a move that ended cleanly is announced as finished.
          if (MoveStop()) Ui().Beep();
          return;
        }
        Status().SetStatusText(text);
        MiscDoEvents(1);
      },
      MoveFailed);
}

bool MoveDoMotorCrystal(short motor, short row) {
  return Procedure(
      "MoveDoMotorCrystal",
      [&] {
        const IniSettings& ini = Ini();
        RealTimeState& rts = RealTime();
        MoveTableState& t = MoveTable();
        short& state = At(t.MoveState, motor);
        const bool spectrometer = rt::IsSpectrometer(motor);
        short flipKind = 0;
        float flipPosition = 0.0f;

        if (spectrometer) {
          flipKind = rt::Scaler(row).ScalerCrystalFlipFlag;
          flipPosition = rt::Scaler(row).ScalerCrystalFlipPosition;
          if (SameCrystal(At(t.MoveCrystal, motor), Motor(motor).MotorCrystal)) {
            if (state == 1) state = 5;
            if (!At(t.MoveFlag, motor)) {
              state = 7;
              return;
            }
          } else if (flipKind == 0) {
            (void)RealTimeFaraday(FaradayMode::Insert);  // the refusal below is shown either way
            Ui().MsgBox("Crystal flipping is not available on spectrometer " + NumText(motor) +
                            ". Please flip the crystal manually, update the current crystal "
                            "positions and try again.",
                        MB_OK | MB_EXCLAMATION, "MoveDoMotorCrystal");
            Run().ErrorFlag = true;
            return;
          }
        } else {
          if (state == 1) state = 5;
          if (!At(t.MoveFlag, motor)) {
            state = 11;
            return;
          }
        }

        rt::Debug("MoveDoMotorCrystal: motor " + NumText(motor) + " " +
                  (state >= 1 && state <= 6 ? kMoveStateNames[state] : ""));
        float& target = At(t.MoveTarget, motor);
        switch (state) {
          case 1: {
            float flipTarget = Motor(motor).MotorPosition;
            const float present = flipTarget;
            if (flipKind == 2 || (flipKind == 3 && present < flipPosition) ||
                (flipKind == 4 && present > flipPosition))
              flipTarget = flipPosition;
            At(rts.MotorNoLimitCheck, motor) = true;
            if (ini.NoMotorPositionLimitsChecking) At(rts.MotorIgnoreLimitSwitch, motor) = true;
            if (flipKind > 1) {
              if (!RealTimeMoveMotor(motor, flipTarget)) return;
            }
            state = 2;
            break;
          }
          case 2:
            if (flipKind > 1) {
              bool status = false;
              if (!RealTimeGetMotorStatus(motor, status) || !status) return;
            }
            state = 3;
            break;
          case 3:
            if (!RealTimeChangeCrystal(motor, At(t.MoveCrystal, motor))) return;
            state = 4;
            break;
          case 4: {
            bool status = false;
            if (!RealTimeGetCrystalStatus(motor, status) || !status) return;
            state = 5;
            break;
          }
          case 5:
            // Only the way to the flip position goes without the limit test; the final target
            // is tested like any other.
            At(rts.MotorNoLimitCheck, motor) = false;
            At(rts.MotorIgnoreLimitSwitch, motor) = false;
            if (ini.MoveAllStageMotorsHardwarePresent && motor == ini.XMotor) {
              auto stageTarget = [&](short m) {
                return m <= LastMotor() ? At(t.MoveTarget, m) : Motor(m).MotorPosition;
              };
              float w = stageTarget(ini.WMotor);
              if (!RealTimeMoveStageMotors(0, target, stageTarget(ini.YMotor),
                                           stageTarget(ini.ZMotor), w))
                return;
            } else if (!ini.MoveAllStageMotorsHardwarePresent || spectrometer) {
              if (!RealTimeMoveMotor(motor, target)) return;
            }
            state = 6;
            break;
          case 6: {
            bool status = false;
            if (!RealTimeGetMotorStatus(motor, status) || !status) return;
            At(rts.MotorNoLimitCheck, motor) = false;
            At(rts.MotorIgnoreLimitSwitch, motor) = false;
            if (spectrometer && ini.SpecBacklashFlag) {
              if (!RealTimeBacklash(motor, target)) return;
            } else if (!spectrometer && ini.StageBacklashFlag) {
              if (IsWMotor(motor)) {
                state = 7;
                return;
              }
              if (!RealTimeBacklash(motor, target)) return;
            }
            state = 7;
            break;
          }
          default:
            break;
        }
      },
      MoveFailed);
}

namespace {

// The end of a move for this program and the suite's other programs.
void ReleaseMove() {
  Run().MoveInProgress = false;
  if (!RealtimeProcessFlagsSet(2, 0)) return;
  MoveTable().MoveMode = 0;
}

}  // namespace

bool MoveStop() {
  // A move that failed keeps the beam blanked; the operator retracts the cup when ready.
  const bool failed = Run().ErrorFlag;
  // Without a running move (an Escape or an error between moves) the last move's table says
  // nothing about the cup now: the operator may have put it back in since.
  const bool running = Run().MoveRunning;
  if (running) {
    MoveTableState& t = MoveTable();
    t.MoveLastEnd = failed            ? MoveEnd::Failed
                    : stoppingAll     ? MoveEnd::Stopped
                    : Run().UserAbort ? MoveEnd::Cancelled
                                      : MoveEnd::Completed;
    ++t.MoveEndCount;
  }
  // A step that fails has shown its message; the move is still released, or every later move
  // of the suite would be refused as if this one still ran.
  struct ReleaseOnFailure {
    bool running;
    ~ReleaseOnFailure() {
      if (!running || !Run().ErrorFlag) return;
      (void)MoveSetEnables();  // the release below matters more than the windows' buttons
      ReleaseMove();
      Run().ErrorFlag = true;
    }
  } releaseOnFailure{running};
  struct Ending {
    bool outer = ending;
    Ending() { ending = true; }
    ~Ending() { ending = outer; }
  } endingNow;
  return Procedure(
      "MoveStop",
      [&] {
        RunState& run = Run();
        run.UserAbort = false;
        // The motors are stopped whatever this save answers; it is made again once they stand.
        (void)RecalbGetSetCrystalMotorPositions(2);
        Status().HideStatus();
        run.MoveRunning = false;
        run.RealTimeBusy = false;
        run.MovePaused = false;
        if (!RealTimeStopAllMotors()) return;
        if (!RealTimeGetAllPositions()) return;
        if (!RecalbGetSetCrystalMotorPositions(2)) return;
        // A stop that arrived inside a step of the move may have cut into that step's failure,
        // whose message must find the cup in: the cup then stays in until the operator asks.
        const bool insideStep = stoppingAll && run.MoveStepping;
        if (running && MoveIsStageMotion() && !failed && !insideStep) {
          if (!MoveSetFaradayDefault(1)) return;
        }
        if (!RecalbUpdateCrystalPositionsOnly()) return;
        if (!MoveLoadMove()) return;
        // The windows allow moves again from here; nothing below lets events run.
        ending = endingNow.outer;
        if (!MoveSetEnables()) return;
        ReleaseMove();
      },
      StartStopFailed);
}

bool MoveBeamOnOff() {
  return Procedure("MoveBeamOnOff", [] {
    // The button's waits must not let a move start halfway: until they end the cup is the
    // operator's, and a move's end would take it out again.
    MoveStart cup("MoveBeamOnOff");
    if (!cup.Held()) return;
    if (Run().BeamOn) {
      if (!RealTimeFaraday(FaradayMode::Insert)) return;
    } else {
      if (!RealTimeConfirmFaraday()) return;
      if (!RealTimeFaraday(FaradayMode::Remove)) return;
    }
    (void)MoveUpdateFaraday();  // ErrorFlag carries its failure
  });
}

bool MoveSetFaradayDefault(short mode) {
  return Procedure("MoveSetFaradayDefault", [&] {
    if (Ini().DefaultBlankBeamFlag) {
      if (!RealTimeFaraday(FaradayMode::Insert)) return;
    } else {
      if (mode == 1)
        Ui().MsgBox("Click OK or hit <enter> when ready to unblank beam", MB_OK | MB_INFORMATION,
                    "RealTimeFaradayDefault");
      if (!RealTimeFaraday(FaradayMode::Remove)) return;
    }
    (void)MoveUpdateFaraday();  // ErrorFlag carries its failure
  });
}

// --- Relative moves and parking --------------------------------------------------------------

bool MoveMotorIncrement(bool wait, short motor, float increment) {
  return Procedure(
      "MoveMotorIncrement",
      [&] {
        // A jog that waits for its motor is a start like any other; the joystick's steps are the
        // operator's own drive.
        std::optional<MoveStart> start;
        if (wait) {
          start.emplace("MoveMotorIncrement");
          if (!start->Held()) return;
        }
        const unsigned stops = Run().StopCount;
        float position = 0.0f;
        if (!RealTimeGetMotorPosition(motor, position) || rt::StoppedSince(stops)) return;
        float target = Motor(motor).MotorPosition + increment;
        // A relative move is refused past the software limits like any other move; only where
        // the configuration turns limit checking off does it go unchecked, and then the limit
        // switches stop it. The W index axis turns round: a step past its last index is folded
        // back.
        const bool unchecked = !RelativeMovesLimited(motor);
        if (unchecked) At(RealTime().MotorNoLimitCheck, motor) = true;
        const bool moved = RealTimeMoveMotor(motor, target);
        if (unchecked) At(RealTime().MotorNoLimitCheck, motor) = false;
        if (!moved || !wait) return;
        for (;;) {
          bool status = false;
          if (!RealTimeGetMotorStatus(motor, status) || status) return;
          if (!MiscDelay(Ini().RealTimeInterval, MiscNow()) || rt::StoppedSince(stops)) return;
        }
      },
      MoveFailed);
}

bool MoveLoadPark(short group) {
  return Procedure("MoveParkMotors", [&] {
    const IniSettings& ini = Ini();
    if (!MoveLoadCurrent()) return;
    if (group == 1) {
      for (short i = 1; i <= ini.NumberOfTunableSpecs; ++i)
        if (!MoveLoadMotor(i, Motor(i).MotorParkPosition)) return;
    } else {
      // The W index axis stays where it is.
      for (short i = FirstStageMotor(); i <= LastMotor(); ++i) {
        if (IsWMotor(i)) continue;
        if (!MoveLoadMotor(i, Motor(i).MotorParkPosition)) return;
      }
    }
  });
}

bool MoveParkMotors(short group) {
  return Procedure("MoveParkMotors", [&] {
    MoveStart start("MoveParkMotors");
    if (!start.Held()) return;
    if (!MoveLoadPark(group)) return;
    if (!MoveStartMove(start, 0, group == 1 ? "Park Spectrometers" : "Park Stage")) return;
    const unsigned ends = MoveTable().MoveEndCount;
    // Until the park move has ended; an abort ends the wait, and the next tick the move.
    while (Run().MoveRunning)
      if (!MiscDelay(Ini().RealTimeInterval, MiscNow()) && Run().MoveRunning) return;
    // A park that failed or was stopped meanwhile has been shown or asked for.
    if (MoveTable().MoveEndCount == ends || MoveTable().MoveLastEnd != MoveEnd::Completed)
      Run().ErrorFlag = true;
  });
}

// --- The windows -----------------------------------------------------------------------------

bool MoveSetEnables() {
  return Procedure("MoveSetEnables", [] {
    MoveEnables e;
    e.MovesAllowed = !MoveBusy();
    e.LeaveFaradayAlone = Ini().FaradayStagePresent;
    e.StageMapAvailable = Ini().StageBitMapCount > 0;
    e.StagePresent = Ini().NumberOfStageMotors > 0;
    for (MoveControlsPort* port : PortsNow()) port->ApplyMoveEnables(e);
  });
}

bool MoveUpdateFaraday() {
  return Procedure("MoveUpdateFaraday", [] {
    if (Ini().FaradayStagePresent) {
      for (MoveControlsPort* port : PortsNow()) port->ShowFaradayButton("", false);
      return;
    }
    if (MoveTable().MoveMode != 0) return;
    const bool cup = Ini().FaradayCupPresent;
    const std::string caption = Run().BeamOn ? (cup ? "Insert Faraday" : "Blank Beam")
                                             : (cup ? "Remove Faraday" : "UnBlank Beam");
    for (MoveControlsPort* port : PortsNow()) port->ShowFaradayButton(caption, true);
    MiscDoEvents(1);
  });
}

bool MoveLoadMove() {
  return Procedure("MoveLoadMove", [] {
    for (MoveControlsPort* port : PortsNow()) {
      port->LoadMove();
      if (Run().ErrorFlag) return;
    }
  });
}

bool MoveFreeClear() {
  return Procedure("MoveFreeClear", [] {
    const int answer = Ui().MsgBox(
        "Are you sure you want to clear the interface buffers and stop all motor motion?",
        MB_YESNO | MB_QUESTION | MB_DEFBUTTON2, "Move");
    if (answer != IDYES) return;
    IOWriteActionLog("Free/Clear: interface buffers cleared, every motor stopped and freed");
    std::error_code ignored;
    std::filesystem::remove(Paths().ProcessFlagsFile, ignored);
    // The flags restart at 0, which tells the suite the beam is on: a cup that is in says so
    // again at once.
    // Only the flag is written again: a cup command waiting meanwhile records its own state.
    // A flag file that cannot be written has said so; the stop matters more.
    if (!Run().BeamOn) (void)RealtimeProcessFlagsSet(1, static_cast<short>(FaradayMode::Insert));
    (void)MoveStopAll();  // ErrorFlag carries its failure
  });
}

bool MoveStopAll() {
  // A tick inside the abort rounds may end the move before the stop below does.
  struct Stopping {
    Stopping() { stoppingAll = true; }
    ~Stopping() {
      stoppingAll = false;
      // The windows allow moves again once every motor has been stopped.
      const bool failed = Run().ErrorFlag;
      (void)MoveSetEnables();  // a window that cannot follow has said so
      Run().ErrorFlag = failed;
    }
  } stopping;
  // Every wait in progress ends, also those that resume only once this returns.
  ++Run().StopRequests;
  return Procedure("MoveStopAll", [] {
    // Waits in progress and the running move see the abort.
    for (int i = 0; i < 3; ++i) {
      Run().UserAbort = true;
      MiscDoEvents(1);
    }
    Run().UserAbort = false;
    // The move ends here whatever the timing: a timer tick need not have fallen into the
    // rounds above. The motors are stopped below whatever its end answers.
    if (Run().MoveRunning) (void)MoveStop();
    if (!RealTimeStringClear()) return;
    if (!RealTimeStopAllMotors()) return;
    (void)RealTimeFreeAllMotors();  // ErrorFlag carries its failure
  });
}

}  // namespace tavrin
