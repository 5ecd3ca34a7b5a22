#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include <QCoreApplication>
#include <cmath>
#include <ctime>
#include <sstream>
#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickDevice.h"
#include "joystick/JoystickPort.h"
#include "motion/Move.h"
#include "realtime/Demo.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/Dialogs.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/RunState.h"
#include "shell/windows/FormABOUT.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/FormSTATUSAUTO.h"
#include "shell/windows/HelpWindow.h"
#include "shell/windows/LogTextEdit.h"
#include "shell/windows/QtUiServices.h"
#include "support/AccessibleNames.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ProgramEnded;
using tavrin::test::ScriptedUi;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
  }
  ScriptedUi ui;
  test::TempProgramDir dir;
};

TEST_F(MainWindowTest, HasTheControlsAndMenusOperatorsKnow) {
  FormMAIN form;
  EXPECT_EQ(form.windowTitle(), "Tavrin (Joystick Control for Stage and Spectrometers)");
  for (const char* name :
       {"LabelCurrentPositionLabels", "LabelRealTimePositions", "LabelCurrentCountLabels",
        "LabelRealTimeCounts", "LabelRealTimeCountTimes", "LabelX", "LabelY", "LabelZ", "LabelXPos",
        "LabelYPos"})
    EXPECT_NE(form.findChild<QLabel*>(name), nullptr) << name;
  for (const char* name :
       {"OptionXYMotor", "OptionStageMotor(3)", "OptionSpecMotor(5)", "OptionSpeed(2)"})
    EXPECT_NE(form.findChild<QRadioButton*>(name), nullptr) << name;
  struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"CommandMove", "Move"},
                 {"CommandReset", "Reset"},
                 {"CommandStandby", "Standby Off"},
                 {"CommandParkSpectrometers", "Park Spectrometers"},
                 {"CommandParkStage", "Park Stage"}};
  for (const auto& b : buttons) {
    auto* button = form.findChild<QPushButton*>(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->text(), b.caption);
  }
  EXPECT_NE(form.findChild<QCheckBox*>("CheckDisableJoystick"), nullptr);
  EXPECT_EQ(form.findChild<QAction*>("menuFileExit")->text(), "E&xit");
  EXPECT_EQ(form.findChild<QAction*>("menuHelpAbout")->text(), "&About TAVRIN");
  EXPECT_TRUE(form.TimerLogWindow()->isActive());  // from creation, 500 ms
  EXPECT_EQ(form.TimerLogWindow()->interval(), 500);
  EXPECT_FALSE(form.TimerPositionCount()->isActive());
  EXPECT_FALSE(form.TimerProcess()->isActive());
}

TEST_F(MainWindowTest, StartupRunsItsStepsOnceAndInOrder) {
  FormMAIN form;
  form.Activate();
  ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  std::vector<std::string> expected{"InitFiles",
                                    "InitINI",
                                    "StartupCheckInterfaceType",
                                    "InitData",
                                    "CheckInterfaceConfiguration",
                                    "RealTimeMode",
                                    "RecalbLoadCrystalMotorPositions",
                                    "ResetController",
                                    "RealTimeInitInterface",
                                    "RealTimeSetDefaultState",
                                    "RecalbConfirmCrystalMotorPositions",
                                    "RecalbSaveCrystalMotorPositions",
                                    "JoyFormUpdate",
                                    "JoyFormInitJoyStick"};
  EXPECT_EQ(form.StartupSteps(), expected);
  EXPECT_TRUE(tavrin::Run().RealTimeMode);
  EXPECT_TRUE(form.TimerPositionCount()->isActive());
  EXPECT_TRUE(form.TimerProcess()->isActive());
  EXPECT_EQ(form.TimerLogWindow()->interval(),
            FormMAIN::TimerMilliseconds(Ini().LogWindowInterval));
  EXPECT_FALSE(ui.busy);

  // The welcome lines reach the log window with the next flush.
  EXPECT_TRUE(IODumpLog());
  EXPECT_NE(form.TextLog()->toPlainText().indexOf("Welcome to TAVRIN"), -1);

  form.Activate();  // a later activation does not start again
  EXPECT_EQ(form.StartupSteps().size(), expected.size());
}

