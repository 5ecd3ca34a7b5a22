/*
 * Builds the modal sample editor and moves values between its controls and a PositionEditModel.
 * Load fills the model through PositionEditLoad, and ShowModel copies the model into the controls.
 * TakeEntries copies the controls back into the model before OK hands it to PositionEditSave,
 * which closes the dialog only on success. It also runs before Browse hands the model to
 * PositionEditBrowse and shows the result. The controls sit in four group boxes laid out in two
 * columns. The main text fields select their whole text when they gain the focus, and the window
 * is sized and placed once, on its first show.
 */
#include "positions/windows/FormPOSEDIT.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/Dialogs.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/windows/Accessibility.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {
// Converters between the model's std::string fields and Qt's QString.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
std::string S(const QString& s) {
  return s.toStdString();
}
}  // namespace

FormPOSEDIT::FormPOSEDIT(QWidget* parent) : QDialog(parent) {
  setObjectName("FormPOSEDIT");
  setWindowTitle("Edit Position Sample");
  setModal(true);

  // Places a control under its caption; the caption names the control for assistive technology.
  auto captioned = [](QGridLayout* grid, int row, int col, const char* caption, QWidget* control,
                      int span = 1) {
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    // A read-only value label takes the caption as its accessible description, a combo box is
    // named through SetComboBoxName, and any other control takes the caption as its accessible
    // name.
    if (qobject_cast<QLabel*>(control))
      control->setAccessibleDescription(caption);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
      SetComboBoxName(combo, caption);
    else
      control->setAccessibleName(caption);
    // The caption takes row `row` and the control row `row + 1`, so each captioned control fills
    // two grid rows; that is why callers step rows by 2 (0, 2, 4, 6).
    grid->addWidget(label, row, col, 1, span);
    grid->addWidget(control, row + 1, col, 1, span);
  };
  auto lineEdit = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    return edit;
  };
  // Sunken panels that show model values; they are display only, and TakeEntries never reads them
  // back.
  auto valueLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
  };

  auto* frame1 = new QGroupBox("Enter Position Sample Parameters", this);
  frame1->setObjectName("Frame1");
  auto* g1 = new QGridLayout(frame1);
  sampleRow_ = valueLabel("LabelSampleRow");
  sampleType_ = valueLabel("LabelSampleType");
  sampleNumber_ = valueLabel("LabelSampleNumber");
  captioned(g1, 0, 0, "Sample Row", sampleRow_);
  captioned(g1, 0, 1, "Sample Type", sampleType_);
  captioned(g1, 0, 2, "Sample Number", sampleNumber_);
  name_ = lineEdit("TextSampleName");
  captioned(g1, 2, 0, "Sample Name", name_, 3);
  description_ = new QPlainTextEdit(this);
  description_->setObjectName("TextSampleDescription");
  // Tab moves the focus on instead of typing a tab character into the description.
  description_->setTabChangesFocus(true);
  description_->setMaximumHeight(70);
  captioned(g1, 4, 0, "Sample Description", description_, 3);
  fiducialSets_ = new QComboBox(this);
  fiducialSets_->setObjectName("ComboFiducialSets");
  captioned(g1, 6, 0, "Fiducial Set", fiducialSets_, 3);

  auto* frame3 = new QGroupBox("Beam Deflection", this);
  frame3->setObjectName("Frame3");
  auto* g3 = new QGridLayout(frame3);
  // Index i is X, Y, Z, W in that order, matching model_.BeamCenter[0..3] in ShowModel and
  // TakeEntries.
  static const char* const beamNames[4] = {"TextBeamCenterX", "TextBeamCenterY", "TextBeamCenterZ",
                                           "TextBeamCenterW"};
  static const char* const beamCaptions[4] = {"Beam Center X", "Beam Center Y", "Beam Center Z",
                                              "Beam Center W"};
  for (int i = 0; i < 4; ++i) {
    beamCenter_[i] = lineEdit(beamNames[i]);
    captioned(g3, 0, i, beamCaptions[i], beamCenter_[i]);
  }
  magnification_ = lineEdit("TextMagnification");
  captioned(g3, 2, 0, "Magnification", magnification_);

  auto* frame4 = new QGroupBox("Sample and File Setup Parameters", this);
  frame4->setObjectName("Frame4");
  auto* g4 = new QGridLayout(frame4);
  setupNumber_ = new QComboBox(this);
  setupNumber_->setObjectName("ComboSetupNumber");
  // Editable, so the operator may type a setup number that is not in the list; TakeEntries then
  // records index -1 and keeps the typed text.
  setupNumber_->setEditable(true);
  captioned(g4, 0, 0, "Sample Setup Number", setupNumber_);
  multipleSetups_ = valueLabel("LabelMultipleSetups");
  captioned(g4, 0, 1, "Multiple Setup Numbers", multipleSetups_, 2);
  fileSetupName_ = lineEdit("TextFileSetupName");
  captioned(g4, 2, 0, "Setup File Name", fileSetupName_, 2);
  auto* browse = new QPushButton("Browse", this);
  browse->setObjectName("Command3");
  // Not auto-default, so Enter in a text field still triggers OK, the dialog's default button.
  browse->setAutoDefault(false);
  g4->addWidget(browse, 3, 2);
  fileSetupNumber_ = lineEdit("TextFileSetupNumber");
  captioned(g4, 4, 0, "Setup File (Sample) Number", fileSetupNumber_);

  auto* frame2 = new QGroupBox("Analytical and Column Operating Conditions", this);
  frame2->setObjectName("Frame2");
  auto* g2 = new QGridLayout(frame2);
  takeOff_ = lineEdit("TextTakeOff");
  kiloVolts_ = lineEdit("TextKiloVolts");
  beamCurrent_ = lineEdit("TextBeamCurrent");
  beamSize_ = lineEdit("TextBeamSize");
  captioned(g2, 0, 0, "TakeOff", takeOff_);
  captioned(g2, 0, 1, "KiloVolts", kiloVolts_);
  captioned(g2, 0, 2, "Beam Current", beamCurrent_);
  captioned(g2, 0, 3, "Beam Size", beamSize_);
  // Both buttons share the dialog as parent, so they are mutually exclusive; TakeEntries reads
  // only the second.
  method_[0] = new QRadioButton("Use AnalyticalConditions", this);
  method_[0]->setObjectName("OptionColumnConditionMethod(0)");
  method_[1] = new QRadioButton("Use Column Condition String", this);
  method_[1]->setObjectName("OptionColumnConditionMethod(1)");
  g2->addWidget(method_[0], 2, 0, 1, 2);
  g2->addWidget(method_[1], 2, 2, 1, 2);
  columnConditionString_ = lineEdit("TextColumnConditionString");
  captioned(g2, 3, 0, "Column Condition String", columnConditionString_, 4);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Command1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Command2");
  cancel->setAutoDefault(false);
  // OK goes through OkClicked, which closes only after a successful save; Cancel rejects without
  // touching the model.
  connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] { BrowseClicked(); });

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(frame1);
  left->addWidget(frame3);
  auto* right = new QVBoxLayout;
  right->addWidget(frame4);
  right->addWidget(frame2);
  columns->addLayout(left);
  columns->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(buttons);

  // Only these fields get the select-all-on-focus filter.
  for (QWidget* w : std::initializer_list<QWidget*>{
           name_, description_, takeOff_, kiloVolts_, beamCurrent_, beamSize_, magnification_,
           beamCenter_[0], beamCenter_[1], beamCenter_[2], beamCenter_[3], fileSetupName_})
    w->installEventFilter(this);

  // Load
  MiscLoadIcon(this);
  // Context help uses the help ID looked up for this form's name.
  InstallContextHelp(this, IOGetHelpContextID("FormPOSEDIT"));
}

