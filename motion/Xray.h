#pragma once
// X-ray line positions: line energies from XLINE.DAT, crystal parameters and the spectrometer
// position of a wavelength.

#include <array>
#include <istream>
#include <string>

#include "realtime/Crystals.h"

namespace tavrin {

// Energy (keV) and wavelength (angstrom) of the element's line; the line symbol may be adjusted.
[[nodiscard]] bool XrayGetKevLambda(const std::string& element, std::string& line, float& kev,
                                    float& lambda);
[[nodiscard]] bool MiscGetCrystalParameters(const std::string& crystal, float& twoD, float& k,
                                            std::string& defaultElement, std::string& defaultLine);
[[nodiscard]] float XrayCalculatePositions(short mode, short motor, short order, float twoD,
                                           float k, float lambda);
[[nodiscard]] float XrayCalculateActualPosition(short calibrationSet, short motor,
                                                const std::string& crystal, float position);

// The peak position of an element's line on tunable spectrometer motor with the crystal, as the
// move window computes it (element, line and crystal looked up without regard to case). False
// with fault set when an element, line or crystal is unknown; false with ErrorFlag set when a
// lookup failed (after its own message). No limit test.
[[nodiscard]] bool XrayPeakPosition(short motor, const std::string& element,
                                    const std::string& line, const std::string& crystal,
                                    float& position, std::string& fault);

// XLINE.DAT layout: fixed records of 188 bytes, the element with atomic number z in record
// z + 2 (counted from 1), starting with six little-endian single-precision line energies in eV
// (ka, kb, la, lb, ma, mb).
inline constexpr std::streamoff kXlineRecordSize = 188;
// Reads the six energies of element z. A record beyond the end of the file reads as zeros (no
// data); a stream error throws std::ios_base::failure.
std::array<float, 6> ReadXlineEnergies(std::istream& in, short z);

}  // namespace tavrin
