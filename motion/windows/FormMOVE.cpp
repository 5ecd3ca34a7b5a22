/*
 * Keeps the operator's entries in a MoveFormModel and mirrors it both ways. Pull copies the typed
 * targets, chosen crystals, element and line texts and increment into the model before an
 * operation reads them; the MoveForm* functions change the model; Show writes it back, touching
 * only controls whose text differs. Handlers run inside RunHandler under a name, most as Pull, a
 * model call, then Show or LoadMove. The window found through Instance is held in a file-level
 * pointer, which the static opener setters also use to refresh the enabling of Positions and
 * Stage. Activation reloads the targets from the current positions unless it is a return from one
 * of the window's own boxes.
 */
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

#include "motion/windows/MoveUpdateForm.h"
#include "realtime/RealTime.h"
#include "shell/Dialogs.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {

// Set by Instance or by the first constructor, and cleared only by that window's destructor, so a
// later Instance call builds a new window.
FormMOVE* instance = nullptr;
// File-level so they can be set before the window exists; ApplyMoveEnables copies whether each is
// set into model_.
std::function<void()> positionsOpener;
std::function<void()> stageMapOpener;

// For example Indexed("LabelStage", 2) gives "LabelStage(2)", the object name of one element of a
// control row.
QString Indexed(const char* name, int i) {
  return QString("%1(%2)").arg(name).arg(i);
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // Without auto-default, a button that takes the focus does not become the dialog's default, so
  // Enter keeps going to Go.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// --- Spin buttons ----------------------------------------------------------------------------

SpinButtons::SpinButtons(const QString& name, const QString& upName, const QString& downName,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(name);
  // Each arrow is named after the widget plus a suffix, "SpinXUp" for example; the accessible name
  // doubles as the tooltip, and strong focus lets the keyboard reach the button.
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
  // parentIfNew is used only when the window is created here; later calls ignore it.
  if (!instance) instance = new FormMOVE(parentIfNew);
  return instance;
}

void FormMOVE::SetPositionsOpener(std::function<void()> opener) {
  positionsOpener = std::move(opener);
  // An existing window re-reads whether the openers are set, with the machinery's enabling it
  // already holds.
  if (instance) instance->ApplyMoveEnables(instance->model_.Machinery);
}

void FormMOVE::SetStageMapOpener(std::function<void()> opener) {
  stageMapOpener = std::move(opener);
  if (instance) instance->ApplyMoveEnables(instance->model_.Machinery);
}

FormMOVE::FormMOVE(QWidget* parent) : QDialog(parent) {
  // A window built directly also becomes the instance when none exists, so Instance returns it
  // instead of creating a second one.
  if (!instance) instance = this;
  setObjectName("FormMOVE");
  setWindowTitle("Move Motors and Crystals");
  // A fixed single border without minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(false);
  BuildControls();
  // Paired with UnregisterMoveControls in the destructor.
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
    // The increment is set in the model before Show, so the increment box gets its starting text.
    MoveFormInitIncrement(model_);
    Show();
  });
  // Applied after Load, with the openers as they stand at construction.
  ApplyMoveEnables(model_.Machinery);
}

FormMOVE::~FormMOVE() {
  UnregisterMoveControls(this);
  if (instance == this) instance = nullptr;
}

