// A game controller through SDL's joystick subsystem: only the joystick and event subsystems
// are started (no video), and SDL is told to leave the program's signal handlers alone.

#include <SDL.h>

#include <set>
#include <string>

#include "joystick/JoystickDevice.h"

namespace tavrin {

namespace {

class SdlJoystickSource : public JoystickSource {
 public:
  ~SdlJoystickSource() override { Close(); }

  bool Open(JoystickEvents& events, std::string& error) override {
    if (started_) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // There is no SDL window to have the focus: events come whatever window is active.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
      error = SDL_GetError();
      return false;
    }
    started_ = true;
    OpenFirst(events);
    return true;
  }

  void Close() override {
    if (!started_) return;
    if (stick_) SDL_JoystickClose(stick_);
    stick_ = nullptr;
    known_.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
    started_ = false;
  }

  void Poll(JoystickEvents& events) override {
    if (!started_) return;
    SDL_Event e;
    bool lookForStick = false;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_JOYDEVICEADDED: {
          // Sticks already seen (at start-up) are announced again by SDL: skip them.
          const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.jdevice.which);
          if (known_.contains(id)) break;
          if (stick_) {
            known_.insert(id);
            NoteUnused(events, e.jdevice.which);
          } else {
            lookForStick = true;
          }
          break;
        }
        case SDL_JOYDEVICEREMOVED:
          known_.erase(e.jdevice.which);
          if (stick_ && e.jdevice.which == SDL_JoystickInstanceID(stick_)) {
            const std::string name = name_;
            SDL_JoystickClose(stick_);
            stick_ = nullptr;
            events.Disconnected(name);
            lookForStick = true;  // another stick still plugged in takes over
          }
          break;
        case SDL_JOYBUTTONDOWN:
          if (stick_ && e.jbutton.which == SDL_JoystickInstanceID(stick_))
            events.ButtonDown(e.jbutton.button + 1);
          break;
        case SDL_JOYBUTTONUP:
          if (stick_ && e.jbutton.which == SDL_JoystickInstanceID(stick_))
            events.ButtonUp(e.jbutton.button + 1);
          break;
        default:
          break;
      }
    }
    if (lookForStick && !stick_) OpenFirst(events);
    if (!stick_) return;
    auto axis = [this](int i) {
      return i < SDL_JoystickNumAxes(stick_) ? SDL_JoystickGetAxis(stick_, i) : 0;
    };
    events.Move(axis(0), axis(1), axis(2));
  }

  bool StickConnected() const override { return stick_ != nullptr; }
  int ProductNumber() const override { return stick_ ? SDL_JoystickGetProduct(stick_) : 0; }
  std::string ProductName() const override { return stick_ ? name_ : std::string(); }

 private:
  // Uses the first stick that opens; the others are named in the log.
  void OpenFirst(JoystickEvents& events) {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (stick_) {
        if (!known_.contains(id)) NoteUnused(events, i);
        known_.insert(id);
        continue;
      }
      stick_ = SDL_JoystickOpen(i);
      if (!stick_) continue;
      known_.insert(id);
      const char* name = SDL_JoystickName(stick_);
      name_ = name ? name : "";
      events.Connected(name_, SDL_JoystickGetProduct(stick_));
    }
  }

  static void NoteUnused(JoystickEvents& events, int deviceIndex) {
    const char* name = SDL_JoystickNameForIndex(deviceIndex);
    events.Note("Joystick not used (another one is in use): " + std::string(name ? name : ""));
  }

  bool started_ = false;
  SDL_Joystick* stick_ = nullptr;
  std::string name_;
  std::set<SDL_JoystickID> known_;  // sticks opened or named in the log
};

}  // namespace

std::unique_ptr<JoystickSource> MakeSdlJoystickSource() {
  return std::make_unique<SdlJoystickSource>();
}

}  // namespace tavrin
