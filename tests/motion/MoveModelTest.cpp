// A model-based test of the move machinery: random, reproducible (seeded) sequences of operator
// actions and injected faults, run by the real move machinery, joystick logic and position timer
// on the simulated instrument and on the simulated boards, in simulated time. After every step
// the safety properties are checked; a failing sequence is shrunk to the fewest actions that
// still fail and printed with its seed, so that it can become a plain test.
//
// TAVRIN_MODEL_SEQUENCES (default 150 per interface) and TAVRIN_MODEL_SEED (default fixed) run
// more or other sequences; scripts/model-test runs many.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/Automation.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "controller/Brevik.h"
#include "controller/BrevikInterface.h"
#include "controller/SimulatedBoards.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickPort.h"
#include "motion/Move.h"
#include "positions/StageMap.h"
#include "realtime/Demo.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"
#include "shell/StatusPort.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

constexpr short kSp1 = 1, kSp2 = 2, kX = 3, kY = 4, kZ = 5;
constexpr int kMotors = 5;
constexpr float kInterval = 0.1f;  // RealTimeInterval, seconds

// What the operator does, and what goes wrong, one step each.
enum class Kind {
  Tick,             // time passes: position-timer ticks
  GoTyped,          // typed stage or spectrometer targets, then Go
  GoCrystal,        // a crystal change on a spectrometer, then Go
  GoOutside,        // a typed target outside the limits, then Go
  StageMapClick,    // a click on the stage map
  Park,             // Park Stage or Park Spectrometers (waits for the move)
  Jog,              // a jog button (a relative move that waits)
  Pause,            // the status window's Pause / Continue
  Cancel,           // the status window's Cancel
  Escape,           // Escape in the move window
  FreeClear,        // Free/Clear, answered Yes or No
  InWait,           // another action (`inner`) at a later event round of some wait
  Faraday,          // Insert / Remove Faraday
  StickMove,        // a joystick deflection
  StickCentre,      // the stick let go
  StickMode,        // another joystick mode
  StickButton1,     // button 1 pressed or released (Z mode)
  Fault,            // a device fault on one motor
  BusMoveTo,        // the scripting interface: targets for one or two motors, maybe outside
  BusStop,          // the scripting interface's Stop
  BusPark,          // the scripting interface's Park
  BusGoToPosition,  // the scripting interface's stored position (some missing)
};

const char* Name(Kind k) {
  static const char* const names[] = {
      "Tick",      "GoTyped",   "GoCrystal",   "GoOutside",      "StageMapClick", "Park",
      "Jog",       "Pause",     "Cancel",      "Escape",         "FreeClear",     "InWait",
      "Faraday",   "StickMove", "StickCentre", "StickMode",      "StickButton1",  "Fault",
      "BusMoveTo", "BusStop",   "BusPark",     "BusGoToPosition"};
  return names[static_cast<int>(k)];
}

// The actions that ask for a move: while one is handled (its start waits, or its move runs),
// every other start must be refused.
bool IsStart(Kind k) {
  switch (k) {
    case Kind::GoTyped:
    case Kind::GoCrystal:
    case Kind::GoOutside:
    case Kind::StageMapClick:
    case Kind::Park:
    case Kind::Jog:
    case Kind::BusMoveTo:
    case Kind::BusPark:
    case Kind::BusGoToPosition:
      return true;
    default:
      return false;
  }
}

struct Action {
  Kind kind = Kind::Tick;
  int a = 0;       // motor, group, count or mode, by kind
  int b = 0;       // a second choice (answer, crystal, direction)
  float x = 0.0f;  // a position or fraction, by kind
  float y = 0.0f;
  // InWait: the action that comes, with a, b, x, y as its own, after `rounds` event rounds.
  Kind inner = Kind::Tick;
  int rounds = 0;
};

std::string Describe(const Action& act) {
  std::ostringstream out;
  out << Name(act.kind) << "(";
  if (act.kind == Kind::InWait) out << Name(act.inner) << " after " << act.rounds << ", ";
  out << act.a << ", " << act.b << ", " << act.x << ", " << act.y << ")";
  return out.str();
}

struct Limits {
  float low, high;
};
Limits LimitsOf(short m) {
  const MotorEntry& e = Tables().MotorTable[m];
  return {e.MotorLowLimit, e.MotorHighLimit};
}

// A violated property; thrown from deep inside the machinery and caught by the runner.
struct Violation {
  std::string what;
};

// The instrument as the program sees it, with everything it is told recorded and checked: no
// target outside the limits, no velocity into a limit, no cup taken out unasked. Faults are
// injected here for the simulated instrument.
struct Watchdog {
  const InstrumentInterface* inner = nullptr;
  bool retractAllowed = false;    // an operator action or answer asked for the cup to come out
  bool operatorAction = false;    // the Faraday button is being handled
  bool operatorInserted = false;  // the cup is in because the operator put it in
  short faultyMotor = 0;          // the next call for this motor fails (simulated instrument)
  // Set once a stop has been accepted in this step: nothing may be sent on its way until the
  // step ends but the motors the operator drives with the stick.
  std::function<bool(short motor)> stopped;

  // The inner instrument's table with the watched operations in front of it; the table's
  // operations reach this watchdog through `active`.
  InstrumentInterface Table() const;

  static inline Watchdog* active = nullptr;

