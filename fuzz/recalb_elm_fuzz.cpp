// Fuzz target: KALVORAN.ELM, the suite's element list, read and written back.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "motion/CalibrationFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int scalers = data[0] % 10;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    tavrin::ElementList list = tavrin::ReadElementList(content, scalers);
    tavrin::FormatElementList(list);
  } catch (const std::runtime_error&) {
    // A file that cannot be read is reported by the program; not a fault here.
  }
  return 0;
}