void FormPOSEDIT::showEvent(QShowEvent* event) {
  // Guarded by centred_, so a later show keeps wherever the operator moved the window. adjustSize
  // first fits the dialog to its laid-out controls, then PlaceWindow applies the remembered
  // placement.
  if (!centred_) {
    centred_ = true;
    adjustSize();
    PlaceWindow(this, WindowSizing::Remembered);
  }
  QDialog::showEvent(event);
}

bool FormPOSEDIT::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // After the click that gave the focus has placed the caret.
    auto* control = qobject_cast<QWidget*>(watched);
    // A zero-delay timer runs after the pending mouse press has placed the caret, so the selection
    // is not undone by the click. Because the control is the context object, the call is dropped
    // if the control is destroyed first.
    QTimer::singleShot(0, control, [control] { MiscSelectText(control); });
  }
  // The event is never consumed; the field still receives its focus as usual.
  return QDialog::eventFilter(watched, event);
}

bool FormPOSEDIT::Load(const PositionSample& sample) {
  // The model is shown even when loading fails, so the controls reflect whatever PositionEditLoad
  // left in it.
  const bool loaded = PositionEditLoad(sample, model_);
  ShowModel();
  return loaded;
}

void FormPOSEDIT::ShowModel() {
  sampleRow_->setText(Q(model_.SampleRow));
  sampleType_->setText(Q(model_.SampleType));
  sampleNumber_->setText(Q(model_.SampleNumber));
  name_->setText(Q(model_.Name));
  description_->setPlainText(Q(model_.Description));
  fiducialSets_->clear();
  // Each entry's Data rides along as the item's user data.
  for (const auto& e : model_.FiducialSets) fiducialSets_->addItem(Q(e.Text), e.Data);
  // Set after the refill; an index of -1 leaves no entry current.
  fiducialSets_->setCurrentIndex(model_.FiducialIndex);
  for (int i = 0; i < 4; ++i) beamCenter_[i]->setText(Q(model_.BeamCenter[i]));
  magnification_->setText(Q(model_.Magnification));
  setupNumber_->clear();
  for (const auto& e : model_.Setups) setupNumber_->addItem(Q(e.Text), e.Data);
  // The index is set first and the edit text after it, so the shown text is SetupText even when it
  // differs from that entry's text.
  setupNumber_->setCurrentIndex(model_.SetupIndex);
  setupNumber_->setEditText(Q(model_.SetupText));
  multipleSetups_->setText(Q(model_.MultipleSetups));
  fileSetupName_->setText(Q(model_.FileSetupName));
  fileSetupNumber_->setText(Q(model_.FileSetupNumber));
  takeOff_->setText(Q(model_.TakeOff));
  // Take-off is shown but never editable here, whatever the model holds.
  takeOff_->setEnabled(false);
  kiloVolts_->setText(Q(model_.KiloVolts));
  kiloVolts_->setEnabled(model_.KiloVoltsEnabled);
  beamCurrent_->setText(Q(model_.BeamCurrent));
  beamCurrent_->setEnabled(model_.BeamCurrentEnabled);
  beamSize_->setText(Q(model_.BeamSize));
  beamSize_->setEnabled(model_.BeamSizeEnabled);
  // Any method other than 1 is shown as method 0.
  method_[model_.ColumnConditionMethod == 1 ? 1 : 0]->setChecked(true);
  columnConditionString_->setText(Q(model_.ColumnConditionString));
}