  void Fail(short motor) {
    if (faultyMotor == 0 || motor != faultyMotor) return;
    faultyMotor = 0;
    throw std::runtime_error("Device fault");
  }
  void CheckNotStopped(short motor) const {
    if (stopped && stopped(motor))
      throw Violation{"motor " + std::to_string(motor) + " was sent on its way after the stop"};
  }
  static void CheckTarget(short motor, float target) {
    const Limits l = LimitsOf(motor);
    if (!(target >= l.low && target <= l.high))
      throw Violation{"motor " + std::to_string(motor) + " commanded to " + std::to_string(target) +
                      ", outside " + std::to_string(l.low) + ".." + std::to_string(l.high)};
  }
};

InstrumentInterface Watchdog::Table() const {
  InstrumentInterface table = *inner;
  table.MoveMotor = [](short motor, float target) {
    active->Fail(motor);
    active->CheckNotStopped(motor);
    CheckTarget(motor, target);
    return active->inner->MoveMotor(motor, target);
  };
  table.MoveStageMotors = [](short skipW, float x, float y, float z, float w) {
    active->Fail(kX);
    for (short m : {kX, kY, kZ}) active->CheckNotStopped(m);
    CheckTarget(kX, x);
    CheckTarget(kY, y);
    CheckTarget(kZ, z);
    return active->inner->MoveStageMotors(skipW, x, y, z, w);
  };
  table.GetMotorStatus = [](short motor) {
    active->Fail(motor);
    return active->inner->GetMotorStatus(motor);
  };
  table.SetVelocity = [](short motor, float velocity) {
    const Limits l = LimitsOf(motor);
    const float p = Tables().MotorTable[motor].MotorPosition;
    if ((velocity > 0 && p >= l.high) || (velocity < 0 && p <= l.low))
      throw Violation{"velocity " + std::to_string(velocity) + " sent to motor " +
                      std::to_string(motor) + " standing at its limit (" + std::to_string(p) + ")"};
    return active->inner->SetVelocity(motor, velocity);
  };
  table.ChangeCrystal = [](short spectrometer, const std::string& crystal) {
    active->Fail(spectrometer);
    active->CheckNotStopped(spectrometer);
    return active->inner->ChangeCrystal(spectrometer, crystal);
  };
  table.Faraday = [](FaradayMode mode) {
    // The cup is in while BeamOn is false; only an operator's wish takes it out.
    if (mode == FaradayMode::Remove && !Run().BeamOn && !active->retractAllowed)
      throw Violation{"the cup was taken out without the operator's confirmation"};
    // A stage move puts the cup in for itself; a cup the operator put in is his.
    if (mode == FaradayMode::Insert) active->operatorInserted = active->operatorAction;
    return active->inner->Faraday(mode);
  };
  // Left out of the watched set: the PHA settings and the configuration check.
  table.SetPHAParameters = NoPHAParameters;
  table.CheckConfiguration = NoInstrumentOperation;
  return table;
}

// Message boxes answered from the sequence's own script; every failure message must find the
// cup in; waits let simulated time pass and run the position timer and a pending operator
// action, as the event loop would.
class ModelUi : public ScriptedUi {
 public:
  std::function<void(int ms)> onWait;
  std::function<void()> checkCup;
  Watchdog* watchdog = nullptr;

  int MsgBox(const std::string& text, int style, const std::string& title) override {
    const int icon = style & 0x70;
    if (icon == MB_CRITICAL || icon == MB_EXCLAMATION) {
      if (Run().BeamOn) throw Violation{"failure message with the beam on: " + title + ": " + text};
      if (checkCup) checkCup();
    }
    const int answer = ScriptedUi::MsgBox(text, style, title);
    // The operator's answer to "ready to unblank" after the move's own insertion, or to the cup
    // question, lets the cup out.
    if (watchdog && ((title == "RealTimeFaradayDefault" && !watchdog->operatorInserted) ||
                     (title == "RealTimeConfirmFaraday" && answer == IDOK)))
      watchdog->retractAllowed = true;
    return answer;
  }
  void WaitForEvents(int maxMs) override {
    waitedMs += maxMs;
    if (onWait) onWait(maxMs);
    DoEvents();
  }
};

// Counts the ends of moves (every end hides the status window).
class NoStatus : public StatusPort {
 public:
  int hides = 0;
  int shows = 0;  // every move that starts running shows the status window once
  void ShowStatus() override { ++shows; }
  void HideStatus() override { ++hides; }
  void SetStatusText(const std::string&) override {}
};

// One run of one sequence on a freshly started instrument.
class ModelRun {
 public:
  ModelRun(bool boards, const std::string& dir) : boards_(boards), dir_(dir) {}

  // The joystick's type for the runs to come (a setting, fixed for a run): 0 position, 1 velocity.
  short joystickType = 0;

