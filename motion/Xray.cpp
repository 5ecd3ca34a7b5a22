// X-ray line positions: a line's energy from XLINE.DAT, Bragg's law with the crystal's 2d and
// refraction constant, scaled to the spectrometer's motor units.

#include "motion/Xray.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

bool XrayGetKevLambda(const std::string& element, std::string& line, float& kev, float& lambda) {
  return Procedure(
      "XrayGetKevLambda",
      [&] {
        // Both outputs are zeroed first, so every refused lookup below leaves them at zero.
        kev = lambda = 0.0f;
        const short z = FindElement(element);
        if (z == 0) return RefuseLookup("XrayGetKevLambda", "Invalid element symbol");
        // An empty line is replaced by the element's default line, and the caller's string
        // receives that default.
        if (Trim(line).empty()) line = Tables().ElementTable[z].ElementDefaultXray;
        const short index = FindXraySymbol(line);
        if (index == 0) return RefuseLookup("XrayGetKevLambda", "Invalid xray symbol");

        std::array<float, 6> energies;
        {
          std::ifstream in(Paths().XLineFile, std::ios::binary);
          if (!in)
            throw std::system_error(errno ? errno : ENOENT, std::generic_category(),
                                    Paths().XLineFile);
          // A record past the end of the file, or one cut short, comes back as all zeros, which
          // the energy check below refuses.
          energies = ReadXlineEnergies(in, z);
        }  // closed here, also when the read failed
        // The line's 1-based symbol index picks its energy from the six in the record.
        const float energy = energies[index - 1];
        // NaN or infinity in the file is no usable data either.
        if (!(energy > 0.0f) || !std::isfinite(energy))
          return RefuseLookup("XrayGetKevLambda", "No x-ray data found in " + Paths().XLineFile +
                                                      " for " + element + " " + line);
        // The energy is in electron volts: 8000 gives 8.0 keV and a wavelength of 12398.54 / 8000
        // ≈ 1.550 angstroms.
        kev = energy / 1000.0f;
        lambda = 12398.54f / energy;
      },
      ReportRuntimeErrorLogged);
}

bool MiscGetCrystalParameters(const std::string& crystal, float& twoD, float& k,
                              std::string& defaultElement, std::string& defaultLine) {
  return Procedure("MiscGetCrystalParameters", [&] {
    // The outputs are written only when the crystal is found; a refusal leaves them as the caller
    // had them.
    const short i = FindCrystal(crystal);
    if (i == 0)
      return RefuseLookup("MiscGetCrystalParameters",
                          "Crystal name not found in crystal list from " + Paths().CrystalsFile);
    const CrystalEntry& c = Tables().CrystalTable[i];
    twoD = c.CrystalTwoD;
    k = c.CrystalK;
    defaultElement = c.CrystalElement;
    defaultLine = c.CrystalXray;
  });
}

float XrayCalculatePositions(short mode, short motor, short order, float twoD, float k,
                             float lambda) {
  const char* title = "XrayCalculatePositions";
  return ProcedureValue<float>(title, 0.0f, [&] {
    // The motor must index an existing row of the motor table; this refusal and each one below
    // return zero.
    if (motor < 1 || motor >= static_cast<int>(Tables().MotorTable.size())) {
      RefuseLookup(title, "No spectrometer number specified");
      return 0.0f;
    }
    if (lambda == 0.0f) {
      RefuseLookup(title, "Lambda position is zero");
      return 0.0f;
    }
    if (order == 0) {
      RefuseLookup(title, "Crystal order is zero");
      return 0.0f;
    }
    if (twoD == 0.0f) {
      RefuseLookup(title, "Crystal 2d is zero");
      return 0.0f;
    }
    // Every mode is computed as mode 0, the only one this program asks for. F is the wavelength
    // per motor unit for the reference crystal without refraction; 2dref / 2d rescales it.
    (void)mode;
    const double f = Tables().MotorTable[motor].MotorWavelengthPerUnit;
    const double twoDRef = Tables().CrystalTable[3].CrystalTwoD;
    // Example: lambda 2, F 0.001, 2dref 8, 2d 4 and k 0 give (2000 × 8) / (4 × 1) = 4000 motor
    // units; a positive k shrinks the divisor and raises the position.
    const double position = ((lambda / f) * twoDRef) / (twoD * (1.0 - static_cast<double>(k)));
    return static_cast<float>(position);
  });
}

