// Fuzz target: the simulated boards' description file DCXSIM.INI, read from arbitrary bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "controller/DcxSim.h"
#include "shell/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/dcxsim-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return std::string(name);
  }();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tavrin::SimDescription description;
  std::string error;
  tavrin::DcxSimRead(path, 13, description, error);
  // Forgotten at once: a rewrite of the same size would otherwise be read from memory, and memory
  // kept across inputs makes libFuzzer run its leak check after every input.
  tavrin::IniFileForget(path);
  return 0;
}
