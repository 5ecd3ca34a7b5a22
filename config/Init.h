#pragma once
// Start-up of the configuration: paths, the main configuration file and the instrument data.

#include <string>

namespace tavrin {

// How start-up runs: CheckOnly is the configuration check from the command line, which reads
// and checks everything but creates and changes no file.
struct InitOptions {
  bool CheckOnly = false;
};
InitOptions& InitMode();

// In a configuration check, says (as a log line) that start-up would create path; returns true
// when the caller must skip creating it and go on as if it existed with its default content.
bool InitWouldCreate(const std::string& path);

// The start-up steps leave their failure in ErrorFlag: the start-up list calls them through a
// table of plain procedures.
void InitFiles();  // program directory, file paths, first-run user-data directory
void InitINI();    // KALVORAN.INI
void InitData();   // the instrument data files
// The suite's reference files must exist; ends the program if not.
[[nodiscard]] bool InitCheckFiles();

}  // namespace tavrin
