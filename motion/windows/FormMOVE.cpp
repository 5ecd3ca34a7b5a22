#include "motion/windows/FormMOVE.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "config/Settings.h"
#include "config/Tables.h"
#include "motion/Xray.h"
#include "motion/windows/MoveUpdateForm.h"
#include "realtime/RealTime.h"
#include "shell/Dialogs.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {

FormMOVE* instance = nullptr;
std::function<void()> positionsOpener;
std::function<void()> stageMapOpener;

QString Indexed(const char* name, int i) {
  return QString("%1(%2)").arg(name).arg(i);
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

QString IncrementText(float value) {
  return QString::fromStdString(FormatPattern(value, "##.00000"));
}

const MotorEntry& MotorAt(int motor) {
  return Tables().MotorTable.at(static_cast<std::size_t>(motor));
}

}  // namespace

// --- Spin buttons ----------------------------------------------------------------------------

SpinButtons::SpinButtons(const QString& name, const QString& upName, const QString& downName,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(name);
  auto make = [this](Qt::ArrowType arrow, const QString& accessible, const char* suffix) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName() + suffix);
    button->setArrowType(arrow);
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(false);
    button->setFixedSize(22, 14);
    return button;
  };
  up_ = make(Qt::UpArrow, upName, "Up");
  down_ = make(Qt::DownArrow, downName, "Down");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(up_);
  layout->addWidget(down_);
}

// --- The window ------------------------------------------------------------------------------

FormMOVE* FormMOVE::Instance(QWidget* parentIfNew) {
  if (!instance) instance = new FormMOVE(parentIfNew);
  return instance;
}

void FormMOVE::SetPositionsOpener(std::function<void()> opener) {
  positionsOpener = std::move(opener);
  if (instance) instance->ApplyMoveEnables(instance->enables_);
}

void FormMOVE::SetStageMapOpener(std::function<void()> opener) {
  stageMapOpener = std::move(opener);
  if (instance) instance->ApplyMoveEnables(instance->enables_);
}

FormMOVE::FormMOVE(QWidget* parent) : QDialog(parent) {
  if (!instance) instance = this;
  setObjectName("FormMOVE");
  setWindowTitle("Move Motors and Crystals");
  // A fixed single border without minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);
  BuildControls();
  RegisterMoveControls(this);
  // Where another window gets the activation after one of this window's boxes has closed, the
  // operator's coming back is from elsewhere.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    if (focus && focus != windowHandle()) setProperty(kReturningFromOwnBox, false);
  });

  // Load
  RunHandler("FormMOVE.Form_Load", [this] {
    PlaceWindow(this, WindowSizing::Fixed);
    MiscLoadIcon(this);
    InstallContextHelp(this, IOGetHelpContextID("FormMOVE"));
    if (moveIncrement_ == 0.0f) {
      const MotorEntry& x = MotorAt(Ini().XMotor);
      moveIncrement_ = std::fabs(x.MotorHighLimit - x.MotorLowLimit) / 2000.0f;
    }
    textIncrement_->setText(IncrementText(moveIncrement_));
  });
  ApplyMoveEnables(enables_);
}

FormMOVE::~FormMOVE() {
  UnregisterMoveControls(this);
  if (instance == this) instance = nullptr;
}

QLineEdit* FormMOVE::NewText(const QString& name, QWidget* parent) {
  auto* text = new QLineEdit(parent);
  text->setObjectName(name);
  text->setMaximumWidth(100);
  text->installEventFilter(this);
  return text;
}