void FormPOSEDIT::TakeEntries() {
  model_.Name = S(name_->text());
  model_.Description = S(description_->toPlainText());
  model_.FiducialIndex = fiducialSets_->currentIndex();
  for (int i = 0; i < 4; ++i) model_.BeamCenter[i] = S(beamCenter_[i]->text());
  model_.Magnification = S(magnification_->text());
  model_.SetupText = S(setupNumber_->currentText());
  // An entry counts only while the text is still that entry's.
  int index = setupNumber_->currentIndex();
  model_.SetupIndex =
      index >= 0 && setupNumber_->itemText(index) == setupNumber_->currentText() ? index : -1;
  model_.FileSetupName = S(fileSetupName_->text());
  model_.FileSetupNumber = S(fileSetupNumber_->text());
  model_.TakeOff = S(takeOff_->text());
  model_.KiloVolts = S(kiloVolts_->text());
  model_.BeamCurrent = S(beamCurrent_->text());
  model_.BeamSize = S(beamSize_->text());
  // Method 1 when the second button is checked, else 0, matching how ShowModel maps any value
  // other than 1.
  model_.ColumnConditionMethod = method_[1]->isChecked() ? short{1} : short{0};
  model_.ColumnConditionString = S(columnConditionString_->text());
}

void FormPOSEDIT::OkClicked() {
  // Runs under RunHandler with the legacy handler name; the entries are taken first so the save
  // sees the current edits, and a failed save leaves the dialog open.
  RunHandler("FormPOSEDIT.Command1_Click", [&] {
    TakeEntries();
    if (PositionEditSave(model_)) accept();
  });
}

void FormPOSEDIT::BrowseClicked() {
  RunHandler("FormPOSEDIT.Command3_Click", [&] {
    // The entries are taken before browsing, so edits typed so far survive the ShowModel that
    // follows.
    TakeEntries();
    // A failure has been shown; the editor shows what it now holds either way.
    (void)PositionEditBrowse(model_);
    ShowModel();
  });
}

}  // namespace tavrin