TEST_F(MainWindowTest, TimerIntervalsAreWholeMilliseconds) {
  EXPECT_EQ(FormMAIN::TimerMilliseconds(0.5f), 500);
  EXPECT_EQ(FormMAIN::TimerMilliseconds(0.2f), 200);
  EXPECT_EQ(FormMAIN::TimerMilliseconds(0.25f), 250);
  EXPECT_EQ(FormMAIN::TimerMilliseconds(0.7f), 700);
  EXPECT_EQ(FormMAIN::TimerMilliseconds(0.0015f), 1);
}

TEST_F(MainWindowTest, MissingReferenceFileEndsStartup) {
  dir.Remove("XFLUR.DAT");
  FormMAIN form;
  EXPECT_THROW(form.Activate(), ProgramEnded);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.MessageLines().back(),
            "InitCheckFiles: The " + dir.File("XFLUR.DAT") + " file was not found");
  EXPECT_FALSE(form.TimerPositionCount()->isActive());
}

TEST_F(MainWindowTest, ExitAsksAndNoKeepsEverythingRunning) {
  FormMAIN form;
  form.Activate();
  ui.answers = {IDNO};
  form.findChild<QAction*>("menuFileExit")->trigger();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Are you sure you want to close program Tavrin?");
  EXPECT_EQ(ui.messages[0].title, "JoyFormCloseJoyStick");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | MB_YESNO);
  EXPECT_TRUE(form.TimerPositionCount()->isActive());
  EXPECT_TRUE(form.TimerProcess()->isActive());
  EXPECT_TRUE(Joystick().Enabled());

  ui.answers = {IDYES};
  Ini().DefaultBlankBeamFlag = false;  // the cup comes out at exit
  EXPECT_TRUE(form.QueryUnload());
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 2));
  EXPECT_FALSE(form.TimerPositionCount()->isActive());
  EXPECT_FALSE(form.TimerProcess()->isActive());
  EXPECT_FALSE(form.TimerLogWindow()->isActive());
  EXPECT_FALSE(Joystick().Enabled());
}

// An exit in mid-move (also the shut-down on SIGTERM or SIGHUP, which runs the same steps) ends
// the move as a stop does before the save: the suite's other programs must not read process
// flag 2 as a move still running, and the file holds where the stage stopped.
TEST_F(MainWindowTest, AnExitInMidMoveStopsTheMoveBeforeTheSave) {
  FormMAIN form;
  form.Activate();
  ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  const short x = Ini().XMotor;
  const float start = Tables().MotorTable[x].MotorPosition;
  const float target = start < 40000 ? 70000 : 10000;
  MoveStart moveStart("MoveStartMove");
  ASSERT_TRUE(MoveLoadMotor(x, target));
  ASSERT_TRUE(MoveStartMove(moveStart, 0));
  // The simulated stage creeps a little at every tick.
  for (int tick = 0; tick < 100 && std::fabs(Demo().DemoTarget[x] - start) < 1; ++tick)
    RealTimeTimerPositionCount();
  RealTimeTimerPositionCount();
  ASSERT_TRUE(tavrin::Run().MoveRunning);
  ASSERT_TRUE(RealtimeProcessFlagsGet(2, 1));

  ui.answers = {IDYES};
  EXPECT_TRUE(form.QueryUnload());
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  EXPECT_TRUE(RealtimeProcessFlagsGet(2, 0));
  EXPECT_EQ(MoveTable().MoveLastEnd, MoveEnd::Stopped);
  // A stop leaves the simulated motor's target where it stood; the file's sixth line is X.
  const float stopped = Demo().DemoTarget[x];
  EXPECT_GT(std::fabs(stopped - start), 1.0f);
  EXPECT_GT(std::fabs(target - stopped), 1000.0f);
  std::istringstream cor(dir.Read("KALVORAN.COR"));
  std::string line;
  for (int i = 0; i < x; ++i) std::getline(cor, line);
  EXPECT_NEAR(std::stod(line), stopped, 0.01) << line;
  EXPECT_NE(Log().LogBuffer.find("Exit: the running move was stopped"), std::string::npos);
}