void FormMOVE::BuildControls() {
  auto* frame1 = new QGroupBox("Stage Target Positions", this);
  frame1->setObjectName("Frame1");
  auto* stage = new QGridLayout(frame1);
  const char* axes[] = {"X", "Y", "Z", "W"};
  for (int i = 0; i < 4; ++i) {
    labelStage_[i] = new QLabel(axes[i], frame1);
    labelStage_[i]->setObjectName(Indexed("LabelStage", i));
    textStageTargetPos_[i] = NewText(Indexed("TextStageTargetPos", i), frame1);
    labelStage_[i]->setBuddy(textStageTargetPos_[i]);
    stage->addWidget(labelStage_[i], i, 0);
    stage->addWidget(textStageTargetPos_[i], i, 1);
  }
  auto* label1 = new QLabel("Increment", frame1);
  label1->setObjectName("Label1");
  textIncrement_ = NewText("TextIncrement", frame1);
  label1->setBuddy(textIncrement_);
  spinIncrement_ =
      new SpinButtons("SpinIncrement", "Increase increment", "Decrease increment", frame1);
  spinX_ = new SpinButtons("SpinX", "Jog X up", "Jog X down", frame1);
  spinY_ = new SpinButtons("SpinY", "Jog Y up", "Jog Y down", frame1);
  // Each pair of arrows reads what it changes, not the group it sits in.
  spinIncrement_->setAccessibleName("Increment");
  spinX_->setAccessibleName("Jog X");
  spinY_->setAccessibleName("Jog Y");
  auto* labelJogX = new QLabel("Jog X", frame1);
  labelJogX->setObjectName("LabelJogX");
  auto* labelJogY = new QLabel("Jog Y", frame1);
  labelJogY->setObjectName("LabelJogY");
  stage->addWidget(label1, 0, 2);
  stage->addWidget(textIncrement_, 1, 2);
  stage->addWidget(spinIncrement_, 1, 3);
  stage->addWidget(labelJogX, 2, 2, Qt::AlignRight);
  stage->addWidget(spinX_, 2, 3);
  stage->addWidget(labelJogY, 3, 2, Qt::AlignRight);
  stage->addWidget(spinY_, 3, 3);
  checkStageBacklash_ = new QCheckBox("Stage Backlash", frame1);
  checkStageBacklash_->setObjectName("CheckStageBacklash");
  stage->addWidget(checkStageBacklash_, 4, 0, 1, 4);

  auto* frame2 = new QGroupBox("Spectrometer Target Positions", this);
  frame2->setObjectName("Frame2");
  auto* specs = new QGridLayout(frame2);
  const char* headers[] = {"Crystal", "Target", "Element", "X-ray"};
  for (int c = 0; c < 4; ++c) {
    auto* header = new QLabel(headers[c], frame2);
    header->setObjectName(QString("LabelHeader%1").arg(c));
    specs->addWidget(header, 0, c + 1);
  }
  for (int i = 0; i < 6; ++i) {
    labelSpec_[i] = new QLabel(frame2);
    labelSpec_[i]->setObjectName(Indexed("LabelSpec", i));
    comboSpecCrystalPos_[i] = new QComboBox(frame2);
    comboSpecCrystalPos_[i]->setObjectName(Indexed("ComboSpecCrystalPos", i));
    textSpecTargetPos_[i] = NewText(Indexed("TextSpecTargetPos", i), frame2);
    labelSpec_[i]->setBuddy(textSpecTargetPos_[i]);
    comboElement_[i] = new QComboBox(frame2);
    comboElement_[i]->setObjectName(Indexed("ComboElement", i));
    comboXray_[i] = new QComboBox(frame2);
    comboXray_[i]->setObjectName(Indexed("ComboXray", i));
    for (QComboBox* combo : {comboElement_[i], comboXray_[i]}) {
      // Typed symbols are looked up without regard to case; no completion rewrites them.
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setCompleter(nullptr);
      combo->setMaximumWidth(70);
    }
    connect(textSpecTargetPos_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      ownTarget_[static_cast<std::size_t>(i)] = text;
      computedTarget_[static_cast<std::size_t>(i)] = false;
    });
    specs->addWidget(labelSpec_[i], i + 1, 0);
    specs->addWidget(comboSpecCrystalPos_[i], i + 1, 1);
    specs->addWidget(textSpecTargetPos_[i], i + 1, 2);
    specs->addWidget(comboElement_[i], i + 1, 3);
    specs->addWidget(comboXray_[i], i + 1, 4);

    connect(comboSpecCrystalPos_[i], &QComboBox::activated, this, [this, i] {
      RunHandler("FormMOVE.ComboSpecCrystalPos_Click", [this, i] {
        RealTimeUpdateConversion(static_cast<short>(i + 1),
                                 comboSpecCrystalPos_[i]->currentText().toStdString());
        if (Run().ErrorFlag) return;
        // A position computed for the crystal shown before is no target for this one.
        if (computedTarget_[static_cast<std::size_t>(i)]) MoveXrayUpdate(i);
      });
    });
    // A combo box also reports its text as chosen when the focus leaves it; only a text the
    // operator changed computes a target.
    auto element = [this, i] {
      if (!OperatorChanged(elementHandled_, comboElement_[i], i)) return;
      RunHandler("FormMOVE.ComboElement_Change", [this, i] { MoveElementUpdate(i); });
    };
    connect(comboElement_[i], &QComboBox::activated, this, element);
    connect(comboElement_[i]->lineEdit(), &QLineEdit::textEdited, this, element);
    auto xray = [this, i] {
      if (!OperatorChanged(lineHandled_, comboXray_[i], i)) return;
      RunHandler("FormMOVE.ComboXray_Change", [this, i] { MoveXrayUpdate(i); });
    };
    connect(comboXray_[i], &QComboBox::activated, this, xray);
    connect(comboXray_[i]->lineEdit(), &QLineEdit::textEdited, this, xray);
  }
  checkSpectrometerBacklash_ = new QCheckBox("Spectrometer Backlash", frame2);
  checkSpectrometerBacklash_->setObjectName("CheckSpectrometerBacklash");
  specs->addWidget(checkSpectrometerBacklash_, 7, 0, 1, 5);

  commandBeamOnOff_ = NamedButton("CommandBeamOnOff", "Insert Faraday", this);
  commandGo_ = NamedButton("CommandGo", "Go", this);
  commandGo_->setDefault(true);
  commandUpdatePositions_ = NamedButton("CommandUpdatePositions", "Update Positions", this);
  commandPositions_ = NamedButton("CommandPositions", "Positions", this);
  commandFreeClear_ = NamedButton("CommandFreeClear", "Free/Clear", this);
  commandStage_ = NamedButton("CommandStage", "Stage", this);
  commandJogStage_ = NamedButton("CommandJogStage", "Jog Stage", this);
  commandJogSpectrometers_ = NamedButton("CommandJogSpectrometers", "Jog Spectrometers", this);
  commandClose_ = NamedButton("CommandClose", "Close", this);

  auto* buttons = new QGridLayout;
  QPushButton* order[] = {
      commandGo_,    commandUpdatePositions_, commandBeamOnOff_, commandPositions_,
      commandStage_, commandFreeClear_,       commandJogStage_,  commandJogSpectrometers_,
      commandClose_};
  for (int i = 0; i < 9; ++i) buttons->addWidget(order[i], i / 3, i % 3);

  auto* top = new QHBoxLayout;
  top->addWidget(frame1);
  top->addWidget(frame2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(commandGo_, &QPushButton::clicked, this, &FormMOVE::ClickGo);
  connect(commandUpdatePositions_, &QPushButton::clicked, this, &FormMOVE::ClickUpdatePositions);
  connect(commandPositions_, &QPushButton::clicked, this, &FormMOVE::ClickPositions);
  connect(commandStage_, &QPushButton::clicked, this, &FormMOVE::ClickStage);
  connect(commandFreeClear_, &QPushButton::clicked, this, &FormMOVE::ClickFreeClear);
  connect(commandJogStage_, &QPushButton::clicked, this, &FormMOVE::ClickJogStage);
  connect(commandJogSpectrometers_, &QPushButton::clicked, this, &FormMOVE::ClickJogSpectrometers);
  connect(commandBeamOnOff_, &QPushButton::clicked, this, &FormMOVE::ClickBeamOnOff);
  connect(commandClose_, &QPushButton::clicked, this, &FormMOVE::ClickClose);
  connect(checkStageBacklash_, &QCheckBox::clicked, this, [this] {
    RunHandler("FormMOVE.CheckStageBacklash_Click",
               [this] { Ini().StageBacklashFlag = checkStageBacklash_->isChecked(); });
  });
  connect(checkSpectrometerBacklash_, &QCheckBox::clicked, this, [this] {
    RunHandler("FormMOVE.CheckSpectrometerBacklash_Click",
               [this] { Ini().SpecBacklashFlag = checkSpectrometerBacklash_->isChecked(); });
  });
  connect(spinIncrement_->Up(), &QToolButton::clicked, this, [this] { SpinIncrementChange(true); });
  connect(spinIncrement_->Down(), &QToolButton::clicked, this,
          [this] { SpinIncrementChange(false); });
  connect(spinX_->Up(), &QToolButton::clicked, this, [this] { SpinJog(0, true); });
  connect(spinX_->Down(), &QToolButton::clicked, this, [this] { SpinJog(0, false); });
  connect(spinY_->Up(), &QToolButton::clicked, this, [this] { SpinJog(1, true); });
  connect(spinY_->Down(), &QToolButton::clicked, this, [this] { SpinJog(1, false); });
}

