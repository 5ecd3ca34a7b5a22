/*
 * Provides the UI services every fuzz target installs and the reset of program-wide state between
 * inputs. ScratchProgramDir makes, once per process, a private copy of the demo directory without
 * its user data, error log and process flags, and WriteScratchFile puts input bytes into it.
 * StartFresh clears the globals, runs the file set-up once and restores that snapshot on every
 * later call. StartWithDemoLoaded does the same after the INI and data files have also been read,
 * so one input's changes to these objects do not reach the next.
 */
#include "fuzz/support/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/ConsoleUi.h"
#include "shell/IO.h"
#include "shell/IniFile.h"
#include "shell/RunState.h"

namespace fs = std::filesystem;

namespace tavrin::fuzz {

// Every message box gets the default answer for its style, so no input waits on a question.
int FuzzUi::MsgBox(const std::string&, int style, const std::string&) {
  return MsgDefaultAnswer(style);
}

long long FuzzUi::StartProcess(const std::string&, const std::vector<std::string>&,
                               std::string& error) {
  // Returns 0 with an error text, so callers take their path for a process that failed to start.
  error = "no processes are started while fuzzing";
  return 0;
}

void FuzzUi::EndProgram(int exitCode) {
  // The throw unwinds out of the reader to Guarded instead of ending the fuzzing process.
  throw ProgramEnded{exitCode};
}

namespace {

// Empty until ScratchProgramDir first makes the directory; RemoveScratch then does nothing.
std::string& ScratchPath() {
  static std::string path;
  return path;
}

void RemoveScratch() {
  // The error_code form keeps a failed removal at exit from throwing.
  std::error_code ec;
  if (!ScratchPath().empty()) fs::remove_all(ScratchPath(), ec);
}

// The state right after the demo loaded.
struct Snapshot {
  RunState run;
  IniSettings ini;
  InstrumentTables tables;
  ProgramPaths paths;
};
std::optional<Snapshot>& Loaded() {
  static std::optional<Snapshot> snapshot;
  return snapshot;
}

void ClearState() {
  // Static, so the pointer handed to SetUi stays valid for the whole run.
  static FuzzUi ui;
  SetUi(&ui);
  IOCloseOUTFile();
  Run() = RunState{};
  Ini() = IniSettings{};
  Tables() = InstrumentTables{};
  Paths() = ProgramPaths{};
  Log() = LogState{};
  InitMode() = InitOptions{};
}

}  // namespace

const std::string& ScratchProgramDir() {
  if (ScratchPath().empty()) {
    // Memory-backed when the machine has it: every input is written to a file.
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tavrin-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the created directory.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    for (const auto& entry : fs::directory_iterator(TAVRIN_DEMO_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name == "UserData" || name == "KALVORAN.ERR" || name == "PROCESS.DAT") continue;
      fs::copy(entry.path(), fs::path(pattern) / name, fs::copy_options::recursive);
    }
    ScratchPath() = pattern + "/";
    // Registered only when the directory is first made, so it is removed once at exit.
    std::atexit(RemoveScratch);
  }
  return ScratchPath();
}

std::string WriteScratchFile(const std::string& name, const std::string& content) {
  const std::string path = ScratchProgramDir() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // Forgotten at once, so a later read of this path meets the new bytes.
  IniFileForget(path);
  return path;
}

void StartFresh() {
  // The file set-up scans the program directory; it is the same for every input, so it runs once
  // and later inputs start from a copy of its result.
  static std::optional<Snapshot> fresh;
  ClearState();
  if (!fresh) {
    std::string dir = ScratchProgramDir();
    // Drops the trailing separator; ExecutableDir is joined with "/" elsewhere.
    dir.pop_back();
    Location().ExecutableDir = dir;
    Location().ExecutableName = "tavrin";
    InitFiles();
    // Set after InitFiles, so the snapshot keeps the log pointed at /dev/null.
    Paths().ErrorLogFile = "/dev/null";
    // A demo directory that does not set up is a broken harness, not a finding.
    if (Run().ErrorFlag) std::abort();
    fresh = Snapshot{Run(), Ini(), Tables(), Paths()};
  }
  Run() = fresh->run;
  Ini() = fresh->ini;
  Tables() = fresh->tables;
  Paths() = fresh->paths;
}

void StartWithDemoLoaded() {
  if (!Loaded()) {
    StartFresh();
    try {
      InitINI();
      if (Run().ErrorFlag) std::abort();
      InitData();
      if (Run().ErrorFlag) std::abort();
    } catch (const ProgramEnded&) {
      std::fputs("the demo instrument does not load\n", stderr);
      std::abort();
    }
    Paths().ErrorLogFile = "/dev/null";
    Loaded() = Snapshot{Run(), Ini(), Tables(), Paths()};
  }
  // The log is not part of the snapshot, so it is emptied here for each input.
  Log() = LogState{};
  Run() = Loaded()->run;
  Ini() = Loaded()->ini;
  Tables() = Loaded()->tables;
  Paths() = Loaded()->paths;
}

}  // namespace tavrin::fuzz
