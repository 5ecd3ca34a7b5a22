// Fuzz target: the record lookup of XLINE.DAT on a file of any length and content.

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "motion/Xray.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const short z = static_cast<short>(data[0]);  // atomic numbers and beyond
  std::istringstream file(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::array<float, 6> energies = tavrin::ReadXlineEnergies(file, z);
  // Past the end of the file there is no data.
  if ((static_cast<std::size_t>(z) + 1) * 188 + 24 > size - 1)
    for (float e : energies)
      if (e != 0.0f) __builtin_trap();
  return 0;
}
