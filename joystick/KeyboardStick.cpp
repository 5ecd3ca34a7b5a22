/*
 * Turns keys held on the main window into the events of a polled stick: Press and Release set held
 * flags and queue button presses, and Poll, once the source is open, first sends a centring Move,
 * then reports queued button downs, button ups for released buttons, and axis values from opposing
 * key pairs.
 */
#include "joystick/KeyboardStick.h"

namespace tavrin {

namespace {
std::size_t Index(StickKey key) {
  return static_cast<std::size_t>(key);
}
}  // namespace

bool KeyboardStick::Open(JoystickEvents& events, std::string&) {
  open_ = true;
  centreSent_ = false;
  held_ = {};
  buttonReported_ = {};
  pressed_.clear();
  events.Connected(ProductName(), ProductNumber());
  return true;
}

void KeyboardStick::Close() {
  open_ = false;
  ReleaseAll();
}

void KeyboardStick::Press(StickKey key) {
  held_[Index(key)] = true;
  // Button1..Button4 have enum values 6..9, so subtracting 5 gives buttons 1..4: Button3 (8)
  // queues button 3.
  if (key >= StickKey::Button1) pressed_.push_back(static_cast<int>(key) - 5);
}

void KeyboardStick::Release(StickKey key) {
  held_[Index(key)] = false;
}

void KeyboardStick::ReleaseAll() {
  held_ = {};
}

void KeyboardStick::Poll(JoystickEvents& events) {
  if (!open_) return;
  // The first event gives the stick's centre, whatever is held at that moment.
  if (!centreSent_) {
    centreSent_ = true;
    pressed_.clear();
    // Presses queued before the centre are dropped.
    events.Move(0, 0, 0);
    return;
  }
  // A press and release between two polls still counts as a press.
  for (int button : pressed_) {
    // Stops a button that is still down from being reported twice.
    if (!buttonReported_[button]) {
      buttonReported_[button] = true;
      events.ButtonDown(button);
    }
  }
  pressed_.clear();
  for (int button = 1; button <= 4; ++button) {
    if (buttonReported_[button] && !held_[Index(StickKey::Button1) + button - 1]) {
      buttonReported_[button] = false;
      events.ButtonUp(button);
    }
  }
  auto axis = [this](StickKey minus, StickKey plus) {
    // Opposing keys cancel: Right alone gives 16000, both give 0.
    return (held_[Index(plus)] ? kDeflection : 0) - (held_[Index(minus)] ? kDeflection : 0);
  };
  events.Move(axis(StickKey::Left, StickKey::Right), axis(StickKey::Up, StickKey::Down),
              axis(StickKey::PageUp, StickKey::PageDown));
}

}  // namespace tavrin
