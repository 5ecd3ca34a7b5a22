#pragma once
// A small client of TANGO devices: the only part of the program that sees the TANGO library, so
// that its headers and its exceptions stay here. Every failure (a device that cannot be reached,
// a time-out, an unknown attribute, a value of the wrong kind) is thrown as TangoError carrying
// the library's own description; nothing else escapes.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::tango {

class TangoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A device's state, in the order of the TANGO library's own.
enum class DeviceState {
  On,
  Off,
  Close,
  Open,
  Insert,
  Extract,
  Moving,
  Standby,
  Fault,
  Init,
  Running,
  Alarm,
  Disable,
  Unknown
};
const char* StateName(DeviceState state);

// One attribute's value as read: a scalar number (a boolean reads 0 or 1), a state, or a
// boolean or numeric spectrum.
struct Value {
  double Number = 0.0;
  DeviceState State = DeviceState::Unknown;
  std::vector<double> Numbers;
};

// One device, reached by its full name ("tango://host:port/a/b/c#dbase=no" or "a/b/c"). The
// connection is made at the first call and made again by the library after a server restarts.
// Not thread-safe: the program calls it from one thread.
class Device {
 public:
  Device(std::string name, int timeoutMs);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& Name() const { return name_; }
  void Ping();
  Value Read(const std::string& attribute);
  // Writes a scalar attribute; the number is converted to the attribute's own type.
  void Write(const std::string& attribute, double value);
  void Command(const std::string& command);
  // A command taking one number (converted to the command's own argument type).
  void Command(const std::string& command, double argument);
  // A command taking one number and answering a list of numbers.
  std::vector<double> Query(const std::string& command, double argument);
  // A command taking a list of strings.
  void Command(const std::string& command, const std::vector<std::string>& argument);

  // Reads several attributes without waiting: Start sends the request, Finish collects its
  // answer (waiting at most the time-out). Several devices' requests run at the same time.
  void StartRead(const std::vector<std::string>& attributes);
  std::vector<Value> FinishRead();
  // A command without argument sent the same way.
  void StartCommand(const std::string& command);
  void FinishCommand();

 private:
  struct Impl;
  std::string name_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::tango
