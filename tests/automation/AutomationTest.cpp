// The scripting interface's logic on the bundled demo instrument, without a bus: what is
// refused and how, what is logged, and how the end of a move and property changes are told.
// Expected positions come from the demo's files (MOTORS.DAT: X and Y 5000 to 75000, park at
// 70000) and peak positions worked out by hand (see the x-ray tests).

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/Automation.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "joystick/JoyForm.h"
#include "motion/Move.h"
#include "motion/windows/FormMOVE.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/FormSTATUSAUTO.h"
#include "shell/windows/LogTextEdit.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

constexpr short kX = 6;  // the demo's motors: Sp1..Sp5, then X, Y, Z

class AutomationLogic : public ::testing::Test {
 public:
  void SetUp() override {
    ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
    form.Activate();
    ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
    Demo().DemoNoise = false;
    form.TimerProcessTick();  // the first tick loads the move window, hidden
    move = form.findChild<FormMOVE*>("FormMOVE");
    ASSERT_NE(move, nullptr);
    automation = std::make_unique<Automation>();
    automation->PropertiesChanged = [this](const std::vector<std::string>& names) {
      changes.push_back(names);
    };
    automation->MoveFinished = [this](bool ok, const std::string& text) {
      finished.emplace_back(ok, text);
    };
    automation->Poll();
    ui.messages.clear();
  }
  void TearDown() override { automation.reset(); }

  // Position-timer ticks until the running move has ended (bounded).
  void TickUntilTheMoveEnds() {
    for (int i = 0; i < 400 && tavrin::Run().MoveRunning; ++i) RealTimeTimerPositionCount();
    ASSERT_FALSE(tavrin::Run().MoveRunning);
  }
  std::string LogText() {
    EXPECT_TRUE(IODumpLog());
    return form.TextLog()->toPlainText().toStdString();
  }
  static float Position(short m) { return Tables().MotorTable[m].MotorPosition; }

  ScriptedUi ui;
  TempProgramDir dir;
  FormMAIN form;
  FormMOVE* move = nullptr;
  std::unique_ptr<Automation> automation;
  std::vector<std::vector<std::string>> changes;
  std::vector<std::pair<bool, std::string>> finished;
};

struct Refusal {
  const char* what;
  std::function<void(AutomationLogic&)> before;
  std::function<AutomationReply(Automation&)> request;
  const char* error;
  const char* text;
};

std::function<AutomationReply(Automation&)> MoveX(float x) {
  return [x](Automation& a) { return a.MoveTo({{"X", x}}, "client :1.7"); };
}

const Refusal kRefusals[] = {
    {"not started", [](AutomationLogic& t) { t.automation->Ready = [] { return false; }; },
     MoveX(20000), kAutomationNotReadyError, "still starting"},
    {"stop before start-up", [](AutomationLogic& t) { t.automation->Ready = [] { return false; }; },
     [](Automation& a) { return a.Stop("client :1.7"); }, kAutomationNotReadyError,
     "still starting"},
    {"unknown motor", nullptr,
     [](Automation& a) {
       return a.MoveTo({{"X", 20000}, {"Q", 1}}, "client :1.7");
     },
     kAutomationUnknownMotorError, "There is no motor Q"},
    {"motor names in any case", nullptr,
     [](Automation& a) {
       return a.MoveTo({{"x", 4999}}, "client :1.7");
     },
     kAutomationOutOfLimitsError, "out of limits for motor X"},
    {"below the low limit", nullptr, MoveX(4999.5f), kAutomationOutOfLimitsError,
     "out of limits for motor X"},
    {"above the high limit", nullptr, MoveX(75000.5f), kAutomationOutOfLimitsError,
     "out of limits for motor X"},
    {"not a number", nullptr, MoveX(NAN), kAutomationOutOfLimitsError, "out of limits"},
    {"beyond single precision", nullptr,
     [](Automation& a) {
       return a.MoveTo({{"Y", 1e300}}, "client :1.7");
     },
     kAutomationOutOfLimitsError, "out of limits for motor Y"},
    {"nothing named", nullptr, [](Automation& a) { return a.MoveTo({}, "client :1.7"); },
     kAutomationInvalidArgsError, "No motor"},
    {"x-ray on a stage motor", nullptr,
     [](Automation& a) { return a.MoveToXray("X", "Si", "ka", "", "client :1.7"); },
     kAutomationUnknownMotorError, "no tunable spectrometer X"},
    {"unknown element", nullptr,
     [](Automation& a) { return a.MoveToXray("Sp1", "Xx", "ka", "", "client :1.7"); },
     kAutomationNoXrayDataError, "Xx"},
    {"unknown line", nullptr,
     [](Automation& a) { return a.MoveToXray("Sp1", "Si", "qq", "", "client :1.7"); },
     kAutomationNoXrayDataError, "qq"},
    {"crystal not on the spectrometer", nullptr,
     [](Automation& a) { return a.MoveToXray("Sp2", "Fe", "ka", "TAP", "client :1.7"); },
     kAutomationInvalidArgsError, "not on spectrometer Sp2"},
    {"park group", nullptr, [](Automation& a) { return a.Park("Stage", "client :1.7"); },
     kAutomationInvalidArgsError, "\"Stage\""},
    {"position row 0", nullptr, [](Automation& a) { return a.GoToPosition(0, 1, "client :1.7"); },
     kAutomationInvalidArgsError, "from 1"},
    {"position number beyond a short", nullptr,
     [](Automation& a) { return a.GoToPosition(1, 40000, "client :1.7"); },
     kAutomationInvalidArgsError, "from 1"},
    {"stored position missing", nullptr,
     [](Automation& a) { return a.GoToPosition(1, 999, "client :1.7"); },
     kAutomationInvalidArgsError, "No position data was found for grid row"},
    {"a move runs",
     [](AutomationLogic& t) {
       ASSERT_TRUE(t.automation->MoveTo({{"X", 30000}}, "a").Accepted());
     },
     MoveX(20000), kAutomationBusyError, kMoveBusyText},
    {"the stick is held",
     [](AutomationLogic&) {
       JoyFormJoystickMove(0, 0, 0);  // the first event takes the centre
       JoyFormJoystickMove(20000, 0, 0);
     },
     MoveX(20000), kAutomationBusyError, "joystick"},
    {"targets typed in the move window",
     [](AutomationLogic& t) {
       t.move->show();
       auto* box = t.move->findChild<QLineEdit*>("TextStageTargetPos(0)");
       box->selectAll();
       for (QChar c : QString("12345")) {
         QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
         QApplication::sendEvent(box, &press);
       }
     },
     [](Automation& a) { return a.Park("stage", "client :1.7"); }, kAutomationBusyError,
     "typed targets"},
};

