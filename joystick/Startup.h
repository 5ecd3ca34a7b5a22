#pragma once
// The start-up steps in their order, shared by the main window's first activation and the
// command-line configuration check, so the check can never drift from what start-up does.

#include <string>

namespace tavrin {

// Where the window does its own work between the steps (help context, timers, fonts).
class StartupHost {
 public:
  virtual ~StartupHost() = default;
  // Called before each step runs, with its procedure name.
  virtual void BeforeStep(const std::string& name) {}
  // Called after a step that succeeded (or that may fail without ending start-up).
  virtual void AfterStep(const std::string& name) {}
};

enum class StartupExtent {
  Configuration,  // paths, configuration file, interface type, instrument data
  Whole           // everything up to the joystick
};

// Runs the steps; a step that fails where start-up must end ends the program (Ui().EndProgram).
void RunStartup(StartupExtent extent, StartupHost& host);

// Refuses the interface types that other programs of the suite use.
void StartupCheckInterfaceType();

}  // namespace tavrin
