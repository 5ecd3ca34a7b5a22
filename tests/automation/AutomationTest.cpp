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

// Tests the scripting interface against the demo instrument running inside one FormMAIN built in a
// temporary program directory. The fixture starts the main window, ticks once so the move window
// exists, and attaches an Automation whose two callbacks record every list of changed property
// names and every move-finished report. Refusals and move endings are tables of cases, each run as
// its own parameterized test by index. The other tests drive moves with position-timer ticks and
// then read positions, the move table, the log window and the recorded callbacks.
constexpr short kX = 6;  // the demo's motors: Sp1..Sp5, then X, Y, Z

class AutomationLogic : public ::testing::Test {
 public:
  // ResetProgramState comes first so the executable directory set next points start-up at this
  // test's copy of the demo. Activate must raise no message box; on failure the first scripted
  // message is printed.
  void SetUp() override {
    ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
    form.Activate();
    ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
    // Noise is switched off before any tick reads a position, so the tolerances in the tests below
    // hold.
    Demo().DemoNoise = false;
    form.TimerProcessTick();  // the first tick loads the move window, hidden
    // A fatal failure here makes gtest skip the test body, so tests may use move without a null
    // check.
    move = form.findChild<FormMOVE*>("FormMOVE");
    ASSERT_NE(move, nullptr);
    automation = std::make_unique<Automation>();
    // Each call's list is kept whole, so tests can count how often a name was told across calls.
    automation->PropertiesChanged = [this](const std::vector<std::string>& names) {
      changes.push_back(names);
    };
    automation->MoveFinished = [this](bool ok, const std::string& text) {
      finished.emplace_back(ok, text);
    };
    // One poll before any test runs, then start-up's scripted messages are dropped. The recorded
    // changes are kept.
    automation->Poll();
    ui.messages.clear();
  }
  // The Automation is released before the fixture's windows, so its callbacks run no more while
  // the form is torn down.
  void TearDown() override { automation.reset(); }

  // Position-timer ticks until the running move has ended (bounded).
  void TickUntilTheMoveEnds() {
    // The loop is capped at 400 ticks so a move that never ends fails the assertion instead of
    // hanging. An ASSERT here returns only from this helper.
    for (int i = 0; i < 400 && tavrin::Run().MoveRunning; ++i) RealTimeTimerPositionCount();
    ASSERT_FALSE(tavrin::Run().MoveRunning);
  }
  std::string LogText() {
    // The pending log lines are dumped into the log window first, and the dump must report success
    // before the window's text is read.
    EXPECT_TRUE(IODumpLog());
    return form.TextLog()->toPlainText().toStdString();
  }
  // m is a 1-based motor number, as with kX.
  static float Position(short m) { return Tables().MotorTable[m].MotorPosition; }

  // Members are built in declaration order, so the scripted UI and the temporary directory exist
  // before FormMAIN is constructed.
  ScriptedUi ui;
  TempProgramDir dir;
  FormMAIN form;
  FormMOVE* move = nullptr;
  std::unique_ptr<Automation> automation;
  // One entry for each PropertiesChanged call.
  std::vector<std::vector<std::string>> changes;
  std::vector<std::pair<bool, std::string>> finished;
};

// One refused request: before is an optional setup step and may be null, error is the exact code,
// and text only has to occur somewhere in the reply's message.
struct Refusal {
  const char* what;
  std::function<void(AutomationLogic&)> before;
  std::function<AutomationReply(Automation&)> request;
  const char* error;
  const char* text;
};