class AutomationRefusal : public AutomationLogic, public ::testing::WithParamInterface<int> {};

TEST_P(AutomationRefusal, NamesItsErrorIsLoggedAndShowsNoMessageBox) {
  const Refusal& c = kRefusals[GetParam()];
  SCOPED_TRACE(c.what);
  if (c.before) c.before(*this);
  const bool runningBefore = tavrin::Run().MoveRunning;
  ui.messages.clear();
  const AutomationReply reply = c.request(*automation);
  EXPECT_EQ(reply.Error, c.error);
  EXPECT_NE(reply.Message.find(c.text), std::string::npos) << reply.Message;
  // Refused: no box for the operator to close, no move started by the request.
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  EXPECT_EQ(tavrin::Run().MoveRunning, runningBefore);
  const std::string log = LogText();
  EXPECT_NE(log.find("asked by client :1.7"), std::string::npos) << log;
  EXPECT_NE(log.find("refused: " + reply.Message), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, AutomationRefusal,
                         ::testing::Range(0, static_cast<int>(std::size(kRefusals))));

TEST_F(AutomationLogic, AnAcceptedMoveIsLoggedWithItsClientAndRunsThroughTheStatusWindow) {
  const AutomationReply reply =
      automation->MoveTo({{"X", 20000}, {"Y", 30000}}, ":1.9 (process 42)");
  ASSERT_TRUE(reply.Accepted()) << reply.Message;
  EXPECT_TRUE(tavrin::Run().MoveRunning);
  EXPECT_TRUE(form.StatusWindow()->isVisible());
  EXPECT_NE(LogText().find("Automation: MoveTo X 20000, Y 30000 asked by :1.9 (process 42)"),
            std::string::npos);
  // Only the named motors are flagged.
  const MoveTableState& t = MoveTable();
  for (short m = 1; m <= 8; ++m) EXPECT_EQ(t.MoveFlag[m], m == kX || m == kX + 1) << m;
  TickUntilTheMoveEnds();
  EXPECT_NEAR(Position(kX), 20000.0f, 2.0f);
  EXPECT_NEAR(Position(kX + 1), 30000.0f, 3.0f);
}

struct MoveEnding {
  const char* how;
  std::function<void(AutomationLogic&)> end;
  bool succeeded;
  const char* message;
};

const MoveEnding kEndings[] = {
    {"all steps done", [](AutomationLogic& t) { t.TickUntilTheMoveEnds(); }, true,
     "The move has ended."},
    {"Cancel in the status window",
     [](AutomationLogic& t) {
       RealTimeTimerPositionCount();
       t.form.StatusWindow()->ClickCancel();
       RealTimeTimerPositionCount();
     },
     false, "The move was cancelled."},
    {"Stop over the bus",
     [](AutomationLogic& t) {
       RealTimeTimerPositionCount();
       ASSERT_TRUE(t.automation->Stop("client").Accepted());
     },
     false, "The move was stopped."},
    {"Free/Clear answered Yes",
     [](AutomationLogic& t) {
       RealTimeTimerPositionCount();
       t.ui.answers.push_back(IDYES);
       EXPECT_TRUE(MoveFreeClear());
     },
     false, "The move was stopped."},
    {"a failure of the instrument",
     [](AutomationLogic& t) {
       // The demo reads no position of a motor without a travel time.
       Demo().DemoTravelTime[kX] = 0.0f;
       t.TickUntilTheMoveEnds();
     },
     false, "The move failed. Demo interface is not initialized yet"},
};

class AutomationMoveEnd : public AutomationLogic, public ::testing::WithParamInterface<int> {};

TEST_P(AutomationMoveEnd, IsToldWithHowTheMoveEnded) {
  const MoveEnding& c = kEndings[GetParam()];
  SCOPED_TRACE(c.how);
  ASSERT_TRUE(automation->MoveTo({{"X", 60000}}, "client").Accepted());
  c.end(*this);
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  RealTimeTimerPositionCount();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], std::make_pair(c.succeeded, std::string(c.message)));
  // MoveRunning went true, then false, each told once.
  int running = 0;
  for (const auto& names : changes)
    running += static_cast<int>(std::count(names.begin(), names.end(), "MoveRunning"));
  EXPECT_EQ(running, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutomationMoveEnd,
                         ::testing::Range(0, static_cast<int>(std::size(kEndings))));

