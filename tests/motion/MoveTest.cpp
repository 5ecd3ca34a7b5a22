// The move machinery on the simulated instrument: the per-motor state machine driven by the
// position timer, its end, aborts and failures, and the loaders.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <stdexcept>

#include "motion/Move.h"
#include "realtime/Instrument.h"
#include "realtime/RealTimeFixture.h"
#include "shell/StatusPort.h"

namespace tavrin::test {
namespace {

class StatusRecorder : public StatusPort {
 public:
  std::vector<std::string> events;  // "show", "hide" and each new non-empty text
  bool shown = false;
  std::string failOnce;  // "show" or "hide": that call fails once, as a window gone would
  void ShowStatus() override {
    Fail("show");
    shown = true;
    events.push_back("show");
  }
  void HideStatus() override {
    Fail("hide");
    shown = false;
    events.push_back("hide");
  }
  void SetStatusText(const std::string& text) override {
    if (!text.empty() && (events.empty() || events.back() != text)) events.push_back(text);
  }

 private:
  void Fail(const std::string& call) {
    if (failOnce != call) return;
    failOnce.clear();
    throw std::runtime_error("Status window gone");
  }
};

// The simulated instrument with a device fault in every operation that spectrometer 1 asks for
// while its move is in a given state.
short failInState = 0;
void Check(short motor) {
  if (tavrin::Run().MoveRunning && motor == 1 && MoveTable().MoveState[1] == failInState)
    throw std::runtime_error("Device fault");
}
InstrumentInterface FaultyInstrument() {
  InstrumentInterface table = DemoInstrument();
  table.MoveMotor = [](short m, float t) {
    Check(m);
    return DemoMoveMotor(m, t);
  };
  table.GetMotorStatus = [](short m) {
    Check(m);
    return DemoGetMotorStatus(m);
  };
  table.ChangeCrystal = [](short m, const std::string& c) {
    Check(m);
    return DemoChangeCrystal(m, c);
  };
  table.GetCrystalStatus = [](short m) {
    Check(m);
    return DemoGetCrystalStatus(m);
  };
  return table;
}

class MoveTest : public RealTimeTest {
 protected:
  void SetUp() override {
    RealTimeTest::SetUp();
    MoveTableReset();
    Ini().RealTimeInterval = 0.01f;
    Ini().FaradayCupPresent = true;
    StartSimulation();
    // A tenth of the travel per position read keeps every move a few ticks long.
    for (short m = 1; m <= kW; ++m) Demo().DemoTravelTime[m] = 0.1f;
    tavrin::Run().RealTimeMode = true;
    SetStatusPort(&status);
  }
  void TearDown() override {
    SetStatusPort(nullptr);
    ReplaceInstrument(nullptr);
  }

  // Runs position-timer ticks until the move has ended; returns the number of ticks.
  int RunMove(int limit = 500) {
    int ticks = 0;
    while (tavrin::Run().MoveRunning && ticks < limit) {
      RealTimeTimerPositionCount();
      ++ticks;
    }
    EXPECT_FALSE(tavrin::Run().MoveRunning) << "the move did not end";
    return ticks;
  }
  // The typed targets of the move window: every motor where it stands unless changed.
  static std::array<float, 14> Present() {
    std::array<float, 14> t{};
    for (short m = 1; m <= kW; ++m) t[m] = Position(m);
    return t;
  }
  static void Go(const std::array<float, 14>& targets, std::array<std::string, 14> crystals = {}) {
    MoveStart start("MoveStartMove");
    ASSERT_TRUE(MoveLoadTargets(targets, crystals));
    (void)MoveStartMove(start, 0);  // the tests check how it started
  }
  static void FlipKind(short scaler, short kind, float position) {
    Tables().ScalerTable[scaler].ScalerCrystalFlipFlag = kind;
    Tables().ScalerTable[scaler].ScalerCrystalFlipPosition = position;
  }
  bool MoveFlagShowsRunning() const { return !RealtimeProcessFlagsGet(2, 0); }