// Every refusal goes through the client "client :1.7", which the test then looks for in the log.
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
       // 4999 lies one below X's low limit of 5000. The lower-case name still reaches motor X, as
       // the message names X.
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
       // 1e300 is past the largest float, about 3.4e38, and must be refused as out of limits for
       // Y.
       return a.MoveTo({{"Y", 1e300}}, "client :1.7");
     },
     kAutomationOutOfLimitsError, "out of limits for motor Y"},
    {"nothing named", nullptr, [](Automation& a) { return a.MoveTo({}, "client :1.7"); },
     kAutomationInvalidArgsError, "No motor"},
    // Names match without letter case or blanks around them: which of two names of one motor
    // would count is not left to chance.
    {"one motor in two letter cases", nullptr,
     [](Automation& a) {
       return a.MoveTo({{"X", 66000}, {"x", 67000}}, "client :1.7");
     },
     kAutomationInvalidArgsError, "Motor X is named twice (X and x)"},
    {"one motor with and without blanks", nullptr,
     [](Automation& a) {
       // The leading blank in " y" is dropped, so both entries name motor Y.
       return a.MoveTo({{" y", 66000}, {"Y", 67000}}, "client :1.7");
     },
     kAutomationInvalidArgsError, "Motor Y is named twice"},
    {"one name twice in a bus dictionary", nullptr,
     [](Automation& a) {
       // A list of entries, unlike a map, can carry one exact name twice; the message then shows
       // both spellings as "Z and Z".
       return a.MoveToEntries({{"Z", 100}, {"X", 20000}, {"Z", 200}}, "client :1.7");
     },
     kAutomationInvalidArgsError, "Motor Z is named twice (Z and Z)"},
    {"a name of no motor twice in a bus dictionary", nullptr,
     [](Automation& a) {
       // When the repeated name is no motor at all, the unknown motor is reported instead of the
       // repeat.
       return a.MoveToEntries({{"Q", 1}, {"Q", 2}}, "client :1.7");
     },
     kAutomationUnknownMotorError, "There is no motor Q"},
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
       // Client "a" starts a move that is never ticked, so it is still running when the request
       // under test arrives.
       ASSERT_TRUE(t.automation->MoveTo({{"X", 30000}}, "a").Accepted());
     },
     MoveX(20000), kAutomationBusyError, kMoveBusyText},
    {"the stick is held",
     [](AutomationLogic&) {
       JoyFormJoystickMove(0, 0, 0);  // the first event takes the centre
       // A deflection of 20000 on the first axis, measured from that centre, keeps the stick held.
       JoyFormJoystickMove(20000, 0, 0);
     },
     MoveX(20000), kAutomationBusyError, "joystick"},
    {"targets typed in the move window",
     [](AutomationLogic& t) {
       // The window is shown so the key events reach the line edit. Typing 12345 into the first
       // stage target leaves a typed target pending, which blocks Park.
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

// The parameter is an index into kRefusals.
class AutomationRefusal : public AutomationLogic, public ::testing::WithParamInterface<int> {};

TEST_P(AutomationRefusal, NamesItsErrorIsLoggedAndShowsNoMessageBox) {
  const Refusal& c = kRefusals[GetParam()];
  SCOPED_TRACE(c.what);
  if (c.before) c.before(*this);
  // "a move runs" starts with a move already running, so the check is that the request changed
  // nothing, not that no move runs.
  const bool runningBefore = tavrin::Run().MoveRunning;
  // Boxes raised by a setup step are dropped, so only the request's own boxes are counted.
  ui.messages.clear();
  const AutomationReply reply = c.request(*automation);
  EXPECT_EQ(reply.Error, c.error);
  EXPECT_NE(reply.Message.find(c.text), std::string::npos) << reply.Message;
  // Refused: no box for the operator to close, no move started by the request.
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  EXPECT_EQ(tavrin::Run().MoveRunning, runningBefore);
  const std::string log = LogText();
  // Both the request line, with its client, and the refusal line, with the reply's exact message,
  // must be in the log.
  EXPECT_NE(log.find("asked by client :1.7"), std::string::npos) << log;
  EXPECT_NE(log.find("refused: " + reply.Message), std::string::npos) << log;
}

// One test for each row of the table.
INSTANTIATE_TEST_SUITE_P(Cases, AutomationRefusal,
                         ::testing::Range(0, static_cast<int>(std::size(kRefusals))));

// 100 000 two-byte characters, and what of them is echoed: 64 characters and an ellipsis.
const std::string kLongText = [] {
  std::string text;
  // 100000 two-byte characters make 200000 bytes.
  for (int i = 0; i < 100000; ++i) text += "\xC3\xA9";
  return text;
}();
// 64 two-byte characters are 128 bytes followed by a three-byte ellipsis, so the shortening counts
// whole characters, not bytes.
const std::string kEchoed = [] {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "\xC3\xA9";
  return text + "\xE2\x80\xA6";
}();

// Unlike Refusal, message is the whole expected reply, compared exactly.
struct LongText {
  const char* what;
  std::function<AutomationReply(Automation&)> request;
  const char* error;
  std::string message;
};

TEST_F(AutomationLogic, LongTextsFromAClientAreEchoedShortenedInRefusalsAndLogLines) {
  const std::string& t = kLongText;
  const LongText cases[] = {
      {"motor name",
       [&](Automation& a) {
         // Each case puts the long text into a different field of a request.
         return a.MoveTo({{t, 1.0}}, "c");
       },
       kAutomationUnknownMotorError, "There is no motor " + kEchoed + " in MOTORS.DAT"},
      {"motor name twice",
       [&](Automation& a) {
         // A repeated unknown name is again reported as unknown, with its name shortened.
         return a.MoveToEntries({{t, 1}, {t, 2}}, "c");
       },
       kAutomationUnknownMotorError, "There is no motor " + kEchoed + " in MOTORS.DAT"},
      {"spectrometer", [&](Automation& a) { return a.MoveToXray(t, "Si", "ka", "", "c"); },
       kAutomationUnknownMotorError,
       "There is no tunable spectrometer " + kEchoed + " in MOTORS.DAT"},
      {"element", [&](Automation& a) { return a.MoveToXray("Sp1", t, "ka", "", "c"); },
       kAutomationNoXrayDataError, "Element " + kEchoed + " is not in the element table"},
      {"line", [&](Automation& a) { return a.MoveToXray("Sp1", "Si", t, "", "c"); },
       kAutomationNoXrayDataError, "X-ray line " + kEchoed + " is not a known line"},
      {"crystal", [&](Automation& a) { return a.MoveToXray("Sp1", "Si", "ka", t, "c"); },
       kAutomationInvalidArgsError, "Crystal " + kEchoed + " is not on spectrometer Sp1"},
      {"park group", [&](Automation& a) { return a.Park(t, "c"); }, kAutomationInvalidArgsError,
       "Park takes \"stage\" or \"spectrometers\", not \"" + kEchoed + "\"."},
      {"client name",
       [&](Automation& a) {
         // A long client name never appears in the reply; it only shows in the log, shortened.
         return a.MoveTo({{"Q", 1.0}}, t);
       },
       kAutomationUnknownMotorError, "There is no motor Q in MOTORS.DAT"},
  };
  for (const LongText& c : cases) {
    SCOPED_TRACE(c.what);
    // The log's length before the request, so only the growth it causes is measured.
    const std::size_t logBefore = LogText().size();
    const AutomationReply reply = c.request(*automation);
    EXPECT_EQ(reply.Error, c.error);
    EXPECT_EQ(reply.Message, c.message);
    // The request's line and its refusal's: a few hundred characters, not the text.
    const std::string log = LogText();
    // Measured in UTF-8 bytes: fewer than 1000, against the 200000 bytes of text.
    EXPECT_LT(log.size() - logBefore, 1000u);
    // The search starts at logBefore so only the new lines can match.
    EXPECT_NE(log.find(kEchoed, logBefore), std::string::npos);
  }
  // None of these refused requests may leave a move running.
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

TEST_F(AutomationLogic, AMoveToOfManyTargetsIsLoggedWithTheFirstFewCounted) {
  std::map<std::string, double> targets;
  // 1000 names, M1000 to M1999. Being all four digits, their map order is also numeric, so M1000
  // comes first.
  for (int i = 1000; i < 2000; ++i) targets["M" + std::to_string(i)] = i;
  const AutomationReply reply = automation->MoveTo(targets, "c");
  EXPECT_EQ(reply.Error, kAutomationUnknownMotorError);
  // The first unknown name, in map order, is the one reported.
  EXPECT_EQ(reply.Message, "There is no motor M1000 in MOTORS.DAT");
  // 14 listed (as many as there can be motors), 1000 - 14 counted.
  EXPECT_NE(LogText().find("Automation: MoveTo M1000 1000, M1001 1001, M1002 1002, M1003 1003, "
                           "M1004 1004, M1005 1005, M1006 1006, M1007 1007, M1008 1008, "
                           "M1009 1009, M1010 1010, M1011 1011, M1012 1012, M1013 1013, "
                           "and 986 more asked by c\n"),
            std::string::npos);
}

TEST_F(AutomationLogic, AnAcceptedMoveIsLoggedWithItsClientAndRunsThroughTheStatusWindow) {
  // The client string is logged exactly as given, process number included.
  const AutomationReply reply =
      automation->MoveTo({{"X", 20000}, {"Y", 30000}}, ":1.9 (process 42)");
  ASSERT_TRUE(reply.Accepted()) << reply.Message;
  EXPECT_TRUE(tavrin::Run().MoveRunning);
  // An accepted move opens the status window.
  EXPECT_TRUE(form.StatusWindow()->isVisible());
  EXPECT_NE(LogText().find("Automation: MoveTo X 20000, Y 30000 asked by :1.9 (process 42)"),
            std::string::npos);
  // Only the named motors are flagged.
  const MoveTableState& t = MoveTable();
  // Motor numbers 1 to 8: only 6 and 7, X and Y, may carry a move flag.
  for (short m = 1; m <= 8; ++m) EXPECT_EQ(t.MoveFlag[m], m == kX || m == kX + 1) << m;
  TickUntilTheMoveEnds();
  // Allowed deviations are 2 steps for X and 3 for Y.
  EXPECT_NEAR(Position(kX), 20000.0f, 2.0f);
  EXPECT_NEAR(Position(kX + 1), 30000.0f, 3.0f);
}

// One way a move can end: end brings it about, and succeeded and message are what MoveFinished
// must report.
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
       // The Cancel click falls between two position ticks of the running move.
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
       // Yes is queued for the question the scripted UI is asked during MoveFreeClear.
       t.ui.answers.push_back(IDYES);
       EXPECT_TRUE(MoveFreeClear());
     },
     false, "The move was stopped."},
    {"a failure of the instrument",
     [](AutomationLogic& t) {
       // The demo reads no position of a motor without a travel time.
       Demo().DemoTravelTime[kX] = 0.0f;
       // With X's travel time set to 0 the demo cannot read X, so the move ends as failed with the
       // demo's text.
       t.TickUntilTheMoveEnds();
     },
     false, "The move failed. Demo interface is not initialized yet"},
};

