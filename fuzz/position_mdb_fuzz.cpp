// POSITION.MDB of arbitrary bytes through the real open, version check, upgrade and list paths,
// then one sample shown and one stored position fetched. Whatever the bytes, the program reports
// and goes on.
#include <filesystem>

#include "config/data/Paths.h"
#include "fuzz/support/FuzzSupport.h"
#include "positions/PositionList.h"
#include "positions/Transaction.h"
#include "shell/RunState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  fuzz::StartFresh();
  fuzz::Guarded([&] {
    const std::string path = fuzz::WriteScratchFile("POSITION.MDB", fuzz::InputText(data, size));
    std::filesystem::remove(path + "-journal");
    Paths().PositionDatabaseFile = path;
    PositionListModel model;
    if (PositionLoad(model) && !model.List.empty()) {
      // A refused sample is an answer like any other; only a crash or a leak is a finding.
      (void)PositionGetSampleData(model.List.back().Row, model);
      PositionRecord record;
      (void)PositionGetPosition(model.List.back().Row, 0, record);
    }
  });
  TransactionReset();
  return 0;
}
