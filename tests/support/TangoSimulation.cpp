#include "support/TangoSimulation.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/LimitSwitches.h"
#include "shell/IniFile.h"
#include "shell/NumberText.h"
#include "tango/TangoClient.h"

extern char** environ;

namespace tavrin::test {

namespace {

// A loopback port free now (the server binds it a moment later).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

std::string Number(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TangoSimulation::~TangoSimulation() {
  Stop();
  if (clockFd_ >= 0) ::close(clockFd_);
}

bool TangoSimulation::Start(const std::string& dir, const TangoSimulationOptions& options) {
  Stop();
  dir_ = dir;
  options_ = options;
  // A port found free may be taken by another process before the server binds it: then the
  // server ends at once, and another port is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    control_.reset();
    digital_.reset();
    for (auto& m : motors_) m.reset();
    WriteFiles();
    if (Launch()) return true;
  }
  return false;
}

void TangoSimulation::WriteFiles() {
  const std::string& dir = dir_;
  const TangoSimulationOptions& options = options_;
  const IniSettings& ini = Ini();
  const int motors = ini.NumberOfTunableSpecs + ini.NumberOfStageMotors;
  std::ostringstream sim, map;
  sim << "[Server]\nVelocityTimeoutSeconds=" << Number(options.velocityTimeoutSeconds)
      << "\nCrystalFlipSeconds=1.5\nSilentSeconds=" << Number(options.silentSeconds)
      << "\n[Faults]\n"
      << options.faults << "\n";
  map << "[Server]\r\nHost=127.0.0.1:" << port_
      << "\r\nDatabase=0\r\nTimeoutMs=" << options.timeoutMs << "\r\n";
  for (int m = 1; m <= motors; ++m) {
    const MotorEntry& e = Tables().MotorTable[static_cast<std::size_t>(m)];
    const double steps = e.MotorStepsPerUnit > 0 ? e.MotorStepsPerUnit : 1.0;
    sim << "[Motor" << m << "]\nDevice=sim/motor/" << m << "\nPosition=" << Number(e.MotorPosition)
        << "\nVelocity=" << Number(e.MotorVelocity / steps)
        << "\nAcceleration=" << Number(e.MotorMotionValue3 / steps) << "\n";
    double low = 0, high = 0;
    if (DefaultLimitSwitches(m, low, high))
      sim << "LowSwitch=" << Number(low) << "\nHighSwitch=" << Number(high) << "\n";
    if (e.MotorFollowingErrorLimit > 0)
      sim << "FollowingErrorLimit=" << Number(e.MotorFollowingErrorLimit / steps) << "\n";
    map << "[Motor" << m << "]\r\nDevice=sim/motor/" << m << "\r\n";
    if (options.jog) map << "Jog=Jog\r\n";
    if (options.setPosition) map << "SetPosition=DefinePosition\r\n";
    if (m <= ini.NumberOfTunableSpecs) map << "Crystal=Crystal\r\nFlipBusy=FlipBusy\r\n";
  }
  if (options.cup) map << "[Faraday]\r\nDevice=sim/digital/1\r\nOutput=FaradayIn\r\n";
  map << "[FilamentStandby]\r\nDevice=sim/digital/1\r\nOutput=FilamentStandby\r\n";
  std::ofstream(dir + "/TANGOSIM.INI") << sim.str();
  {
    // Renamed into place: the program may be reading the directory.
    std::ofstream(dir + "/TANGO.INI.tmp") << map.str();
    std::rename((dir + "/TANGO.INI.tmp").c_str(), (dir + "/TANGO.INI").c_str());
    IniFileForget(dir + "/TANGO.INI");
  }
}

void TangoSimulation::Reset() {
  WriteFiles();
  Control().Command("Reset");
}

TangoSimulation::Axis TangoSimulation::AxisNow(int motor) {
  const std::vector<double> v = Control().Query("Axis", motor);
  Axis a;
  if (v.size() < 5) return a;
  a.actual = v[0];
  a.optimal = v[1];
  a.velocity = v[2];
  a.acceleration = v[3];
  a.moving = v[4] != 0.0;
  return a;
}

bool TangoSimulation::Launch() {
  const std::string log = dir_ + "/tango-motor-sim.log";
  std::remove(log.c_str());
  const std::string program = TAVRIN_TANGO_SIM;
  const std::string port = std::to_string(port_);
  const std::string config = dir_ + "/TANGOSIM.INI";
  std::vector<std::string> args = {program, "--port", port, "--config", config};
  if (options_.manualClock) {
    // The simulated time starts again at 0 with each server.
    const std::string clock = dir_ + "/tango-clock";
    if (clockFd_ >= 0) ::close(clockFd_);
    clockFd_ = ::open(clock.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    elapsedMs_ = 0;
    args.insert(args.end(), {"--manual-clock", "--clock-file", clock});
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    error = "cannot start " + program;
    return false;
  }
  pid_ = pid;
  // The server says when it listens; a test must not race it.
  for (int i = 0; i < 600; ++i) {
    if (Read(log).find("Ready to accept request") != std::string::npos) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      error = "the simulated TANGO server ended: " + Read(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "the simulated TANGO server did not start within 30 s: " + Read(log);
  Kill();
  return false;
}

void TangoSimulation::Stop() {
  if (!pid_) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  Kill();
}

void TangoSimulation::Kill() {
  if (!pid_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
}

bool TangoSimulation::Restart() {
  Stop();
  control_.reset();
  digital_.reset();
  for (auto& m : motors_) m.reset();
  return Launch();
}

tango::Device& TangoSimulation::Control() {
  if (!control_)
    control_ = std::make_shared<tango::Device>(
        "tango://127.0.0.1:" + std::to_string(port_) + "/sim/control/1#dbase=no", 3000);
  return *control_;
}

tango::Device& TangoSimulation::Digital() {
  if (!digital_)
    digital_ = std::make_shared<tango::Device>(
        "tango://127.0.0.1:" + std::to_string(port_) + "/sim/digital/1#dbase=no", 3000);
  return *digital_;
}

tango::Device& TangoSimulation::MotorDevice(int motor) {
  auto& d = motors_[motor];
  if (!d)
    d = std::make_shared<tango::Device>("tango://127.0.0.1:" + std::to_string(port_) +
                                            "/sim/motor/" + std::to_string(motor) + "#dbase=no",
                                        3000);
  return *d;
}

void TangoSimulation::AdvanceMs(double milliseconds) {
  if (!(milliseconds > 0) || clockFd_ < 0) return;
  elapsedMs_ += milliseconds;
  // One aligned 8-byte write, which the server's read sees whole.
  if (::pwrite(clockFd_, &elapsedMs_, sizeof elapsedMs_, 0) != sizeof elapsedMs_)
    throw std::runtime_error("cannot write the simulated server's clock");
}

void TangoSimulation::InjectFault(int motor, const std::string& kind, double value) {
  Control().Command("Fault", std::vector<std::string>{std::to_string(motor), kind, Number(value)});
}

bool TangoSimulation::CupIn() {
  return Digital().Read("FaradayIn").Number != 0.0;
}

double TangoSimulation::Position(int motor) {
  return MotorDevice(motor).Read("Position").Number;
}

std::string TangoSimulation::State(int motor) {
  return tango::StateName(MotorDevice(motor).Read("State").State);
}

}  // namespace tavrin::test