QLineEdit* FormMOVE::NewText(const QString& name, QWidget* parent) {
  auto* text = new QLineEdit(parent);
  text->setObjectName(name);
  text->setMaximumWidth(100);
  // The filter makes a box select its text when it gets the focus (see eventFilter).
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
    // As buddy, the label names the box for assistive technology.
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
  // Columns 2 and 3 hold the increment and the jog arrows beside the four stage rows.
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
  // Six spectrometer rows in grid rows 1 to 6 under the headers in row 0; the labels are left
  // empty here and get their names from the model in Show.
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
    // textEdited comes only from the operator's typing, not from setText in Show, so the model
    // hears only about targets typed by hand.
    connect(textSpecTargetPos_[i], &QLineEdit::textEdited, this,
            [this, i](const QString& text) { MoveFormTargetTyped(model_, i, text.toStdString()); });
    specs->addWidget(labelSpec_[i], i + 1, 0);
    specs->addWidget(comboSpecCrystalPos_[i], i + 1, 1);
    specs->addWidget(textSpecTargetPos_[i], i + 1, 2);
    specs->addWidget(comboElement_[i], i + 1, 3);
    specs->addWidget(comboXray_[i], i + 1, 4);

    // activated comes only from the operator's choice; the index Show sets does not trigger it.
    connect(comboSpecCrystalPos_[i], &QComboBox::activated, this, [this, i] {
      RunHandler("FormMOVE.ComboSpecCrystalPos_Click", [this, i] {
        Pull();
        // The window shows the model either way; a failure has shown its message.
        (void)MoveFormCrystalChosen(model_, i);
        Show();
      });
    });
    // A combo box also reports its text as chosen when the focus leaves it; only a text the
    // operator changed computes a target.
    auto element = [this, i] {
      Pull();
      if (!MoveFormElementChanged(model_, i)) return;
      RunHandler("FormMOVE.ComboElement_Change", [this, i] { MoveElementUpdate(i); });
    };
    connect(comboElement_[i], &QComboBox::activated, this, element);
    // textEdited fires on each keystroke, so typing "Fe" runs the handler for "F" and again for
    // "Fe".
    connect(comboElement_[i]->lineEdit(), &QLineEdit::textEdited, this, element);
    auto xray = [this, i] {
      Pull();
      if (!MoveFormLineChanged(model_, i)) return;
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
  // As default, Go answers Enter pressed in any of the window's boxes.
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
  // Three buttons to a row: i / 3 is the row and i % 3 the column, so Positions (index 3) lands in
  // row 1, column 0.
  for (int i = 0; i < 9; ++i) buttons->addWidget(order[i], i / 3, i % 3);

  auto* top = new QHBoxLayout;
  top->addWidget(frame1);
  top->addWidget(frame2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // The window takes its layout's size hint and cannot be resized.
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
  // clicked comes only from the operator, so setChecked in Show does not write back into the
  // model.
  connect(checkStageBacklash_, &QCheckBox::clicked, this, [this] {
    RunHandler("FormMOVE.CheckStageBacklash_Click",
               [this] { MoveFormSetBacklash(model_, true, checkStageBacklash_->isChecked()); });
  });
  connect(checkSpectrometerBacklash_, &QCheckBox::clicked, this, [this] {
    RunHandler("FormMOVE.CheckSpectrometerBacklash_Click", [this] {
      MoveFormSetBacklash(model_, false, checkSpectrometerBacklash_->isChecked());
    });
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
  // A std::function converts to true only when it holds a callable.
  model_.PositionsWindow = static_cast<bool>(positionsOpener);
  model_.StageMapWindow = static_cast<bool>(stageMapOpener);
  MoveFormApplyEnables(model_, e);
  // The model's enable flags are applied to the buttons right away.
  ShowEnables();
}

void FormMOVE::ShowFaradayButton(const std::string& caption, bool enabled) {
  // The caption and enabling go through the model, so a later Show keeps them.
  MoveFormShowFaraday(model_, caption, enabled);
  ShowEnables();
}

void FormMOVE::LoadMove() {
  // Typing is pulled first so that MoveFormLoad sees the window's current text.
  Pull();
  (void)MoveFormLoad(model_);  // shown either way; a failure has shown its message
  // Go is made default again, since the focus may have moved the default elsewhere.
  commandGo_->setDefault(true);
  Show();
  MoveShowMotorRows(*this, "target");
}

// A hidden window has no typed targets.
bool FormMOVE::HasTypedTargets() const {
  if (!isVisible()) return false;
  // The controls are read into a copy, so this const check leaves model_ as it was.
  MoveFormModel now = model_;
  PullInto(now);
  return MoveFormHasTypedTargets(now);
}

// --- Procedures of the window ----------------------------------------------------------------

bool FormMOVE::MoveGetMotorCrystalText() {
  Pull();
  // ClickGo starts no move when this is false.
  return MoveFormLoadTargets(model_);
}

void FormMOVE::MoveElementUpdate(int index) {
  Pull();
  (void)MoveFormElementUpdate(model_, index);  // shown either way, as above
  Show();
}

void FormMOVE::MoveXrayUpdate(int index) {
  Pull();
  (void)MoveFormXrayUpdate(model_, index);  // shown either way, as above
  Show();
}

// --- Model and controls ----------------------------------------------------------------------

void FormMOVE::Pull() {
  PullInto(model_);
}

void FormMOVE::PullInto(MoveFormModel& model) const {
  for (std::size_t i = 0; i < 4; ++i)
    model.Stage[i].Target = textStageTargetPos_[i]->text().toStdString();
  for (std::size_t i = 0; i < 6; ++i) {
    MoveFormSpecRow& row = model.Specs[i];
    row.Target = textSpecTargetPos_[i]->text().toStdString();
    // A list the window has not filled yet keeps the model's choice.
    if (comboSpecCrystalPos_[i]->count() == static_cast<int>(row.Crystals.size()))
      row.CrystalIndex = comboSpecCrystalPos_[i]->currentIndex();
    row.Element = comboElement_[i]->currentText().toStdString();
    row.Line = comboXray_[i]->currentText().toStdString();
  }
  model.IncrementText = textIncrement_->text().toStdString();
}

namespace {

// Identical text is not set again, so the caret and selection stay where they are.
void ShowText(QLineEdit* box, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (box->text() != value) box->setText(value);
}

void ShowLabel(QLabel* label, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (label->text() != value) label->setText(value);
}

void ShowEditText(QComboBox* box, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (box->currentText() != value) box->setEditText(value);
}

// The list's items when they differ from what it shows, without reporting a choice.
void ShowItems(QComboBox* box, const std::vector<std::string>& items, bool keepEditText) {
  bool same = box->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < box->count(); ++i)
    same = box->itemText(i).toStdString() == items[static_cast<std::size_t>(i)];
  if (same) return;
  const QSignalBlocker block(box);
  const QString edit = box->currentText();
  box->clear();
  for (const std::string& item : items) box->addItem(QString::fromStdString(item));
  // clear() empties an editable box's text; index -1 with the saved text keeps what the operator
  // typed instead of selecting the first item.
  if (keepEditText) {
    box->setCurrentIndex(-1);
    box->setEditText(edit);
  }
}

}  // namespace

void FormMOVE::Show() {
  for (std::size_t i = 0; i < 4; ++i) {
    const MoveFormStageRow& row = model_.Stage[i];
    // An empty model name keeps the label's current text, at first the axis letter from
    // BuildControls.
    ShowLabel(labelStage_[i], row.Name.empty() ? labelStage_[i]->text().toStdString() : row.Name);
    ShowText(textStageTargetPos_[i], row.Target);
    textStageTargetPos_[i]->setEnabled(row.Enabled);
  }
  for (std::size_t i = 0; i < 6; ++i) {
    const MoveFormSpecRow& row = model_.Specs[i];
    ShowLabel(labelSpec_[i], row.Name);
    ShowText(textSpecTargetPos_[i], row.Target);
    QComboBox* crystals = comboSpecCrystalPos_[i];
    // The crystal list is refilled before its index is set, so CrystalIndex refers to the new
    // items.
    ShowItems(crystals, row.Crystals, false);
    if (crystals->currentIndex() != row.CrystalIndex) {
      const QSignalBlocker block(crystals);
      crystals->setCurrentIndex(row.CrystalIndex);
    }
    // Element and line lists are refilled only for enabled rows; a disabled row keeps its lists.
    if (row.Enabled) {
      const QSignalBlocker blockElement(comboElement_[i]);
      const QSignalBlocker blockLine(comboXray_[i]);
      ShowItems(comboElement_[i], model_.Elements, true);
      ShowItems(comboXray_[i], model_.Lines, true);
    }
    ShowEditText(comboElement_[i], row.Element);
    ShowEditText(comboXray_[i], row.Line);
    // All four controls of a row follow row.Enabled; in an enabled row the crystal list then
    // follows CrystalEnabled as well.
    for (QWidget* w : std::initializer_list<QWidget*>{textSpecTargetPos_[i], crystals,
                                                      comboElement_[i], comboXray_[i]})
      w->setEnabled(row.Enabled);
    if (row.Enabled) crystals->setEnabled(row.CrystalEnabled);
  }
  // setChecked does not emit clicked, so the backlash handlers are not run.
  checkStageBacklash_->setChecked(model_.StageBacklash);
  checkSpectrometerBacklash_->setChecked(model_.SpectrometerBacklash);
  ShowText(textIncrement_, model_.IncrementText);
  ShowEnables();
}

void FormMOVE::ShowEnables() {
  const MoveFormEnables& on = model_.Enable;
  // The Faraday caption comes from the model each time, as set by ShowFaradayButton.
  commandBeamOnOff_->setText(QString::fromStdString(model_.FaradayCaption));
  commandBeamOnOff_->setEnabled(on.BeamOnOff);
  commandGo_->setEnabled(on.Go);
  commandUpdatePositions_->setEnabled(on.UpdatePositions);
  commandPositions_->setEnabled(on.Positions);
  commandStage_->setEnabled(on.Stage);
  commandJogStage_->setEnabled(on.JogStage);
  commandJogSpectrometers_->setEnabled(on.JogSpectrometers);
  spinX_->setEnabled(on.SpinX);
  spinY_->setEnabled(on.SpinY);
  spinIncrement_->setEnabled(on.SpinIncrement);
  textIncrement_->setEnabled(on.TextIncrement);
  checkStageBacklash_->setEnabled(on.StageBacklash);
  checkSpectrometerBacklash_->setEnabled(on.SpectrometerBacklash);
}

// --- Events ----------------------------------------------------------------------------------

void FormMOVE::Activate() {
  RunHandler("FormMOVE.Form_Activate", [this] {
    // Nothing is reloaded when the enabling fails or a move is running, so the targets of a
    // running move stay shown.
    if (!MoveSetEnables() || Run().MoveRunning) return;
    if (!RealTimeGetAllPositions()) return;
    LoadMove();
  });
}

void FormMOVE::ClickGo() {
  RunHandler("FormMOVE.CommandGo_Click", [this] {
    MoveStart start("MoveStartMove");
    // The move starts only when start is held and the typed targets load; start lives until the
    // handler returns.
    if (!start.Held() || !MoveGetMotorCrystalText()) return;
    (void)MoveStartMove(start, 0);  // the handler's last step; a failure has shown its message
  });
}

void FormMOVE::ClickUpdatePositions() {
  RunHandler("FormMOVE.CommandUpdatePositions_Click", [this] {
    if (!RealTimeGetAllPositions()) return;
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
  // The result is dropped; the handler has no further step.
  RunHandler("FormMOVE.CommandFreeClear_Click", [] { (void)MoveFreeClear(); });
}

void FormMOVE::ClickJogStage() {
  RunHandler("FormMOVE.CommandJogStage_Click", [this] {
    MoveStart start("RealTimeBacklashSpecStage");
    // 2 is passed here for the stage and 1 in ClickJogSpectrometers; on success the window reloads
    // its targets.
    if (!start.Held() || !RealTimeBacklashSpecStage(2)) return;
    LoadMove();
  });
}

void FormMOVE::ClickJogSpectrometers() {
  RunHandler("FormMOVE.CommandJogSpectrometers_Click", [this] {
    MoveStart start("RealTimeBacklashSpecStage");
    if (!start.Held() || !RealTimeBacklashSpecStage(1)) return;
    LoadMove();
  });
}

void FormMOVE::ClickBeamOnOff() {
  RunHandler("FormMOVE.CommandBeamOnOff_Click", [] { (void)MoveBeamOnOff(); });
}

void FormMOVE::ClickClose() {
  // The window stays in the program, hidden; the move table and a running move go on.
  RunHandler("FormMOVE.CommandClose_Click", [this] { hide(); });
}

void FormMOVE::SpinIncrementChange(bool up) {
  RunHandler("FormMOVE.SpinIncrement_Change", [this, up] {
    Pull();
    MoveFormSpinIncrement(model_, up);
    Show();
    // Called after Show, at the end of each increment step.
    MiscDoEvents(1);
  });
}

void FormMOVE::SpinJog(short axis, bool up) {
  RunHandler("FormMOVE.SpinJog_Change", [this, axis, up] {
    SpinButtons* spin = axis == 0 ? spinX_ : spinY_;
    spin->setEnabled(false);
    spin->setEnabled(true);
    Pull();
    // When the jog is refused, the window is not reloaded and keeps its typing.
    if (!MoveFormJog(model_, axis, up)) return;
    LoadMove();
  });
}

void FormMOVE::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    // The targets are reloaded when the operator comes back from elsewhere, not when one of
    // the window's own boxes closes: that would overwrite what the operator has typed.
    const bool fromOwnBox = property(kReturningFromOwnBox).toBool();
    // Reset on each activation change, so a return from an own box skips one reload only.
    setProperty(kReturningFromOwnBox, false);
    if (isActiveWindow() && !fromOwnBox) Activate();
  }
  QDialog::changeEvent(event);
}

void FormMOVE::keyPressEvent(QKeyEvent* event) {
  // Escape stops a running move at the next tick and any wait in progress, then, Close being
  // the cancel button, closes the window.
  if (event->key() == Qt::Key_Escape) {
    // The abort is set before the window hides, so it does not depend on the window being visible.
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
    // Deferred to a zero-delay timer so the selection comes after the click that gave the focus
    // has placed the caret; with the box as receiver, the call is dropped if the box is destroyed
    // first.
    if (box) QTimer::singleShot(0, box, [box] { MiscSelectText(box); });
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tavrin
