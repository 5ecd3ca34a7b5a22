#pragma once
// The readers and writers of the instrument description files that InitData loads. Each reader
// takes the file InitData has opened, fills its table, and on bad data shows its message and
// sets ErrorFlag (some messages of SCALERS.DAT end the program at once).

#include <array>
#include <string>

#include "config/FreeFormat.h"

namespace tavrin {

void InitXraySymbols();  // the x-ray line and absorption-edge symbol lists
void InitStandard();     // empties the standard list
void InitStandardIndex();

// The data-file readers leave their failure in ErrorFlag: start-up and the fuzz targets hold
// them as plain procedures.
void InitCrystals(FreeFormatInput& in);   // CRYSTALS.DAT
void InitElements(FreeFormatInput& in);   // ELEMENTS.DAT
void InitMotors(FreeFormatInput& in);     // MOTORS.DAT
void InitScalers(FreeFormatInput& in);    // SCALERS.DAT
void InitCharges(FreeFormatInput& in);    // CHARGES.DAT
void InitDetectors(FreeFormatInput& in);  // DETECTORS.DAT

// The default CHARGES.DAT (from the element table) and DETECTORS.DAT (from the scaler table).
[[nodiscard]] bool InitChargesCreate(std::string& content);
[[nodiscard]] bool InitDetectorsCreate(std::string& content);

// Loads the peak-calibration coefficients of one x-ray line (set 0..5) from its KALVORAN-xx.CAL.
[[nodiscard]] bool InitCoefficients(short set);

// One record of a peak-calibration file.
struct PeakCalibrationRecord {
  short Spectrometer = 0;  // the record's closing spectrometer number
  std::string Crystal;
  short PointCount = 0;                               // at most 5
  std::array<std::string, 6> PointTextA, PointTextB;  // 1..5, not used by this program
  std::array<float, 6> PointValueA{}, PointValueB{};
  std::array<short, 6> PointFlag{};
  std::array<float, 3> Coefficients{};  // c0, c1, c2
};
// Reads one record; on failure shows the error and sets ErrorFlag.
[[nodiscard]] bool WaveCalibrateReadWrite2(FreeFormatInput& in, PeakCalibrationRecord& record);

// The Faraday cup's stage coordinates must lie within the stage motors' limits; ends the
// program when one does not.
[[nodiscard]] bool InitCheckFaradayStage();
// Values derived from the settings once the tables are in.
void InitDerivedValues();

}  // namespace tavrin
