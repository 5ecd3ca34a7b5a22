/*
 * Builds the modal about box: a boxed frame holding the program icon, a centred label with the
 * program name, version and support lines, and a justified, word-wrapped disclaimer, with an OK
 * button that accepts the dialog. The constructor lays out the labels with no text. showEvent
 * fills them each time the dialog is shown, then sizes and centres the dialog. AboutText and
 * DisclaimerText are static, so their texts can be had without building a dialog.
 */
#include "shell/windows/FormABOUT.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/data/Paths.h"
#include "shell/Dialogs.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/windows/GuiMisc.h"

namespace tavrin {

std::string FormABOUT::AboutText() {
  // Lines are joined with CRLF; showEvent turns each pair back into a single newline before the
  // label shows the text.
  const char* crlf = "\r\n";
  std::string t = "Program " + Paths().ExeName + " v. " + NumText(ProgramVersion) + crlf;
  t += std::string("32 Bit for Windows NT") + crlf + crlf;
  t += std::string("Written by the Tavrin developers of the Kalvoran suite") + crlf;
  t += std::string("Copyright (c) the Kalvoran suite authors. All rights reserved.") + crlf;
  const char* thanks[] = {
      "With thanks to the microprobe operators whose notes shaped this program,",
      "to the laboratories that tested the stage and spectrometer moves,",
      "to the instrument technicians who described the motion-controller wiring,",
      "to the users of the position database for years of sample positions,",
      "to the authors of the x-ray line tables the suite relies on,",
      "to the crystal makers whose 2d spacings fill CRYSTALS.DAT,",
      "to the students who found the corners of the joystick code,",
      "to the reviewers of the configuration checks,",
      "and to everyone who reported a problem instead of working around it.",
  };
  // Each thanks line gets its own CRLF, and the extra crlf after the loop leaves one blank line
  // before the support block.
  for (const char* line : thanks) t += std::string(line) + crlf;
  t += crlf;
  t += std::string("For Technical Support and Sales") + crlf;
  t += std::string("Kalvoran Suite Support Desk") + crlf;
  t += std::string("Instrument Software Group") + crlf;
  t += std::string("1 Example Way, Sampletown") + crlf;
  t += std::string("Telephone: +00 000 000 0000") + crlf;
  // The last line has no line break, so the label ends without a trailing empty line.
  t += "E-mail: support@kalvoran.example";
  return t;
}

std::string FormABOUT::DisclaimerText() {
  return "THIS PROGRAM IS PROVIDED \"AS IS\" WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
         "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A "
         "PARTICULAR PURPOSE. THE OPERATOR IS RESPONSIBLE FOR THE SAFE USE OF THE INSTRUMENT. IN "
         "NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY DAMAGE TO INSTRUMENTS, SAMPLES OR DATA, OR "
         "FOR ANY OTHER LOSS, ARISING FROM THE USE OF THIS PROGRAM.";
}

FormABOUT::FormABOUT(QWidget* parent) : QDialog(parent) {
  setObjectName("FormABOUT");
  setWindowTitle("About " + QString::fromStdString(Paths().ExeName));
  // CustomizeWindowHint with only the title hint leaves the title bar without close, minimise or
  // maximise buttons, so OK (or Escape, which rejects a QDialog) closes the box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  auto* frame = new QFrame(this);
  frame->setObjectName("Frame1");
  frame->setFrameShape(QFrame::Box);
  picture_ = new QLabel(frame);
  picture_->setObjectName("Picture1");
  picture_->setAccessibleName("Program icon");  // an image has no text of its own
  label_ = new QLabel(frame);
  label_->setObjectName("Label1");
  label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  disclaimer_ = new QLabel(frame);
  disclaimer_->setObjectName("Label2");
  disclaimer_->setWordWrap(true);
  disclaimer_->setAlignment(Qt::AlignJustify | Qt::AlignTop);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(picture_, 0, Qt::AlignLeft);
  frameLayout->addWidget(label_);
  frameLayout->addWidget(disclaimer_);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Command1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The width is fixed, so the disclaimer wraps at this width and only the height is left to
  // adjustSize.
  setFixedWidth(540);

  // Load
  MiscLoadIcon(this);
  InstallContextHelp(this, IOGetHelpContextID("FormABOUT"));
  // The pixmap is taken from the window icon as it stands after MiscLoadIcon, at 32 by 32 pixels.
  picture_->setPixmap(windowIcon().pixmap(32, 32));
}

void FormABOUT::showEvent(QShowEvent* event) {
  QString text = QString::fromStdString(AboutText());
  text.replace("\r\n", "\n");
  label_->setText(text);
  disclaimer_->setText(QString::fromStdString(DisclaimerText()));
  // Sizing comes after the texts are set, so the height fits the wrapped disclaimer, and centring
  // comes after sizing, so it uses the final size.
  adjustSize();
  MiscCenterForm(this);
  QDialog::showEvent(event);
}

}  // namespace tavrin
