// The move window inside the main window on the bundled demo instrument.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "config/Paths.h"
#include "config/Settings.h"
#include "config/Tables.h"
#include "motion/Move.h"
#include "motion/Xray.h"
#include "motion/windows/FormMOVE.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/RunState.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/FormSTATUSAUTO.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

class MoveWindow : public ::testing::Test {
 protected:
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
    move->LoadMove();
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  }
  void TearDown() override {
    FormMOVE::SetPositionsOpener(nullptr);
    FormMOVE::SetStageMapOpener(nullptr);
  }
  template <class T>
  T* Control(const char* name) {
    T* control = move->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QToolButton* Spin(const char* spin, bool up) {
    return Control<QToolButton>((std::string(spin) + (up ? "Up" : "Down")).c_str());
  }
  static void Type(QWidget* target, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
    }
  }
  static void PressEscape(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  static float Position(int m) { return Tables().MotorTable[m].MotorPosition; }

  ScriptedUi ui;
  TempProgramDir dir;
  FormMAIN form;
  FormMOVE* move = nullptr;
};

TEST_F(MoveWindow, ExistsHiddenFromTheFirstTickWithEveryControlAndCaption) {
  EXPECT_FALSE(move->isVisible());
  EXPECT_EQ(move->windowTitle(), "Move Motors and Crystals");
  const std::pair<const char*, const char*> captions[] = {
      {"CommandBeamOnOff", "Remove Faraday"},  // the demo's default state puts the cup in
      {"CommandGo", "Go"},
      {"CommandUpdatePositions", "Update Positions"},
      {"CommandPositions", "Positions"},
      {"CommandFreeClear", "Free/Clear"},
      {"CommandStage", "Stage"},
      {"CommandJogStage", "Jog Stage"},
      {"CommandJogSpectrometers", "Jog Spectrometers"},
      {"CommandClose", "Close"}};
  for (const auto& [name, caption] : captions) {
    if (auto* button = Control<QPushButton>(name)) {
      EXPECT_EQ(button->text(), caption) << name;
    }
  }
  EXPECT_TRUE(Control<QPushButton>("CommandGo")->isDefault());
  EXPECT_EQ(Control<QGroupBox>("Frame1")->title(), "Stage Target Positions");
  EXPECT_EQ(Control<QGroupBox>("Frame2")->title(), "Spectrometer Target Positions");
  EXPECT_EQ(Control<QCheckBox>("CheckStageBacklash")->text(), "Stage Backlash");
  EXPECT_TRUE(Control<QCheckBox>("CheckSpectrometerBacklash")->isChecked());  // demo: on
  EXPECT_EQ(Control<QLabel>("Label1")->text(), "Increment");
  EXPECT_EQ(Spin("SpinIncrement", true)->accessibleName(), "Increase increment");
  EXPECT_EQ(Spin("SpinY", false)->accessibleName(), "Jog Y down");
  EXPECT_EQ(Spin("SpinX", true)->focusPolicy(), Qt::StrongFocus);

  // The demo has five spectrometers and an X, Y, Z stage: names and positions filled in, the
  // boxes of absent motors disabled.
  EXPECT_EQ(Control<QLabel>("LabelSpec(0)")->text().toStdString(),
            Tables().MotorTable[1].MotorName);
  EXPECT_EQ(Control<QLineEdit>("TextSpecTargetPos(0)")->text().toStdString(),
            MiscAutoFormat(Position(1)));
  EXPECT_FALSE(Control<QLineEdit>("TextSpecTargetPos(5)")->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>("TextStageTargetPos(3)")->isEnabled());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Control<QComboBox>(QString("ComboSpecCrystalPos(%1)").arg(i).toUtf8())
                  ->currentText()
                  .toStdString(),
              Tables().MotorTable[i + 1].MotorCrystal)
        << "the crystal in place is the one chosen";
  }
  EXPECT_EQ(Control<QComboBox>("ComboXray(0)")->count(), 6);
  EXPECT_EQ(Control<QComboBox>("ComboElement(0)")->count(), 100);

  // "Positions" and "Stage" wait for their windows; the stage map also needs maps.
  EXPECT_FALSE(Control<QPushButton>("CommandPositions")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("CommandStage")->isEnabled());
  int opened = 0;
  FormMOVE::SetPositionsOpener([&opened] { ++opened; });
  FormMOVE::SetStageMapOpener([&opened] { ++opened; });
  MoveSetEnables();
  EXPECT_TRUE(Control<QPushButton>("CommandPositions")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>("CommandStage")->isEnabled()) << "the demo has stage maps";
  Control<QPushButton>("CommandPositions")->click();
  Control<QPushButton>("CommandStage")->click();
  EXPECT_EQ(opened, 2);
}

