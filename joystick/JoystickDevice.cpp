#include "joystick/JoystickDevice.h"

#include <QTimer>

#include "joystick/JoyForm.h"
#include "shell/IO.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"

namespace tavrin {

JoystickControl& Joystick() {
  static JoystickControl control;
  static const bool reset = RegisterStateReset([] { Joystick().Reset(); });
  (void)reset;
  return control;
}

JoystickControl::JoystickControl() : source_(MakeSdlJoystickSource()) {}

JoystickControl::~JoystickControl() {
  if (source_ && open_) source_->Close();
}

void JoystickControl::UseSource(std::unique_ptr<JoystickSource> source) {
  if (source_ && open_) source_->Close();
  open_ = false;
  source_ = std::move(source);
}

bool JoystickControl::Open(std::string& error) {
  if (open_) return true;
  open_ = source_ && source_->Open(*this, error);
  return open_;
}

void JoystickControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  SyncTimer();
}

void JoystickControl::SetProperty(int id, int value) {
  if (id == 22) eventsOn_ = value != 0;
  if (id == 23) periodMs_ = value > 0 ? value : 1;
  SyncTimer();
}

bool JoystickControl::Polling() const {
  return timer_ && timer_->isActive();
}

int JoystickControl::ProductNumber() const {
  return source_ ? source_->ProductNumber() : 0;
}

std::string JoystickControl::ProductName() const {
  return source_ ? source_->ProductName() : std::string();
}

void JoystickControl::SyncTimer() {
  const bool run = enabled_ && eventsOn_ && open_;
  if (!run) {
    if (timer_) timer_->stop();
    return;
  }
  if (!timer_) {
    // Created on first use, on the thread that runs the program's events.
    timer_ = new QTimer(this);
    timer_->setObjectName("Joystick1");
    connect(timer_, &QTimer::timeout, this, [this] { PollNow(); });
  }
  timer_->setInterval(periodMs_);
  if (!timer_->isActive()) timer_->start();
}

void JoystickControl::PollNow() {
  // A handler that lets events run (a message box, a wait) must not see the next poll inside
  // itself: that poll is skipped and the stick is read again at the following one.
  if (polling_ || !open_ || !enabled_ || !eventsOn_) return;
  polling_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{polling_};
  source_->Poll(*this);
}

void JoystickControl::Reset() {
  if (timer_) timer_->stop();
  if (source_ && open_) source_->Close();
  open_ = false;
  enabled_ = false;
  eventsOn_ = false;
  periodMs_ = 55;
  source_ = MakeSdlJoystickSource();
}

void JoystickControl::Move(int x, int y, int z) {
  if (enabled_ && eventsOn_) JoyFormJoystickMove(x, y, z);
}

void JoystickControl::ButtonDown(int button) {
  if (enabled_ && eventsOn_) JoyFormJoystickButtonDown(button);
}

void JoystickControl::ButtonUp(int button) {
  if (enabled_ && eventsOn_) JoyFormJoystickButtonUp(button);
}

void JoystickControl::Connected(const std::string& name, int product) {
  IOWriteLog("Joystick Product Number and Name: \r\n" + NumText(product) + ", " + name);
  // A new stick's first event is taken as its centre.
  int x = 0, y = 0, z = 0;
  (void)JoyFormMove(1, x, y, z);  // a notice: nothing follows it
}

void JoystickControl::Disconnected(const std::string& name) {
  IOWriteLog("Joystick disconnected: " + name);
  RunHandler("FormMAIN.Joystick1_Disconnected", [] {
    (void)JoyFormStopJoystickMotion();  // nothing follows in this event
  });
}

void JoystickControl::Note(const std::string& line) {
  IOWriteLog(line);
}

}  // namespace tavrin
