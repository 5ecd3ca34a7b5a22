// Fuzz target: KALVORAN.COR as the calibration reader sees it, for a few configurations.

#include <cstddef>
#include <cstdint>
#include <string>

#include "motion/CalibrationFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the configuration: up to 9 motors, up to 6 spectrometers.
  const int specs = data[0] % 7;
  const int motors = specs + (data[0] / 7) % 5;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  auto crystalFits = [](int, const std::string& crystal) {
    return crystal == "LIF" || crystal == "PET" || crystal == "TAP";
  };
  // Whatever the content, the salvage has one entry per motor and spectrometer, and a crystal
  // only where it fits.
  const tavrin::CalibrationSalvage salvage =
      tavrin::SalvageCalibrationValues(content, motors, specs, crystalFits);
  if (salvage.Positions.size() != static_cast<std::size_t>(motors) ||
      salvage.Offsets.size() != static_cast<std::size_t>(motors) ||
      salvage.Crystals.size() != static_cast<std::size_t>(specs))
    __builtin_trap();
  for (const auto& crystal : salvage.Crystals)
    if (crystal && !crystalFits(0, *crystal)) __builtin_trap();
  tavrin::CalibrationValues values;
  std::string misfit = tavrin::ReadCalibrationValues(content, motors, specs, crystalFits, values);
  if (misfit.empty()) {
    // What fits comes back the same after a write and a read.
    tavrin::CalibrationValues again;
    std::string written = tavrin::FormatCalibrationValues(values);
    if (!tavrin::ReadCalibrationValues(written, motors, specs, crystalFits, again).empty() ||
        again.Positions != values.Positions || again.Offsets != values.Offsets ||
        again.Crystals != values.Crystals)
      __builtin_trap();
  }
  return 0;
}
