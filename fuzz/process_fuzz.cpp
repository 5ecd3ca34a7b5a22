// PROCESS.DAT, the flags the suite's programs share: every flag read, then one written back.
#include "config/data/Paths.h"
#include "fuzz/support/FuzzSupport.h"
#include "realtime/RealTime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  fuzz::StartFresh();
  fuzz::Guarded([&] {
    fuzz::WriteScratchFile("PROCESS.DAT", fuzz::InputText(data, size));
    // What the reads and the write answer is not the finding; a crash or a leak is.
    for (short flag = 1; flag <= 12; ++flag) (void)RealtimeProcessFlagsGet(flag, 0);
    fuzz::WriteScratchFile("PROCESS.DAT", fuzz::InputText(data, size));
    (void)RealtimeProcessFlagsSet(static_cast<short>(1 + size % 12), 1);
  });
  return 0;
}