  StatusRecorder status;
};

TEST_F(MoveTest, CrystalFlipThenMoveThenBacklashRunsTheStatesInOrder) {
  Ini().SpecBacklashFlag = true;
  tavrin::Run().DebugMode = true;
  // Above the flip position 50 it first moves there, then comes up to 60 and takes up the
  // backlash from above.
  FlipKind(2, 4, 50);
  Place(kSpec1, 80);
  auto targets = Present();
  targets[kSpec1] = 60;
  std::array<std::string, 14> crystals{};
  crystals[kSpec1] = "PET";
  Go(targets, crystals);
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(tavrin::Run().MoveRunning);
  EXPECT_TRUE(MoveFlagShowsRunning());

  std::vector<short> states;
  std::vector<float> demoTargets;
  while (tavrin::Run().MoveRunning && states.size() < 500) {
    RealTimeTimerPositionCount();
    const short s = MoveTable().MoveState[kSpec1];
    if (states.empty() || states.back() != s) {
      states.push_back(s);
      demoTargets.push_back(Demo().DemoTarget[kSpec1]);
    }
  }
  EXPECT_EQ(states, (std::vector<short>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(demoTargets[0], 50.0f);
  EXPECT_TRUE(Logged("Performing backlash on motor  1 at  60"));
  // The status window named the states of the active motor only, and closed at the end.
  EXPECT_EQ(status.events.front(), "show");
  EXPECT_EQ(status.events[1], " 1 Wait Move Crystal Flip, ");
  EXPECT_NE(std::find(status.events.begin(), status.events.end(), " 1 Wait Move Motor, "),
            status.events.end());
  EXPECT_EQ(status.events.back(), "hide");
  // The end: crystal and position in place, one bell, flags back, positions saved.
  EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "PET");
  EXPECT_NEAR(Position(kSpec1), 60.0f, 0.01f);
  EXPECT_FALSE(RealTime().MotorNoLimitCheck[kSpec1]);
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_FALSE(MoveFlagShowsRunning());
  EXPECT_TRUE(std::filesystem::exists(dir.File("KALVORAN.COR")));
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines()[0];
}

// A run-time error while a move starts or ends is shown once under that procedure and leaves
// nothing looking as if a move runs: the status window closed, the move released for the suite.
TEST_F(MoveTest, ARunTimeErrorWhileAMoveStartsOrEndsLeavesNothingRunning) {
  struct Case {
    const char* failing;
    const char* message;
  } cases[] = {{"show", "MoveStartMove: Status window gone"},
               {"hide", "MoveStop: Status window gone"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ui.messages.clear();
    status.events.clear();
    status.failOnce = c.failing;
    auto targets = Present();
    targets[kX] = Position(kX) + 100;
    Go(targets);
    // A move that started is ended at once, as the window's Escape does.
    if (tavrin::Run().MoveRunning) {
      EXPECT_FALSE(MoveStop());
    }
    EXPECT_FALSE(tavrin::Run().MoveRunning);
    EXPECT_FALSE(tavrin::Run().MoveInProgress);
    EXPECT_FALSE(MoveFlagShowsRunning());
    EXPECT_FALSE(status.shown);
    ASSERT_FALSE(status.events.empty());
    EXPECT_EQ(status.events.back(), "hide");
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{c.message});
  }
}

TEST_F(MoveTest, FlipTargetFollowsTheFlipKind) {
  struct Case {
    short kind;
    float standing, flipTarget;
  } cases[] = {{1, 80, 80}, {2, 120, 100}, {3, 80, 100}, {3, 120, 120}, {4, 120, 100}, {4, 80, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.standing);
    FlipKind(2, c.kind, 100);
    Tables().MotorTable[kSpec1].MotorCrystal = "LIF";
    Place(kSpec1, c.standing);
    auto targets = Present();
    std::array<std::string, 14> crystals{};
    crystals[kSpec1] = "PET";
    Go(targets, crystals);
    RealTimeTimerPositionCount();
    EXPECT_EQ(Demo().DemoTarget[kSpec1], c.flipTarget);
    RunMove();
    EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "PET");
  }
}

TEST_F(MoveTest, PauseHoldsTheMoveAndCancelStopsItWithoutTheFinishedBell) {
  Ini().DefaultBlankBeamFlag = false;
  auto targets = Present();
  targets[kX] = 900;
  Go(targets);
  EXPECT_FALSE(tavrin::Run().BeamOn) << "the cup goes in before the stage moves";
  RealTimeTimerPositionCount();
  RealTimeTimerPositionCount();
  const float before = Position(kX);
  ASSERT_GT(before, 0.0f);

  tavrin::Run().MovePaused = true;  // the status window's Pause
  for (int i = 0; i < 5; ++i) RealTimeTimerPositionCount();
  EXPECT_EQ(Position(kX), before);
  EXPECT_TRUE(tavrin::Run().MoveRunning);

  tavrin::Run().MovePaused = false;
  tavrin::Run().UserAbort = true;  // the status window's Cancel
  RealTimeTimerPositionCount();
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  EXPECT_FALSE(tavrin::Run().UserAbort);
  EXPECT_LT(Position(kX), 900.0f);
  EXPECT_EQ(status.events.back(), "hide");
  EXPECT_EQ(ui.beeps, 0) << "a cancelled move is not announced as finished";
  EXPECT_FALSE(MoveFlagShowsRunning());
  // The cup is restored after the operator says the beam may be unblanked.
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"RealTimeFaradayDefault: Click OK or hit <enter> when ready "
                                     "to unblank beam"});
  EXPECT_TRUE(tavrin::Run().BeamOn);
}

