#pragma once
// The keyboard stick: keys held on the main window deflect the axes and press the buttons, and
// the state is polled like a real stick, so it feeds the same events at the same pace.

#include <array>
#include <string>
#include <vector>

#include "joystick/JoystickDevice.h"

namespace tavrin {

enum class StickKey { Left, Right, Up, Down, PageUp, PageDown, Button1, Button2, Button3, Button4 };

class KeyboardStick : public JoystickSource {
 public:
  // Raw deflection of a held key from the centre.
  static constexpr int kDeflection = 16000;

  bool Open(JoystickEvents& events, std::string& error) override;
  void Close() override;
  void Poll(JoystickEvents& events) override;
  bool StickConnected() const override { return open_; }
  int ProductNumber() const override { return 0; }
  std::string ProductName() const override { return "Keyboard joystick"; }

  void Press(StickKey key);
  void Release(StickKey key);
  // Every key let go (focus lost, Ctrl released): the axes return to the centre and held
  // buttons come up at the next poll.
  void ReleaseAll();

 private:
  bool open_ = false;
  bool centreSent_ = false;
  std::array<bool, 10> held_{};
  std::array<bool, 5> buttonReported_{};  // 1..4: down reported
  std::vector<int> pressed_;              // presses since the last poll, in order
};

}  // namespace tavrin