// --- Port ------------------------------------------------------------------------------------

void FormMOVE::ApplyMoveEnables(const MoveEnables& e) {
  enables_ = e;
  const bool allowed = e.MovesAllowed;
  if (!allowed || !e.LeaveFaradayAlone) commandBeamOnOff_->setEnabled(allowed);
  for (QWidget* w : std::initializer_list<QWidget*>{commandUpdatePositions_, commandJogStage_,
                                                    commandJogSpectrometers_, commandGo_,
                                                    commandStage_, spinX_, spinY_})
    w->setEnabled(allowed);
  if (!e.StageMapAvailable) commandStage_->setEnabled(false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{spinIncrement_, textIncrement_, commandPositions_})
    w->setEnabled(e.StagePresent);
  if (!e.StagePresent) {
    spinX_->setEnabled(false);
    spinY_->setEnabled(false);
    commandJogStage_->setEnabled(false);
  }
  // Windows that are not in the program yet leave their buttons disabled rather than silent.
  if (!positionsOpener) commandPositions_->setEnabled(false);
  if (!stageMapOpener) commandStage_->setEnabled(false);
}

void FormMOVE::ShowFaradayButton(const std::string& caption, bool enabled) {
  if (!enabled) {
    commandBeamOnOff_->setEnabled(false);
    return;
  }
  commandBeamOnOff_->setText(QString::fromStdString(caption));
}