TEST_F(MoveTest, AFailureInEveryStateBlanksTheBeamBeforeItsMessageAndStopsTheMove) {
  const InstrumentInterface faulty = FaultyInstrument();
  ReplaceInstrument(&faulty);
  // State 0 stands for a crystal change on a spectrometer that cannot flip.
  for (short failState : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(testing::Message() << "failure in state " << failState);
    failInState = failState;
    FlipKind(2, failState == 0 ? 0 : 2, 100);
    Tables().MotorTable[kSpec1].MotorCrystal = "LIF";
    Place(kSpec1, 50);
    ASSERT_TRUE(RealTimeFaraday(FaradayMode::Remove));
    ASSERT_TRUE(tavrin::Run().BeamOn);
    ui.messages.clear();
    ui.beamOnAtMessage.clear();
    ui.beeps = 0;
    auto targets = Present();
    targets[kSpec1] = 70;
    std::array<std::string, 14> crystals{};
    crystals[kSpec1] = "PET";
    Go(targets, crystals);
    RunMove();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.beamOnAtMessage[0]);
    EXPECT_FALSE(tavrin::Run().BeamOn) << "the beam stays blanked after the failure";
    EXPECT_FALSE(status.shown);
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_FALSE(MoveFlagShowsRunning());
    if (failState == 0) {
      EXPECT_EQ(ui.MessageLines()[0],
                "MoveDoMotorCrystal: Crystal flipping is not available on spectrometer  1. "
                "Please flip the crystal manually, update the current crystal positions and try "
                "again.");
    }
  }
}

TEST_F(MoveTest, GoWithNothingChangedEndsWithOneBellAndNoCupAction) {
  ASSERT_TRUE(RealTimeFaraday(FaradayMode::Remove));
  const int messagesBefore = static_cast<int>(ui.messages.size());
  Go(Present());
  EXPECT_TRUE(tavrin::Run().BeamOn) << "no Faraday cup action";
  EXPECT_LE(RunMove(), 2);
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_TRUE(tavrin::Run().BeamOn);
  EXPECT_EQ(static_cast<int>(ui.messages.size()), messagesBefore);
}

