// ELEMENTS.DAT, CHARGES.DAT, the peak-calibration files and the values derived at start-up.

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "config/InitData.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

// Entry 0 of each list is empty, so the x-ray lines sit at 1..6 and the absorption edges at 1..9,
// with one more empty entry after the lines at 7.
void InitXraySymbols() {
  auto& t = Tables();
  t.XraySymbols = {"", "ka", "kb", "la", "lb", "ma", "mb", ""};
  t.EdgeSymbols = {"", "k", "l1", "l2", "l3", "m1", "m2", "m3", "m4", "m5"};
}

void InitStandard() {
  Tables().StandardList.fill(0);
}

void InitStandardIndex() {
  Tables().StandardIndex.fill(0);
}

// Reads exactly 100 records of eight fields each into entries 1..100. It stops at the first bad
// record, so the entries before it stay filled. The message's "line" is the record count, not a
// text line. InitData's LoadFile ends the program on the ErrorFlag.
void InitElements(FreeFormatInput& in) {
  (void)Procedure("InitElements", [&] {
    auto& table = Tables().ElementTable;
    for (int record = 1; record <= 100; ++record) {
      ElementEntry& e = table[record];
      e.AtomicNumber = in.ReadShort();
      e.ElementSymbol = in.ReadText();
      e.ElementDisplaySymbol = in.ReadText();
      e.ElementDefaultXray = in.ReadText();
      e.ElementDefaultCrystal = in.ReadText();
      e.ElementAtomicWeight = in.ReadSingle();
      e.ElementCations = in.ReadShort();
      e.ElementOxygens = in.ReadShort();
      // The default crystal must already be known, so CRYSTALS.DAT has to be loaded before this
      // file. Limits are inclusive: weight 1..254, cations 1..9, oxygens 0..9.
      const bool good = e.AtomicNumber >= 1 && e.AtomicNumber <= 100 &&
                        MiscStringsAreSame(e.ElementSymbol, e.ElementDisplaySymbol) &&
                        FindXraySymbol(e.ElementDefaultXray) > 0 &&
                        FindCrystal(e.ElementDefaultCrystal) > 0 && e.ElementAtomicWeight >= 1.0f &&
                        e.ElementAtomicWeight <= 254.0f && e.ElementCations >= 1 &&
                        e.ElementCations <= 9 && e.ElementOxygens >= 0 && e.ElementOxygens <= 9;
      if (!good) {
        Ui().MsgBox(
            "Invalid element data in " + Paths().ElementsFile + " on line " + NumText(record),
            MB_EXCLAMATION, "InitElements");
        Run().ErrorFlag = true;
        return;
      }
    }
  });
}

void InitCharges(FreeFormatInput& in) {
  (void)Procedure("InitCharges", [&] {
    auto& charges = Tables().ElementCharge;
    for (int line = 1; line <= 100; ++line) {
      // The number and symbol are read only to move past them: charges are stored by line
      // position, not by the file's atomic number.
      in.ReadDouble();  // atomic number
      in.ReadText();    // symbol
      float charge = in.ReadSingle();
      // The range -10..10 is inclusive; the charges of earlier lines stay stored when a later one
      // fails.
      if (charge < -10.0f || charge > 10.0f) {
        Ui().MsgBox("Invalid charge data in " + Paths().ChargesFile + " on line " + NumText(line),
                    MB_EXCLAMATION, "InitCharges");
        Run().ErrorFlag = true;
        return;
      }
      charges[line] = charge;
    }
  });
}

bool InitChargesCreate(std::string& content) {
  return Procedure("InitChargesCreate", [&] {
    const auto& table = Tables().ElementTable;
    const std::string quote(1, Paths().QuoteChar);
    content.clear();
    for (int n = 1; n <= 100; ++n) {
      const ElementEntry& e = table[n];
      // The charge of the element in its oxide; elements without an oxide are anions.
      double charge = -1.0;
      if (e.ElementOxygens != 0 && e.ElementCations != 0)
        charge = std::nearbyint(2.0 * e.ElementOxygens / e.ElementCations);
      // The noble gases get 0, and oxygen gets -2 in place of its oxide ratio, because these
      // assignments come last.
      if (n == 2 || n == 10 || n == 18 || n == 36 || n == 54 || n == 86) charge = 0.0;
      if (n == 8) charge = -2.0;
      // Example line for oxygen: `  8   "O"   -2`. InitCharges reads such a line back as a number,
      // a text and a real.
      content += RightAlign(NumTextGeneral(static_cast<double>(n)), 3) + "  " +
                 RightAlign(quote + e.ElementDisplaySymbol + quote, 4) + "  " +
                 RightAlign(NumTextGeneral(charge), 3) + "\r\n";
    }
  });
}