void FormMOVE::LoadMove() {
  Run().ErrorFlag = false;
  try {
    const IniSettings& ini = Ini();
    InstrumentTables& tables = Tables();
    MoveSetEnables();
    if (Run().ErrorFlag) return;
    commandGo_->setDefault(true);

    const int specs = ini.NumberOfTunableSpecs;
    for (int i = 0; i < 4; ++i)
      textStageTargetPos_[i]->setEnabled(i + 1 <= ini.NumberOfStageMotors);
    for (int i = 0; i < 6; ++i) {
      const bool present = i + 1 <= specs;
      for (QWidget* w : std::initializer_list<QWidget*>{
               textSpecTargetPos_[i], comboSpecCrystalPos_[i], comboElement_[i], comboXray_[i]})
        w->setEnabled(present);
    }
    checkStageBacklash_->setEnabled(ini.NumberOfStageMotors > 0);
    checkSpectrometerBacklash_->setEnabled(specs > 0);

    for (int i = 1; i <= specs; ++i) {
      const short row = static_cast<short>(ini.NumberOfFixedSpecs + i);
      const ScalerEntry& scaler = tables.ScalerTable.at(static_cast<std::size_t>(row));
      QComboBox* crystals = comboSpecCrystalPos_[i - 1];
      const QSignalBlocker block(crystals);
      crystals->clear();
      for (int c = 1; c <= scaler.ScalerNumberOfCrystals; ++c)
        crystals->addItem(
            QString::fromStdString(scaler.ScalerCrystalName.at(static_cast<std::size_t>(c))));
      if (crystals->count() > 0) crystals->setCurrentIndex(0);
      short index = MiscGetCrystalIndex(row, MotorAt(i).MotorCrystal);
      // The crystal in place must show, or "Go" would change it.
      if (index <= 0)
        index = IPOS1(scaler.ScalerNumberOfCrystals, MotorAt(i).MotorCrystal,
                      std::vector<std::string>(scaler.ScalerCrystalName.begin(),
                                               scaler.ScalerCrystalName.end()));
      if (index > 0 && index <= crystals->count()) crystals->setCurrentIndex(index - 1);
    }

    for (int i = 1; i <= specs; ++i) {
      QComboBox* element = comboElement_[i - 1];
      QComboBox* line = comboXray_[i - 1];
      const QSignalBlocker blockElement(element);
      const QSignalBlocker blockLine(line);
      if (element->count() == 0) {
        for (int e = 1; e <= 100; ++e)
          element->addItem(QString::fromStdString(
              tables.ElementTable.at(static_cast<std::size_t>(e)).ElementDisplaySymbol));
        element->setCurrentIndex(-1);
        element->setEditText("");
      }
      if (line->count() == 0) {
        for (int x = 1; x <= 6; ++x)
          line->addItem(QString::fromStdString(tables.XraySymbols.at(static_cast<std::size_t>(x))));
        line->setCurrentIndex(-1);
        line->setEditText("");
      }
      // An empty element box starts with the element the present crystal is meant for.
      if (element->currentText().trimmed().isEmpty()) {
        const short crystal = FindCrystal(MotorAt(i).MotorCrystal);
        if (crystal > 0) {
          const short e =
              FindElement(tables.CrystalTable.at(static_cast<std::size_t>(crystal)).CrystalElement);
          if (e > 0)
            element->setEditText(QString::fromStdString(
                tables.ElementTable.at(static_cast<std::size_t>(e)).ElementDisplaySymbol));
        }
      }
      const short row = static_cast<short>(ini.NumberOfFixedSpecs + i);
      comboSpecCrystalPos_[i - 1]->setEnabled(
          tables.ScalerTable.at(static_cast<std::size_t>(row)).ScalerCrystalFlipFlag > 0);
    }

    checkStageBacklash_->setChecked(ini.StageBacklashFlag);
    checkSpectrometerBacklash_->setChecked(ini.SpecBacklashFlag);
    MoveUpdateForm(*this);
    if (Run().ErrorFlag) return;
    MoveShowMotorRows(*this, "target");
    for (std::size_t i = 0; i < 6; ++i) {
      elementHandled_[i] = comboElement_[i]->currentText();
      lineHandled_[i] = comboXray_[i]->currentText();
      ownTarget_[i] = textSpecTargetPos_[i]->text();
      computedTarget_[i] = false;
    }
    for (std::size_t i = 0; i < 4; ++i) loadedTargets_[i] = textStageTargetPos_[i]->text();
    for (std::size_t i = 0; i < 6; ++i) {
      loadedTargets_[4 + i] = textSpecTargetPos_[i]->text();
      loadedCrystals_[i] = comboSpecCrystalPos_[i]->currentText();
    }
    MoveUpdateFaraday();
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveLoadMove", e);
  }
}

