// The move window inside the main window on the bundled demo instrument.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <functional>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "motion/Xray.h"
#include "motion/windows/FormMOVE.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/FormSTATUSAUTO.h"
#include "shell/windows/QtUiServices.h"
#include "support/AccessibleNames.h"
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
  QComboBox* Element(int row) { return Control<QComboBox>(Indexed("ComboElement", row)); }
  QComboBox* Line(int row) { return Control<QComboBox>(Indexed("ComboXray", row)); }
  QLineEdit* Target(int row) { return Control<QLineEdit>(Indexed("TextSpecTargetPos", row)); }
  static QByteArray Indexed(const char* name, int row) {
    return QString("%1(%2)").arg(name).arg(row).toUtf8();
  }
  // Replaces a box's text as the operator does: select it all, then type.
  static void Retype(QLineEdit* box, const QString& text) {
    box->selectAll();
    Type(box, text);
  }
  static void Retype(QComboBox* box, const QString& text) { Retype(box->lineEdit(), text); }
  // The focus leaves the box, by Tab or by the mouse.
  static void Leave(QComboBox* box) { emit box->lineEdit()->editingFinished(); }
  // Shows the window and makes it the active one, as a click on it does.
  static bool MakeActive(QWidget* window) {
    window->show();
    window->activateWindow();
    for (int i = 0; i < 100 && !window->isActiveWindow(); ++i) QApplication::processEvents();
    return window->isActiveWindow();
  }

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
  EXPECT_TRUE(MoveSetEnables());
  EXPECT_TRUE(Control<QPushButton>("CommandPositions")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>("CommandStage")->isEnabled()) << "the demo has stage maps";
  Control<QPushButton>("CommandPositions")->click();
  Control<QPushButton>("CommandStage")->click();
  EXPECT_EQ(opened, 2);
}

// The demo has five spectrometers and an X, Y, Z stage: no row for a sixth spectrometer or the
// W axis, and each box of a row reads the row's motor, not its group or what it shows.
TEST_F(MoveWindow, OnlyTheInstrumentsMotorsHaveRowsAndEachBoxItsName) {
  move->show();
  for (int i = 0; i < 6; ++i)
    for (const char* name :
         {"LabelSpec", "TextSpecTargetPos", "ComboSpecCrystalPos", "ComboElement", "ComboXray"})
      EXPECT_EQ(Control<QWidget>(Indexed(name, i))->isVisible(), i < 5) << name << i;
  for (int i = 0; i < 4; ++i)
    for (const char* name : {"LabelStage", "TextStageTargetPos"})
      EXPECT_EQ(Control<QWidget>(Indexed(name, i))->isVisible(), i < 3) << name << i;
  const std::pair<const char*, const char*> names[] = {
      {"ComboSpecCrystalPos(0)", "Sp1 crystal"}, {"ComboElement(0)", "Sp1 element"},
      {"ComboXray(0)", "Sp1 x-ray line"},        {"TextSpecTargetPos(0)", "Sp1 target"},
      {"ComboSpecCrystalPos(4)", "Sp5 crystal"}, {"TextStageTargetPos(1)", "Y target"}};
  for (const auto& [control, name] : names)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QWidget>(control))
                  ->text(QAccessible::Name)
                  .toStdString(),
              name);
  EXPECT_EQ(test::ControlsWithoutOwnName(*move), std::vector<std::string>{});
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