class AutomationMoveEnd : public AutomationLogic, public ::testing::WithParamInterface<int> {};

TEST_P(AutomationMoveEnd, IsToldWithHowTheMoveEnded) {
  const MoveEnding& c = kEndings[GetParam()];
  SCOPED_TRACE(c.how);
  // Every ending starts from the same move of X to 60000.
  ASSERT_TRUE(automation->MoveTo({{"X", 60000}}, "client").Accepted());
  c.end(*this);
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  // One more tick after the end must not report the end a second time.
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
  // Three ticks while nothing moves tell no positions.
  for (int i = 0; i < 3; ++i) RealTimeTimerPositionCount();
  EXPECT_EQ(told(), 0);
  ASSERT_TRUE(automation->MoveTo({{"X", 45000}}, "client").Accepted());
  // Each tick of the move tells the positions once when it has read them changed, else not.
  int moved = 0;
  // Eight ticks of the move towards 45000, each checked on its own.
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
  // At least 3 of the 8 ticks must have moved X.
  EXPECT_GE(moved, 3);
}

TEST_F(AutomationLogic, MoveToXrayAnswersTheHandWorkedPeakAndChangesCrystalAsGoWould) {
  // Si Ka on TAP (Sp1 has TAP in place): 27745.6; U Ma on PET: 44735.8 (Sp4 holds TAP, PET is
  // its second crystal, flipped at 50000).
  AutomationReply si = automation->MoveToXray("sp1", "Si", "ka", "", "client");
  ASSERT_TRUE(si.Accepted()) << si.Message;
  EXPECT_NEAR(si.Target, 27745.6, 3.0);
  // MoveCrystal is indexed by spectrometer number.
  EXPECT_EQ(MoveTable().MoveCrystal[1], "TAP");
  TickUntilTheMoveEnds();
  // "pet" names the PET crystal, which Sp4 only carries as its second crystal.
  AutomationReply u = automation->MoveToXray("Sp4", "U", "ma", "pet", "client");
  ASSERT_TRUE(u.Accepted()) << u.Message;
  EXPECT_NEAR(u.Target, 44735.8, 4.5);
  EXPECT_EQ(MoveTable().MoveCrystal[4], "PET");
  TickUntilTheMoveEnds();
  // After the move the motor table records PET as Sp4's crystal.
  EXPECT_EQ(Tables().MotorTable[4].MotorCrystal, "PET");
  EXPECT_NEAR(Position(4), 44735.8f, 4.5f);
  EXPECT_EQ(finished.back(), std::make_pair(true, std::string("The move has ended.")));
}

TEST_F(AutomationLogic, ParkAndStoredPositionsStartWithoutWaitingForTheMove) {
  // Park answers while the move is still running, which the next line checks.
  ASSERT_TRUE(automation->Park("stage", "client").Accepted());
  EXPECT_TRUE(tavrin::Run().MoveRunning);  // returned at the start, not the end
  TickUntilTheMoveEnds();
  // Both stage axes go to the demo's park position of 70000, within 7 steps.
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