  // The first violated property, or nothing.
  std::optional<std::string> Play(const std::vector<Action>& actions) {
    try {
      Start();
      for (std::size_t i = 0; i < actions.size(); ++i) {
        step_ = i;
        const bool runningBefore = tavrin::Run().MoveRunning;
        const MoveTableState tableBefore = MoveTable();
        const int endsBefore = status_.hides;
        waitRounds_ = 0;
        stopInStep_ = StopKind::None;
        stopped_ = false;
        Do(actions[i]);
        // A running move's table is never overwritten by another start.
        const MoveTableState& table = MoveTable();
        if (runningBefore && tavrin::Run().MoveRunning && status_.hides == endsBefore &&
            (table.MoveFlag != tableBefore.MoveFlag || table.MoveTarget != tableBefore.MoveTarget ||
             table.MoveCrystal != tableBefore.MoveCrystal))
          throw Violation{"a running move's table was overwritten by another start"};
        CheckAfterStep();
      }
      Finish();
    } catch (const Violation& v) {
      Finish();
      return "step " + std::to_string(step_) + ": " + v.what;
    } catch (const ProgramEnded&) {
      Finish();
      return "step " + std::to_string(step_) + ": the program ended";
    }
    return std::nullopt;
  }

 private:
  void Start() {
    ResetProgramState();
    // An earlier play may have ended by a violation anywhere.
    pending_.reset();
    startsHandled_ = 0;
    checking_ = holdPending_ = stopCall_ = stopped_ = expectStopped_ = false;
    stopInStep_ = StopKind::None;
    stickCentred_ = true;
    ui_.onWait = [this](int ms) { Pass(ms); };
    ui_.onEvents = [this] { RunPending(); };
    ui_.watchdog = &watchdog_;
    ui_.checkCup = [this] {
      if (boards_ && !SimulatedCupOutputOn())
        throw Violation{"failure message with the board's cup output off"};
    };
    SetMiscClock([this] { return nowMs_; });
    SetStatusPort(&status_);
    ProgramPaths& p = Paths();
    p.ProgramPath = dir_ + "/";
    p.ProcessFlagsFile = dir_ + "/PROCESS.DAT";
    p.ErrorLogFile = dir_ + "/KALVORAN.ERR";
    p.ExeName = "TAVRIN";
    std::remove(p.ProcessFlagsFile.c_str());

    IniSettings& ini = Ini();
    ini.InterfaceType = boards_ ? 1 : 0;
    ini.NumberOfFixedSpecs = 0;
    ini.NumberOfTunableSpecs = 2;
    ini.NumberOfStageMotors = 3;
    ini.XMotor = kX;
    ini.YMotor = kY;
    ini.ZMotor = kZ;
    ini.WMotor = 6;
    ini.RealTimeInterval = kInterval;
    ini.FaradayCupPresent = true;
    // Waits take time, as on an instrument: the cup, a flip, the pacing of every command; the
    // backlash waits poll at RealTimeInterval.
    ini.FaradayWaitInTime = 0.5f;
    ini.FaradayWaitOutTime = 0.5f;
    ini.CommandPacingInterval = 1;
    ini.CounterTimerbeamChannel = 0;
    ini.StageBacklashFlag = true;
    ini.SpecBacklashFlag = true;
    ini.DefaultBlankBeamFlag = false;
    ini.JoyStickType = joystickType;
    for (short m : {kSp1, kSp2}) SetMotor(m, 17000, 83000, 5, 50000, 100000, -200);
    SetMotor(kX, 5000, 75000, 10, 50000, 200000, -1000);
    SetMotor(kY, 5000, 75000, 10, 50000, 200000, -1000);
    SetMotor(kZ, 100, 900, 20, 4000, 20000, -100);
    for (short s = 1; s <= 2; ++s) {
      ScalerEntry& e = Tables().ScalerTable[s];
      e.ScalerLabel = "Sp" + std::to_string(s);
      e.ScalerNumberOfCrystals = 3;
      e.ScalerCrystalName[1] = "TAP";
      e.ScalerCrystalName[2] = "PET";
      e.ScalerCrystalName[3] = "LIF";
      e.ScalerCrystalFlipDelay = -1;
      e.ScalerRowlandPosition = 160.0f;
    }
    Tables().ScalerTable[1].ScalerCrystalFlipDelay = 0.5f;  // a timed flip; Sp2 watches its input
    Tables().ScalerTable[1].ScalerCrystalFlipFlag = 2;
    Tables().ScalerTable[1].ScalerCrystalFlipPosition = 50000;
    Tables().ScalerTable[2].ScalerCrystalFlipFlag = 3;
    Tables().ScalerTable[2].ScalerCrystalFlipPosition = 45000;
    Tables().MotorTable[kSp1].MotorCrystal = "TAP";
    Tables().MotorTable[kSp2].MotorCrystal = "PET";

    if (boards_) {
      clock_ = std::make_shared<ManualClock>();
      // The boards' own waits (a flip, an axis settling) let events run as the program's do.
      clock_->delayWithEvents = [](double seconds) { (void)MiscDelay(seconds, MiscNow()); };
      DeviceSet set = MakeSimulatedDevices(SimDescription{}, kMotors, clock_);
      library_ = static_cast<SimulatedMotionLibrary*>(set.Motion.get());
      ReplaceDevices(set);
      // ErrorFlag is checked below.
      if (BrevikDCXResetController()) (void)BrevikInitInterface();
      inner_ = &BrevikInstrument();
    } else {
      Demo().SeedForTesting = 1u;
      (void)DemoInitInterface();  // ErrorFlag is checked below
      inner_ = &DemoInstrument();
    }
    if (tavrin::Run().ErrorFlag) throw Violation{"the interface did not start"};
    // The demo's stored positions (X 12000 to 52000, Y 12000 to 36000, Z 417 to 471: inside
    // and outside this instrument's limits).
    std::filesystem::copy_file(std::string(TAVRIN_DEMO_DIR) + "/POSITION.MDB",
                               dir_ + "/POSITION.MDB",
                               std::filesystem::copy_options::overwrite_existing);
    p.PositionDatabaseFile = dir_ + "/POSITION.MDB";
    watchdog_ = Watchdog{};
    watchdog_.inner = inner_;
    watchdog_.stopped = [this](short m) { return stopped_ && !OperatorDrives(m); };
    Watchdog::active = &watchdog_;
    watched_ = watchdog_.Table();
    ReplaceInstrument(&watched_);
    if (!boards_) {
      Demo().DemoNoise = false;
      for (short m = 1; m <= kMotors; ++m) Demo().DemoTravelTime[m] = 2.0f;
    }
    tavrin::Run().RealTimeMode = true;
    JoystickControlsDefault().Mode = {JoyModeKind::XYStage, 0};
    for (short m : {kX, kY, kZ}) {
      Tables().MotorTable[m].MotorJoystickScale = 1.0f;
      Tables().MotorTable[m].MotorJoystickPower = 1.0f;
    }
    watchdog_.retractAllowed = true;
    EXPECT_TRUE(RealTimeFaraday(FaradayMode::Remove));  // the beam on at the start
    watchdog_.retractAllowed = false;
    ui_.messages.clear();
    // The scripting interface's logic, between the program and its UI services as in the
    // program.
    automation_ = std::make_unique<Automation>();
  }