// A park button is on only while its motors exist, no move runs and the stick drives nothing:
// whichever of them is told last, the others still count.
TEST_F(MainWindowTest, AParkButtonNeedsItsMotorsNoMoveAndAFreeStick) {
  FormMAIN form;
  form.Activate();
  auto* specs = form.findChild<QPushButton*>("CommandParkSpectrometers");
  auto* stage = form.findChild<QPushButton*>("CommandParkStage");
  const auto enabled = [&] { return std::make_pair(specs->isEnabled(), stage->isEnabled()); };
  ASSERT_TRUE(MoveSetEnables());
  EXPECT_EQ(enabled(), std::make_pair(true, true));

  // Without a stage the refresh of the move controls leaves Park Stage off.
  Ini().NumberOfStageMotors = 0;
  JoyFormUpdate();
  ASSERT_TRUE(MoveSetEnables());
  EXPECT_EQ(enabled(), std::make_pair(true, false));
  Ini().NumberOfStageMotors = 3;
  JoyFormUpdate();

  // A running move: the stick let go does not bring them back.
  tavrin::Run().MoveRunning = true;
  ASSERT_TRUE(MoveSetEnables());
  JoystickControls().ShowStickDriving("");
  EXPECT_EQ(enabled(), std::make_pair(false, false));
  // The stick driving: the end of the move does not bring them back, and hovering says why.
  JoystickControls().ShowStickDriving("Why not");
  tavrin::Run().MoveRunning = false;
  ASSERT_TRUE(MoveSetEnables());
  EXPECT_EQ(enabled(), std::make_pair(false, false));
  EXPECT_EQ(specs->toolTip().toStdString(), "Why not");
  EXPECT_EQ(stage->toolTip().toStdString(), "Why not");
  JoystickControls().ShowStickDriving("");
  EXPECT_EQ(enabled(), std::make_pair(true, true));
  EXPECT_EQ(stage->toolTip().toStdString(), "");
}

// File > Exit while the status window of the interface start-up lets events run.
TEST_F(MainWindowTest, ExitBeforeTheInterfaceIsUpSkipsItsStepsSilently) {
  FormMAIN form;
  const std::string cor = "last known positions";
  dir.Write("KALVORAN.COR", cor);
  dir.UseAsProgramDirectory();
  InitINI();
  InitData();
  tavrin::Run().RealTimeMode = true;
  ui.answers = {IDYES};
  EXPECT_TRUE(form.QueryUnload());
  ASSERT_EQ(ui.messages.size(), 1u) << ui.MessageLines().back();
  EXPECT_EQ(ui.messages[0].title, "JoyFormCloseJoyStick");
  EXPECT_EQ(dir.Read("KALVORAN.COR"), cor);
}

// Centred before it is first shown, a window is centred by the size its layout gives it, not by
// the default size of a window that has never been laid out.
TEST_F(MainWindowTest, TheStatusWindowIsCentredByItsOwnSize) {
  FormSTATUSAUTO status;
  const QRect area = status.screen()->availableGeometry();
  const QPoint centre =
      status.pos() + QPoint(status.sizeHint().width() / 2, status.sizeHint().height() / 2);
  EXPECT_NEAR(centre.x(), area.center().x(), 2);
  EXPECT_NEAR(centre.y(), area.center().y(), 2);
}

