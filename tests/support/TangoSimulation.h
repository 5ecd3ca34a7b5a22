#pragma once
// The simulated TANGO motor server (tools/tango-motor-sim) for tests: started on a free loopback
// port for the motors of the tables as they stand, with the motor map (TANGO.INI) that makes the
// program directory choose the TANGO interface; its clock either real or driven by the test,
// its faults injected while it runs, and stopped by its process id.
//
// Use: set up Ini() and Tables() (motor count, limits, speeds, positions) and the program path,
// then Start(dir); TangoInitInterface() (or Instrument().InitInterface()) then reaches it. With
// a manual clock nothing moves until AdvanceMs, so that a test running in simulated time
// (SetMiscClock, ManualClock) calls AdvanceMs by as much as it lets pass.

#include <memory>
#include <string>

namespace tavrin {
namespace tango {
class Device;
}

namespace test {

struct TangoSimulationOptions {
  bool manualClock = true;
  int timeoutMs = 300;  // the map's per-device time-out
  double velocityTimeoutSeconds = 0.5;
  bool jog = true;           // map the velocity command
  bool setPosition = true;   // map the position-redefining command
  bool cup = true;           // map the Faraday cup (FaradayCupPresent)
  double silentSeconds = 2;  // how long a silent device keeps a request before failing it
  // Extra lines for the server's [Faults] section ("LimitSwitchAfter=6:10").
  std::string faults;
};

class TangoSimulation {
 public:
  TangoSimulation() = default;
  ~TangoSimulation();
  TangoSimulation(const TangoSimulation&) = delete;
  TangoSimulation& operator=(const TangoSimulation&) = delete;

  // Writes TANGOSIM.INI (the server's description, from the motor table: positions, limit
  // switches where DefaultLimitSwitches puts them, speeds, following-error limits, all in motor
  // units) and TANGO.INI into dir, starts the server and waits until it answers; false with
  // error set when it did not start within 30 s.
  bool Start(const std::string& dir, const TangoSimulationOptions& options = {});
  // SIGTERM and wait (the clean end); Kill: SIGKILL, as a crash.
  void Stop();
  void Kill();
  // Starts the server again on the same port with the same files (its motors at their
  // configured positions).
  bool Restart();
  // Writes TANGOSIM.INI again from the tables as they stand and has the running server take it:
  // every motor where the file puts it, faults cleared, cup out; much quicker than Restart, for
  // a test that plays many sequences on one server. The interface is then started again
  // (TangoInitInterface).
  void Reset();

  // Lets simulated time pass on the server (manual clock only): written to the clock file that
  // the server reads at its next request, without a round trip.
  void AdvanceMs(double milliseconds);
  // kind "switch" (a limit switch a third of the way to the target), "alarm" (the axis stops
  // following: a following error, state ALARM) or "silent" (the device stops answering),
  // striking at the motor's first move at least value seconds from now (0: the next move);
  // "near": both limit switches value device units either side of where the axis stands now;
  // "tripped": its upper switch reads tripped from now on.
  void InjectFault(int motor, const std::string& kind, double value = 0.0);
  // The axis now, in device units (the motor units of the table, the map's scale being 1).
  struct Axis {
    double actual = 0, optimal = 0, velocity = 0, acceleration = 0;
    bool moving = false;
  };
  Axis AxisNow(int motor);
  // What the server's devices hold now.
  bool CupIn();
  double Position(int motor);
  std::string State(int motor);

  int Port() const { return port_; }
  int Pid() const { return pid_; }
  // Milliseconds of simulated time passed so far (manual clock).
  double ElapsedMs() const { return elapsedMs_; }
  std::string error;

 private:
  bool Launch();
  void WriteFiles();
  tango::Device& Control();
  tango::Device& Digital();
  tango::Device& MotorDevice(int motor);

  std::string dir_;
  TangoSimulationOptions options_;
  double elapsedMs_ = 0;
  int clockFd_ = -1;
  int port_ = 0;
  int pid_ = 0;
  std::shared_ptr<tango::Device> control_, digital_;
  std::shared_ptr<tango::Device> motors_[14];
};

}  // namespace test
}  // namespace tavrin