  void Finish() {
    automation_.reset();
    pending_.reset();
    if (clock_) clock_->delayWithEvents = nullptr;
    ReplaceInstrument(nullptr);
    SetStatusPort(nullptr);
    SetMiscClock(nullptr);
    ui_.onWait = nullptr;
    ui_.onEvents = nullptr;
  }

  static void SetMotor(short m, float low, float high, float steps, double velocity,
                       double acceleration, float backlash) {
    MotorEntry& e = Tables().MotorTable[m];
    e.MotorName = m <= 2 ? "Sp" + std::to_string(m) : std::string(1, "XYZ"[m - kX]);
    e.MotorLowLimit = low;
    e.MotorHighLimit = high;
    e.MotorStepsPerUnit = steps;
    e.MotorDeadbandSteps = 2;
    e.MotorFollowingErrorLimit = 4000;
    e.MotorVelocity = velocity;
    e.MotorMotionValue3 = acceleration;
    e.MotorMotionMode = 7;
    e.MotorBacklashFactor = backlash;
    e.MotorTolerance = 0.0002f;
    e.MotorPosition = (low + high) / 2;
    e.MotorParkPosition = low + (high - low) / 4;
  }

  // Simulated time passes; the position timer fires when its interval has gone by, as it would
  // inside any wait that lets events run.
  void Pass(int ms) {
    if (stopped_ && stopInStep_ == StopKind::AtOnce && tavrin::Run().MoveRunning)
      throw Violation{"a move runs after a stop accepted during a wait"};
    nowMs_ += ms;
    if (clock_) clock_->Advance(ms / 1000.0);
    if (nowMs_ >= nextTickMs_) {
      nextTickMs_ = nowMs_ + static_cast<long long>(kInterval * 1000);
      RealTimeTimerPositionCount();
    }
    // An operator tired of waiting (a stick held in velocity mode keeps a move from ending)
    // presses Cancel; that must end every wait.
    if (++waitRounds_ == 5000) {
      tavrin::Run().MovePaused = false;
      tavrin::Run().UserAbort = true;
    }
    if (waitRounds_ > 20000) throw Violation{"a wait did not end after Cancel"};
  }

  void Tick() {
    nowMs_ += static_cast<long long>(kInterval * 1000);
    nextTickMs_ = nowMs_ + static_cast<long long>(kInterval * 1000);
    if (clock_) clock_->Advance(kInterval);
    RealTimeTimerPositionCount();
  }

  // An action left for a later event round of some wait, in this step or the next ones.
  void RunPending() {
    // The checks after a step watch the program alone.
    if (checking_ || holdPending_ || !pending_ || pending_->rounds-- > 0) return;
    const Action act = *pending_;
    pending_.reset();
    DoInWait(act);
  }

  bool OperatorDrives(short m) const {
    if (stickCentred_) return false;
    const std::vector<short> driven = JoyFormDrivenMotors();
    return std::find(driven.begin(), driven.end(), m) != driven.end();
  }

