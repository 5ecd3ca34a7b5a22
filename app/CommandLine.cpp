#include "app/CommandLine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/data/Paths.h"
#include "shell/ProgramDirectory.h"

namespace fs = std::filesystem;

namespace tavrin {

namespace {

const char* const kUsage =
    "Usage: tavrin [OPTION]...\n"
    "Drives the sample stage and the wavelength-dispersive spectrometers of an electron\n"
    "microprobe, with a joystick, typed targets, x-ray line positions and stored positions.\n"
    "\n"
    "  --program-dir DIR  use DIR as the program directory (KALVORAN.INI and the instrument\n"
    "                     files); the default is TAVRIN_PROGRAM_DIR, else the directory of\n"
    "                     the executable when it holds KALVORAN.INI, else the user's copy\n"
    "                     of the installed demo instrument (~/.local/share/tavrin/instrument,\n"
    "                     made on the first start)\n"
    "  --check-config     read and check the configuration and the instrument data files,\n"
    "                     print every message start-up would show, and exit (0: start-up\n"
    "                     would go on, 1: it would end); changes no file\n"
    "  --keyboard-joystick  drive the stick from the keyboard while the main window is\n"
    "                     active: Ctrl+Left/Right (X), Ctrl+Up/Down (Y), Ctrl+Page Up/Page\n"
    "                     Down (Z), Ctrl+1 to Ctrl+4 (buttons); JoyStickPresent must be set\n"
    "  --automation       let programs of this user drive the instrument over the session bus\n"
    "                     (name org.kalvoran.Tavrin, object /org/kalvoran/Tavrin, interface\n"
    "                     org.kalvoran.Tavrin1); every move shows the status window with Pause\n"
    "                     and Cancel, and the log window names each request; off by default\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Only one copy runs on a computer: a running copy holds the lock file\n"
    "/tmp/tavrin-instance.lock (its process id written in it), and a second start shows\n"
    "which process holds it and how to end it (kill PID). The lock goes with the process.\n"
    "\n"
    "Environment: TAVRIN_PROGRAM_DIR (program directory), TAVRIN_UNATTENDED=1 (message boxes\n"
    "are written to standard error and answered with their default button),\n"
    "TAVRIN_LOCK_FILE (another single-copy lock file, for copies run side by side, e.g. in\n"
    "tests), XDG_CONFIG_HOME (where each user's window places are kept, tavrin/tavrin.ini).\n";

std::string ExecutablePath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* argv[]) {
  CommandLine cl;
  std::string programDir;
  if (const char* env = std::getenv("TAVRIN_PROGRAM_DIR"); env && *env) programDir = env;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      cl.exitCode = 0;
      return cl;
    } else if (arg == "--version") {
      std::puts("Tavrin 6.09");
      cl.exitCode = 0;
      return cl;
    } else if (arg == "--check-config") {
      cl.checkConfig = true;
    } else if (arg == "--automation") {
      cl.automation = true;
    } else if (arg == "--keyboard-joystick") {
      cl.keyboardJoystick = true;
    } else if (arg == "--program-dir" && i + 1 < argc) {
      programDir = argv[++i];
    } else if (arg.rfind("--program-dir=", 0) == 0) {
      programDir = arg.substr(std::strlen("--program-dir="));
    } else if (arg.rfind("-", 0) == 0 && arg.rfind("-platform", 0) != 0 &&
               arg.rfind("-style", 0) != 0) {
      std::fprintf(stderr, "tavrin: unknown option %s\nTry 'tavrin --help'.\n", arg.c_str());
      cl.exitCode = 2;
      return cl;
    }
  }
  std::string exe = ExecutablePath();
  ProgramLocation& where = Location();
  where.ExecutableName = exe.empty() ? "tavrin" : fs::path(exe).filename().string();
  if (!programDir.empty()) {
    std::error_code ec;
    fs::path dir = fs::absolute(programDir, ec);
    if (ec || !fs::is_directory(dir)) {
      std::fprintf(stderr, "tavrin: %s is not a directory\n", programDir.c_str());
      cl.exitCode = 2;
      return cl;
    }
    where.ExecutableDir = dir.lexically_normal().string();
  } else {
    where.ExecutableDir = DefaultProgramDirectory(
        exe.empty() ? fs::current_path().string() : fs::path(exe).parent_path().string(),
        UserDataHome());
  }
  while (where.ExecutableDir.size() > 1 && where.ExecutableDir.back() == '/')
    where.ExecutableDir.pop_back();
  return cl;
}

}  // namespace tavrin