// The window grows and shrinks, the log taking the room; at twice the scale a 1920 x 1080
// screen leaves 960 x 540 logical pixels, less a title bar and a panel (about 30): the window
// must fit in 960 x 510 with the log still showing its lines.
TEST_F(MainWindowTest, TheLogTakesTheRoomAndTheWindowFitsAScaledFullHdScreen) {
  FormMAIN form;
  form.show();
  QApplication::processEvents();
  LogTextEdit* log = form.TextLog();
  EXPECT_LT(form.minimumSize().height(), form.maximumSize().height());
  EXPECT_LT(form.minimumSize().width(), form.maximumSize().width());

  const QSize budget(960, 510);
  EXPECT_LE(form.minimumSize().width(), budget.width());
  EXPECT_LE(form.minimumSize().height(), budget.height());
  form.resize(budget);
  QApplication::processEvents();
  const int lines = log->viewport()->height() / log->fontMetrics().lineSpacing();
  EXPECT_GE(lines, FormMAIN::kLogMinimumLines);

  const int logHeight = log->height();
  form.resize(budget + QSize(0, 200));
  QApplication::processEvents();
  EXPECT_EQ(log->height(), logHeight + 200);
  // The log box keeps a margin above the window's bottom edge.
  const QWidget* central = form.centralWidget();
  EXPECT_GE(central->height() - log->geometry().bottom() - 1, 4);
}

// Pause pressed in the start-up status window must not hold the position timer for the rest of
// the run once the window is gone.
TEST_F(MainWindowTest, HidingTheStatusWindowEndsAPause) {
  FormSTATUSAUTO status;
  status.ShowStatus();
  status.ClickPause();
  ASSERT_TRUE(tavrin::Run().MovePaused);
  status.HideStatus();
  EXPECT_FALSE(tavrin::Run().MovePaused);
  EXPECT_EQ(status.Command2()->text(), "Pause");
}

// Help asked for in a modal window must be usable while that window is open: Qt lets input
// reach only the modal window and the windows it owns.
TEST_F(MainWindowTest, HelpFromAModalWindowBelongsToIt) {
  dir.UseAsProgramDirectory();
  FormABOUT about(nullptr);
  about.setWindowModality(Qt::ApplicationModal);
  about.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &about);
  HelpWindow* help = HelpWindow::Open(Paths().HelpFile, 100);
  EXPECT_EQ(help->parentWidget(), &about);
  EXPECT_TRUE(help->isWindow());
  about.hide();
  HelpWindow* later = HelpWindow::Open(Paths().HelpFile, -1);
  EXPECT_EQ(later->parentWidget(), nullptr);
  later->close();
}

TEST_F(MainWindowTest, ProcessTimerIdlesUntilTheInterfaceIsFree) {
  FormMAIN form;
  tavrin::Run().BeamOn = true;
  form.TimerProcessTick();  // RealTimeMode is still off
  EXPECT_TRUE(tavrin::Run().BeamOn);
  tavrin::Run().RealTimeMode = true;
  tavrin::Run().RealTimeBusy = true;
  form.TimerProcessTick();
  EXPECT_TRUE(tavrin::Run().BeamOn);
  tavrin::Run().RealTimeBusy = false;
  form.TimerProcessTick();
  EXPECT_EQ(tavrin::Run().BeamOn, !RealtimeProcessFlagsGet(1, 1));
}

TEST_F(MainWindowTest, StandbyButtonTogglesItsCaption) {
  FormMAIN form;
  auto* standby = form.findChild<QPushButton*>("CommandStandby");
  standby->click();
  EXPECT_EQ(standby->text(), "Standby On");
  standby->click();
  EXPECT_EQ(standby->text(), "Standby Off");
}

// A simulated instrument whose first filament-standby command fails.
std::vector<FilamentStandbyMode> standbyModes;
InstrumentInterface FailingStandby() {
  InstrumentInterface table = DemoInstrument();
  table.FilamentStandby = [](FilamentStandbyMode mode) {
    standbyModes.push_back(mode);
    tavrin::Run().ErrorFlag = standbyModes.size() == 1;
    return !tavrin::Run().ErrorFlag;
  };
  return table;
}