TEST_F(MoveTest, StageMoveEndsWithTheCupByDefaultBlankBeamFlag) {
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank ? "DefaultBlankBeamFlag on" : "off");
    Ini().DefaultBlankBeamFlag = blank;
    ASSERT_TRUE(RealTimeFaraday(FaradayMode::Remove));
    ui.messages.clear();
    auto targets = Present();
    targets[kY] = Position(kY) + 100;
    Go(targets);
    EXPECT_FALSE(tavrin::Run().BeamOn);
    RunMove();
    EXPECT_NEAR(Position(kY), targets[kY], 0.01f);
    EXPECT_EQ(tavrin::Run().BeamOn, !blank);
    EXPECT_EQ(ui.messages.size(), blank ? 0u : 1u);
    if (!blank) {
      EXPECT_EQ(ui.messages[0].text, "Click OK or hit <enter> when ready to unblank beam");
    }
  }
}

TEST_F(MoveTest, TypedTargetsMarkTheMotorsThatMove) {
  struct Case {
    const char* what;
    bool allStage;
    short motor;
    float typed;
    std::vector<short> marked;
    float wTarget;
  } cases[] = {
      {"W 2.6 becomes 3", false, kW, 2.6f, {kW}, 3.0f},
      {"a relative difference below 0.00001 is no move", false, kX, 500.001f, {}, 1.0f},
      {"combined stage hardware marks X with Y", true, kY, 10.0f, {kX, kY}, 1.0f},
      {"without it Y moves alone", false, kY, 10.0f, {kY}, 1.0f},
  };
  Place(kX, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ini().MoveAllStageMotorsHardwarePresent = c.allStage;
    auto targets = Present();
    targets[c.motor] = c.typed;
    ASSERT_TRUE(MoveLoadTargets(targets, {}));
    std::vector<short> marked;
    for (short m = 1; m <= kW; ++m)
      if (MoveTable().MoveFlag[m]) marked.push_back(m);
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(MoveTable().MoveTarget[kW], c.wTarget);
    EXPECT_EQ(MoveIsStageMotion(), !c.marked.empty());
  }
}

TEST_F(MoveTest, ParkingTheStageLeavesWWhereItIs) {
  for (short m = 1; m <= kW; ++m) Tables().MotorTable[m].MotorParkPosition = 2;
  Place(kX, 30);
  Place(kY, 40);
  Place(kW, 3);
  // The position timer runs while the park waits.
  ui.onEvents = [] { RealTimeTimerPositionCount(); };
  EXPECT_TRUE(MoveParkMotors(2));
  ui.onEvents = nullptr;
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  EXPECT_NEAR(Position(kX), 2.0f, 0.01f);
  EXPECT_NEAR(Position(kY), 2.0f, 0.01f);
  EXPECT_EQ(Position(kW), 3.0f);
  EXPECT_EQ(Position(kSpec1), 0.0f) << "spectrometers stay";
}

TEST_F(MoveTest, RelativeMovesStayInsideTheSoftwareLimitsUnlessCheckingIsOff) {
  for (bool unchecked : {false, true}) {
    SCOPED_TRACE(unchecked ? "NoMotorPositionLimitsChecking" : "limits checked");
    Ini().NoMotorPositionLimitsChecking = unchecked;
    ui.messages.clear();
    ASSERT_TRUE(RealTimeFaraday(FaradayMode::Remove));
    Place(kZ, 95);
    EXPECT_EQ(MoveMotorIncrement(true, kZ, 10), unchecked);
    EXPECT_EQ(tavrin::Run().ErrorFlag, !unchecked);
    if (unchecked) {
      // Where checking is off, the limit switch of the stage stops it, 1 % of its travel of
      // 100 beyond the limit.
      EXPECT_NEAR(Position(kZ), 101.0f, 0.01f);
      EXPECT_TRUE(ui.messages.empty());
    } else {
      EXPECT_EQ(Position(kZ), 95.0f);
      EXPECT_EQ(Demo().DemoTarget[kZ], 95.0f);
      EXPECT_EQ(ui.MessageLines(),
                std::vector<std::string>{"RealTimeMoveMotor: Motor position  105 to move to is out "
                                         "of limits for motor Z (must be between  0 and  100)"});
      EXPECT_FALSE(tavrin::Run().BeamOn) << "the beam is blanked before the refusal";
    }
    EXPECT_FALSE(RealTime().MotorNoLimitCheck[kZ]);
  }
}

