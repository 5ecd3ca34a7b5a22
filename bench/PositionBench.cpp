// Times the position list's database work on a large file: listing every sample, showing a
// sample with 1 000 positions and re-registering a sample with 100 000 positions. Prints the
// median milliseconds of each; scripts/bench-positions compares them with the sqlite3 shell
// running the same statements on the same file.
//
// Usage: position_bench FILE RUNS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "positions/PositionList.h"
#include "positions/Transaction.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace {

class YesUi : public tavrin::WindowlessUi {
 public:
  int MsgBox(const std::string& text, int, const std::string& title) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return tavrin::IDYES;
  }
  [[noreturn]] void EndProgram(int code) override { std::exit(code); }
};

double Median(int runs, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (tavrin::Run().ErrorFlag) std::exit(1);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: position_bench FILE RUNS\n");
    return 2;
  }
  static YesUi ui;
  tavrin::SetUi(&ui);
  const std::string file = std::filesystem::absolute(argv[1]).string();
  tavrin::Paths().PositionDatabaseFile = file;
  // No stage motors: the current stage position counts as 0 and no interface is needed.
  tavrin::Ini().NumberOfStageMotors = 0;
  const int runs = std::max(1, std::atoi(argv[2]));

  tavrin::PositionListModel model;
  // A timed run that failed would time its message instead; the bench says so and stops.
  auto must = [](bool succeeded) {
    if (!succeeded) std::exit(1);
  };
  double list = Median(runs, [&] { must(tavrin::PositionLoadList(0, model)); });
  double show = Median(runs, [&] { must(tavrin::PositionGetSampleData(2, model)); });
  double update = Median(runs, [&] {
    tavrin::PositionListModel big;
    big.List = {{"St 1", 1}};
    big.ListIndex = 0;
    big.Positions = {{1, {1.0f, 1.0f, 1.0f, 1.0f, 0, 0}}};
    big.GridRow = 1;
    must(tavrin::PositionUpdatePositions(big));
  });
  std::printf("list %.3f\nshow %.3f\nupdate %.3f\n", list, show, update);
  return 0;
}