TEST_F(MainWindowTest, AFailedStandbyKeepsTheCaptionAndTheNextClickSendsTheOpposite) {
  FormMAIN form;
  form.Activate();
  standbyModes.clear();
  const InstrumentInterface instrument = FailingStandby();
  ReplaceInstrument(&instrument);
  auto* standby = form.findChild<QPushButton*>("CommandStandby");
  standby->click();  // "on" fails
  EXPECT_EQ(standby->text(), "Standby Off");
  standby->click();  // the flag stayed inverted: this sends "off"
  ReplaceInstrument(nullptr);
  EXPECT_EQ(standbyModes,
            (std::vector<FilamentStandbyMode>{FilamentStandbyMode::On, FilamentStandbyMode::Off}));
  EXPECT_EQ(standby->text(), "Standby Off");
}

TEST_F(MainWindowTest, OutputMenuFollowsTheDiskLog) {
  FormMAIN form;
  form.Activate();
  auto* save = form.findChild<QAction*>("menuOutputSaveToDiskLog");
  FileDialogResult chosen;
  chosen.cancelled = false;
  chosen.path = dir.File("session.OUT");
  ui.fileDialogAnswers = {chosen};
  save->trigger();
  EXPECT_TRUE(save->isChecked());
  EXPECT_TRUE(Log().SaveToDiskLog);
  save->trigger();
  EXPECT_FALSE(save->isChecked());
  save->trigger();  // dialog cancelled: stays closed, mark stays off
  EXPECT_FALSE(save->isChecked());

  auto* debug = form.findChild<QAction*>("menuOutputDebugMode");
  debug->trigger();
  EXPECT_TRUE(tavrin::Run().DebugMode);
  debug->trigger();
  EXPECT_FALSE(tavrin::Run().DebugMode);
}

TEST_F(MainWindowTest, TypingIntoTheLogGoesToTheDiskLog) {
  FormMAIN form;
  form.Activate();
  FileDialogResult chosen;
  chosen.cancelled = false;
  chosen.path = dir.File("typed.OUT");
  ui.fileDialogAnswers = {chosen};
  EXPECT_TRUE(IOOpenOUTFile());
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(form.TextLog(), &a);
  QCoreApplication::sendEvent(form.TextLog(), &enter);
  IOCloseOUTFile();
  EXPECT_EQ(dir.Read("typed.OUT"), "a\r\n");
}

TEST_F(MainWindowTest, StatusWindowPauseCancelAndEscape) {
  FormSTATUSAUTO status;
  status.ClickPause();
  EXPECT_EQ(status.Command2()->text(), "Continue");
  EXPECT_TRUE(tavrin::Run().MovePaused);
  tavrin::Run().RealTimeBusy = true;
  status.ClickCancel();
  EXPECT_FALSE(tavrin::Run().MovePaused);
  EXPECT_FALSE(tavrin::Run().RealTimeBusy);
  EXPECT_TRUE(tavrin::Run().UserAbort);
  status.Activate();  // the activation that follows the click does not undo the Cancel
  EXPECT_TRUE(tavrin::Run().UserAbort);
  EXPECT_EQ(status.Command2()->text(), "Pause");  // Cancel cleared the pause
  status.HideStatus();
  status.ShowStatus();  // the next operation starts without the old abort
  status.Activate();
  EXPECT_FALSE(tavrin::Run().UserAbort);

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&status, &esc);
  EXPECT_TRUE(tavrin::Run().UserAbort);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainWindowTest, TheStatusWindowsActivationKeepsAnAbortRaisedElsewhereDuringTheMove) {
  // The move window's Esc sets UserAbort and hides that window; the window manager then hands
  // the activation to the status window, which must not undo the stop.
  FormSTATUSAUTO status;
  status.ShowStatus();
  status.Activate();
  tavrin::Run().UserAbort = true;  // Esc in the move window
  status.Activate();
  EXPECT_TRUE(tavrin::Run().UserAbort);
}