  // The action of an InWait, arriving while the program waits inside some other action. A stop
  // accepted here ends whatever was starting or running: nothing moves for the rest of the step.
  // A start here is refused while another action that asks for a move is handled.
  void DoInWait(const Action& in) {
    RunState& run = tavrin::Run();
    // Whatever arrives is not the Faraday button being handled below it.
    struct NotTheButton {
      bool& flag;
      bool outer = flag;
      explicit NotTheButton(bool& f) : flag(f) { flag = false; }
      ~NotTheButton() { flag = outer; }
    } notTheButton{watchdog_.operatorAction};
    Action act = in;
    act.kind = in.inner;
    switch (act.kind) {
      case Kind::BusStop:
        if (automation_->Stop("model").Accepted()) Stopped(StopKind::AtOnce);
        return;
      case Kind::FreeClear:
        ui_.answers.push_front(IDYES);
        (void)MoveFreeClear();  // the checks tell
        Stopped(StopKind::AtOnce);
        return;
      case Kind::Escape:
        // A paused move waits for Continue before it sees the abort.
        if (run.MovePaused) return;
        run.UserAbort = true;
        Stopped(StopKind::AtNextTick);
        return;
      case Kind::Cancel:
        // The status window, and with it Cancel, shows only while a move runs.
        if (!run.MoveRunning) return;
        run.RealTimeBusy = false;
        run.MovePaused = false;
        run.UserAbort = true;
        Stopped(StopKind::AtNextTick);
        return;
      default:
        break;
    }
    if (!IsStart(act.kind)) return;
    const MoveTableState before = MoveTable();
    const int shows = status_.shows;
    const bool another = startsHandled_ > 0;
    StartAction(act, true);
    const bool started = status_.shows != shows;
    if (started && stopCall_)
      throw Violation{std::string("a start (") + Name(act.kind) +
                      ") was let in while every motor was being stopped"};
    // A start after the step's stop had returned is a new move of its own.
    if (started) expectStopped_ = false;
    if (!another) return;
    if (started)
      throw Violation{std::string("a second start (") + Name(act.kind) +
                      ") was accepted while another was handled"};
    const MoveTableState& table = MoveTable();
    if (table.MoveFlag != before.MoveFlag || table.MoveTarget != before.MoveTarget ||
        table.MoveCrystal != before.MoveCrystal)
      throw Violation{std::string("a refused start (") + Name(act.kind) +
                      ") changed the move table of another"};
  }

  enum class StopKind { None, AtOnce, AtNextTick };
  void Stopped(StopKind kind) {
    if (stopInStep_ == StopKind::None || kind == StopKind::AtOnce) stopInStep_ = kind;
    // Escape and Cancel are seen by the waits and the next tick; a stop at once must leave
    // nothing to send from the moment it returns.
    stopped_ = true;
  }

  bool MovesAllowed() const { return !tavrin::Run().MoveRunning && !tavrin::Run().MoveInProgress; }

  std::array<float, 14> PresentTargets() const {
    std::array<float, 14> t{};
    for (short m = 1; m <= kMotors; ++m) t[m] = Tables().MotorTable[m].MotorPosition;
    return t;
  }

  // inWait: a click that arrives while the program waits, whatever the windows showed.
  void Go(const std::array<float, 14>& targets, const std::array<std::string, 14>& crystals,
          bool inWait) {
    // Go is disabled while a move runs; the window's button cannot be pressed then.
    if (!inWait && !MovesAllowed()) return;
    MoveStart start("MoveStartMove");
    if (!start.Held() || !MoveLoadTargets(targets, crystals)) return;
    (void)MoveStartMove(start, 0);  // a refusal is one of the outcomes the checks accept
  }

  void FreeClear(bool yes) {
    ui_.answers.push_back(yes ? IDYES : IDNO);
    (void)MoveFreeClear();  // the checks after every step tell
    if (yes) expectStopped_ = true;
  }

  // An action that asks for a move, at a step of its own or arriving inside a wait (then its
  // window may not have caught up yet: the program itself must refuse what is not allowed).
  void StartAction(const Action& act, bool inWait) {
    struct Handled {
      int& count;
      explicit Handled(int& c) : count(c) { ++count; }
      ~Handled() { --count; }
    } handled{startsHandled_};
    switch (act.kind) {
      case Kind::GoTyped: {
        auto targets = PresentTargets();
        const short m = static_cast<short>(act.a);
        const Limits l = LimitsOf(m);
        targets[m] = l.low + act.x * (l.high - l.low);
        Go(targets, {}, inWait);
        break;
      }
      case Kind::GoCrystal: {
        auto targets = PresentTargets();
        const short m = static_cast<short>(act.a);
        const Limits l = LimitsOf(m);
        targets[m] = l.low + act.x * (l.high - l.low);
        std::array<std::string, 14> crystals{};
        static const char* const names[] = {"TAP", "PET", "LIF"};
        crystals[m] = names[act.b % 3];
        Go(targets, crystals, inWait);
        break;
      }
      case Kind::GoOutside: {
        auto targets = PresentTargets();
        const short m = static_cast<short>(act.a);
        const Limits l = LimitsOf(m);
        targets[m] = act.b ? l.high + act.x * (l.high - l.low) : l.low - act.x * (l.high - l.low);
        std::array<std::string, 14> crystals{};
        if (m <= 2 && act.y > 0.5f)
          crystals[m] = Tables().MotorTable[m].MotorCrystal == "LIF" ? "TAP" : "LIF";
        Go(targets, crystals, inWait);
        break;
      }
      case Kind::StageMapClick: {
        const Limits lx = LimitsOf(kX), ly = LimitsOf(kY);
        // A click may be refused; the rules below judge what followed either way.
        (void)MoveStageMapMove(lx.low + act.x * (lx.high - lx.low),
                               ly.low + act.y * (ly.high - ly.low));
        break;
      }
      case Kind::Park:
        if (inWait || MovesAllowed()) (void)MoveParkMotors(static_cast<short>(act.a));
        break;
      case Kind::Jog:
        // Relative steps of up to the stage's whole travel: many end beyond a limit.
        if (inWait || MovesAllowed())
          (void)MoveMotorIncrement(true, act.b ? kY : kX, act.x * 60000.0f);
        break;
      // A script asks at any time, whatever the windows allow: the interface itself refuses.
      case Kind::BusMoveTo: {
        std::map<std::string, double> targets;
        for (short m : {static_cast<short>(act.a), static_cast<short>(act.b)}) {
          if (m < 1) continue;
          const Limits l = LimitsOf(m);
          // Beyond 1 the fraction falls outside the limits.
          targets[Tables().MotorTable[m].MotorName] = l.low + act.x * (l.high - l.low);
        }
        automation_->MoveTo(targets, "model");
        break;
      }
      case Kind::BusPark:
        automation_->Park(act.a == 1 ? "spectrometers" : "stage", "model");
        break;
      case Kind::BusGoToPosition:
        automation_->GoToPosition(act.a, act.b, "model");
        break;
      default:
        break;
    }
  }

