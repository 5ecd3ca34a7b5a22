#pragma once
// The about box: program name, version and the maker's texts.

#include <QDialog>

class QLabel;

namespace tavrin {

class FormABOUT : public QDialog {
  Q_OBJECT
 public:
  explicit FormABOUT(QWidget* parent = nullptr);
  // The text of the upper label, line by line.
  static std::string AboutText();
  static std::string DisclaimerText();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* label_;
  QLabel* disclaimer_;
  QLabel* picture_;
};

}  // namespace tavrin
