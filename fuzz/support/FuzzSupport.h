#pragma once
// What every fuzz target shares: UI services that answer every question with its default and
// turn the end of the program into an exception, a scratch program directory made from the demo
// instrument, and saving and restoring the program-wide state between inputs.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/FreeFormat.h"
#include "shell/UiServices.h"

namespace tavrin::fuzz {

// Thrown by EndProgram; not a std::exception, so no procedure catches it.
struct ProgramEnded {
  int exitCode;
};

class FuzzUi : public WindowlessUi {
 public:
  int MsgBox(const std::string& text, int style, const std::string& title) override;
  long long StartProcess(const std::string&, const std::vector<std::string>&,
                         std::string& error) override;
  [[noreturn]] void EndProgram(int exitCode) override;
};

// The fuzz input as text (any bytes, NULs included).
inline std::string InputText(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A private copy of the demo program directory, made on first use and removed at exit.
// Ends with a path separator.
const std::string& ScratchProgramDir();

// Writes bytes to name in the scratch program directory, replacing what was there; returns the
// full path.
std::string WriteScratchFile(const std::string& name, const std::string& content);

// Installs the fuzz UI services and points the program at the scratch directory (InitFiles),
// with an empty program-wide state. The error log goes nowhere: inputs must not fill the disk.
void StartFresh();

// StartFresh, then KALVORAN.INI and the instrument data files of the demo, as start-up reads
// them; aborts when the demo itself does not load. Done once: later calls restore the state as
// it was right after loading, so that each input meets the same tables.
void StartWithDemoLoaded();

// Runs body, absorbing an end of the program (the reader's own answer to a fatal file).
template <class Body>
void Guarded(Body&& body) {
  try {
    body();
  } catch (const ProgramEnded&) {
  }
}

// One data-file reader on the input, with the demo's tables loaded before it as start-up
// loads them.
inline int FuzzDataFileReader(void (*reader)(FreeFormatInput&), const std::uint8_t* data,
                              std::size_t size) {
  StartWithDemoLoaded();
  Guarded([&] {
    FreeFormatInput in(InputText(data, size));
    reader(in);
  });
  return 0;
}

}  // namespace tavrin::fuzz
