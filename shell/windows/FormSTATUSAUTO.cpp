#include "shell/windows/FormSTATUSAUTO.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "config/data/Settings.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

FormSTATUSAUTO::FormSTATUSAUTO(QWidget* parent) : QDialog(parent) {
  setObjectName("FormSTATUSAUTO");
  setWindowTitle("Automation Status");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setModal(false);

  label1_ = new QLabel(this);
  label1_->setObjectName("Label1");
  label1_->setAccessibleDescription("Automation progress");  // the text itself is read
  label1_->setFrameShape(QFrame::Panel);
  label1_->setFrameShadow(QFrame::Sunken);
  label1_->setMinimumWidth(480);
  label1_->setMinimumHeight(label1_->fontMetrics().height() * 2);
  command1_ = new QPushButton("Cancel", this);
  command1_->setObjectName("Command1");
  command2_ = new QPushButton("Pause", this);
  command2_->setObjectName("Command2");
  command1_->setAutoDefault(false);
  command2_->setAutoDefault(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(label1_, 0, 0, 1, 3);
  layout->addWidget(command1_, 1, 1, Qt::AlignHCenter);
  layout->addWidget(command2_, 1, 2, Qt::AlignRight);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  layout->setColumnStretch(2, 1);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(command1_, &QPushButton::clicked, this, &FormSTATUSAUTO::ClickCancel);
  connect(command2_, &QPushButton::clicked, this, &FormSTATUSAUTO::ClickPause);

  // Load
  RunHandler("FormSTATUSAUTO.Form_Load", [&] {
    MiscAlwaysOnTop(Ini().StatusAlwaysOnTop, this);
    PlaceWindow(this, WindowSizing::Fixed);
    MiscLoadIcon(this);
    label1_->clear();
  });
}

void FormSTATUSAUTO::ShowStatus() {
  if (!isVisible()) abortLeftAtShow_ = Run().UserAbort;
  show();
  raise();
}

void FormSTATUSAUTO::HideStatus() {
  programClose_ = true;
  hide();
  programClose_ = false;
  // The operation the window showed has ended: a pause pressed during it must not outlive it,
  // or the position timer would stay held with no button left to continue.
  Run().MovePaused = false;
  command2_->setText("Pause");
}

void FormSTATUSAUTO::SetStatusText(const std::string& text) {
  label1_->setText(QString::fromStdString(text));
}

void FormSTATUSAUTO::Activate() {
  RunHandler("FormSTATUSAUTO.Form_Activate", [&] {
    // Activation clears an abort left from an earlier operation, never one raised during this
    // one: under X the activation of a clicked window can arrive after the click itself, and
    // the move window's Esc hides that window, which hands the activation to this one.
    if (abortLeftAtShow_) Run().UserAbort = false;
    abortLeftAtShow_ = false;
    command2_->setText(Run().MovePaused ? "Continue" : "Pause");
  });
}

void FormSTATUSAUTO::ClickCancel() {
  RunHandler("FormSTATUSAUTO.Command1_Click", [&] {
    Run().RealTimeBusy = false;
    Run().MovePaused = false;
    Run().UserAbort = true;
  });
}

void FormSTATUSAUTO::ClickPause() {
  RunHandler("FormSTATUSAUTO.Command2_Click", [&] {
    if (command2_->text() == "Pause") {
      command2_->setText("Continue");
      Run().MovePaused = true;
    } else {
      command2_->setText("Pause");
      Run().MovePaused = false;
    }
  });
}

void FormSTATUSAUTO::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
  QDialog::changeEvent(event);
}

void FormSTATUSAUTO::keyPressEvent(QKeyEvent* event) {
  // Esc asks the running wait to stop and, Cancel being the Esc button, presses Cancel; it
  // does not close the window.
  if (event->key() == Qt::Key_Escape) {
    Run().UserAbort = true;
    ClickCancel();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void FormSTATUSAUTO::closeEvent(QCloseEvent* event) {
  bool keepOpen = false;
  RunHandler("FormSTATUSAUTO.Form_QueryUnload", [&] {
    if (programClose_ || !Run().MoveRunning) return;
    int answer = Ui().MsgBox("Are you sure you want to cancel the current automation action?",
                             MB_QUESTION | MB_YESNO | MB_DEFBUTTON2, "StatusAuto");
    if (answer == IDNO) {
      keepOpen = true;
      return;
    }
    Run().UserAbort = true;
  });
  if (keepOpen)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

}  // namespace tavrin
