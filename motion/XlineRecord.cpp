// The record lookup of XLINE.DAT, apart from the rest of the x-ray code so that its fuzz target
// links it alone.

#include <cstdint>
#include <cstring>
#include <ios>

#include "motion/Xray.h"

namespace tavrin {

std::array<float, 6> ReadXlineEnergies(std::istream& in, short z) {
  std::array<float, 6> energies{};
  if (z < 1) return energies;
  unsigned char bytes[24] = {};
  in.seekg((static_cast<std::streamoff>(z) + 1) * kXlineRecordSize);
  if (!in) {
    if (in.bad()) throw std::ios_base::failure("Bad record number");
    return energies;
  }
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (in.bad()) throw std::ios_base::failure("Device I/O error");
  // A record cut short by the end of the file has no data, like a record past the end.
  if (in.gcount() != static_cast<std::streamsize>(sizeof bytes)) return energies;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | bytes[i * 4 + b];
    std::memcpy(&energies[i], &bits, sizeof bits);
  }
  return energies;
}

}  // namespace tavrin
