#pragma once
// The instrument tables: motors, crystals, scalers (spectrometers), detectors, elements, charges
// and peak-calibration coefficients. Filled once at start-up by InitData from the instrument
// description files; afterwards only the run-time fields change. Every table is 1-based like
// the files' rows: entry 0 is unused.

#include <array>
#include <string>

namespace tavrin {

// One motor: tunable spectrometers 1..NumberOfTunableSpecs, then the stage motors X, Y, Z, W.
struct MotorEntry {
  std::string MotorName;
  float MotorLowLimit = 0.0f;
  float MotorHighLimit = 0.0f;
  float MotorStepsPerUnit = 0.0f;       // controller counts per motor unit
  float MotorWavelengthPerUnit = 0.0f;  // angstrom per motor unit for the reference crystal
  short MotorDeadbandSteps = 0;
  float MotorBacklashFactor = 0.0f;
  double MotorFilterValue1 = 0.0;
  double MotorFilterValue2 = 0.0;
  double MotorFilterValue3 = 0.0;
  double MotorFollowingErrorLimit = 0.0;
  double MotorMotionValue1 = 0.0;
  double MotorVelocity = 0.0;
  double MotorMotionValue3 = 0.0;
  short MotorMotionMode = 0;  // 7 or 11
  float MotorJoystickScale = 0.0f;
  float MotorJoystickPower = 0.0f;
  float MotorTolerance = 0.0f;  // relative position tolerance
  float MotorParkPosition = 0.0f;

  // Run-time.
  float MotorPosition = 0.0f;  // last known actual position
  float MotorOffset = 0.0f;    // motor-unit position of controller count 0
  std::string MotorCrystal;    // crystal in place on a spectrometer motor
};

// One crystal; an entry with an empty name is empty.
struct CrystalEntry {
  std::string CrystalName;
  float CrystalTwoD = 0.0f;  // 2d spacing in angstrom
  float CrystalK = 0.0f;     // refractive-index constant
  std::string CrystalElement;
  std::string CrystalXray;
};

// One spectrometer: fixed spectrometers first, then the tunable ones.
struct ScalerEntry {
  std::string ScalerLabel;
  std::string ScalerFixedElement;
  std::string ScalerFixedXray;
  short ScalerCrystalFlipFlag = 0;
  float ScalerCrystalFlipPosition = 0.0f;
  short ScalerNumberOfCrystals = 0;
  std::array<std::string, 7> ScalerCrystalName;  // 1..6
  float ScalerDeadtime = 0.0f;                   // seconds
  float ScalerPeakingStartSize = 0.0f;
  float ScalerPeakingStopSize = 0.0f;
  float ScalerBaseline = 0.0f;
  float ScalerWindow = 0.0f;
  float ScalerGain = 0.0f;
  float ScalerBias = 0.0f;
  float ScalerBaselineFactor = 0.0f;
  float ScalerWindowFactor = 0.0f;
  float ScalerGainFactor = 0.0f;
  float ScalerBiasFactor = 0.0f;
  float ScalerRowlandPosition = 0.0f;
  float ScalerCrystalFlipDelay = 0.0f;  // seconds; -1 watches the flip-busy input
};

// The detector features of one scaler: slit sizes, slit positions and detector modes.
struct DetectorEntry {
  short DetectorSlitSizeCount = 0;
  short DetectorSlitPositionCount = 0;
  short DetectorModeCount = 0;
  std::array<std::string, 13> DetectorSlitSizeName;      // 1..12
  std::array<std::string, 13> DetectorSlitPositionName;  // 1..12
  std::array<std::string, 13> DetectorModeName;          // 1..12
  short DetectorSlitSizeExchangeFlag = 0;                // 0 none, 1 any position, 2 at position
  short DetectorSlitPositionExchangeFlag = 0;
  short DetectorModeExchangeFlag = 0;
  float DetectorSlitSizeExchangePosition = 0.0f;
  float DetectorSlitPositionExchangePosition = 0.0f;
  float DetectorModeExchangePosition = 0.0f;
  float DetectorSlitSizeExchangeRowland = 0.0f;
  float DetectorSlitPositionExchangeRowland = 0.0f;
  float DetectorModeExchangeRowland = 0.0f;
  short DetectorDefaultSlitSize = 0;
  short DetectorDefaultSlitPosition = 0;
  short DetectorDefaultMode = 0;

  // Run-time: the present settings as indexes into the name lists (1 at start).
  short DetectorSlitSizeIndex = 1;
  short DetectorSlitPositionIndex = 1;
  short DetectorModeIndex = 1;
};

// One element, entry n for atomic number n.
struct ElementEntry {
  short AtomicNumber = 0;
  std::string ElementSymbol;
  std::string ElementDisplaySymbol;
  std::string ElementDefaultXray;
  std::string ElementDefaultCrystal;
  float ElementAtomicWeight = 0.0f;
  short ElementCations = 0;
  short ElementOxygens = 0;
};

// Peak-calibration correction of one crystal position for one x-ray line:
// position - (c0 + c1 * position + c2 * position^2).
struct PeakCalibrationEntry {
  float c0 = 0.0f;
  float c1 = 0.0f;
  float c2 = 0.0f;
};

struct InstrumentTables {
  std::array<MotorEntry, 14> MotorTable;        // 1-based: index 0 unused, motors 1..13
  std::array<CrystalEntry, 41> CrystalTable;    // 1..40; entry 3 is the reference crystal
  std::array<ScalerEntry, 10> ScalerTable;      // 1..9
  std::array<DetectorEntry, 10> DetectorTable;  // per scaler 1..9
  std::array<ElementEntry, 101> ElementTable;   // 1..100
  std::array<float, 101> ElementCharge{};       // 1..100

  // "ka", "kb", "la", "lb", "ma", "mb" in 1..6, entry 7 empty; a line's index selects its
  // entry in XLINE.DAT and its peak-calibration set (index - 1).
  std::array<std::string, 8> XraySymbols;
  // Absorption-edge symbols "k", "l1" .. "m5" in 1..9.
  std::array<std::string, 10> EdgeSymbols;

  // [tunable spectrometer motor 1..6][crystal position 1..6][calibration set 0..5]
  std::array<std::array<std::array<PeakCalibrationEntry, 6>, 7>, 7> PeakCalibrationCoefficients{};

  // The suite's standard list (48) and standard index (1000): emptied at start-up, never
  // filled by this program.
  std::array<short, 49> StandardList{};
  std::array<short, 1001> StandardIndex{};

  // Derived at start-up.
  std::string BeamCurrentUnits = "nA";  // "cps" when the Faraday current is read as counts
  float PHAMaximumVoltage = 10.0f;
  bool PHASettingEnabled = false;  // PHA settings are sent to hardware
};

// The one place the tables live.
InstrumentTables& Tables();

// Lookups by name, without regard to case or surrounding blanks; the first match, 0 when none
// (always 0 for a blank name).
short FindCrystal(const std::string& name);       // CrystalTable 1..40
short FindElement(const std::string& symbol);     // ElementTable 1..100 by ElementSymbol
short FindXraySymbol(const std::string& symbol);  // XraySymbols 1..6

}  // namespace tavrin