TEST_F(AutomationLogic, PositionsAreToldWhenATickReadsThemChangedAndOnlyThen) {
  auto told = [this] {
    int n = 0;
    for (const auto& names : changes)
      n += static_cast<int>(std::count(names.begin(), names.end(), "Positions"));
    return n;
  };
  for (int i = 0; i < 3; ++i) RealTimeTimerPositionCount();
  EXPECT_EQ(told(), 0);
  ASSERT_TRUE(automation->MoveTo({{"X", 45000}}, "client").Accepted());
  // Each tick of the move tells the positions once when it has read them changed, else not.
  int moved = 0;
  for (int i = 0; i < 8; ++i) {
    const float before = Position(kX);
    const int toldBefore = told();
    RealTimeTimerPositionCount();
    const bool changed = Position(kX) != before;
    moved += changed;
    EXPECT_EQ(told() - toldBefore, changed ? 1 : 0) << "tick " << i;
    // What the property gives is what this tick read.
    EXPECT_EQ(automation->State().Positions[kX - 1], static_cast<double>(Position(kX)));
  }
  EXPECT_GE(moved, 3);
}

TEST_F(AutomationLogic, MoveToXrayAnswersTheHandWorkedPeakAndChangesCrystalAsGoWould) {
  // Si Ka on TAP (Sp1 has TAP in place): 27745.6; U Ma on PET: 44735.8 (Sp4 holds TAP, PET is
  // its second crystal, flipped at 50000).
  AutomationReply si = automation->MoveToXray("sp1", "Si", "ka", "", "client");
  ASSERT_TRUE(si.Accepted()) << si.Message;
  EXPECT_NEAR(si.Target, 27745.6, 3.0);
  EXPECT_EQ(MoveTable().MoveCrystal[1], "TAP");
  TickUntilTheMoveEnds();
  AutomationReply u = automation->MoveToXray("Sp4", "U", "ma", "pet", "client");
  ASSERT_TRUE(u.Accepted()) << u.Message;
  EXPECT_NEAR(u.Target, 44735.8, 4.5);
  EXPECT_EQ(MoveTable().MoveCrystal[4], "PET");
  TickUntilTheMoveEnds();
  EXPECT_EQ(Tables().MotorTable[4].MotorCrystal, "PET");
  EXPECT_NEAR(Position(4), 44735.8f, 4.5f);
  EXPECT_EQ(finished.back(), std::make_pair(true, std::string("The move has ended.")));
}

TEST_F(AutomationLogic, ParkAndStoredPositionsStartWithoutWaitingForTheMove) {
  ASSERT_TRUE(automation->Park("stage", "client").Accepted());
  EXPECT_TRUE(tavrin::Run().MoveRunning);  // returned at the start, not the end
  TickUntilTheMoveEnds();
  EXPECT_NEAR(Position(kX), 70000.0f, 7.0f);
  EXPECT_NEAR(Position(kX + 1), 70000.0f, 7.0f);
  // Sample row 1, position 2 of the demo's POSITION.MDB: X 12035.4, Y 11936.
  ASSERT_TRUE(automation->GoToPosition(1, 2, "client").Accepted());
  EXPECT_TRUE(tavrin::Run().MoveRunning);
  TickUntilTheMoveEnds();
  EXPECT_NEAR(Position(kX), 12035.4f, 2.0f);
  EXPECT_NEAR(Position(kX + 1), 11936.0f, 2.0f);
}

}  // namespace
}  // namespace tavrin::test