bool FormMOVE::HasTypedTargets() const {
  if (!isVisible()) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (textStageTargetPos_[i]->text() != loadedTargets_[i]) return true;
  for (std::size_t i = 0; i < 6; ++i)
    if (textSpecTargetPos_[i]->text() != loadedTargets_[4 + i] ||
        comboSpecCrystalPos_[i]->currentText() != loadedCrystals_[i])
      return true;
  return false;
}

// --- Procedures of the window ----------------------------------------------------------------

void FormMOVE::MoveGetMotorCrystalText() {
  Run().ErrorFlag = false;
  try {
    const IniSettings& ini = Ini();
    std::array<float, 14> targets{};
    std::array<std::string, 14> crystals{};
    const int specs = ini.NumberOfTunableSpecs;
    for (int i = 1; i <= specs + ini.NumberOfStageMotors; ++i) {
      QLineEdit* box = i > specs ? textStageTargetPos_.at(static_cast<std::size_t>(i - specs - 1))
                                 : textSpecTargetPos_.at(static_cast<std::size_t>(i - 1));
      targets.at(static_cast<std::size_t>(i)) =
          static_cast<float>(NumFromText(box->text().toStdString()));
    }
    for (int i = 1; i <= specs; ++i) {
      QComboBox* list = comboSpecCrystalPos_.at(static_cast<std::size_t>(i - 1));
      if (list->count() > 0)
        crystals.at(static_cast<std::size_t>(i)) = list->currentText().toStdString();
    }
    MoveLoadTargets(targets, crystals);
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveGetMotorCrystalText", e);
  }
}