  void Do(const Action& act) {
    RunState& run = tavrin::Run();
    watchdog_.retractAllowed = false;
    expectStopped_ = false;
    if (IsStart(act.kind)) {
      StartAction(act, false);
      ui_.answers.clear();
      return;
    }
    switch (act.kind) {
      case Kind::Tick:
        for (int i = 0; i < act.a; ++i) Tick();
        break;
      case Kind::Pause:
        if (run.MoveRunning) run.MovePaused = !run.MovePaused;
        break;
      // The stop comes with the tick, amid the tick's own work: what waits for the next event
      // rounds comes after the step.
      case Kind::Cancel:
        if (run.MoveRunning) {
          run.RealTimeBusy = false;
          run.MovePaused = false;
          run.UserAbort = true;
          holdPending_ = true;
          Tick();
          holdPending_ = false;
          expectStopped_ = true;
        }
        break;
      case Kind::Escape:
        run.UserAbort = true;
        if (!run.MovePaused) {
          holdPending_ = true;
          Tick();
          holdPending_ = false;
          expectStopped_ = true;
        }
        break;
      case Kind::FreeClear:
        stopCall_ = act.b != 0;
        FreeClear(act.b != 0);
        stopCall_ = false;
        break;
      case Kind::InWait:
        pending_ = act;
        break;
      case Kind::Faraday:
        // The button is disabled while a move runs.
        if (MovesAllowed()) {
          if (!run.BeamOn) watchdog_.retractAllowed = true;
          ui_.answers.push_back(IDOK);
          watchdog_.operatorAction = true;
          (void)MoveBeamOnOff();
          watchdog_.operatorAction = false;
        }
        break;
      case Kind::StickMove:
        if (!Joy().JoyOffsetsSet) JoyFormJoystickMove(0, 0, 0);
        stickCentred_ = false;
        JoyFormJoystickMove(static_cast<int>(act.x * 32000), static_cast<int>(act.y * 32000),
                            act.b ? 20000 : 0);
        break;
      case Kind::StickCentre:
        if (!Joy().JoyOffsetsSet) JoyFormJoystickMove(0, 0, 0);
        JoyFormJoystickMove(0, 0, 0);
        stickCentred_ = true;
        Tick();
        CheckNothingRunsInVelocityMode();
        break;
      case Kind::StickMode: {
        static const JoyMode modes[] = {{JoyModeKind::XYStage, 0},
                                        {JoyModeKind::Stage, 1},
                                        {JoyModeKind::Stage, 3},
                                        {JoyModeKind::Spectrometer, 1},
                                        {JoyModeKind::Spectrometer, 2}};
        JoystickControlsDefault().Mode = modes[act.a % 5];
        (void)JoyFormCheckDrivenMotors();
        break;
      }
      case Kind::StickButton1:
        if (act.b)
          JoyFormJoystickButtonDown(1);
        else
          JoyFormJoystickButtonUp(1);
        break;
      case Kind::Fault:
        InjectFault(act);
        break;
      case Kind::BusStop:
        stopCall_ = true;
        if (automation_->Stop("model").Accepted()) expectStopped_ = true;
        stopCall_ = false;
        break;
      default:
        break;
    }
    // The message boxes of this step have been answered; what remains in the script is dropped.
    ui_.answers.clear();
  }

  void InjectFault(const Action& act) {
    const short m = static_cast<short>(act.a);
    if (!boards_) {
      watchdog_.faultyMotor = m;
      return;
    }
    SimAxis& axis = library_->Axis(m);
    const double now = clock_->Seconds();
    switch (act.b % 7) {
      case 0:
        axis.MotorError = true;
        break;
      case 1:
        axis.Blocked = true;
        break;
      case 2:
        axis.LimitForced = true;
        break;
      case 3:
        // Switches a short way either side: the next longer move or deflection runs into one.
        axis.LowLimit = axis.Actual - 300;
        axis.HighLimit = axis.Actual + 300;
        break;
      case 4:
        axis.MotorErrorFrom = now;  // with the next move
        break;
      case 5:
        axis.FollowingErrorFrom = now;
        break;
      default: {
        SimBoard& board = library_->Board(m > 8 ? 1 : 0);
        board.Description.ErrorCodeAfter = 21;  // the next error check
        board.ErrorCodeDue = now;
        break;
      }
    }
  }