TEST_F(MoveTest, CrystalChangeTargetsOutsideTheLimitsAreRefusedBeforeAnythingMoves) {
  struct Case {
    const char* what;
    float target, flipPosition;
    const char* message;
  } cases[] = {
      {"final target above the limit", 500, 100,
       "MoveStartMove: Motor position  500 to move to is out of limits for motor Spec1 (must be "
       "between  0 and  125)"},
      {"final target too large for a single (1e40 typed)", std::numeric_limits<float>::infinity(),
       100,
       "MoveStartMove: Motor position  Inf to move to is out of limits for motor Spec1 (must be "
       "between  0 and  125)"},
      {"flip position above the limit", 60, 200,
       "MoveStartMove: Motor position  200 to move to is out of limits for motor Spec1 (must be "
       "between  0 and  125)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlipKind(2, 2, c.flipPosition);
    Tables().MotorTable[kSpec1].MotorCrystal = "LIF";
    Place(kSpec1, 50);
    ASSERT_TRUE(RealTimeFaraday(FaradayMode::Remove));
    ui.messages.clear();
    ui.beamOnAtMessage.clear();
    auto targets = Present();
    targets[kSpec1] = c.target;
    std::array<std::string, 14> crystals{};
    crystals[kSpec1] = "PET";
    Go(targets, crystals);
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    EXPECT_FALSE(tavrin::Run().MoveRunning);
    for (int i = 0; i < 5; ++i) RealTimeTimerPositionCount();
    EXPECT_EQ(Demo().DemoTarget[kSpec1], 50.0f) << "nothing moved";
    EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "LIF");
    ASSERT_EQ(ui.MessageLines(), std::vector<std::string>{c.message});
    EXPECT_FALSE(ui.beamOnAtMessage[0]);
  }
}

TEST_F(MoveTest, FreeClearEndsTheRunningMoveWhateverTheTiming) {
  // With a tick inside its event rounds, without one, and answered inside a wait of the move's
  // own backlash step: afterwards nothing moves and no move runs.
  enum class When { NoTickInRounds, TickInRounds, InsideBacklashWait };
  for (When when : {When::NoTickInRounds, When::TickInRounds, When::InsideBacklashWait}) {
    SCOPED_TRACE(static_cast<int>(when));
    Ini().StageBacklashFlag = true;
    Ini().DefaultBlankBeamFlag = true;
    Place(kX, 100);
    ui.beeps = 0;
    auto targets = Present();
    targets[kX] = 800;
    Go(targets);
    ASSERT_TRUE(tavrin::Run().MoveRunning);
    bool answered = false;
    auto freeClear = [&] {
      answered = true;
      ui.answers.push_back(IDYES);
      (void)MoveFreeClear();  // the motors tell
    };
    if (when == When::InsideBacklashWait) {
      // The backlash step waits for the motor; Free/Clear is answered during that wait.
      ui.onEvents = [&] {
        if (!answered && MoveTable().MoveState[kX] == 6) freeClear();
      };
      for (int i = 0; i < 200 && !answered; ++i) RealTimeTimerPositionCount();
      ASSERT_TRUE(answered);
    } else {
      RealTimeTimerPositionCount();
      RealTimeTimerPositionCount();
      ui.onEvents = [&] {
        if (when == When::TickInRounds) RealTimeTimerPositionCount();
      };
      freeClear();
    }
    ui.onEvents = nullptr;
    EXPECT_FALSE(tavrin::Run().MoveRunning);
    const float stopped = Position(kX);
    for (int i = 0; i < 30; ++i) RealTimeTimerPositionCount();
    EXPECT_EQ(Position(kX), stopped) << "the stopped motor stays where it stopped";
    EXPECT_FALSE(tavrin::Run().MoveRunning);
    EXPECT_EQ(ui.beeps, 0) << "a stopped move is not announced as finished";
    EXPECT_FALSE(MoveFlagShowsRunning());
  }
}

