#pragma once
// The move window: typed stage and spectrometer targets, crystals, a target computed from an
// element and x-ray line, jogging, backlash, the Faraday cup, and "Go". It lives for the whole
// run (the process timer creates it hidden) and shows the move machinery's enabling.

#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>

#include "motion/Move.h"
#include "motion/MoveFormModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavrin {

// An up/down control without a value of its own: two small buttons that the mouse, the
// keyboard and assistive technology can press.
class SpinButtons : public QWidget {
 public:
  SpinButtons(const QString& name, const QString& upName, const QString& downName, QWidget* parent);
  QToolButton* Up() const { return up_; }
  QToolButton* Down() const { return down_; }

 private:
  QToolButton* up_;
  QToolButton* down_;
};

class FormMOVE : public QDialog, public MoveControlsPort {
  Q_OBJECT
 public:
  // The one move window; created (hidden, its Load step run) by the first call.
  static FormMOVE* Instance(QWidget* parentIfNew = nullptr);
  // The windows behind "Positions" and "Stage"; while unset, those buttons stay disabled.
  static void SetPositionsOpener(std::function<void()> opener);
  static void SetStageMapOpener(std::function<void()> opener);

  explicit FormMOVE(QWidget* parent = nullptr);
  ~FormMOVE() override;

  // MoveControlsPort
  void ApplyMoveEnables(const MoveEnables& enables) override;
  void ShowFaradayButton(const std::string& caption, bool enabled) override;
  void LoadMove() override;
  bool HasTypedTargets() const override;

  // Procedures of the window.
  [[nodiscard]] bool MoveGetMotorCrystalText();
  void MoveElementUpdate(int index);
  void MoveXrayUpdate(int index);

  // Event handlers.
  void Activate();
  void ClickGo();
  void ClickUpdatePositions();
  void ClickPositions();
  void ClickStage();
  void ClickFreeClear();
  void ClickJogStage();
  void ClickJogSpectrometers();
  void ClickBeamOnOff();
  void ClickClose();
  void SpinIncrementChange(bool up);
  void SpinJog(short axis, bool up);  // axis 0 X, 1 Y

  float MoveIncrement() const { return model_.Increment; }

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QLineEdit* NewText(const QString& name, QWidget* parent);
  // The operator's typing (targets, chosen crystals, element and line texts, increment) into
  // the model, before an operation reads it.
  void Pull();
  void PullInto(MoveFormModel& model) const;
  // The model into the controls; a control already showing its text is left alone, so that
  // a caret or selection stays where the operator put it.
  void Show();
  void ShowEnables();

  MoveFormModel model_;
  std::array<QLabel*, 4> labelStage_{};
  std::array<QLineEdit*, 4> textStageTargetPos_{};
  std::array<QLabel*, 6> labelSpec_{};
  std::array<QComboBox*, 6> comboSpecCrystalPos_{};
  std::array<QLineEdit*, 6> textSpecTargetPos_{};
  std::array<QComboBox*, 6> comboElement_{};
  std::array<QComboBox*, 6> comboXray_{};
  QLineEdit* textIncrement_ = nullptr;
  SpinButtons* spinIncrement_ = nullptr;
  SpinButtons* spinX_ = nullptr;
  SpinButtons* spinY_ = nullptr;
  QCheckBox* checkStageBacklash_ = nullptr;
  QCheckBox* checkSpectrometerBacklash_ = nullptr;
  QPushButton* commandBeamOnOff_ = nullptr;
  QPushButton* commandGo_ = nullptr;
  QPushButton* commandUpdatePositions_ = nullptr;
  QPushButton* commandPositions_ = nullptr;
  QPushButton* commandFreeClear_ = nullptr;
  QPushButton* commandStage_ = nullptr;
  QPushButton* commandJogStage_ = nullptr;
  QPushButton* commandJogSpectrometers_ = nullptr;
  QPushButton* commandClose_ = nullptr;
};

}  // namespace tavrin