TEST_F(MoveWindow, IncrementSpinAddsOrRemovesTenPercent) {
  auto* text = Control<QLineEdit>("TextIncrement");
  text->setText(".12");
  Spin("SpinIncrement", true)->click();
  EXPECT_EQ(text->text(), ".13200");
  Spin("SpinIncrement", true)->click();
  EXPECT_EQ(text->text(), ".14520");
  Spin("SpinIncrement", false)->click();
  EXPECT_EQ(text->text(), ".13068");
}

TEST_F(MoveWindow, JogMovesByTheIncrementWithTheJoystickPolarity) {
  const int x = Ini().XMotor;
  Control<QLineEdit>("TextIncrement")->setText("5");
  struct Case {
    bool polarity, up;
    float step;
  } cases[] = {{false, true, 5}, {false, false, -5}, {true, true, -5}, {true, false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "polarity " << c.polarity << " up " << c.up);
    Ini().JoyStickXPolarity = c.polarity;
    const float before = Position(x);
    Spin("SpinX", c.up)->click();
    EXPECT_NEAR(Position(x) - before, c.step, 0.01f);
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

TEST_F(MoveWindow, ElementTypedInAnyCaseSetsItsDefaultLine) {
  auto* element = Control<QComboBox>("ComboElement(0)");
  element->setEditText("");
  Type(element->lineEdit(), "fE");
  EXPECT_EQ(Control<QComboBox>("ComboXray(0)")->currentText(), "ka");
}

// Fe / ka on the LIF crystal of spectrometer 2: the target box shows the peak position, which
// lies where Bragg's law puts the line's wavelength (Fe Ka near 1.937 angstrom).
TEST_F(MoveWindow, ElementLineAndCrystalGiveThePeakPosition) {
  Control<QComboBox>("ComboSpecCrystalPos(1)")->setCurrentText("LIF");
  auto* element = Control<QComboBox>("ComboElement(1)");
  element->setEditText("");
  Type(element->lineEdit(), "Fe");
  ASSERT_EQ(Control<QComboBox>("ComboXray(1)")->currentText(), "ka");
  std::string line = "ka";
  float kev = 0, lambda = 0, twoD = 0, k = 0;
  std::string defaultElement, defaultLine;
  XrayGetKevLambda("fe", line, kev, lambda);
  EXPECT_NEAR(lambda, 1.937f, 0.003f);
  MiscGetCrystalParameters("LIF", twoD, k, defaultElement, defaultLine);
  const float expected = XrayCalculatePositions(0, 2, 1, twoD, k, lambda);
  ASSERT_TRUE(MiscMotorInBounds(2, expected));
  EXPECT_NEAR(NumFromText(Control<QLineEdit>("TextSpecTargetPos(1)")->text().toStdString()),
              expected, std::fabs(expected) * 1e-5f);
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

TEST_F(MoveWindow, GoStartsTheMoveAndEscapeStopsIt) {
  move->show();
  const int z = Ini().ZMotor;
  const float start = Position(z);
  const float target = (start + Tables().MotorTable[z].MotorHighLimit) / 2;
  Control<QLineEdit>("TextStageTargetPos(2)")->setText(QString::number(target));
  Control<QPushButton>("CommandGo")->click();
  ASSERT_TRUE(tavrin::Run().MoveRunning);
  EXPECT_FALSE(tavrin::Run().BeamOn);
  EXPECT_TRUE(form.StatusWindow()->isVisible());
  EXPECT_FALSE(Control<QPushButton>("CommandGo")->isEnabled()) << "no second move meanwhile";
  RealTimeTimerPositionCount();
  RealTimeTimerPositionCount();

  PressEscape(move);
  EXPECT_TRUE(tavrin::Run().UserAbort);
  EXPECT_FALSE(move->isVisible()) << "Close is the cancel button";
  RealTimeTimerPositionCount();
  EXPECT_FALSE(tavrin::Run().MoveRunning);
  EXPECT_FALSE(form.StatusWindow()->isVisible());
  EXPECT_LT(Position(z), target);
  EXPECT_TRUE(Control<QPushButton>("CommandGo")->isEnabled());
  EXPECT_EQ(ui.beeps, 0);
}

TEST_F(MoveWindow, FreeClearAsksFirstAndThenForgetsTheProcessFlags) {
  for (int answer : {IDNO, IDYES}) {
    ui.answers = {answer};
    Control<QPushButton>("CommandFreeClear")->click();
    EXPECT_EQ(ui.messages.back().text,
              "Are you sure you want to clear the interface buffers and stop all motor motion?");
    EXPECT_EQ(std::filesystem::exists(Paths().ProcessFlagsFile), answer == IDNO);
  }
}

}  // namespace
}  // namespace tavrin::test