TEST_F(MainWindowTest, ClosingTheStatusWindowAsksOnlyDuringAMove) {
  FormSTATUSAUTO status;
  status.show();
  EXPECT_TRUE(status.close());
  EXPECT_TRUE(ui.messages.empty());

  status.show();
  tavrin::Run().MoveRunning = true;
  ui.answers = {IDNO};
  EXPECT_FALSE(status.close());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Are you sure you want to cancel the current automation action?");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | MB_YESNO | MB_DEFBUTTON2);
  EXPECT_TRUE(status.isVisible());
  EXPECT_FALSE(tavrin::Run().UserAbort);

  status.HideStatus();  // the program itself hides it: no question
  EXPECT_EQ(ui.messages.size(), 1u);
}

// Shows the window and makes it the active one, as a click on it does.
bool MakeActive(QWidget* window) {
  window->show();
  window->activateWindow();
  for (int i = 0; i < 100 && !window->isActiveWindow(); ++i) QApplication::processEvents();
  return window->isActiveWindow();
}

QString AccessibleName(QWidget* widget) {
  return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST_F(MainWindowTest, EveryControlReadsANameOfItsOwn) {
  FormMAIN form;
  form.Activate();
  ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  FormABOUT about(&form);
  QPointer<HelpWindow> help = HelpWindow::Open(Paths().HelpFile, -1);
  const std::pair<const char*, QWidget*> windows[] = {
      {"main", &form}, {"about", &about}, {"status", form.StatusWindow()}, {"help", help}};
  for (const auto& [window, root] : windows)
    EXPECT_EQ(test::ControlsWithoutOwnName(*root), std::vector<std::string>{}) << window;
  help->close();
}

// A read-out reads what it is along with its figures, and what it is before it shows any.
TEST_F(MainWindowTest, ReadoutsReadWhatTheyAre) {
  FormMAIN form;
  struct Case {
    const char* label;
    const char* caption;  // the label beside it on screen, if any
    const char* empty;    // read while the read-out shows nothing
  } cases[] = {{"LabelCurrentPositionLabels", nullptr, "Motors"},
               {"LabelRealTimePositions", nullptr, "Positions"},
               {"LabelX", "Stick X", "Stick X"},
               {"LabelY", "Stick Y", "Stick Y"},
               {"LabelZ", "Stick Z", "Stick Z"},
               {"LabelXPos", "Drive X", "Drive X"},
               {"LabelYPos", "Drive Y", "Drive Y"}};
  QStringList shown;
  for (QLabel* label : form.findChildren<QLabel*>()) shown << label->text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto* label = form.findChild<QLabel*>(c.label);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(AccessibleName(label).toStdString(), c.empty);
    label->setText(" -12.5");
    EXPECT_EQ(AccessibleName(label).toStdString(), std::string(c.empty) + ": -12.5");
    if (c.caption) {
      EXPECT_TRUE(shown.contains(c.caption));
    }
  }
}

// Tab moves on from the log, in either direction, and types nothing into it.
TEST_F(MainWindowTest, TabLeavesTheLogWithoutTypingIntoIt) {
  FormMAIN form;
  form.Activate();
  ASSERT_TRUE(MakeActive(&form));
  IOWriteLog("Motor 1 at 12.09");
  EXPECT_TRUE(IODumpLog());
  const QString logged = form.TextLog()->toPlainText();
  for (auto [key, modifiers] :
       {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    form.TextLog()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form.TextLog());
    QKeyEvent tab(QEvent::KeyPress, key, modifiers, "\t");
    QApplication::sendEvent(form.TextLog(), &tab);
    EXPECT_NE(QApplication::focusWidget(), form.TextLog());
    EXPECT_EQ(form.TextLog()->toPlainText(), logged);
  }
}

TEST_F(MainWindowTest, EscapeClosesTheHelp) {
  dir.UseAsProgramDirectory();
  QPointer<HelpWindow> help = HelpWindow::Open(Paths().HelpFile, -1);
  ASSERT_TRUE(MakeActive(help));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(help->Browser(), &escape);
  EXPECT_TRUE(!help || !help->isVisible());
}

