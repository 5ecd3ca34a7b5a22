// Opens a POSITION.MDB of arbitrary bytes through the real open, version check, upgrade and
// list paths. Whatever the bytes, the program must report and go on, never crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/Paths.h"
#include "positions/PositionList.h"
#include "positions/Transaction.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace {

class SilentUi : public tavrin::UiServices {
 public:
  int MsgBox(const std::string&, int style, const std::string&) override {
    return (style & 7) == tavrin::MB_YESNO ? tavrin::IDNO : tavrin::IDOK;
  }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  void Beep() override {}
  void SetBusyPointer(bool) override {}
  void DoEvents() override {}
  void WaitForEvents(int) override {}
  tavrin::FileDialogResult FileDialog(const tavrin::FileDialogRequest&) override { return {}; }
  bool FontDialog(tavrin::FontChoice&) override { return false; }
  void ShowHelp(const std::string&, int) override {}
  long long StartProcess(const std::string&, const std::vector<std::string>&,
                         std::string& error) override {
    error = "not here";
    return 0;
  }
  [[noreturn]] void EndProgram(int code) override { std::_Exit(code); }
};

std::string Directory() {
  static std::string dir = [] {
    std::string d =
        (std::filesystem::temp_directory_path() / ("position-fuzz-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(d);
    return d + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentUi ui;
  tavrin::SetUi(&ui);
  tavrin::Paths().ProgramPath = Directory();
  tavrin::Paths().PositionDatabaseFile = Directory() + "POSITION.MDB";
  const std::string path = tavrin::Paths().PositionDatabaseFile;
  std::filesystem::remove(path + "-journal");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tavrin::PositionListModel model;
  tavrin::PositionLoad(model);
  if (!tavrin::Run().ErrorFlag && !model.List.empty()) {
    tavrin::PositionRecord record;
    tavrin::PositionGetPosition(model.List.back().Row, 0, record);
  }
  tavrin::TransactionReset();
  return 0;
}
