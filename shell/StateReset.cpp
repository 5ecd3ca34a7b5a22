#include "shell/StateReset.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "config/data/Settings.h"
#include "shell/IO.h"
#include "shell/IniFile.h"
#include "shell/RunState.h"

namespace tavrin {

namespace {
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}
}  // namespace

bool RegisterStateReset(void (*reset)()) {
  if (std::find(Resets().begin(), Resets().end(), reset) == Resets().end())
    Resets().push_back(reset);
  return true;
}

void ShellCoreResetState() {
  IOCloseOUTFile();
  IniFileForget();
  Run() = RunState{};
  LogView* view = Log().View;
  auto notify = Log().OutputMenuChanged;
  Log() = LogState{};
  Log().View = view;
  Log().OutputMenuChanged = notify;
}

void ResetProgramState() {
  ConfigDataResetState();
  ShellCoreResetState();
  // By index: a reset may use another library's state for the first time, which registers that
  // library's reset and can move the list.
  for (std::size_t i = 0; i < Resets().size(); ++i) Resets()[i]();
}

}  // namespace tavrin