  void CheckNothingRunsInVelocityMode() {
    for (short m = 1; m <= kMotors; ++m) {
      if (inner_->GetOperatingMode(m) == OperatingMode::Position) continue;
      const float velocity = inner_->GetVelocity(m);
      if (velocity != 0.0f)
        throw Violation{"motor " + std::to_string(m) + " runs in velocity mode at " +
                        std::to_string(velocity) + " with the stick let go"};
    }
  }

  void CheckAfterStep() {
    checking_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{checking_};
    const RunState& run = tavrin::Run();
    // The beam state the program shows, the suite's process flag 1 and the board's cup output.
    const bool flagSaysIn = RealtimeProcessFlagsGet(1, 1);
    if (flagSaysIn == run.BeamOn)
      throw Violation{std::string("BeamOn is ") + (run.BeamOn ? "true" : "false") +
                      " but process flag 1 says the cup is " + (flagSaysIn ? "in" : "out")};
    if (boards_ && SimulatedCupOutputOn() == run.BeamOn)
      throw Violation{std::string("BeamOn is ") + (run.BeamOn ? "true" : "false") +
                      " but the board's cup output is " + (run.BeamOn ? "on" : "off")};
    if (stickCentred_) CheckNothingRunsInVelocityMode();
    if (!expectStopped_ && stopInStep_ == StopKind::None) return;
    // Escape and Cancel stop a running move at the next tick.
    if (!expectStopped_ && stopInStep_ == StopKind::AtNextTick) Tick();
    // A stop that has returned: no move runs and no motor moves over the next seconds.
    if (run.MoveRunning) throw Violation{"a move still runs after the stop returned"};
    // The stick may still be deflected: the motors it drives are the operator's.
    const std::vector<short> driven = stickCentred_ ? std::vector<short>{} : JoyFormDrivenMotors();
    auto operatorDrives = [&driven](short m) {
      return std::find(driven.begin(), driven.end(), m) != driven.end();
    };
    // A board axis brakes at its acceleration a from the velocity v it has now: it may go on
    // for v / a seconds, over at most v^2 / (2 a) counts beyond its present trajectory lag
    // (plus 2 counts of the encoder), and a servo axis settles within 0.1 s after that. The
    // simulated instrument stops at once; both settle within 5 polls.
    struct Braking {
      double start, reach;
    };
    std::array<Braking, 14> braking{};
    double longest = 0.0;
    if (library_) {
      for (short m = 1; m <= kMotors; ++m) {
        const SimAxis& axis = library_->Axis(m);
        const double a = axis.Motion.Acceleration > 0 ? axis.Motion.Acceleration : 1e9;
        const double v = std::fabs(axis.Velocity);
        braking[m] = {axis.Actual, v * v / (2 * a) + std::fabs(axis.Optimal - axis.Actual) + 2};
        if (!operatorDrives(m)) longest = std::max(longest, v / a);
      }
    }
    const int settleTicks = std::max(5, static_cast<int>(std::ceil((longest + 0.1) / kInterval)));
    for (int i = 0; i < settleTicks; ++i) {
      Tick();
      if (run.MoveRunning) throw Violation{"a move runs again after the stop"};
      for (short m = 1; library_ && m <= kMotors; ++m) {
        const double travel = std::fabs(library_->Axis(m).Actual - braking[m].start);
        if (operatorDrives(m) || travel <= braking[m].reach) continue;
        throw Violation{"motor " + std::to_string(m) + " travelled " + std::to_string(travel) +
                        " counts after the stop, beyond its braking distance of " +
                        std::to_string(braking[m].reach)};
      }
    }
    std::array<float, 14> before{};
    for (short m = 1; m <= kMotors; ++m) before[m] = Tables().MotorTable[m].MotorPosition;
    for (int i = 0; i < 20; ++i) {
      Tick();
      if (run.MoveRunning) throw Violation{"a move runs again after the stop"};
    }
    for (short m = 1; m <= kMotors; ++m) {
      if (operatorDrives(m)) continue;
      const float now = Tables().MotorTable[m].MotorPosition;
      const float tolerance = boards_ ? 0.5f : 0.0f;  // the encoder's last count
      if (std::fabs(now - before[m]) > tolerance)
        throw Violation{"motor " + std::to_string(m) + " moved from " + std::to_string(before[m]) +
                        " to " + std::to_string(now) + " after the stop"};
    }
  }

  bool boards_;
  std::string dir_;
  ModelUi ui_;
  NoStatus status_;
  Watchdog watchdog_;
  InstrumentInterface watched_;
  const InstrumentInterface* inner_ = nullptr;
  std::unique_ptr<Automation> automation_;
  std::shared_ptr<ManualClock> clock_;
  SimulatedMotionLibrary* library_ = nullptr;
  long long nowMs_ = 1000000;
  long long nextTickMs_ = 0;
  long long waitRounds_ = 0;
  std::size_t step_ = 0;
  std::optional<Action> pending_;
  int startsHandled_ = 0;                 // actions asking for a move being handled now
  StopKind stopInStep_ = StopKind::None;  // a stop arrived inside a wait of this step
  bool stopped_ = false;                  // since then nothing may be sent on its way
  bool checking_ = false;                 // the checks after a step run
  bool holdPending_ = false;              // Escape or Cancel is being seen by a tick
  bool stopCall_ = false;                 // a stop of every motor is being carried out
  bool expectStopped_ = false;
  bool stickCentred_ = true;
};

