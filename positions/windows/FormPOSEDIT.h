#pragma once
// The sample editor: name, description, fiducial set, conditions, setups, beam centre and
// magnification of one position sample.

#include <QDialog>

#include "positions/PositionEdit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tavrin {

class FormPOSEDIT : public QDialog {
  Q_OBJECT
 public:
  explicit FormPOSEDIT(QWidget* parent = nullptr);

  // PositionEditLoad, then the controls show the sample.
  [[nodiscard]] bool Load(const PositionSample& sample);
  PositionEditModel& Model() { return model_; }
  void ShowModel();
  void TakeEntries();

  void OkClicked();
  void BrowseClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PositionEditModel model_;
  QLabel* sampleRow_;
  QLabel* sampleType_;
  QLabel* sampleNumber_;
  QLineEdit* name_;
  QPlainTextEdit* description_;
  QComboBox* fiducialSets_;
  QLineEdit* beamCenter_[4];
  QLineEdit* magnification_;
  QComboBox* setupNumber_;
  QLabel* multipleSetups_;
  QLineEdit* fileSetupName_;
  QLineEdit* fileSetupNumber_;
  QLineEdit* takeOff_;
  QLineEdit* kiloVolts_;
  QLineEdit* beamCurrent_;
  QLineEdit* beamSize_;
  QRadioButton* method_[2];
  QLineEdit* columnConditionString_;
  bool centred_ = false;
};

}  // namespace tavrin