TEST_F(MoveTest, ParkIsRefusedWhileAMoveRunsAndTheCrystalChangeGoesOn) {
  FlipKind(2, 2, 100);
  Tables().MotorTable[kSpec1].MotorCrystal = "LIF";
  Place(kSpec1, 50);
  auto targets = Present();
  targets[kSpec1] = 70;
  std::array<std::string, 14> crystals{};
  crystals[kSpec1] = "PET";
  Go(targets, crystals);
  RealTimeTimerPositionCount();
  const MoveTableState before = MoveTable();
  ui.messages.clear();
  EXPECT_FALSE(MoveParkMotors(1));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{std::string("MoveParkMotors: ") + kMoveBusyText});
  EXPECT_EQ(MoveTable().MoveTarget, before.MoveTarget);
  EXPECT_EQ(MoveTable().MoveState, before.MoveState);
  RunMove();
  EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "PET");
  EXPECT_NEAR(Position(kSpec1), 70.0f, 0.01f);
}

TEST_F(MoveTest, EscapeWithoutAMoveLeavesTheCupAlone) {
  Ini().DefaultBlankBeamFlag = false;
  auto targets = Present();
  targets[kY] = Position(kY) + 100;
  Go(targets);
  RunMove();
  ASSERT_TRUE(tavrin::Run().BeamOn) << "the stage move ended with the cup out";
  ASSERT_TRUE(RealTimeFaraday(FaradayMode::Insert));  // the operator puts the cup back in
  ui.messages.clear();
  tavrin::Run().UserAbort = true;  // Escape in the move window, no move running
  RealTimeTimerPositionCount();
  EXPECT_FALSE(tavrin::Run().BeamOn) << "the cup stays in";
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  EXPECT_FALSE(tavrin::Run().UserAbort);
}

// A window with move controls that records what it is told to show.
class ControlsRecorder : public MoveControlsPort {
 public:
  std::string caption;
  bool movesAllowed = true;
  void ApplyMoveEnables(const MoveEnables& e) override { movesAllowed = e.MovesAllowed; }
  void ShowFaradayButton(const std::string& text, bool) override { caption = text; }
};

