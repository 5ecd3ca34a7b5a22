/*
 * Tests of the window in which start-up asks the operator to confirm the motor and crystal
 * positions. StartUp installs the window and then runs the main window's start-up, which shows it
 * modally. A 5 ms timer catches the window once it is the active modal widget and hands it to the
 * test's callback, which must close it. Cancel or Escape ends the program through ProgramEnded. OK
 * stores the numbers and crystals, which are written to KALVORAN.COR. Other tests fill the window
 * directly through MoveUpdateForm, or refill it while it is hidden through MoveLoad.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "motion/Recalb.h"
#include "motion/windows/FormMOVE2.h"
#include "motion/windows/MoveUpdateForm.h"
#include "shell/Misc.h"
#include "shell/RunState.h"
#include "shell/windows/FormMAIN.h"
#include "support/AccessibleNames.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ProgramEnded;
using tavrin::test::ScriptedUi;

namespace {

// Looks up a control by the object name "name(index)"; for example, ("TextSpecTargetPos", 0) finds
// "TextSpecTargetPos(0)". It returns null when no child has that name.
template <class T>
T* Control(QWidget& window, const char* name, int index) {
  return window.findChild<T*>(QString("%1(%2)").arg(name).arg(index));
}

class ConfirmWindowTest : public ::testing::Test {
 protected:
  // Pointing the executable directory at the temporary directory makes start-up read KALVORAN.INI
  // there and write KALVORAN.COR there.
  void SetUp() override {
    test::ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
  }
  void TearDown() override { UninstallFormMOVE2(); }

  // Rewrites the value of one key in the INI file. The key is searched only at the start of a
  // line, after "\n". For "\nReadOnlyStagePositions=0\r\n", at is the '\n' and end is the '\r'.
  // The end - at - 1 characters from at + 1 become "ReadOnlyStagePositions=1".
  void SetIni(const std::string& key, const std::string& value) {
    std::string ini = dir.Read("KALVORAN.INI");
    std::size_t at = ini.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    std::size_t end = ini.find_first_of("\r\n", at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value);
    dir.Write("KALVORAN.INI", ini);
  }

  // Runs the main window's start-up; act runs once the confirmation window is shown modally
  // and must close it.
  void StartUp(FormMAIN& form, const std::function<void(FormMOVE2&)>& act) {
    // Installed before Activate, so that start-up uses this window.
    InstallFormMOVE2(&form, false);
    // Activate does not return until the modal window closes, so the callback can only run from a
    // timer inside the modal event loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* window = qobject_cast<FormMOVE2*>(QApplication::activeModalWidget())) {
        // Stopped first, so the callback runs once even when a refused OK leaves the window open.
        poll.stop();
        shown = true;
        act(*window);
      }
    });
    poll.start();
    form.Activate();
  }

  ScriptedUi ui;
  test::TempProgramDir dir;
  bool shown = false;
};

TEST_F(ConfirmWindowTest, CancelOrEscapeEndsStartUp) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    // Each pass builds a fresh main window, so Cancel and Escape each get a whole start-up.
    FormMAIN form;
    shown = false;
    int code = -1;
    try {
      StartUp(form, [escape](FormMOVE2& window) {
        if (escape) {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          // The key goes to the focused control, or to the window itself when nothing has the
          // focus.
          QApplication::sendEvent(window.focusWidget() ? window.focusWidget() : &window, &key);
        } else {
          window.findChild<QPushButton*>("CommandCancel")->click();
        }
      });
    } catch (const ProgramEnded& ended) {
      code = ended.exitCode;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(code, 1);
    // Start-up stops at the confirmation step, so the position timer is never started.
    EXPECT_EQ(form.StartupSteps().back(), "RecalbConfirmCrystalMotorPositions");
    EXPECT_FALSE(form.TimerPositionCount()->isActive());
    EXPECT_TRUE(ui.messages.empty());
    // SetUp ran only once for the loop, so its reset is repeated for the next pass.
    test::ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
  }
}

TEST_F(ConfirmWindowTest, OkTakesTheLeadingNumbersAndTheChosenCrystal) {
  FormMAIN form;
  std::string secondCrystal;
  StartUp(form, [&](FormMOVE2& window) {
    EXPECT_EQ(window.windowTitle(), "Confirm Motors and Crystal Positions");
    EXPECT_TRUE(window.findChild<QPushButton*>("CommandOK")->isDefault());
    // The demo has five spectrometers and X, Y, Z: the boxes of absent motors are disabled.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Control<QLineEdit>(window, "TextStageTargetPos", i)->isEnabled(), i < 3) << i;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Control<QLineEdit>(window, "TextSpecTargetPos", i)->isEnabled(), i < 5) << i;
      EXPECT_EQ(Control<QComboBox>(window, "ComboSpecCrystalPos", i)->isEnabled(), i < 5) << i;
    }
    EXPECT_EQ(Control<QLabel>(window, "LabelSpec", 0)->text(), "Sp1");
    EXPECT_EQ(Control<QLabel>(window, "LabelStage", 2)->text(), "Z");
    QComboBox* crystals = Control<QComboBox>(window, "ComboSpecCrystalPos", 0);
    EXPECT_EQ(crystals->count(), Tables().ScalerTable[1].ScalerNumberOfCrystals);
    // The combo lists the crystals of scaler 1 and starts on motor 1's current crystal.
    EXPECT_EQ(crystals->currentText().toStdString(), Tables().MotorTable[1].MotorCrystal);

    // An empty box reads as 0, outside the spectrometer's travel: refused, the window stays.
    QLineEdit* spec = Control<QLineEdit>(window, "TextSpecTargetPos", 0);
    // An empty box is taken as 0, which is outside 17000 to 83000. OK then shows the message and
    // the window stays open, so the callback goes on within the same call.
    spec->clear();
    window.findChild<QPushButton*>("CommandOK")->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ui.MessageLines(),
              std::vector<std::string>{"MoveSave: Motor position  0 is out of range for motor "
                                       "Sp1 (must be between  17000 and  83000)"});

    // Only the leading number is taken: "20012.5abc" gives 20012.5 and " 412.5 um" gives 412.5.
    spec->setText("20012.5abc");
    Control<QLineEdit>(window, "TextStageTargetPos", 2)->setText(" 412.5 um");
    crystals->setCurrentIndex(1);
    secondCrystal = crystals->currentText().toStdString();
    window.findChild<QPushButton*>("CommandOK")->click();
  });
  EXPECT_TRUE(shown);
  // The last step being the joystick start shows that start-up continued past the confirmation.
  EXPECT_EQ(form.StartupSteps().back(), "JoyFormInitJoyStick");  // start-up went on
  EXPECT_EQ(Tables().MotorTable[1].MotorPosition, 20012.5f);
  EXPECT_EQ(Tables().MotorTable[Ini().ZMotor].MotorPosition, 412.5f);
  EXPECT_EQ(Tables().MotorTable[1].MotorCrystal, secondCrystal);
  // The saved position and the chosen crystal, in quotes, appear in the correction file.
  const std::string cor = dir.Read("KALVORAN.COR");
  EXPECT_NE(cor.find("20012.5"), std::string::npos);
  EXPECT_NE(cor.find("\"" + secondCrystal + "\""), std::string::npos);
}

// The demo has five spectrometers and X, Y, Z: the rows of the W axis and of a sixth
// spectrometer are not shown, and every box reads its motor's name.
TEST_F(ConfirmWindowTest, OnlyTheInstrumentsMotorsHaveRowsAndEachBoxItsName) {
  FormMAIN form;
  StartUp(form, [&](FormMOVE2& window) {
    // A missing control fails the test and counts as hidden.
    auto visible = [&window](const char* name, int index) {
      QWidget* control = Control<QWidget>(window, name, index);
      EXPECT_NE(control, nullptr) << name << index;
      return control && control->isVisible();
    };
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(visible("TextStageTargetPos", i), i < 3) << i;
      EXPECT_EQ(visible("LabelStage", i), i < 3) << i;
    }
    for (int i = 0; i < 6; ++i)
      for (const char* name : {"LabelSpec", "TextSpecTargetPos", "ComboSpecCrystalPos"})
        EXPECT_EQ(visible(name, i), i < 5) << name << i;
    const std::pair<QWidget*, const char*> names[] = {
        {Control<QWidget>(window, "TextStageTargetPos", 0), "X position"},
        {Control<QWidget>(window, "TextSpecTargetPos", 4), "Sp5 position"},
        {Control<QWidget>(window, "ComboSpecCrystalPos", 0), "Sp1 crystal"}};
    for (const auto& [control, name] : names)
      EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), name);
    // No control of the window lacks a name of its own.
    EXPECT_EQ(test::ControlsWithoutOwnName(window), std::vector<std::string>{});
    // The window says what its Cancel does (no assertion here: the window must be closed).
    auto* cancelEnds = window.findChild<QLabel*>("LabelCancelEnds");
    EXPECT_TRUE(cancelEnds && cancelEnds->isVisible() &&
                cancelEnds->text().contains("Cancel (or Esc) ends the program"));
    window.findChild<QPushButton*>("CommandOK")->click();
  });
  EXPECT_TRUE(shown);
}

TEST_F(ConfirmWindowTest, ReadOnlyStagePositionsAreShownButNotEditable) {
  // The INI is edited before FormMAIN is built, so that start-up reads the read-only flags.
  SetIni("ReadOnlyStagePositions", "1");
  SetIni("ReadOnlySpecPositions", "1");
  FormMAIN form;
  float x = 0;
  StartUp(form, [&](FormMOVE2& window) {
    x = Tables().MotorTable[Ini().XMotor].MotorPosition;
    for (int i = 0; i < 4; ++i)
      EXPECT_FALSE(Control<QLineEdit>(window, "TextStageTargetPos", i)->isEnabled()) << i;
    for (int i = 0; i < 6; ++i)
      EXPECT_FALSE(Control<QLineEdit>(window, "TextSpecTargetPos", i)->isEnabled()) << i;
    // The crystal choice stays editable when the positions are read-only.
    EXPECT_TRUE(Control<QComboBox>(window, "ComboSpecCrystalPos", 0)->isEnabled());
    window.findChild<QPushButton*>("CommandOK")->click();
  });
  EXPECT_TRUE(ui.messages.empty());
  // Pressing OK with disabled boxes keeps the shown position; the 0.01 tolerance allows for the
  // rounding of the displayed text.
  EXPECT_NEAR(Tables().MotorTable[Ini().XMotor].MotorPosition, x, 0.01f);  // shown value kept
}

TEST_F(ConfirmWindowTest, NamesAndPositionsWithTheWAxisRounded) {
  // The window is used on its own, without start-up; the settings below are applied only by the
  // MoveUpdateForm call.
  FormMOVE2 window;
  Ini().NumberOfTunableSpecs = 1;
  Ini().NumberOfStageMotors = 4;
  // X is motor 2 and W is motor 5, so stage row 0 shows X and row 3 shows W.
  Ini().XMotor = 2;
  Ini().WMotor = 5;
  auto& motors = Tables().MotorTable;
  motors[1].MotorName = "Sp1";
  motors[1].MotorPosition = 12.3456f;
  motors[5].MotorName = "W";
  motors[5].MotorPosition = 2.5f;
  motors[2].MotorPosition = -1.25f;
  EXPECT_TRUE(MoveUpdateForm(window));
  EXPECT_EQ(Control<QLabel>(window, "LabelSpec", 0)->text(), "Sp1");
  EXPECT_EQ(Control<QLineEdit>(window, "TextSpecTargetPos", 0)->text().toStdString(),
            MiscAutoFormat(12.3456f));
  // Spectrometer positions use MiscAutoFormat, which here gives eight characters. W's 2.5 is shown
  // as "3", while X's -1.25 keeps the automatic format.
  EXPECT_EQ(Control<QLineEdit>(window, "TextSpecTargetPos", 0)->text().size(), 8);
  EXPECT_EQ(Control<QLineEdit>(window, "TextStageTargetPos", 3)->text(), "3");
  EXPECT_EQ(Control<QLabel>(window, "LabelStage", 3)->text(), "W");
  EXPECT_EQ(Control<QLineEdit>(window, "TextStageTargetPos", 0)->text().toStdString(),
            MiscAutoFormat(-1.25f));

  // In move mode 1 the update still succeeds but leaves the boxes as they were. The mode is put
  // back to 0 afterwards for later code.
  MoveTable().MoveMode = 1;  // another mode: nothing is written
  motors[1].MotorPosition = 1;
  EXPECT_TRUE(MoveUpdateForm(window));
  EXPECT_EQ(Control<QLineEdit>(window, "TextSpecTargetPos", 0)->text().toStdString(),
            MiscAutoFormat(12.3456f));
  MoveTable().MoveMode = 0;
}

TEST_F(ConfirmWindowTest, RefillingWithoutShowingTheWindow) {
  FormMAIN form;
  FormMOVE2* confirm = nullptr;
  // OK closes the window at once; the pointer is kept to inspect the hidden window later.
  StartUp(form, [&](FormMOVE2& window) {
    confirm = &window;
    window.findChild<QPushButton*>("CommandOK")->click();
  });
  ASSERT_NE(confirm, nullptr);
  // Joystick button 2 later: the crystals are read again and the hidden window refilled.
  const std::string second = Tables().ScalerTable[2].ScalerCrystalName[2];
  Tables().MotorTable[2].MotorCrystal = second;
  RecalbSaveCrystalMotorPositions();
  Tables().MotorTable[2].MotorCrystal = "";
  Tables().MotorTable[2].MotorPosition = Tables().MotorTable[2].MotorLowLimit;
  ASSERT_TRUE(MoveLoad()) << testing::PrintToString(ui.MessageLines());
  EXPECT_EQ(Tables().MotorTable[2].MotorCrystal, second);
  EXPECT_FALSE(confirm->isVisible());
  EXPECT_EQ(Control<QComboBox>(*confirm, "ComboSpecCrystalPos", 1)->currentText().toStdString(),
            second);
  EXPECT_EQ(Control<QLineEdit>(*confirm, "TextSpecTargetPos", 1)->text().toStdString(),
            MiscAutoFormat(Tables().MotorTable[2].MotorLowLimit));
}

}  // namespace
