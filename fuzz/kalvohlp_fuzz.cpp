// KALVOHLP.INI, the help contexts of the windows.
#include "fuzz/support/FuzzSupport.h"
#include "shell/Dialogs.h"
#include "shell/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  fuzz::StartFresh();
  fuzz::WriteScratchFile("KALVOHLP.INI", fuzz::InputText(data, size));
  fuzz::Guarded([] {
    for (const char* window : {"FormMAIN", "FormMOVE", "FormABOUT"}) IOGetHelpContextID(window);
  });
  // Forgotten within the input that read it: memory kept across inputs makes libFuzzer run its
  // leak check after every input.
  IniFileForget();
  return 0;
}
