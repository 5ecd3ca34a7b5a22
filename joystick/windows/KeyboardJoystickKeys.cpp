/*
 * Feeds the keyboard stick from the key events of one window through an application-wide filter,
 * so keys count whichever child widget has the focus. Ctrl with an arrow, Page Up/Down or 1 to 4
 * presses a stick key and swallows the event. Releasing a key lets it go whatever the modifiers,
 * and deactivating, hiding or closing the window or releasing Ctrl lets every key go, so no axis
 * stays deflected. Auto-repeats are ignored, so a held key queues one button press.
 */
#include "joystick/windows/KeyboardJoystickKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <optional>

#include "joystick/KeyboardStick.h"

namespace tavrin {

namespace {

std::optional<StickKey> KeyOf(int key) {
  switch (key) {
    case Qt::Key_Left:
      return StickKey::Left;
    case Qt::Key_Right:
      return StickKey::Right;
    case Qt::Key_Up:
      return StickKey::Up;
    case Qt::Key_Down:
      return StickKey::Down;
    case Qt::Key_PageUp:
      return StickKey::PageUp;
    case Qt::Key_PageDown:
      return StickKey::PageDown;
    case Qt::Key_1:
      return StickKey::Button1;
    case Qt::Key_2:
      return StickKey::Button2;
    case Qt::Key_3:
      return StickKey::Button3;
    case Qt::Key_4:
      return StickKey::Button4;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Parented to the window, the filter is deleted with it, and the destructor then removes it from
// the application.
KeyboardJoystickKeys::KeyboardJoystickKeys(QWidget* window, KeyboardStick* stick)
    : QObject(window), window_(window), stick_(stick) {
  qApp->installEventFilter(this);
}

KeyboardJoystickKeys::~KeyboardJoystickKeys() {
  if (qApp) qApp->removeEventFilter(this);
}

bool KeyboardJoystickKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == window_ &&
      (type == QEvent::WindowDeactivate || type == QEvent::Hide || type == QEvent::Close)) {
    stick_->ReleaseAll();
    // Returns false, so the window still gets its own event.
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys for other windows pass through untouched.
  if (!widget || widget->window() != window_) return false;
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  if (type == QEvent::KeyRelease && keyEvent->key() == Qt::Key_Control) {
    stick_->ReleaseAll();
    return false;
  }
  const std::optional<StickKey> key = KeyOf(keyEvent->key());
  if (!key) return false;
  if (type == QEvent::KeyRelease) {
    // Let go whatever the modifiers are by now.
    if (!keyEvent->isAutoRepeat()) stick_->Release(*key);
    // The release is swallowed only while Ctrl is still down; a plain release reaches the widget.
    return keyEvent->modifiers().testFlag(Qt::ControlModifier);
  }
  // Without Ctrl, or while the window is inactive, the key goes to the widgets as usual.
  if (!keyEvent->modifiers().testFlag(Qt::ControlModifier) || !window_->isActiveWindow())
    return false;
  if (!keyEvent->isAutoRepeat()) stick_->Press(*key);
  return true;
}

}  // namespace tavrin