std::vector<Action> Generate(std::uint32_t seed, int length) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto fraction = [&] { return static_cast<float>(random() % 1001) / 1000.0f; };
  // One action of the operator, a script or a device, by weight.
  std::function<Action(bool)> one = [&](bool inWait) -> Action {
    const int r = pick(inWait ? 84 : 124);
    if (r < 10) return {Kind::GoTyped, 1 + pick(kMotors), 0, fraction()};
    if (r < 16) return {Kind::GoCrystal, 1 + pick(2), pick(3), fraction()};
    if (r < 20)
      return {Kind::GoOutside, 1 + pick(kMotors), pick(2), 0.01f + fraction(), fraction()};
    if (r < 24) return {Kind::StageMapClick, 0, 0, fraction(), fraction()};
    if (r < 28) return {Kind::Park, 1 + pick(2)};
    if (r < 33)
      return {Kind::BusMoveTo, 1 + pick(kMotors), pick(kMotors + 1), fraction() * 1.2f - 0.1f};
    if (r < 37) return {Kind::BusPark, 1 + pick(2)};
    if (r < 41) return {Kind::BusGoToPosition, 1 + pick(11), pick(10)};
    if (r < 53) return {Kind::BusStop};
    if (r < 65) return {Kind::FreeClear, 0, 1};
    if (r < 75) return {Kind::Escape};
    if (r < 84) return {Kind::Cancel};
    // The rest only as steps of their own.
    if (r < 90) return {Kind::Jog, 0, pick(2), fraction() * 2 - 1};
    if (r < 93) return {Kind::Pause};
    if (r < 96) return {Kind::Faraday};
    if (r < 103) return {Kind::StickMove, 0, pick(2), fraction() * 2 - 1, fraction() * 2 - 1};
    if (r < 107) return {Kind::StickCentre};
    if (r < 110) return {Kind::StickMode, pick(5)};
    if (r < 114) return {Kind::StickButton1, 0, pick(2)};
    if (r < 119) return {Kind::Fault, 1 + pick(kMotors), pick(7)};
    return {Kind::FreeClear, 0, pick(3) != 0};
  };
  std::vector<Action> actions;
  for (int i = 0; i < length; ++i) {
    const int r = pick(100);
    Action act;
    if (r < 18) {
      act = {Kind::Tick, 1 + pick(15)};
    } else if (r < 40) {
      // Left for the waits of the next steps, at a random event round.
      act = one(true);
      act.inner = act.kind;
      act.kind = Kind::InWait;
      act.rounds = pick(12);
    } else {
      act = one(false);
    }
    actions.push_back(act);
  }
  return actions;
}

// Drops actions one at a time while the sequence still fails.
std::vector<Action> Shrink(ModelRun& run, std::vector<Action> actions) {
  for (std::size_t i = actions.size(); i-- > 0;) {
    std::vector<Action> shorter = actions;
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
    if (run.Play(shorter)) actions = std::move(shorter);
  }
  return actions;
}

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

class MoveModel : public ::testing::TestWithParam<bool> {};

TEST_P(MoveModel, RandomOperatorSequencesKeepTheSafetyProperties) {
  TempProgramDir dir(false);
  const bool boards = GetParam();
  ModelRun run(boards, dir.Path().string());
  const long sequences = EnvNumber("TAVRIN_MODEL_SEQUENCES", 150);
  const auto firstSeed = static_cast<std::uint32_t>(EnvNumber("TAVRIN_MODEL_SEED", 20261213));
  // TAVRIN_MODEL_ALL=1 goes on after a failure and reports each kind of failure once (to see
  // everything a version of the program gets wrong).
  const bool all = EnvNumber("TAVRIN_MODEL_ALL", 0) != 0;
  std::set<std::string> kinds;
  for (long n = 0; n < sequences; ++n) {
    const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(n);
    const std::vector<Action> actions = Generate(seed, 30);
    run.joystickType = static_cast<short>(seed % 2);
    const std::optional<std::string> failure = run.Play(actions);
    if (!failure) continue;
    std::string kind = failure->substr(failure->find(':') + 2);
    std::erase_if(kind, [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
    if (all && !kinds.insert(kind).second) continue;
    const std::vector<Action> shortest = Shrink(run, actions);
    std::ostringstream report;
    report << (boards ? "boards" : "simulated instrument") << ", joystick type " << run.joystickType
           << ", seed " << seed << ": " << *failure << "\nshortest failing sequence ("
           << shortest.size() << " actions):";
    for (const Action& act : shortest) report << "\n  " << Describe(act);
    const std::optional<std::string> shortFailure = run.Play(shortest);
    report << "\nwhich fails with: " << shortFailure.value_or("(nothing)");
    ADD_FAILURE() << report.str();
    if (!all) return;
  }
}

std::string InterfaceName(const ::testing::TestParamInfo<bool>& interface) {
  return interface.param ? "Boards" : "Simulated";
}

INSTANTIATE_TEST_SUITE_P(Interfaces, MoveModel, ::testing::Values(false, true), InterfaceName);

}  // namespace
}  // namespace tavrin::test
