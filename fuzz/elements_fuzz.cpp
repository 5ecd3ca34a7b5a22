// ELEMENTS.DAT as its reader meets it at start-up.
#include "config/InitData.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tavrin::fuzz::FuzzDataFileReader(tavrin::InitElements, data, size);
}
