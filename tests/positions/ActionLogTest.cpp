// Every operator action that moves something, or stops it, leaves one line in the log with the
// time of day: what the operator did and where the motors go.

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <functional>
#include <string>

#include "joystick/JoyForm.h"
#include "joystick/JoystickPort.h"
#include "motion/Move.h"
#include "positions/PositionList.h"
#include "positions/StageMap.h"
#include "realtime/Instrument.h"
#include "realtime/RealTimeFixture.h"
#include "shell/IO.h"

namespace tavrin::test {
namespace {

// Starts a simulated real-time instrument with motors at known places and a fixed action-log
// clock, so tests can run an operator action and compare the log buffer with one expected line.
// SetUp gives each motor from 1 to kW a travel time of 0.1 and a park position of 2. It places
// Spec1 at 20, X at 30, Y at 40 and W at 3, and installs a clock that always answers 14:03:09. Its
// UI hook ticks the position timer on every event pump, so moves advance while the code under test
// waits. TearDown removes the hook, the clock and the instrument.
class ActionLogTest : public RealTimeTest {
 protected:
  void SetUp() override {
    RealTimeTest::SetUp();
    MoveTableReset();
    Ini().RealTimeInterval = 0.01f;
    Ini().FaradayCupPresent = true;
    Ini().DefaultBlankBeamFlag = true;  // no question when the stage move ends
    StartSimulation();
    for (short m = 1; m <= kW; ++m) Demo().DemoTravelTime[m] = 0.1f;
    tavrin::Run().RealTimeMode = true;
    for (short m = 1; m <= kW; ++m) Tables().MotorTable[m].MotorParkPosition = 2;
    Place(kSpec1, 20);
    Place(kX, 30);
    Place(kY, 40);
    Place(kW, 3);
    // 14:03:09 whatever the clock says.
    SetActionLogClock([] {
      std::tm t{};
      t.tm_hour = 14;
      t.tm_min = 3;
      t.tm_sec = 9;
      return t;
    });
    ui.onEvents = [] { RealTimeTimerPositionCount(); };
  }
  void TearDown() override {
    ui.onEvents = nullptr;
    SetActionLogClock(nullptr);
    ReplaceInstrument(nullptr);
  }
  // Ticks the timer until MoveRunning clears. The cap of 500 ticks keeps a move that never ends
  // from hanging the test.
  static void RunMove() {
    for (int i = 0; i < 500 && tavrin::Run().MoveRunning; ++i) RealTimeTimerPositionCount();
  }
};

TEST_F(ActionLogTest, EachMovingActionWritesOneTimedLine) {
  // what labels the trace, act performs the action with the fixture's ui, and line is the expected
  // entry without its "\r\n".
  struct Case {
    const char* what;
    std::function<void(RecordingUi&)> act;
    std::string line;
  } cases[] = {
      {"move window Go",
       [](RecordingUi&) {
         // The arrays are indexed by motor number. Every target starts at its motor's place, so
         // only Spec1 (to 60, crystal PET) and X (to 100.5) change, and only they appear in the
         // line.
         std::array<float, 14> targets{};
         for (short m = 1; m <= kW; ++m) targets[m] = Position(m);
         targets[kSpec1] = 60;
         targets[kX] = 100.5f;
         std::array<std::string, 14> crystals{};
         crystals[kSpec1] = "PET";
         MoveStart start("Go");
         EXPECT_TRUE(MoveLoadTargets(targets, crystals));
         EXPECT_TRUE(MoveStartMove(start, 0));
       },
       "14:03:09 Move started: Spec1 60 PET, X 100.5"},
      {"move window Go with every target where its motor stands",
       [](RecordingUi&) {
         // No target differs from where its motor stands, yet the start still writes exactly one
         // line.
         std::array<float, 14> targets{};
         for (short m = 1; m <= kW; ++m) targets[m] = Position(m);
         MoveStart start("Go");
         EXPECT_TRUE(MoveLoadTargets(targets, {}));
         EXPECT_TRUE(MoveStartMove(start, 0));
       },
       "14:03:09 Move started: nothing to move"},
      // Park positions 2; W stays.
      {"Park Stage", [](RecordingUi&) { EXPECT_TRUE(MoveParkMotors(2)); },
       "14:03:09 Park Stage: X 2, Y 2, Z 2"},
      // Spec2's travel starts at 20: a park at 2 would fail (and say so).
      {"Park Spectrometers",
       [](RecordingUi&) {
         Tables().MotorTable[kSpec2].MotorParkPosition = 25;
         EXPECT_TRUE(MoveParkMotors(1));
       },
       "14:03:09 Park Spectrometers: Spec1 2, Spec2 25"},
      {"stage map click", [](RecordingUi&) { EXPECT_TRUE(MoveStageMapMove(250.25f, 75)); },
       "14:03:09 Stage map click: X 250.25, Y 75"},
      {"position list Go",
       [](RecordingUi&) {
         PositionListModel model;
         PositionRecord record;
         record.X = 11;
         record.Y = 12.5f;
         record.Z = 13;
         record.W = 3;
         model.Positions = {{1, record}};
         model.GridRow = 1;
         EXPECT_TRUE(PositionGotoPosition2(model));
       },
       "14:03:09 Position list Go: X 11, Y 12.5, Z 13, W 3"},
      {"stop (Escape or Cancel during a move)",
       [](RecordingUi& scripted) {
         // Removing the hook keeps the move from advancing, so the 900 target for X leaves it
         // running. The log is cleared after the start so only the stop line is compared;
         // UserAbort plus one tick stops it.
         scripted.onEvents = nullptr;
         MoveStart start("Go");
         EXPECT_TRUE(MoveLoadCurrent());
         EXPECT_TRUE(MoveLoadMotor(kX, 900));
         EXPECT_TRUE(MoveStartMove(start, 0));
         tavrin::Log().LogBuffer.clear();
         tavrin::Run().UserAbort = true;
         RealTimeTimerPositionCount();
       },
       "14:03:09 Stop: the running move was stopped"},
      {"Free/Clear, confirmed",
       [](RecordingUi& scripted) {
         // Yes confirms; the No answer is covered by RefusedOrDeclinedActionsWriteNothing.
         scripted.answers.push_back(IDYES);
         EXPECT_TRUE(MoveFreeClear());
       },
       "14:03:09 Free/Clear: interface buffers cleared, every motor stopped and freed"},
      {"joystick mode change",
       [](RecordingUi&) {
         JoystickControlsDefault().Mode = {JoyModeKind::XYStage, 0};
         EXPECT_TRUE(JoyFormCheckDrivenMotors());  // the first look: no change of the operator's
         JoystickControlsDefault().Mode = {JoyModeKind::Spectrometer, 2};
         // Only this second call, which sees a real change of mode, writes the line.
         EXPECT_TRUE(JoyFormCheckDrivenMotors());
       },
       "14:03:09 Joystick mode: Spectrometer 2 (Spec2)"},
  };
  // The buffer is captured right after the action and before RunMove, so each line must be written
  // when the action starts, not when the move ends. The comparison also demands exactly one line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTableReset();
    Joy().JoyDrivenKnown = false;
    tavrin::Log().LogBuffer.clear();
    c.act(ui);
    const std::string logged = tavrin::Log().LogBuffer;
    RunMove();
    EXPECT_EQ(logged, c.line + "\r\n");
  }
}

TEST_F(ActionLogTest, RefusedOrDeclinedActionsWriteNothing) {
  tavrin::Log().LogBuffer.clear();
  // Free/Clear answered No.
  ui.answers.push_back(IDNO);
  EXPECT_TRUE(MoveFreeClear());
  EXPECT_EQ(tavrin::Log().LogBuffer, "");
  // A second start while a move runs is refused: only the first is logged.
  ui.onEvents = nullptr;
  MoveStart start("Go");
  EXPECT_TRUE(MoveLoadCurrent());
  EXPECT_TRUE(MoveLoadMotor(kX, 900));
  EXPECT_TRUE(MoveStartMove(start, 0));
  ASSERT_TRUE(tavrin::Run().MoveRunning);
  tavrin::Log().LogBuffer.clear();
  MoveStart second("Go");
  EXPECT_FALSE(second.Held());
  EXPECT_FALSE(MoveStartMove(second, 0));
  EXPECT_FALSE(MoveStageMapMove(10, 10));
  EXPECT_EQ(tavrin::Log().LogBuffer, "");
  // Lets the first move finish before TearDown.
  RunMove();
}

}  // namespace
}  // namespace tavrin::test