TEST_F(MoveTest, AStopDuringTheCupWaitEndsTheStartNothingMovesAndTheBeamStateFollowsTheCup) {
  // Free/Clear answered Yes, the scripting interface's stop and Escape, each arriving on the
  // first event round of the cup's wait before a stage move.
  enum class Stop { FreeClear, StopAll, Escape };
  for (Stop stop : {Stop::FreeClear, Stop::StopAll, Stop::Escape}) {
    SCOPED_TRACE(static_cast<int>(stop));
    ControlsRecorder window;
    RegisterMoveControls(&window);
    Ini().FaradayWaitInTime = 0.3f;
    ASSERT_TRUE(RealTimeFaraday(FaradayMode::Remove));  // the beam on before the move
    ASSERT_TRUE(MoveUpdateFaraday());
    ASSERT_EQ(window.caption, "Insert Faraday");
    Place(kX, 100);
    const unsigned ends = MoveTable().MoveEndCount;
    bool sent = false, allowedMeanwhile = true;
    ui.onEvents = [&] {
      if (sent || !ui.busy) return;  // the busy pointer shows the cup's wait
      sent = true;
      allowedMeanwhile = window.movesAllowed;
      if (stop == Stop::FreeClear) {
        ui.answers.push_back(IDYES);
        (void)MoveFreeClear();  // what follows tells
      } else if (stop == Stop::StopAll) {
        (void)MoveStopAll();
      } else {
        tavrin::Run().UserAbort = true;
      }
    };
    auto targets = Present();
    targets[kX] = 800;
    Go(targets);
    ui.onEvents = nullptr;
    ASSERT_TRUE(sent);
    EXPECT_FALSE(allowedMeanwhile) << "the windows allowed moves while one was starting";
    EXPECT_FALSE(tavrin::Run().MoveRunning);
    EXPECT_FALSE(tavrin::Run().MoveStarting);
    for (int i = 0; i < 20; ++i) RealTimeTimerPositionCount();
    EXPECT_EQ(Demo().DemoTarget[kX], 100.0f) << "X was sent on its way after the stop";
    EXPECT_EQ(Position(kX), 100.0f);
    EXPECT_EQ(MoveTable().MoveEndCount, ends + 1);
    EXPECT_EQ(MoveTable().MoveLastEnd,
              stop == Stop::Escape ? MoveEnd::Cancelled : MoveEnd::Stopped);
    EXPECT_TRUE(Logged("Move started: stopped before the move started")) << LogText();
    // The cup went in before the stop: flags, BeamOn and the caption say so.
    EXPECT_FALSE(tavrin::Run().BeamOn);
    EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
    EXPECT_EQ(window.caption, "Remove Faraday");
    EXPECT_TRUE(window.movesAllowed);
    EXPECT_FALSE(MoveFlagShowsRunning());
    UnregisterMoveControls(&window);
  }
}

TEST_F(MoveTest, StartsThatArriveWhileAnotherStartsAreRefusedAndTheFirstRunsItsOwnTargets) {
  Ini().FaradayWaitInTime = 0.3f;
  Place(kX, 100);
  Place(kY, 100);
  bool tried = false;
  bool parked = true, again = true, jogged = true;
  ui.onEvents = [&] {
    if (tried || !ui.busy) return;
    tried = true;
    // The operator's Park, a second Go and a jog arrive while Go's cup goes in.
    parked = MoveParkMotors(2);
    MoveStart second("MoveStartMove");
    again = second.Held() || MoveStartMove(second, 0);
    jogged = MoveMotorIncrement(true, kY, 50);
  };
  auto targets = Present();
  targets[kX] = 800;
  Go(targets);
  ui.onEvents = nullptr;
  ASSERT_TRUE(tried);
  EXPECT_FALSE(parked);
  EXPECT_FALSE(again);
  EXPECT_FALSE(jogged);
  const std::string busy = std::string(": ") + kMoveBusyText;
  EXPECT_EQ(ui.MessageLines(),
            (std::vector<std::string>{"MoveParkMotors" + busy, "MoveStartMove" + busy,
                                      "MoveStartMove" + busy, "MoveMotorIncrement" + busy}));
  ASSERT_TRUE(tavrin::Run().MoveRunning) << "the first start was lost";
  RunMove();
  EXPECT_NEAR(Position(kX), 800.0f, 0.01f);
  EXPECT_EQ(Position(kY), 100.0f);
}

TEST_F(MoveTest, AStopWhileAJogReadsItsPositionKeepsTheMotorWhereItIs) {
  // The read before the jog's command lets events run once (the command pacing).
  Ini().CommandPacingInterval = 1;
  Place(kY, 300);
  bool stopped = false;
  ui.onEvents = [&] {
    if (stopped) return;
    stopped = true;
    (void)MoveStopAll();
  };
  EXPECT_FALSE(MoveMotorIncrement(true, kY, 50));
  ui.onEvents = nullptr;
  ASSERT_TRUE(stopped);
  for (int i = 0; i < 10; ++i) RealTimeTimerPositionCount();
  EXPECT_EQ(Demo().DemoTarget[kY], 300.0f);
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

}  // namespace
}  // namespace tavrin::test