void FormMOVE::MoveElementUpdate(int index) {
  Run().ErrorFlag = false;
  try {
    const short element =
        FindElement(comboElement_.at(static_cast<std::size_t>(index))->currentText().toStdString());
    if (element <= 0) return ForgetComputedTarget(index);
    QComboBox* line = comboXray_.at(static_cast<std::size_t>(index));
    line->setEditText("");
    line->setEditText(QString::fromStdString(
        Tables().ElementTable.at(static_cast<std::size_t>(element)).ElementDefaultXray));
    lineHandled_.at(static_cast<std::size_t>(index)) = line->currentText();
    // A new line computes the target, as choosing the line would.
    MoveXrayUpdate(index);
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveElementUpdate", e);
  }
}

void FormMOVE::MoveXrayUpdate(int index) {
  Run().ErrorFlag = false;
  try {
    const short motor = static_cast<short>(index + 1);
    if (motor > Ini().NumberOfTunableSpecs) return;
    const std::size_t at = static_cast<std::size_t>(index);
    // Whatever ends the lookup early leaves no position of another line in the box.
    struct Forget {
      FormMOVE* form;
      int index;
      bool computed = false;
      ~Forget() {
        if (!computed) form->ForgetComputedTarget(index);
      }
    } forget{this, index};
    float position = 0.0f;
    std::string unknown;
    if (!XrayPeakPosition(motor, comboElement_.at(at)->currentText().toStdString(),
                          comboXray_.at(at)->currentText().toStdString(),
                          comboSpecCrystalPos_.at(at)->currentText().toStdString(), position,
                          unknown))
      return;
    const bool inBounds = MiscMotorInBounds(motor, position);
    if (Run().ErrorFlag || !inBounds) return;
    textSpecTargetPos_.at(at)->setText(QString::fromStdString(NumTextGeneral(position)));
    computedTarget_.at(at) = true;
    forget.computed = true;
  } catch (const std::exception& e) {
    ReportRuntimeError("MoveXrayUpdate", e);
  }
}

bool FormMOVE::OperatorChanged(std::array<QString, 6>& handled, QComboBox* box, int index) {
  QString& last = handled.at(static_cast<std::size_t>(index));
  const QString text = box->currentText();
  if (text == last) return false;
  last = text;
  return true;
}

void FormMOVE::ForgetComputedTarget(int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  if (!computedTarget_.at(at)) return;
  textSpecTargetPos_.at(at)->setText(ownTarget_.at(at));
  computedTarget_.at(at) = false;
}

// --- Events ----------------------------------------------------------------------------------

void FormMOVE::Activate() {
  RunHandler("FormMOVE.Form_Activate", [this] {
    MoveSetEnables();
    if (Run().ErrorFlag || Run().MoveRunning) return;
    RealTimeGetAllPositions();
    if (Run().ErrorFlag) return;
    LoadMove();
  });
}

