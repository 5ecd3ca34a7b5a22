#pragma once
// The keys of the keyboard stick: while the given window is active, Ctrl with the arrow keys,
// Page Up / Page Down and 1 to 4 are taken from whichever control has the focus and drive the
// keyboard stick; releasing Ctrl or losing the focus lets every key go.

#include <QObject>

class QWidget;

namespace tavrin {

class KeyboardStick;

class KeyboardJoystickKeys : public QObject {
 public:
  KeyboardJoystickKeys(QWidget* window, KeyboardStick* stick);
  ~KeyboardJoystickKeys() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  KeyboardStick* stick_;
};

}  // namespace tavrin
