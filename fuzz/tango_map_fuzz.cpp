// Fuzz target: the TANGO interface's motor map TANGO.INI, read from arbitrary bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/IniFile.h"
#include "tango/TangoMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/tango-map-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return std::string(name);
  }();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tavrin::TangoMap map;
  std::string error;
  // The answer is not what is fuzzed: only that reading never fails otherwise.
  (void)tavrin::TangoMapRead(path, 8, map, error);
  // Forgotten at once, as in dcxsim_fuzz.cpp.
  tavrin::IniFileForget(path);
  return 0;
}