void FormMOVE::ClickGo() {
  RunHandler("FormMOVE.CommandGo_Click", [this] {
    MoveGetMotorCrystalText();
    if (Run().ErrorFlag) return;
    MoveStartMove(0);
  });
}

void FormMOVE::ClickUpdatePositions() {
  RunHandler("FormMOVE.CommandUpdatePositions_Click", [this] {
    RealTimeGetAllPositions();
    if (Run().ErrorFlag) return;
    LoadMove();
  });
}

void FormMOVE::ClickPositions() {
  RunHandler("FormMOVE.CommandPositions_Click", [] {
    if (positionsOpener) positionsOpener();
  });
}

void FormMOVE::ClickStage() {
  RunHandler("FormMOVE.CommandStage_Click", [] {
    if (stageMapOpener) stageMapOpener();
  });
}

void FormMOVE::ClickFreeClear() {
  RunHandler("FormMOVE.CommandFreeClear_Click", [] { MoveFreeClear(); });
}

void FormMOVE::ClickJogStage() {
  RunHandler("FormMOVE.CommandJogStage_Click", [this] {
    RealTimeBacklashSpecStage(2);
    if (Run().ErrorFlag) return;
    LoadMove();
  });
}

void FormMOVE::ClickJogSpectrometers() {
  RunHandler("FormMOVE.CommandJogSpectrometers_Click", [this] {
    RealTimeBacklashSpecStage(1);
    if (Run().ErrorFlag) return;
    LoadMove();
  });
}

void FormMOVE::ClickBeamOnOff() {
  RunHandler("FormMOVE.CommandBeamOnOff_Click", [] { MoveBeamOnOff(); });
}

void FormMOVE::ClickClose() {
  // The window stays in the program, hidden; the move table and a running move go on.
  RunHandler("FormMOVE.CommandClose_Click", [this] { hide(); });
}

void FormMOVE::SpinIncrementChange(bool up) {
  RunHandler("FormMOVE.SpinIncrement_Change", [this, up] {
    float value = static_cast<float>(NumFromText(textIncrement_->text().toStdString()));
    moveIncrement_ = up ? value + value * 0.1f : value - value * 0.1f;
    textIncrement_->setText(IncrementText(moveIncrement_));
    MiscDoEvents(1);
  });
}

void FormMOVE::SpinJog(short axis, bool up) {
  RunHandler("FormMOVE.SpinJog_Change", [this, axis, up] {
    SpinButtons* spin = axis == 0 ? spinX_ : spinY_;
    spin->setEnabled(false);
    spin->setEnabled(true);
    moveIncrement_ = static_cast<float>(NumFromText(textIncrement_->text().toStdString()));
    const IniSettings& ini = Ini();
    const bool reversed = axis == 0 ? ini.JoyStickXPolarity : ini.JoyStickYPolarity;
    const float step = (up != reversed) ? moveIncrement_ : -moveIncrement_;
    MoveMotorIncrement(true, axis == 0 ? ini.XMotor : ini.YMotor, step);
    if (Run().ErrorFlag) return;
    LoadMove();
  });
}

void FormMOVE::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    // The targets are reloaded when the operator comes back from elsewhere, not when one of
    // the window's own boxes closes: that would overwrite what the operator has typed.
    const bool fromOwnBox = property(kReturningFromOwnBox).toBool();
    setProperty(kReturningFromOwnBox, false);
    if (isActiveWindow() && !fromOwnBox) Activate();
  }
  QDialog::changeEvent(event);
}

void FormMOVE::keyPressEvent(QKeyEvent* event) {
  // Escape stops a running move at the next tick and any wait in progress, then, Close being
  // the cancel button, closes the window.
  if (event->key() == Qt::Key_Escape) {
    Run().UserAbort = true;
    ClickClose();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool FormMOVE::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box) QTimer::singleShot(0, box, [box] { MiscSelectText(box); });
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tavrin
