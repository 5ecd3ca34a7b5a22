// KALVORAN.INI read and checked as a whole, as at start-up.
#include "config/Init.h"
#include "fuzz/support/FuzzSupport.h"
#include "shell/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  fuzz::StartFresh();
  fuzz::WriteScratchFile("KALVORAN.INI", fuzz::InputText(data, size));
  fuzz::Guarded([] { InitINI(); });
  // Forgotten within the input that read it: memory kept across inputs makes libFuzzer run its
  // leak check after every input.
  IniFileForget();
  return 0;
}
