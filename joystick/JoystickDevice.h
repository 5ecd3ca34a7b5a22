#pragma once
// The joystick device of the main window: a source of stick events (a game controller through
// SDL, or the keyboard stick) polled by a timer on the user-interface thread while the joystick
// is enabled, and the events it delivers to the joystick logic.
//
// Settings of the device, by number:
//   2  product number of the stick in use (read only; 0 with none or for the keyboard stick)
//   3  product name of the stick in use (read only)
//   22 event delivery: 1 delivers Move, ButtonDown and ButtonUp events, 0 none
//   23 polling period in milliseconds (55 after start-up: about 18 events a second)

#include <QObject>
#include <memory>
#include <string>

class QTimer;

namespace tavrin {

// What a source reports at each poll.
class JoystickEvents {
 public:
  virtual ~JoystickEvents() = default;
  // Raw axis values (0, 1, 2; an absent axis reads 0), at every poll while a stick is there.
  virtual void Move(int x, int y, int z) = 0;
  // Buttons counted from 1.
  virtual void ButtonDown(int button) = 0;
  virtual void ButtonUp(int button) = 0;
  // A stick came into use / the stick in use went away.
  virtual void Connected(const std::string& name, int product) = 0;
  virtual void Disconnected(const std::string& name) = 0;
  // A line for the log (other sticks, waiting for one).
  virtual void Note(const std::string& line) = 0;
};

class JoystickSource {
 public:
  virtual ~JoystickSource() = default;
  // Starts the device layer and takes a stick already there; false with error set when the
  // layer cannot start.
  virtual bool Open(JoystickEvents& events, std::string& error) = 0;
  virtual void Close() = 0;
  // Reports what happened since the last poll, then the present axis values.
  virtual void Poll(JoystickEvents& events) = 0;
  virtual bool StickConnected() const = 0;
  virtual int ProductNumber() const = 0;
  virtual std::string ProductName() const = 0;
};

// A game controller through SDL's joystick subsystem (hot-plug included).
std::unique_ptr<JoystickSource> MakeSdlJoystickSource();

// The main window's joystick control.
class JoystickControl : public QObject, private JoystickEvents {
 public:
  JoystickControl();
  ~JoystickControl() override;

  // Replaces the source (closing the old one); the control starts with the SDL source.
  void UseSource(std::unique_ptr<JoystickSource> source);
  JoystickSource* Source() const { return source_.get(); }

  // Starts the source; false with error set when it cannot start.
  bool Open(std::string& error);
  bool IsOpen() const { return open_; }
  // Enabled: the timer polls the source; disabled: no polling at all.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetProperty(int id, int value);
  int PollingPeriod() const { return periodMs_; }
  bool EventsOn() const { return eventsOn_; }
  bool Polling() const;
  int ProductNumber() const;
  std::string ProductName() const;

  // One poll, as the timer does it (tests call it to step without waiting).
  void PollNow();
  // Closes the source and forgets everything (program state reset).
  void Reset();

 private:
  void Move(int x, int y, int z) override;
  void ButtonDown(int button) override;
  void ButtonUp(int button) override;
  void Connected(const std::string& name, int product) override;
  void Disconnected(const std::string& name) override;
  void Note(const std::string& line) override;
  void SyncTimer();

  std::unique_ptr<JoystickSource> source_;
  QTimer* timer_ = nullptr;
  bool open_ = false;
  bool enabled_ = false;
  bool eventsOn_ = false;
  int periodMs_ = 55;
  bool polling_ = false;
};

// The one joystick control of the program.
JoystickControl& Joystick();

}  // namespace tavrin
