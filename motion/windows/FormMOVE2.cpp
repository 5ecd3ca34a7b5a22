/*
 * Shows current stage and spectrometer positions for confirmation in a modal window, reached
 * through PositionConfirmPort. Fill sets each box's enabling and refills crystal lists, Read
 * returns the typed texts and chosen crystals, and Show runs the window modally or, with
 * answerWithOK, presses OK at once. OK closes only when MoveSave succeeds; Cancel, Esc and reject
 * set ErrorFlag and reject. LazyFormMOVE2 builds the window on the first port call, and Install
 * and Uninstall replace or remove it.
 */
#include "motion/windows/FormMOVE2.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "motion/Recalb.h"
#include "motion/windows/MoveUpdateForm.h"
#include "realtime/RealTime.h"
#include "shell/Dialogs.h"
#include "shell/Procedure.h"
#include "shell/windows/GuiMisc.h"

namespace tavrin {

namespace {

QString Indexed(const char* name, int index) {
  return QString("%1(%2)").arg(name).arg(index);
}

QLineEdit* PositionBox(const QString& name, QLabel* label, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setAlignment(Qt::AlignRight);
  box->setMinimumWidth(90);
  label->setBuddy(box);  // the motor name is what assistive technology reads for the box
  return box;
}

}  // namespace

FormMOVE2::FormMOVE2(QWidget* parent) : QDialog(parent) {
  setObjectName("FormMOVE2");
  setWindowTitle("Confirm Motors and Crystal Positions");
  // A fixed border without a close box: the operator answers with OK or Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Modal: exec in ShowPositionConfirm returns only after OK succeeds or Cancel.
  setModal(true);

  auto* frame1 = new QGroupBox("Current Stage Positions", this);
  frame1->setObjectName("Frame1");
  auto* stageGrid = new QGridLayout(frame1);
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(frame1);
    label->setObjectName(Indexed("LabelStage", i));
    stageBoxes_[i] = PositionBox(Indexed("TextStageTargetPos", i), label, frame1);
    stageGrid->addWidget(label, i, 0);
    stageGrid->addWidget(stageBoxes_[i], i, 1);
  }
  // An empty stretch row keeps the four stage rows at the top.
  stageGrid->setRowStretch(4, 1);

  auto* frame2 = new QGroupBox("Current Spectrometer Positions", this);
  frame2->setObjectName("Frame2");
  auto* specGrid = new QGridLayout(frame2);
  for (int i = 0; i < 6; ++i) {
    auto* label = new QLabel(frame2);
    label->setObjectName(Indexed("LabelSpec", i));
    crystalLists_[i] = new QComboBox(frame2);
    crystalLists_[i]->setObjectName(Indexed("ComboSpecCrystalPos", i));
    crystalLists_[i]->setAccessibleDescription("Crystal in place");
    // A chosen crystal updates that spectrometer's conversion at once (ClickCrystal).
    connect(crystalLists_[i], &QComboBox::activated, this, [this, i] { ClickCrystal(i); });
    specBoxes_[i] = PositionBox(Indexed("TextSpecTargetPos", i), label, frame2);
    specGrid->addWidget(label, i, 0);
    specGrid->addWidget(crystalLists_[i], i, 1);
    specGrid->addWidget(specBoxes_[i], i, 2);
  }
  // The filter selects a box's text when it gets the focus (eventFilter).
  for (QLineEdit* box : stageBoxes_) box->installEventFilter(this);
  for (QLineEdit* box : specBoxes_) box->installEventFilter(this);

  // Cancel here ends the whole program, which nothing else on the window would tell; read
  // before the buttons.
  auto* cancelEnds = new QLabel("Cancel (or Esc) ends the program without moving anything.", this);
  cancelEnds->setObjectName("LabelCancelEnds");

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("CommandOK");
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &FormMOVE2::ClickOK);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CommandCancel");
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &FormMOVE2::ClickCancel);

  auto* frames = new QHBoxLayout;
  frames->addWidget(frame1);
  frames->addWidget(frame2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(frames);
  layout->addWidget(cancelEnds);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Load
  RunHandler("FormMOVE2.Form_Load", [this] {
    MiscLoadIcon(this);
    InstallContextHelp(this, IOGetHelpContextID("FormMOVE2"));
  });
}

