#pragma once

namespace tavrin {

struct CommandLine {
  int exitCode = -1;  // >= 0: the program has answered (--help, --version, a bad option)
  bool checkConfig = false;
  bool keyboardJoystick = false;  // the keyboard stick replaces the game-controller joystick
  bool automation = false;        // the scripting interface on the session bus
};

// Reads the options and sets the program location (--program-dir, TAVRIN_PROGRAM_DIR, or the
// executable's own directory).
CommandLine ParseCommandLine(int argc, char* argv[]);

// Runs the configuration check without a window; returns the exit code.
int RunConfigurationCheck();

}  // namespace tavrin
