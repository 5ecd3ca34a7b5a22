// Benchmark of the TANGO interface against a bare TANGO client on the same simulated server
// (scripts/bench-tango starts it with 13 motors): the wall time of one position tick (the
// positions of all 13 motors, with their states and limit switches) and of one velocity-joystick
// event (RealTimeSetVelocity of X, as the joystick sends it), each as a mean over many, the
// interface's and the bare client's interleaved so that load affects both alike. The bare client
// makes the same reads (13 asynchronous reads of Position, State and Limit_switches, then their
// answers) and the same command (Jog). Not a test: it prints its figures.
//
// Usage: tango_bench PORT [REPETITIONS]

#include <tango.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/RealTime.h"
#include "shell/ConsoleUi.h"
#include "shell/Misc.h"
#include "shell/RunState.h"
#include "tango/Tango.h"

using namespace tavrin;
namespace fs = std::filesystem;

namespace {

constexpr int kMotors = 13;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [REPETITIONS]\n", argv[0]);
    return 2;
  }
  const std::string port = argv[1];
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 2000;
  const fs::path dir =
      fs::temp_directory_path() / ("tavrin-tango-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ConsoleUi ui(stderr);
  SetUi(&ui);
  IniSettings& ini = Ini();
  ini.NumberOfFixedSpecs = 0;
  ini.NumberOfTunableSpecs = 9;
  ini.NumberOfStageMotors = 4;
  ini.XMotor = 10;
  ini.YMotor = 11;
  ini.ZMotor = 12;
  ini.WMotor = 13;
  ini.JoyStickType = 1;
  for (int m = 1; m <= kMotors; ++m) {
    MotorEntry& e = Tables().MotorTable[static_cast<std::size_t>(m)];
    e.MotorName = "M" + std::to_string(m);
    e.MotorLowLimit = 0;
    e.MotorHighLimit = 100000;
    e.MotorStepsPerUnit = 10;
  }
  Paths().ProgramPath = dir.string() + "/";
  std::string map = "[Server]\r\nHost=127.0.0.1:" + port + "\r\nDatabase=0\r\n";
  for (int m = 1; m <= kMotors; ++m)
    map += "[Motor" + std::to_string(m) + "]\r\nDevice=sim/motor/" + std::to_string(m) +
           "\r\nJog=Jog\r\n";
  std::FILE* f = std::fopen((dir / "TANGO.INI").c_str(), "wb");
  std::fputs(map.c_str(), f);
  std::fclose(f);
  // Each tick at its own moment, so that none is served from the one before.
  long long clockMs = 0;
  SetMiscClock([&clockMs] { return clockMs; });
  RegisterTangoInterface();
  if (!TangoInitInterface()) return 1;
  if (!TangoSetOperatingMode(10, OperatingMode::Velocity)) return 1;

  std::vector<std::unique_ptr<Tango::DeviceProxy>> bare;
  for (int m = 1; m <= kMotors; ++m) {
    std::string name =
        "tango://127.0.0.1:" + port + "/sim/motor/" + std::to_string(m) + "#dbase=no";
    bare.push_back(std::make_unique<Tango::DeviceProxy>(name));
    bare.back()->set_timeout_millis(300);
  }
  std::vector<std::string> names = {"Position", "State", "Limit_switches"};

  double tick = 0, bareTick = 0, event = 0, bareEvent = 0;
  float sum = 0;
  // The two sides take turns at going first, so that neither always meets the server just
  // after the other's work.
  auto interfaceTick = [&] {
    for (short m = 1; m <= kMotors; ++m) sum += TangoGetMotorPosition(m);
  };
  auto bareTickRun = [&] {
    std::vector<long> ids;
    for (auto& p : bare) ids.push_back(p->read_attributes_asynch(names));
    for (int m = 0; m < kMotors; ++m) {
      std::unique_ptr<std::vector<Tango::DeviceAttribute>> r(
          bare[static_cast<std::size_t>(m)]->read_attributes_reply(ids[static_cast<std::size_t>(m)],
                                                                   300));
      double p = 0;
      (*r)[0] >> p;
      sum += static_cast<float>(p);
    }
  };
  for (int i = 0; i < repetitions; ++i) {
    clockMs += 100;
    const float velocity = (i % 2 ? 1000.0f : -1000.0f);
    auto interfaceEvent = [&] { return RealTimeSetVelocity(10, velocity); };
    auto bareEvent1 = [&] {
      Tango::DeviceData d;
      d << static_cast<double>(velocity / 10.0f);
      bare[9]->command_inout("Jog", d);
    };
    double t0 = Now();
    if (i % 2)
      bareTickRun();
    else
      interfaceTick();
    double t1 = Now();
    if (i % 2)
      interfaceTick();
    else
      bareTickRun();
    double t2 = Now();
    bool ok = true;
    if (i % 2)
      bareEvent1();
    else
      ok = interfaceEvent();
    double t3 = Now();
    if (i % 2)
      ok = interfaceEvent();
    else
      bareEvent1();
    double t4 = Now();
    if (!ok) return 1;
    tick += i % 2 ? t2 - t1 : t1 - t0;
    bareTick += i % 2 ? t1 - t0 : t2 - t1;
    event += i % 2 ? t4 - t3 : t3 - t2;
    bareEvent += i % 2 ? t3 - t2 : t4 - t3;
  }
  (void)TangoSetVelocity(10, 0.0f);
  std::printf("position tick of %d motors: interface %.1f us, bare client %.1f us, ratio %.2f\n",
              kMotors, tick / repetitions * 1e6, bareTick / repetitions * 1e6, tick / bareTick);
  std::printf("joystick event: interface %.1f us, bare client %.1f us, ratio %.2f\n",
              event / repetitions * 1e6, bareEvent / repetitions * 1e6, event / bareEvent);
  fs::remove_all(dir);
  return sum == 12345.0f ? 3 : 0;
}