TEST_F(MainWindowTest, AboutBoxNamesProgramAndVersion) {
  dir.UseAsProgramDirectory();
  std::string text = FormABOUT::AboutText();
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Program TAVRIN v.  6.09");
  EXPECT_NE(text.find("\r\n32 Bit for Windows NT\r\n\r\n"), std::string::npos);
  EXPECT_NE(text.find("For Technical Support and Sales"), std::string::npos);
}

}  // namespace

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(DesktopWaits, WaitLetsTimersRunWithoutSpinningTheProcessor) {
  test::ResetProgramState();
  QtUiServices qt;
  SetUi(&qt);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  double cpuBefore = ProcessCpuSeconds();
  EXPECT_TRUE(MiscDelay(1.5, MiscNow()));
  double cpuUsed = ProcessCpuSeconds() - cpuBefore;
  SetUi(nullptr);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_GE(ticks, 5);      // events ran during the wait
  EXPECT_LT(cpuUsed, 0.5);  // a busy loop would burn the whole 1.5 s

  QtUiServices again;
  SetUi(&again);
  QTimer abort;
  abort.setSingleShot(true);
  QObject::connect(&abort, &QTimer::timeout, [] { tavrin::Run().UserAbort = true; });
  abort.start(50);
  EXPECT_FALSE(MiscDelay(600, MiscNow()));  // ends with the user's cancel, not after ten minutes
  SetUi(nullptr);
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
}

}  // namespace

namespace {

TEST(DesktopDialogs, TypedNamesGetTheDefaultExtensionOrAreFlagged) {
  bool differs = true;
  EXPECT_EQ(ApplyDefaultExtension("/data/run1", "OUT", differs), "/data/run1.OUT");
  EXPECT_FALSE(differs);
  EXPECT_EQ(ApplyDefaultExtension("/data/run1.out", "OUT", differs), "/data/run1.out");
  EXPECT_FALSE(differs);
  EXPECT_EQ(ApplyDefaultExtension("/data/run1.TXT", "OUT", differs), "/data/run1.TXT");
  EXPECT_TRUE(differs);
  EXPECT_EQ(ApplyDefaultExtension("/data.d/run1", "OUT", differs), "/data.d/run1.OUT");
  EXPECT_FALSE(differs);
  EXPECT_EQ(QtFilterFromCommonDialog("Probe Output Files (*.OUT)|*.OUT|All Files (*.*)|*.*|"),
            "Probe Output Files (*.OUT *.out);;All Files (*)");
}

// The disk-log dialog stays open on a name in a directory that does not exist, says why, and
// takes the corrected name.
TEST(DesktopDialogs, DiskLogDialogRefusesANameInAMissingDirectory) {
  test::ResetProgramState();
  test::TempProgramDir dir{false};
  Ini().UserDataDirectory = dir.Path().string();
  QtUiServices qt;
  SetUi(&qt);
  std::vector<QString> warnings;
  auto typeAndSave = [](const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
        // Pressed outside this timer's slot, so that the slot can close a warning it opens.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return;
      }
  };
  QTimer driver;
  int step = 0;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      warnings.push_back(box->text());
      box->accept();
    } else if (step == 0) {
      typeAndSave(QString::fromStdString(dir.File("missing/run1")));
      ++step;
    } else if (step == 1) {
      typeAndSave(QString::fromStdString(dir.File("run1")));
      ++step;
    }
  });
  driver.start(20);
  std::string name;
  EXPECT_TRUE(IOGetFileName(0, "OUT", name));
  driver.stop();
  SetUi(nullptr);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(name, dir.File("run1.OUT"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].startsWith(QString::fromStdString(dir.File("missing/run1"))))
      << warnings[0].toStdString();
  EXPECT_TRUE(warnings[0].contains("Path does not exist.")) << warnings[0].toStdString();
}

}  // namespace
