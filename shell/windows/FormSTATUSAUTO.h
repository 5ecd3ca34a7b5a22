#pragma once
// The automation status window: one progress line, Pause/Continue and Cancel.

#include <QDialog>

#include "shell/StatusPort.h"

class QLabel;
class QPushButton;

namespace tavrin {

class FormSTATUSAUTO : public QDialog, public StatusPort {
  Q_OBJECT
 public:
  explicit FormSTATUSAUTO(QWidget* parent = nullptr);

  void ShowStatus() override;
  void HideStatus() override;
  void SetStatusText(const std::string& text) override;

  QLabel* Label1() const { return label1_; }
  QPushButton* Command1() const { return command1_; }
  QPushButton* Command2() const { return command2_; }

  void Activate();
  void ClickCancel();
  void ClickPause();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* label1_;
  QPushButton* command1_;
  QPushButton* command2_;
  bool programClose_ = false;
  bool abortLeftAtShow_ = false;  // UserAbort was already set when the window was shown
};

}  // namespace tavrin
