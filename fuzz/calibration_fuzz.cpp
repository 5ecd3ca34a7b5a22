// A peak-calibration file (KALVORAN-xx.CAL): the first byte chooses the x-ray line, the rest is
// the file.
#include "config/InitData.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin;
  if (size < 1) return 0;
  fuzz::StartWithDemoLoaded();
  Ini().UseMultiplePeakCalibrationOffset = true;
  const short set = static_cast<short>(data[0] % 6);
  const std::string& path = Paths().CalibrationFiles[set];
  fuzz::WriteScratchFile(path.substr(path.rfind('/') + 1), fuzz::InputText(data + 1, size - 1));
  // A refused file is an answer like any other; only a crash or a leak is a finding.
  fuzz::Guarded([&] { (void)InitCoefficients(set); });
  return 0;
}
