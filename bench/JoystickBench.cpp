// Benchmark of the joystick path on the simulated instrument of the demo directory: CPU time
// per Move event through deflection, scaling and the relative move, with the stick held at a
// steady deflection and a position-timer tick every 20 events (100 events a second against a
// 200 ms position timer). Not a test: it prints its figures.
//
// Usage: joystick_bench DEMO_DIR [EVENTS]

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/Paths.h"
#include "config/Settings.h"
#include "config/Tables.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickPort.h"
#include "realtime/RealTime.h"
#include "realtime/Startup.h"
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

  // Start-up up to the joystick, as the program does it.
  QuietHost host;
  RunStartup(StartupExtent::Configuration, host);
  if (Run().ErrorFlag) return 1;
  Run().RealTimeMode = true;
  RealTimeInitInterface();
  if (Run().ErrorFlag) return 1;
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

  std::printf("events: %d\n", events);
  std::printf("CPU per event (joystick path): %.3f us\n", inEvents / events * 1e6);
  std::printf("CPU per event (with position ticks): %.3f us\n", total / events * 1e6);
  std::printf("CPU share at 100 events a second: %.4f %%\n", total / events * 100 * 100);
  std::printf("X stage moved: %g\n", static_cast<double>(x1 - x0));
  fs::remove_all(dir);
  return 0;
}