// The target box shows the peak position where Bragg's law puts the line, worked out by hand
// from published line energies (Bearden's tables; Ka as the 2:1 mean of Ka1 and Ka2, Ma as Ma1)
// and the demo's crystals (2d and refraction constant K as in CRYSTALS.DAT), first order:
//   position = 100000 sin(theta),  lambda = 2d (1 - K) sin(theta),  lambda = hc / E,
//   hc = 12398.42 eV angstrom.
//   Si Ka 1739.78 eV (Ka1 1739.98, Ka2 1739.38) on TAP, 2d 25.757, K .0028:      27745.6
//   Fe Ka 6399.51 eV (Ka1 6403.84, Ka2 6390.84) on LIF, 2d 4.0267, K .0000534:   48116.5
//   U Ma 3170.8 eV on PET, 2d 8.742, K .000157:                                  44735.8
// The tolerance (1e-4 of the position) takes the energy table's own rounding and the box's
// whole units, not a lost refraction correction (.28 % on TAP, .016 % on PET) nor a neighbouring
// element's or line's energy.
TEST_F(MoveWindow, ElementLineAndCrystalGiveThePeakPosition) {
  struct Case {
    int row;  // Sp1 TAP, Sp2 LIF, Sp5 PET
    const char* crystal;
    const char* element;
    const char* line;
    double position;
  } cases[] = {{0, "TAP", "Si", "ka", 27745.6},
               {1, "LIF", "Fe", "ka", 48116.5},
               {4, "PET", "U", "ma", 44735.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Control<QComboBox>(Indexed("ComboSpecCrystalPos", c.row))->setCurrentText(c.crystal);
    Retype(Element(c.row), c.element);
    Retype(Line(c.row), c.line);
    ASSERT_EQ(Line(c.row)->currentText().toStdString(), c.line);
    EXPECT_NEAR(NumFromText(Target(c.row)->text().toStdString()), c.position, c.position * 1e-4);
  }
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
  // The demo starts with the cup in. Yes restarts the suite's flags at 0, except flag 1, which
  // says at once that the cup is still in.
  ASSERT_FALSE(tavrin::Run().BeamOn);
  ASSERT_TRUE(RealtimeProcessFlagsSet(5, 3));
  for (int answer : {IDNO, IDYES}) {
    ui.answers = {answer};
    Control<QPushButton>("CommandFreeClear")->click();
    EXPECT_EQ(ui.messages.back().text,
              "Are you sure you want to clear the interface buffers and stop all motor motion?");
    EXPECT_EQ(RealtimeProcessFlagsGet(5, 3), answer == IDNO);
    EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
  }
}

// The demo's spectrometers, first crystal in place: Sp1 TAP, Sp2 LIF, Sp3 LIFH, Sp4 TAP, Sp5 PET.
// Peak positions below are lambda / 0.00025757 x 25.757 / (2d (1 - K)), with lambda =
// 12398.54 / E from XLINE.DAT: F Ka 676.8 eV on TAP 71324, Fe Ka 6399.5 eV on LIF 48117,
// Cu Ka 8041.05 eV on LIFH 38294, Ca Ka 3690.5 eV on PET 38437; Fe Ka on TAP 7543 lies below
// the low limit 17000.
constexpr const char* kDemoCrystals[] = {"TAP", "LIF", "LIFH", "TAP", "PET"};

// An editable combo box reports a text that matches one of its items as chosen when the focus
// leaves it; leaving a box is no choice and must not replace the line or the target.
TEST_F(MoveWindow, LeavingAnElementOrLineBoxChangesNothing) {
  struct Case {
    const char* what;
    int row;
    const char* element;  // typed first; nullptr: as loaded
    const char* line;     // typed next; nullptr: as loaded or set by the element
    const char* target;   // typed last; nullptr: as loaded or computed
    bool leaveLine;       // the box that the focus leaves: line, else element
  } cases[] = {
      {"loaded element left", 0, nullptr, nullptr, nullptr, false},
      {"typed element left after an own target", 1, "Fe", nullptr, "40000", false},
      {"typed line left after an own target", 2, "Cu", "kb", "40000", true},
      {"line set by the element left after an own target", 3, "Si", nullptr, "40000", true},
      {"loaded element left after an own target", 4, nullptr, nullptr, "40000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Control<QComboBox>(Indexed("ComboSpecCrystalPos", c.row))->currentText(),
              kDemoCrystals[c.row]);
    if (c.element) Retype(Element(c.row), c.element);
    if (c.line) Retype(Line(c.row), c.line);
    if (c.target) Retype(Target(c.row), c.target);
    const std::string target = Target(c.row)->text().toStdString();
    const std::string line = Line(c.row)->currentText().toStdString();
    if (c.target) {
      ASSERT_EQ(target, c.target);
    }
    Leave(c.leaveLine ? Line(c.row) : Element(c.row));
    EXPECT_EQ(Target(c.row)->text().toStdString(), target);
    EXPECT_EQ(Line(c.row)->currentText().toStdString(), line);
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

// Tab through the whole window, typing nothing: every box keeps what the window loaded, so that
// Enter (Go is the default button) would move nothing.
TEST_F(MoveWindow, TabbingThroughTheWindowChangesNoBox) {
  ASSERT_TRUE(MakeActive(move));
  auto boxes = [this] {
    std::vector<std::string> texts;
    for (QLineEdit* box : move->findChildren<QLineEdit*>())
      texts.push_back(box->objectName().toStdString() + " " + box->text().toStdString());
    return texts;
  };
  const std::vector<std::string> loaded = boxes();
  ASSERT_EQ(Line(0)->currentText(), "") << "the line boxes start empty";
  ASSERT_EQ(Element(0)->currentText(), "Si") << "the element TAP is meant for";
  Target(0)->setFocus(Qt::TabFocusReason);
  QSet<QWidget*> visited;
  for (int i = 0; i < 80; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    visited.insert(focus);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    QApplication::processEvents();
  }
  for (int row = 0; row < 5; ++row) {
    EXPECT_TRUE(visited.contains(Element(row)) || visited.contains(Element(row)->lineEdit()))
        << "the focus passed element box " << row;
  }
  EXPECT_EQ(boxes(), loaded);
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

// A lookup that gives no position for what the boxes now show takes back a position computed
// for what they showed before; a target the operator typed is never touched by it.
TEST_F(MoveWindow, NoValidPositionLeavesNoPositionOfAnotherLine) {
  struct Case {
    const char* what;
    int row;
    const char* ownTarget;  // typed before; nullptr: the loaded position stays the own one
    const char* element;    // typed into the element box: gives a position
    float computed;         // that position, by hand (above)
    bool intoLine;          // then: typed into the line box, else added to the element
    const char* then;
  } cases[] = {
      {"out of the limits: F, then Fe on TAP", 0, nullptr, "F", 71324, false, "e"},
      {"no x-ray data: Fe, then line ma", 1, nullptr, "Fe", 48117, true, "ma"},
      {"element not found: Cu, then Cux", 2, nullptr, "Cu", 38294, false, "x"},
      {"line not found: Ca, then line kx", 4, nullptr, "Ca", 38437, true, "kx"},
      {"own target: typed, then F, then Fe on TAP", 3, "60000", "F", 71324, false, "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Control<QComboBox>(Indexed("ComboSpecCrystalPos", c.row))->currentText(),
              kDemoCrystals[c.row]);
    if (c.ownTarget) Retype(Target(c.row), c.ownTarget);
    const std::string own = Target(c.row)->text().toStdString();
    Retype(Element(c.row), c.element);
    ASSERT_NEAR(NumFromText(Target(c.row)->text().toStdString()), c.computed, 1.0);
    if (c.intoLine) {
      Retype(Line(c.row), c.then);
    } else {
      Type(Element(c.row)->lineEdit(), c.then);
    }
    EXPECT_EQ(Target(c.row)->text().toStdString(), own);
  }
}

// A position computed for one crystal is not kept when the operator chooses another: it becomes
// the new crystal's position (Fe Ka on PET: 1.93742 / 0.00025757 x 25.757 / (8.742 x 0.999843)
// = 22165), or, where the new crystal gives none (Ca Ka on LIF, 83444, lies past the high limit
// 83000), the target the window loaded. A target the operator typed stays.
TEST_F(MoveWindow, ChoosingAnotherCrystalLeavesNoPositionOfTheOldOne) {
  struct Case {
    const char* what;
    int row;
    const char* element;    // typed: its default line on the crystal in place
    const char* ownTarget;  // typed after it; nullptr: the computed position stays
    const char* crystal;    // chosen next, the one after the crystal in place
    float expected;         // 0: the loaded or own target text
  } cases[] = {
      {"Fe from LIF to PET", 1, "Fe", nullptr, "PET", 22165},
      {"Ca from PET to LIF", 4, "Ca", nullptr, "LIF", 0},
      {"own target from TAP to PET", 3, "Si", "60000", "PET", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QComboBox* crystal = Control<QComboBox>(Indexed("ComboSpecCrystalPos", c.row));
    ASSERT_EQ(crystal->currentText(), kDemoCrystals[c.row]);
    const std::string loaded = Target(c.row)->text().toStdString();
    Retype(Element(c.row), c.element);
    ASSERT_NE(Target(c.row)->text().toStdString(), loaded) << "a position was computed";
    if (c.ownTarget) Retype(Target(c.row), c.ownTarget);
    const std::string own = c.ownTarget ? c.ownTarget : loaded;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(crystal, &down);
    ASSERT_EQ(crystal->currentText(), c.crystal);
    if (c.expected > 0) {
      EXPECT_NEAR(NumFromText(Target(c.row)->text().toStdString()), c.expected, 1.0);
    } else {
      EXPECT_EQ(Target(c.row)->text().toStdString(), own);
    }
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

// The lookup for what was typed shows its message once, also when the focus then leaves the box.
TEST_F(MoveWindow, OneTypedTextShowsItsMessageOnce) {
  struct Case {
    const char* what;
    int row;
    const char* element;  // typed into the element box
    const char* line;     // then typed into the line box; nullptr: none
    const char* message;  // "No x-ray data found in XLINE.DAT for ..."
  } cases[] = {
      {"element without data for its default line", 1, "H", nullptr, "h ka"},
      {"line without data", 2, "Fe", "ma", "fe ma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.line) Retype(Element(c.row), c.element);
    ui.messages.clear();
    Retype(c.line ? Line(c.row) : Element(c.row), c.line ? c.line : c.element);
    const std::string expected =
        "No x-ray data found in " + Paths().XLineFile + " for " + c.message;
    ASSERT_EQ(ui.MessageLines(), std::vector<std::string>{"XrayGetKevLambda: " + expected});
    Leave(c.line ? Line(c.row) : Element(c.row));
    EXPECT_EQ(ui.messages.size(), 1u) << ui.MessageLines().back();
  }
}

// The window reloads its targets from the present positions when the operator comes back to it
// from elsewhere, but not when one of its own message boxes closes over a typed target. The
// window manager normally gives the activation back to the box's owner; where it gives it to
// another window instead, coming back from there is coming back from elsewhere.
TEST_F(MoveWindow, OwnMessageBoxesKeepTypedTargetsAndComingBackReloads) {
  struct Case {
    const char* what;
    std::function<void()> showBox;
    QMessageBox::StandardButton answer;
    bool backToOwner;  // the activation returns to the window when the box closes
  } cases[] = {
      {"Free/Clear answered No", [this] { Control<QPushButton>("CommandFreeClear")->click(); },
       QMessageBox::No, true},
      {"x-ray line without data",
       [this] {
         Retype(Element(1), "Fe");
         Retype(Line(1), "ma");
       },
       QMessageBox::Ok, true},
      {"Free/Clear, then the main window gets the activation",
       [this] { Control<QPushButton>("CommandFreeClear")->click(); }, QMessageBox::No, false},
  };
  QtUiServices desktop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeActive(move));
    QLineEdit* x = Control<QLineEdit>("TextStageTargetPos(0)");
    const std::string loaded = x->text().toStdString();
    ASSERT_NE(loaded, "30000");
    Retype(x, "30000");

    SetUi(&desktop);
    std::vector<QString> shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown.push_back(box->text());
        box->button(c.answer)->click();
      }
    });
    answer.start(10);
    c.showBox();
    answer.stop();
    SetUi(&ui);
    ASSERT_EQ(shown.size(), 1u);
    if (c.backToOwner) {
      // The offscreen platform leaves that to the test.
      ASSERT_TRUE(MakeActive(move));
      EXPECT_EQ(x->text().toStdString(), "30000");
    }

    ASSERT_TRUE(MakeActive(&form));
    ASSERT_TRUE(MakeActive(move));
    EXPECT_EQ(x->text().toStdString(), loaded) << "back from elsewhere: the present position";
  }
}

}  // namespace
}  // namespace tavrin::test