void FormMOVE2::FillPositionConfirm(const PositionConfirmFill& fill) {
  // OK is made default again on each fill, so Enter confirms.
  ok_->setDefault(true);
  for (int i = 0; i < 4; ++i) stageBoxes_[i]->setEnabled(fill.StageEnabled[i]);
  for (int i = 0; i < 6; ++i) {
    specBoxes_[i]->setEnabled(fill.SpecEnabled[i]);
    crystalLists_[i]->setEnabled(fill.CrystalEnabled[i]);
    // A row not marked for refill keeps its list and its current choice.
    if (!fill.CrystalRefill[i]) continue;
    QComboBox* list = crystalLists_[i];
    list->clear();
    for (const std::string& name : fill.CrystalLists[i])
      list->addItem(QString::fromStdString(name));
    // The choice is clamped to the list: a selection of 5 in a three-item list selects index 2.
    if (list->count() > 0)
      list->setCurrentIndex(std::min(fill.CrystalSelected[i], list->count() - 1));
  }
}

void FormMOVE2::UpdatePositionConfirmNames() {
  // The motor rows are shown only when MoveUpdateForm succeeds.
  if (!MoveUpdateForm(*this)) return;
  MoveShowMotorRows(*this, "position");
}

PositionConfirmEntries FormMOVE2::ReadPositionConfirm() {
  PositionConfirmEntries entries;
  for (int i = 0; i < 4; ++i) entries.StageTexts[i] = stageBoxes_[i]->text().toStdString();
  for (int i = 0; i < 6; ++i) {
    entries.SpecTexts[i] = specBoxes_[i]->text().toStdString();
    // A row with an empty list leaves its crystal entry as the default.
    if (crystalLists_[i]->count() > 0)
      entries.Crystals[i] = crystalLists_[i]->currentText().toStdString();
  }
  return entries;
}

bool FormMOVE2::ShowPositionConfirm() {
  if (answerWithOK_) {
    ClickOK();
    // result() is read right after ClickOK; when MoveSave failed, done was not called and result
    // keeps its earlier value.
    return result() == QDialog::Accepted;
  }
  MiscCenterForm(this);
  return exec() == QDialog::Accepted;
}

void FormMOVE2::ClickOK() {
  RunHandler("FormMOVE2.CommandOK_Click", [this] {
    if (!MoveSave()) return;  // the window stays open for a correction
    done(QDialog::Accepted);
  });
}

void FormMOVE2::ClickCancel() {
  RunHandler("FormMOVE2.CommandCancel_Click", [this] {
    // ErrorFlag tells the caller the operator cancelled.
    Run().ErrorFlag = true;
    done(QDialog::Rejected);
  });
}

// Esc and other reject paths go through ClickCancel, so they also set ErrorFlag.
void FormMOVE2::reject() {
  ClickCancel();
}

void FormMOVE2::ClickCrystal(int index) {
  RunHandler("FormMOVE2.ComboSpecCrystalPos_Click", [this, index] {
    // The handler's only step; a failure has shown its message.
    (void)RealTimeUpdateConversion(static_cast<short>(index + 1),
                                   crystalLists_[index]->currentText().toStdString());
  });
}

bool FormMOVE2::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the caret.
    QPointer<QWidget> box = qobject_cast<QWidget*>(watched);
    QTimer::singleShot(0, this, [box] {
      if (box) MiscSelectText(box);
    });
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

// Creates the window the first time the calibration code needs it.
class LazyFormMOVE2 : public PositionConfirmPort {
 public:
  // The parent and flag are kept for the window built later; the QPointer becomes null when that
  // window is deleted.
  QPointer<QWidget> parent;
  QPointer<FormMOVE2> window;
  bool answerWithOK = false;

  FormMOVE2& Window() {
    if (!window) {
      // Built with the settings stored by InstallFormMOVE2.
      window = new FormMOVE2(parent);
      window->SetAnswerWithOK(answerWithOK);
    }
    return *window;
  }
  void FillPositionConfirm(const PositionConfirmFill& fill) override {
    Window().FillPositionConfirm(fill);
  }
  void UpdatePositionConfirmNames() override { Window().UpdatePositionConfirmNames(); }
  PositionConfirmEntries ReadPositionConfirm() override { return Window().ReadPositionConfirm(); }
  bool ShowPositionConfirm() override { return Window().ShowPositionConfirm(); }
};
LazyFormMOVE2 lazyFormMOVE2;

}  // namespace

void InstallFormMOVE2(QWidget* parent, bool answerWithOK) {
  // The old window is deleted, so the next port call builds one with the new parent and flag.
  delete lazyFormMOVE2.window;
  lazyFormMOVE2.parent = parent;
  lazyFormMOVE2.answerWithOK = answerWithOK;
  SetPositionConfirmPort(&lazyFormMOVE2);
}

void UninstallFormMOVE2() {
  // The port is cleared only if it still points here, so another installed port is left alone.
  if (PositionConfirm() == &lazyFormMOVE2) SetPositionConfirmPort(nullptr);
  delete lazyFormMOVE2.window;
}

}  // namespace tavrin
