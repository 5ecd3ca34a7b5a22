// Benchmark of the joystick path on the simulated instrument of the demo directory: CPU time
// per Move event through deflection, scaling and the relative move, with the stick held at a
// steady deflection and a position-timer tick every 20 events (100 events a second against a
// 200 ms position timer). Not a test: it prints its figures. The baseline, measured in the same
// run, is the bare cost of what each event ends in: a relative move of X and one of Y, sent
// straight to the simulated instrument with the same position ticks.
//
// Usage: joystick_bench DEMO_DIR [EVENTS]

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "controller/BrevikInterface.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickPort.h"
#include "joystick/Startup.h"
#include "motion/Move.h"
#include "realtime/RealTime.h"
#include "shell/ConsoleUi.h"
#include "shell/IO.h"
#include "shell/RunState.h"

using namespace tavrin;
namespace fs = std::filesystem;

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

class QuietHost : public StartupHost {};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEMO_DIR [EVENTS]\n", argv[0]);
    return 2;
  }
  const int events = argc > 2 ? std::atoi(argv[2]) : 20000;
  const fs::path dir = fs::temp_directory_path() / ("tavrin-bench-" + std::to_string(getpid()));
  fs::copy(argv[1], dir, fs::copy_options::recursive);
  Location().ExecutableDir = dir.string();
  Location().ExecutableName = "tavrin";
  ConsoleUi ui(stderr);
  SetUi(&ui);
  RegisterBoardInterface();
  RegisterMoveMachinery();
  RegisterJoystickLogic();

  // Start-up up to the joystick, as the program does it.
  QuietHost host;
  RunStartup(StartupExtent::Configuration, host);
  if (Run().ErrorFlag) return 1;
  Run().RealTimeMode = true;
  if (!RealTimeInitInterface()) return 1;
  // X and Y start each run in the middle of their travel: a move refused at a limit would time
  // the refusal's wait for the cup instead of the move.
  auto centre = [] {
    for (short motor : {Ini().XMotor, Ini().YMotor}) {
      const MotorEntry& entry = Tables().MotorTable[motor];
      if (!RealTimeSetMotor(motor, (entry.MotorLowLimit + entry.MotorHighLimit) / 2)) return false;
    }
    return true;
  };
  if (!centre()) return 1;
  JoystickControlsDefault().Mode = {JoyModeKind::XYStage, 0};
  Log().LogBuffer.clear();

  const double before = CpuSeconds();
  double inEvents = 0.0;
  const float x0 = Tables().MotorTable[Ini().XMotor].MotorPosition;
  JoyFormJoystickMove(0, 0, 0);  // the centre
  for (int i = 1; i <= events; ++i) {
    const double start = CpuSeconds();
    JoyFormJoystickMove(16000, -16000, 0);
    inEvents += CpuSeconds() - start;
    if (i % 20 == 0) RealTimeTimerPositionCount();
    Log().LogBuffer.clear();
  }
  const double total = CpuSeconds() - before;
  const float x1 = Tables().MotorTable[Ini().XMotor].MotorPosition;

  // The baseline: two relative moves per event, the direction turned at every tick so that the
  // stage stays inside its limits.
  const IniSettings& ini = Ini();
  if (!centre()) return 1;
  double inMoves = 0.0;
  for (int i = 1; i <= events; ++i) {
    const float step = (i / 20) % 2 == 0 ? 1.0f : -1.0f;
    const double start = CpuSeconds();
    if (!MoveMotorIncrement(false, ini.XMotor, step) ||
        !MoveMotorIncrement(false, ini.YMotor, -step))
      return 1;
    inMoves += CpuSeconds() - start;
    if (i % 20 == 0) RealTimeTimerPositionCount();
    Log().LogBuffer.clear();
  }

  std::printf("events: %d\n", events);
  std::printf("CPU per event (joystick path): %.3f us\n", inEvents / events * 1e6);
  std::printf("CPU per event (with position ticks): %.3f us\n", total / events * 1e6);
  std::printf("CPU share at 100 events a second: %.4f %%\n", total / events * 100 * 100);
  std::printf("X stage moved: %g\n", static_cast<double>(x1 - x0));
  std::printf("CPU per event (bare relative moves of X and Y): %.3f us\n", inMoves / events * 1e6);
  std::printf("ratio joystick path / bare moves: %.2f\n", inEvents / inMoves);
  fs::remove_all(dir);
  return 0;
}
