#pragma once
// TANGO.INI: the motor map of the TANGO interface. Its presence in the program directory makes
// Tavrin drive the instrument through TANGO devices (KALVORAN.INI stays as the suite's other
// programs need it). For each motor of MOTORS.DAT it names the device and, where a lab's devices
// differ from the usual motor convention, the names of its attributes and commands; it names the
// devices of the Faraday cup and filament standby, the server and the time-out.
//
//   [Server]    Host=host:port (empty: the database of TANGO_HOST), Database=1 or 0 (0: a
//               device server started without database, reached as tango://host:port/...#dbase=no),
//               TimeoutMs=300
//   [MotorN]    Device=a/b/c (required for every motor of the motor table), Position=Position,
//               State=State, Stop=Stop, LimitSwitches=Limit_switches, Velocity=Velocity,
//               Acceleration=Acceleration, Scale=1 (device units per motor unit),
//               SetPosition= (a command redefining the position), Jog= (the velocity command),
//               Crystal= (an attribute taking the crystal's index), FlipBusy= (true while a
//               crystal changes)
//   [Faraday]   Device=, Output= (true: cup in)
//   [FilamentStandby] Device=, Output= (true: standby on)
// An optional name left empty means the device has no such thing; a section left out, a feature
// the instrument does not have.

#include <array>
#include <string>

#include "realtime/Instrument.h"

namespace tavrin {

inline constexpr const char* kTangoMapFileName = kTangoChoiceFileName;

struct TangoMotorMap {
  std::string Device;  // empty: the motor is not mapped
  std::string Position = "Position";
  std::string State = "State";
  std::string Stop = "Stop";
  std::string LimitSwitches = "Limit_switches";
  std::string Velocity = "Velocity";
  std::string Acceleration = "Acceleration";
  double Scale = 1.0;
  std::string SetPosition;
  std::string Jog;
  std::string Crystal;
  std::string FlipBusy;
};

struct TangoOutputMap {
  std::string Device;  // empty: not present
  std::string Output;
};

struct TangoMap {
  std::string Host;
  bool Database = true;
  int TimeoutMs = 300;
  std::array<TangoMotorMap, 14> Motors;  // 1..13
  TangoOutputMap Faraday;
  TangoOutputMap FilamentStandby;

  // The name a client reaches the device by.
  std::string FullName(const std::string& device) const;
};

// Reads the file; false with error naming file, section and key when a value is bad, a key or
// section unknown, a section or device named twice, or a motor of the motor table (motors
// 1..motorCount) has no device.
bool TangoMapRead(const std::string& path, int motorCount, TangoMap& map, std::string& error);

}  // namespace tavrin
