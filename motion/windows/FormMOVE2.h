#pragma once
// The position confirmation window: the last known motor positions and crystals, confirmed or
// corrected by the operator at start-up before anything moves.

#include <QDialog>
#include <array>

#include "motion/PositionConfirm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class FormMOVE2 : public QDialog, public PositionConfirmPort {
  Q_OBJECT
 public:
  explicit FormMOVE2(QWidget* parent = nullptr);

  void FillPositionConfirm(const PositionConfirmFill& fill) override;
  void UpdatePositionConfirmNames() override;
  PositionConfirmEntries ReadPositionConfirm() override;
  bool ShowPositionConfirm() override;

  // Handlers.
  void ClickOK();
  void ClickCancel();
  void ClickCrystal(int index);

  // answerWithOK: the window is confirmed with "OK" without being shown (unattended runs).
  void SetAnswerWithOK(bool answerWithOK) { answerWithOK_ = answerWithOK; }

 protected:
  void reject() override;  // Escape
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QLineEdit*, 4> stageBoxes_{};
  std::array<QLineEdit*, 6> specBoxes_{};
  std::array<QComboBox*, 6> crystalLists_{};
  QPushButton* ok_ = nullptr;
  bool answerWithOK_ = false;
};

// Registers the confirmation window for the calibration code. The window is created hidden,
// as a child of parent, the first time it is needed.
void InstallFormMOVE2(QWidget* parent, bool answerWithOK);
void UninstallFormMOVE2();

}  // namespace tavrin