namespace {

// A table lookup past its end reads as the subscript error it is, not as the library's text.
void ReportLookupFailure(const std::string& procedure, const std::exception& e) {
  if (dynamic_cast<const std::out_of_range*>(&e))
    ReportRuntimeError(procedure, std::runtime_error("Subscript out of range"));
  else
    ReportRuntimeError(procedure, e);
}

}  // namespace

float XrayCalculateActualPosition(short calibrationSet, short motor, const std::string& crystal,
                                  float position) {
  return ProcedureValue<float>(
      "XrayCalculateActualPosition", position,
      [&] {
        // The position comes back unchanged whenever no correction applies: the option is off, the
        // motor is outside the tunable spectrometers, the crystal is unknown, or the coefficients
        // are all zero.
        if (!Ini().UseMultiplePeakCalibrationOffset) return position;
        if (motor < 1 || motor > Ini().NumberOfTunableSpecs) return position;
        // The tunable spectrometers' scaler entries follow the fixed ones, hence the offset.
        const short i = MiscGetCrystalIndex(Ini().NumberOfFixedSpecs + motor, crystal);
        if (Run().ErrorFlag) return position;
        if (i < 1) return position;
        // Rows are taken with at(), so a motor, crystal index or set past the table throws, and
        // ReportLookupFailure reports it as a subscript error.
        const auto& byMotor = Tables().PeakCalibrationCoefficients.at(motor);
        const PeakCalibrationEntry& c = byMotor.at(i).at(calibrationSet);
        if (c.c0 == 0.0f && c.c1 == 0.0f && c.c2 == 0.0f) return position;
        // The correction is a quadratic in the position: with 1000, c0 2, c1 0.001 and c2 0, the
        // result is 1000 − (2 + 1) = 997.
        return position - (c.c0 + c.c1 * position + c.c2 * position * position);
      },
      ReportLookupFailure);
}

bool XrayPeakPosition(short motor, const std::string& element, const std::string& line,
                      const std::string& crystal, float& position, std::string& fault) {
  return ProcedureValue<bool>("XrayPeakPosition", false, [&] {
    const short e = FindElement(element);
    const short x = FindXraySymbol(line);
    const short c = FindCrystal(crystal);
    // Names are checked in the order element, line, crystal, and only the first failure goes into
    // fault. A fault that is already non-empty on entry also ends the call with false.
    if (e <= 0)
      fault = "Element " + element + " is not in the element table";
    else if (x <= 0)
      fault = "X-ray line " + line + " is not a known line";
    else if (c <= 0)
      fault = "Crystal " + crystal + " is not in the crystal table";
    if (!fault.empty()) return false;
    const InstrumentTables& tables = Tables();
    // The table's own symbols are passed on. The line is copied because XrayGetKevLambda takes it
    // by non-const reference.
    std::string lineSymbol = tables.XraySymbols.at(static_cast<std::size_t>(x));
    const std::string crystalName = tables.CrystalTable.at(static_cast<std::size_t>(c)).CrystalName;
    float kev = 0.0f, lambda = 0.0f;
    if (!XrayGetKevLambda(tables.ElementTable.at(static_cast<std::size_t>(e)).ElementSymbol,
                          lineSymbol, kev, lambda))
      return false;
    float twoD = 0.0f, k = 0.0f;
    std::string defaultElement, defaultLine;
    if (!MiscGetCrystalParameters(crystalName, twoD, k, defaultElement, defaultLine)) return false;
    // This asks for first order in mode 0, and the result is in the motor's units.
    float p = XrayCalculatePositions(0, motor, 1, twoD, k, lambda);
    if (Run().ErrorFlag) return false;
    if (Ini().UseMultiplePeakCalibrationOffset) {
      // The calibration set is the line's 0-based symbol index.
      p = XrayCalculateActualPosition(static_cast<short>(x - 1), motor, crystalName, p);
      if (Run().ErrorFlag) return false;
    }
    // position is written only here, on success; every failure above leaves it untouched.
    position = p;
    return true;
  });
}

}  // namespace tavrin
