// The initialisation-file reader on any file: the keys the program reads, in several sections.
#include "fuzz/support/FuzzSupport.h"
#include "shell/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  const std::string file = fuzz::WriteScratchFile("FUZZ.INI", fuzz::InputText(data, size));
  static const char* const sections[] = {"General", "Hardware", "TAVRIN", ""};
  static const char* const keys[] = {"DebugMode", "NumberOfTunableSpecs", "FormMAIN", ""};
  for (const char* section : sections)
    for (const char* key : keys) {
      IniReadString(file, section, key, "default");
      IniReadInt(file, section, key, -1);
    }
  // Forgotten within the input that read it: memory kept across inputs makes libFuzzer run its
  // leak check after every input.
  IniFileForget();
  return 0;
}