// The record is a spectrometer number, a crystal, a point count, that many points, then the
// spectrometer number again (which overwrites the first) and three coefficients. A count above 5
// throws, which ends the read; a count of 0 or less reads no points.
bool WaveCalibrateReadWrite2(FreeFormatInput& in, PeakCalibrationRecord& record) {
  return Procedure("WaveCalibrateReadWrite2", [&] {
    record.Spectrometer = in.ReadShort();
    record.Crystal = in.ReadText();
    record.PointCount = in.ReadShort();
    if (record.PointCount > 5) throw std::out_of_range("Subscript out of range");
    for (int p = 1; p <= record.PointCount; ++p) {
      record.PointTextA[p] = in.ReadText();
      record.PointTextB[p] = in.ReadText();
      record.PointValueA[p] = in.ReadSingle();
      record.PointValueB[p] = in.ReadSingle();
      record.PointFlag[p] = in.ReadShort();
    }
    record.Spectrometer = in.ReadShort();
    for (float& c : record.Coefficients) c = in.ReadSingle();
  });
}

bool InitCoefficients(short set) {
  return Procedure("InitCoefficients", [&] {
    // Returning here leaves the coefficients of this set as they were.
    if (!Ini().UseMultiplePeakCalibrationOffset) return;
    if (set < 0 || set > 5) throw std::out_of_range("Subscript out of range");
    const std::string& path = Paths().CalibrationFiles[set];
    if (!std::filesystem::exists(path)) return;  // no correction for this line

    FreeFormatInput in = FreeFormatInput::FromFile(path);
    auto& t = Tables();
    const int fixed = Ini().NumberOfFixedSpecs;
    // Records must come in order: for each tunable spectrometer j, found at ScalerTable[fixed +
    // j], one record per crystal of that scaler.
    for (int j = 1; j <= Ini().NumberOfTunableSpecs; ++j) {
      const ScalerEntry& scaler = t.ScalerTable[fixed + j];
      for (int i = 1; i <= scaler.ScalerNumberOfCrystals; ++i) {
        PeakCalibrationRecord record;
        // A failed read abandons the remaining entries of this set.
        if (!WaveCalibrateReadWrite2(in, record)) return;
        PeakCalibrationEntry& c = t.PeakCalibrationCoefficients[j][i][set];
        // A record for another spectrometer or crystal clears the entry rather than failing the
        // file.
        if (record.Spectrometer == j &&
            MiscStringsAreSame(record.Crystal, scaler.ScalerCrystalName[i]))
          c = {record.Coefficients[0], record.Coefficients[1], record.Coefficients[2]};
        else
          c = {};
      }
    }
  });
}

bool InitCheckFaradayStage() {
  return Procedure("InitCheckFaradayStage", [&] {
    const IniSettings& s = Ini();
    if (!s.FaradayStagePresent) return;
    static const char* const kAxis[] = {"X", "Y", "Z", "W"};
    // Only the axes the stage has: a coordinate for a missing axis is never used.
    for (int k = 0; k < 4 && k < s.NumberOfStageMotors; ++k) {
      // The stage motors are taken as consecutive entries from XMotor, in X, Y, Z, W order.
      const MotorEntry& m = Tables().MotorTable[s.XMotor + k];
      const float position = s.FaradayStagePositions[k + 1];
      if (position < m.MotorLowLimit || position > m.MotorHighLimit) {
        Ui().MsgBox(std::string("Faraday Cup ") + kAxis[k] + " Stage Position out of range in " +
                        Paths().MainIniFile,
                    MB_EXCLAMATION, "InitData");
        Ui().EndProgram(1);
      }
    }
  });
}

void InitDerivedValues() {
  const IniSettings& s = Ini();
  InstrumentTables& t = Tables();
  // "cps" is used only for interface type 1 with a factor of exactly 1.0.
  t.BeamCurrentUnits =
      s.InterfaceType == 1 && s.FaradayCountsToCurrentFactor == 1.0f ? "cps" : "nA";
  t.PHAMaximumVoltage = s.PHAHardwareType == 1 ? 20.0f : 10.0f;
  t.PHASettingEnabled = s.PHAHardwarePresent;
  // Detectors 1..9 restart at index 1 even after DETECTORS.DAT is loaded, since InitData calls
  // this step last.
  for (int i = 1; i <= 9; ++i) {
    DetectorEntry& d = t.DetectorTable[i];
    d.DetectorSlitSizeIndex = 1;
    d.DetectorSlitPositionIndex = 1;
    d.DetectorModeIndex = 1;
  }
}

}  // namespace tavrin
