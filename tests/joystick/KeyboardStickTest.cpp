// The keyboard stick on the main window of the demo instrument, through real key events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickDevice.h"
#include "joystick/KeyboardStick.h"
#include "joystick/windows/KeyboardJoystickKeys.h"
#include "motion/Move.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/IO.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/LogTextEdit.h"
#include "support/AccessibleNames.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;

namespace {

class KeyboardStickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
    auto owned = std::make_unique<KeyboardStick>();
    stick = owned.get();
    Joystick().UseSource(std::move(owned));
    form = std::make_unique<FormMAIN>();
    new KeyboardJoystickKeys(form.get(), stick);
    form->Activate();
    ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
    form->activateWindow();
    for (int i = 0; i < 100 && !form->isActiveWindow(); ++i) QApplication::processEvents();
    ASSERT_TRUE(form->isActiveWindow());
  }
  void TearDown() override {
    form.reset();
    Joystick().Reset();
  }

  // A key as the operator types it, to whichever control has the focus.
  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(form->TextLog(), &event);
  }
  static void Tick(int polls = 1) {
    for (int i = 0; i < polls; ++i) {
      Joystick().PollNow();
      EXPECT_TRUE(RealTimeGetAllPositions());
    }
  }
  static float X() { return Tables().MotorTable[Ini().XMotor].MotorPosition; }
  QString Label(const char* name) { return form->findChild<QLabel*>(name)->text(); }

  test::ScriptedUi ui;
  test::TempProgramDir dir;
  KeyboardStick* stick = nullptr;
  std::unique_ptr<FormMAIN> form;
};

TEST_F(KeyboardStickTest, HeldKeysDriveTheStageUntilReleased) {
  EXPECT_NE(Log().LogBuffer.find("Keyboard joystick on"), std::string::npos);
  EXPECT_TRUE(Joystick().Polling());
  Tick();  // the first event is the centre
  const float start = X();

  Key(QEvent::KeyPress, Qt::Key_Right);
  Tick(10);
  EXPECT_EQ(Label("LabelX"), " 14000");
  EXPECT_GT(X(), start + 1.0f);
  EXPECT_EQ(form->TextLog()->textCursor().position(), 0) << "the log kept its cursor";

  Key(QEvent::KeyRelease, Qt::Key_Right);
  Tick(3);
  EXPECT_EQ(Label("LabelX"), " 0");
  const float stopped = X();
  Tick(5);
  EXPECT_EQ(X(), stopped);

  // Without Ctrl the arrow is the control's own key.
  Key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  Tick(3);
  EXPECT_EQ(X(), stopped);
}

TEST_F(KeyboardStickTest, FocusLossAndCtrlReleaseCentreTheStick) {
  Tick();
  struct Case {
    const char* what;
    std::function<void()> letGo;
  } cases[] = {
      {"Ctrl released", [&] { Key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier); }},
      {"window deactivated",
       [&] {
         QEvent deactivate(QEvent::WindowDeactivate);
         QApplication::sendEvent(form.get(), &deactivate);
       }},
  };
  for (const Case& c : cases) {
    Key(QEvent::KeyPress, Qt::Key_Up);
    Key(QEvent::KeyPress, Qt::Key_PageDown);
    Tick();
    EXPECT_NE(Label("LabelY"), " 0") << c.what;
    EXPECT_EQ(Label("LabelZ"), " 13000") << c.what;
    c.letGo();
    Tick();
    EXPECT_EQ(Label("LabelY"), " 0") << c.what;
    EXPECT_EQ(Label("LabelZ"), " 0") << c.what;
  }
}

// The keyboard starts on the mode in force; while Ctrl+arrows drive the stick they neither move
// the focus among the modes nor choose another one.
TEST_F(KeyboardStickTest, CtrlArrowsOnlyDriveTheStick) {
  auto* mode = form->findChild<QRadioButton*>("OptionXYMotor");
  ASSERT_TRUE(mode->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), mode);
  mode->setFocus();
  Tick();
  for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
    SCOPED_TRACE(key);
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    EXPECT_EQ(QApplication::focusWidget(), mode);
    EXPECT_TRUE(mode->isChecked());
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &release);
  }
  EXPECT_EQ(test::ControlsWithoutOwnName(*form->findChild<QGroupBox*>("Frame1")),
            std::vector<std::string>{});
}

// The park buttons are off while Ctrl+arrows drive the stage, as a park would be refused then,
// and say why when hovered; the once-a-second refresh of the move controls does not undo it.
// They come back once the stick is let go and the position timer sees the stage stand.
TEST_F(KeyboardStickTest, TheParkButtonsAreOffWhileTheStickDrivesTheStage) {
  const std::string why =
      "The joystick is driving X, Y, Z. Let the stick go; parking is possible once they stand.";
  std::vector<QPushButton*> parks = {form->findChild<QPushButton*>("CommandParkSpectrometers"),
                                     form->findChild<QPushButton*>("CommandParkStage")};
  Tick();
  ASSERT_TRUE(MoveSetEnables());
  for (QPushButton* park : parks) {
    EXPECT_TRUE(park->isEnabled()) << park->objectName().toStdString();
    EXPECT_EQ(park->toolTip().toStdString(), "");
  }

  Key(QEvent::KeyPress, Qt::Key_Right);
  Tick(3);
  ASSERT_TRUE(MoveSetEnables());
  for (QPushButton* park : parks) {
    EXPECT_FALSE(park->isEnabled()) << park->objectName().toStdString();
    EXPECT_EQ(park->toolTip().toStdString(), why);
  }

  Key(QEvent::KeyRelease, Qt::Key_Right);
  Tick();
  EXPECT_FALSE(parks[1]->isEnabled()) << "the last step is still under way";
  for (int tick = 0; tick < 100 && !parks[1]->isEnabled(); ++tick) RealTimeTimerPositionCount();
  for (QPushButton* park : parks) {
    EXPECT_TRUE(park->isEnabled()) << park->objectName().toStdString();
    EXPECT_EQ(park->toolTip().toStdString(), "");
  }
}

TEST_F(KeyboardStickTest, CtrlDigitsPressTheButtons) {
  Tick();
  Key(QEvent::KeyPress, Qt::Key_4);
  Key(QEvent::KeyRelease, Qt::Key_4);  // pressed and let go between two polls
  Tick();
  EXPECT_TRUE(form->findChild<QRadioButton*>("OptionSpeed(1)")->isChecked());
}

TEST_F(KeyboardStickTest, TheWindowShowsTheModesAndItsDisableBoxStopsTheStick) {
  auto option = [&](const char* name) { return form->findChild<QRadioButton*>(name); };
  EXPECT_TRUE(option("OptionXYMotor")->isChecked());
  EXPECT_FALSE(option("OptionStageMotor(3)")->isEnabled());  // "W Stage Only"
  EXPECT_TRUE(option("OptionSpecMotor(4)")->isEnabled());
  EXPECT_FALSE(option("OptionSpecMotor(5)")->isEnabled());

  Tick();
  form->findChild<QCheckBox*>("CheckDisableJoystick")->click();
  EXPECT_FALSE(Joystick().Polling());
  Key(QEvent::KeyPress, Qt::Key_Right);
  Tick(3);
  EXPECT_EQ(Label("LabelX"), " 0");
}

}  // namespace
