// The free-format reader: the first byte chooses the order of reads (two bits per read: text,
// double, single, short), the rest is the file.
#include <stdexcept>

#include "config/FreeFormat.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  if (size < 1) return 0;
  const unsigned pattern = data[0];
  FreeFormatInput in(fuzz::InputText(data + 1, size - 1));
  try {
    for (unsigned i = 0; !in.AtEnd(); ++i) {
      switch ((pattern >> (2 * (i % 4))) & 3u) {
        case 0:
          in.ReadText();
          break;
        case 1:
          in.ReadDouble();
          break;
        case 2:
          in.ReadSingle();
          break;
        default:
          in.ReadShort();
          break;
      }
    }
  } catch (const std::runtime_error&) {
    // a run-time error of the file, as designed
  }
  return 0;
}
