// MOTORS.DAT, CRYSTALS.DAT, SCALERS.DAT and DETECTORS.DAT.

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/DataRows.h"
#include "config/InitData.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

using namespace rows;

// A range error of a data file: phrase, path, " on line " and the record.
void RowFailed(const char* title, const std::string& phrase, const std::string& path, int row) {
  Ui().MsgBox(phrase + path + " on line " + NumText(row), MB_EXCLAMATION, title);
  Run().ErrorFlag = true;
}

bool IsXraySymbol(const std::string& text) {
  // Any positive result counts as a known symbol; 0 or less does not.
  return FindXraySymbol(text) > 0;
}

// MOTORS.DAT: one column per motor, the tunable spectrometers' motors first, then the stage.

const char* const kMotor = "Invalid motor data in ";
// Like kMotor, each prefix ends in "in " so the file path completes the message.
const char* const kDCX = "Invalid DCX motion data in ";
const char* const kJoystick = "Invalid joystick data in ";

using M = MotorEntry;

// Attached to row 3, so both limits of the column are already read; equal limits fail too, for
// example 10 and 10.
Verdict LowBelowHigh(M& m, const Value&, const Cell& cell) {
  if (m.MotorLowLimit >= m.MotorHighLimit)
    return Fail("Low is greater than or equal to high in ", cell);
  return {};
}

double DefaultTolerance(const M&, const Cell&) {
  // Returned through a float, so the default is the float nearest 0.002, which lies inside row
  // 18's absolute range of 0.00001 to 0.1 that a zero tolerance is replaced with.
  return 0.002f;
}

// A spectrometer parks at its high limit, a stage motor in the middle of its travel.
double DefaultPark(const M& m, const Cell& cell) {
  // With limits -100 and 300 a stage motor parks at 100; a spectrometer motor with limits 17000
  // and 85000 parks at 85000.
  return cell.facts.tunable ? m.MotorHighLimit
                            : m.MotorLowLimit + (m.MotorHighLimit - m.MotorLowLimit) / 2.0f;
}

const DataFile<M>& MotorRows() {
  // Built on the first call and reused. Rows marked For(Columns::NotW) are tied to the w fact
  // InitMotors sets on the column numbered WMotor; row 7's AbsoluteAtLeast(10) accepts -12 but not
  // 5.
  static const DataFile<M> file{
      .procedure = "InitMotors",
      .echoTitle = "Motors Configuration Information:",
      .textsNotEmpty = false,
      .rows = {
          Row<M>(1, &M::MotorName),
          Row<M>(2, &M::MotorLowLimit),
          Row<M>(3, &M::MotorHighLimit).Then(LowBelowHigh),
          Row<M>(4, &M::MotorStepsPerUnit).EchoAutoFormat().Must(NonZero(), kMotor),
          Row<M>(5, &M::MotorWavelengthPerUnit).EchoAutoFormat().Must(NonZero(), kMotor),
          Row<M>(6, &M::MotorDeadbandSteps).Must(AtLeast(1), kMotor),
          Row<M>(7, &M::MotorBacklashFactor).Must(AbsoluteAtLeast(10), kMotor).For(Columns::NotW),
          // The servo and motion values only need to be positive.
          Row<M>(8, &M::MotorFilterValue1).Must(Positive(), kDCX),
          Row<M>(9, &M::MotorFilterValue2).Must(Positive(), kDCX),
          Row<M>(10, &M::MotorFilterValue3).Must(Positive(), kDCX),
          Row<M>(11, &M::MotorFollowingErrorLimit).Must(Positive(), kDCX),
          Row<M>(12, &M::MotorMotionValue1).Must(Positive(), kDCX),
          Row<M>(13, &M::MotorVelocity).Must(Positive(), kDCX),
          Row<M>(14, &M::MotorMotionValue3).Must(Positive(), kDCX),
          Row<M>(15, &M::MotorMotionMode).Must(OneOf({7, 11}), kDCX),
          Row<M>(16, &M::MotorJoystickScale).Must(Positive(), kJoystick),
          Row<M>(17, &M::MotorJoystickPower).Must(Positive(), kJoystick),
          Row<M>(18, &M::MotorTolerance)
              .ZeroMeans(DefaultTolerance)
              .Must(Absolute(0.00001, 0.1), kMotor)
              .For(Columns::NotW),
          Row<M>(19, &M::MotorParkPosition)
              .ZeroMeans(DefaultPark)
              .Must(WithinMotorLimits(), kMotor)
              .For(Columns::NotW),
      }};
  return file;
}

// SCALERS.DAT: one column per spectrometer, the fixed ones first.

const char* const kScalerValues = "Invalid scaler data values in ";

using C = ScalerEntry;

bool FlipsAtPosition(const C& c) {
  // Flags 2 to 4 pass this test, so only those make row 5's flip position be checked; row 4 keeps
  // the flag within 0 to 4.
  return c.ScalerCrystalFlipFlag > 1;
}

// Row 6 has no Must, so this is its only check: a count of 0 or 7 is rejected through End rather
// than Fail, naming the scaler's column.
Verdict CrystalCount(C& c, const Value&, const Cell& cell) {
  if (c.ScalerNumberOfCrystals < 1 || c.ScalerNumberOfCrystals > 6)
    return End("Invalid number of crystals on scaler " + NumText(cell.column), cell);
  return {};
}

// Only the spectrometer's own crystals must be known; the names after them are not looked at.
Verdict KnownCrystal(C& c, const Value& name, const Cell& cell) {
  // Row 6 precedes these rows, so the count is known; with a count of 2 only the first two names
  // are looked up among the crystals.
  if (cell.item <= c.ScalerNumberOfCrystals && FindCrystal(name.text) == 0)
    return {"Crystal name " + name.text + ", on line " + NumText(cell.line) + " in " + cell.path +
                " does not match any crystal from " + Paths().CrystalsFile,
            true};
  return {};
}

// The file gives the dead time in microseconds.
Verdict DeadTimeInSeconds(C& c, const Value&, const Cell&) {
  // For example 2.5 in the file becomes 0.0000025 seconds.
  c.ScalerDeadtime = c.ScalerDeadtime / 1000000.0f;
  return {};
}

// Peaking starts with a step between 1/6000 and 1/60 of the spectrometer's travel.
Verdict PeakingStartSize(C& c, const Value&, const Cell& cell) {
  // SpectrometerColumns gives a motor only to tunable columns, so fixed ones return before the
  // motor is touched.
  if (!cell.facts.tunable) return {};
  const MotorEntry& m = *cell.facts.motor;
  // Limits 17000 and 85000 give a unit of about 11.33, so the start size must lie between 11.33
  // and 1133.3; the absolute value keeps the unit positive if the limits are given high first.
  float unit = std::fabs(m.MotorHighLimit - m.MotorLowLimit) / 6000.0f;
  if (c.ScalerPeakingStartSize < unit) return Fail("Peaking start size is too small in ", cell);
  if (c.ScalerPeakingStartSize > 100.0f * unit)
    return Fail("Peaking start size is too large in ", cell);
  return {};
}

Verdict PeakingStopSize(C& c, const Value&, const Cell& cell) {
  // Stop must be strictly smaller than start, which row 19 has already filled in; fixed columns
  // are not compared.
  if (cell.facts.tunable && c.ScalerPeakingStopSize >= c.ScalerPeakingStartSize)
    return Fail("Peaking stop size is greater than or equal to peaking start size in ", cell);
  return {};
}

// The dead time once more, in whole microseconds; 0 means the one given above.
double DeadTimeMicroseconds(const C& c, const Cell&) {
  // ScalerDeadtime is in seconds by now, so this converts back and rounds: 3.2e-6 gives 3, while a
  // dead time under 0.5 microseconds gives 0, outside the row's range of 1 to 10.
  return static_cast<short>(std::nearbyint(c.ScalerDeadtime * 1000000.0f));
}

const DataFile<C>& ScalerRows() {
  // The values this program does not use are still read and checked.
  static const DataFile<C> file{
      .procedure = "InitScalers",
      .echoTitle = "Scalers Configuration Information:",
      .textsNotEmpty = true,
      .rows = {
          Row<C>(1, &C::ScalerLabel),
          Row<C>(2, &C::ScalerFixedElement)
              .Must(ElementSymbol(), "Bad fixed spectrometer element symbol", Outcome::EndProgram)
              .For(Columns::Fixed),
          Row<C>(3, &C::ScalerFixedXray)
              .Must(XraySymbol(), "Bad fixed element xray symbol", Outcome::EndProgram)
              .For(Columns::Fixed),
          Row<C>(4, &C::ScalerCrystalFlipFlag)
              .Must(Range(0, 4), "Invalid crystal flip flag", Outcome::EndProgram),
          Row<C>(5, &C::ScalerCrystalFlipPosition)
              .Must(Positive(), kScalerValues)
              .For(Columns::Tunable)
              .When(FlipsAtPosition),
          Row<C>(6, &C::ScalerNumberOfCrystals).Then(CrystalCount),
          Row<C>(7, &C::ScalerCrystalName).Through(12).Then(KnownCrystal),
          Row<C>(13, &C::ScalerDeadtime)
              .Must(Range(0.1, 10), kScalerValues)
              .Then(DeadTimeInSeconds),
          Row<C>(14, Unused::Single)
              .Through(16)
              .Must(Range(20, 500), kScalerValues)
              .For(Columns::Tunable),
          Row<C>(17, Unused::Short).Must(Range(5, 200), kScalerValues).For(Columns::Tunable),
          Row<C>(18, Unused::Short).Must(Range(5, 50), kScalerValues).For(Columns::Tunable),
          Row<C>(19, &C::ScalerPeakingStartSize).Then(PeakingStartSize),
          Row<C>(20, &C::ScalerPeakingStopSize)
              .Must(Positive(), kScalerValues)
              .For(Columns::Tunable)
              .Then(PeakingStopSize),
          Row<C>(21, Unused::Short).Must(Range(5, 50), kScalerValues).For(Columns::Tunable),
          Row<C>(22, Unused::Single).Must(Range(2, 200), kScalerValues).For(Columns::Tunable),
          Row<C>(23, Unused::Single).Must(AtLeast(10), kScalerValues).For(Columns::Tunable),
          Row<C>(24, &C::ScalerBaseline).Must(Positive(), kScalerValues),
          Row<C>(25, &C::ScalerWindow).Must(Positive(), kScalerValues),
          Row<C>(26, &C::ScalerGain).Must(Positive(), kScalerValues),
          Row<C>(27, &C::ScalerBias).Must(Positive(), kScalerValues),
          Row<C>(28, &C::ScalerBaselineFactor).Must(Positive(), kScalerValues),
          Row<C>(29, &C::ScalerWindowFactor).Must(Positive(), kScalerValues),
          Row<C>(30, &C::ScalerGainFactor).Must(Positive(), kScalerValues),
          Row<C>(31, &C::ScalerBiasFactor).Must(Positive(), kScalerValues),
          Row<C>(32, &C::ScalerRowlandPosition).Must(Positive(), kScalerValues),
          // -1 watches the flip-busy input instead of waiting.
          Row<C>(33, &C::ScalerCrystalFlipDelay).Must(AtLeast(0).Or(-1), kScalerValues),
          Row<C>(34, Unused::Single),  // 0 or less would mean 400; nothing here uses it
          Row<C>(35, Unused::Short)
              .ZeroMeans(DeadTimeMicroseconds)
              .Must(Range(1, 10), kScalerValues),
      }};
  return file;
}

// DETECTORS.DAT: one column per spectrometer, as in SCALERS.DAT.

const char* const kDetectorValues = "Invalid detector data values in ";
// kPosition serves exchange positions outside the motor's limits, kDefault default indexes that
// name no entry.
const char* const kPosition = "Position out of range in ";
const char* const kDefault = "Detector default index out of range in ";

using D = DetectorEntry;

Verdict SameLabelAsScaler(D&, const Value& label, const Cell& cell) {
  // Compares with the scaler label of the same column, so SCALERS.DAT must be read before this
  // file; the detector's own label is stored in no field.
  if (!MiscStringsAreSame(label.text, Tables().ScalerTable[cell.column].ScalerLabel))
    return {"Invalid scaler labels in " + cell.path + " (must be the same as those in " +
                Paths().ScalersFile + ")",
            false};
  return {};
}

// An exchange "at position" must be reachable by the spectrometer's motor.
template <short D::*flag>
bool AtPosition(const D& d) {
  // Flag 2 means at position, as the legend written by InitDetectorsCreate shows: 0 none, 1 any
  // position, 2 at position.
  return d.*flag == 2;
}

// A default index names one of the entries, when there are any.
template <short D::*count>
Verdict IndexWithin(D& d, const Value& index, const Cell& cell) {
  // With a count of 0 any index passes here, leaving only the row's floor of 0; with a count of 3
  // an index of 4 fails.
  if (d.*count > 0 && (index.number < 1 || index.number > d.*count)) return Fail(kDefault, cell);
  return {};
}

const DataFile<D>& DetectorRows() {
  // Each count row precedes its twelve name rows and is capped at 12, matching the names the file
  // can hold; rows 58 to 60 are checked only on tunable columns whose matching flag is 2.
  static const DataFile<D> file{
      .procedure = "InitDetectors",
      .echoTitle = "Detectors Configuration Information:",
      .textsNotEmpty = true,
      .rows = {
          Row<D>(1, Unused::Text).Then(SameLabelAsScaler),
          Row<D>(2, &D::DetectorSlitSizeCount).Must(AtMost(12), "Too many slit sizes defined in "),
          Row<D>(3, &D::DetectorSlitSizeName).Through(14),
          Row<D>(15, &D::DetectorSlitPositionCount)
              .Must(AtMost(12), "Too many slit positions defined in "),
          Row<D>(16, &D::DetectorSlitPositionName).Through(27),
          Row<D>(28, &D::DetectorModeCount).Must(AtMost(12), "Too many detector modes defined in "),
          Row<D>(29, &D::DetectorModeName).Through(40),
          Row<D>(41, Unused::Short).Must(AtMost(12), "Too many unused defined in "),
          Row<D>(42, Unused::Text).Through(53),
          Row<D>(54, &D::DetectorSlitSizeExchangeFlag).Must(Range(0, 2), kDetectorValues),
          Row<D>(55, &D::DetectorSlitPositionExchangeFlag).Must(Range(0, 2), kDetectorValues),
          Row<D>(56, &D::DetectorModeExchangeFlag).Must(Range(0, 2), kDetectorValues),
          Row<D>(57, Unused::Short).Must(Range(0, 2), kDetectorValues),
          Row<D>(58, &D::DetectorSlitSizeExchangePosition)
              .Must(WithinMotorLimits(), kPosition)
              .For(Columns::Tunable)
              .When(AtPosition<&D::DetectorSlitSizeExchangeFlag>),
          Row<D>(59, &D::DetectorSlitPositionExchangePosition)
              .Must(WithinMotorLimits(), kPosition)
              .For(Columns::Tunable)
              .When(AtPosition<&D::DetectorSlitPositionExchangeFlag>),
          Row<D>(60, &D::DetectorModeExchangePosition)
              .Must(WithinMotorLimits(), kPosition)
              .For(Columns::Tunable)
              .When(AtPosition<&D::DetectorModeExchangeFlag>),
          Row<D>(61, Unused::Single),
          Row<D>(62, &D::DetectorSlitSizeExchangeRowland),
          Row<D>(63, &D::DetectorSlitPositionExchangeRowland),
          Row<D>(64, &D::DetectorModeExchangeRowland),
          Row<D>(65, Unused::Single),
          Row<D>(66, &D::DetectorDefaultSlitSize)
              .Must(AtLeast(0), kDetectorValues)
              .Then(IndexWithin<&D::DetectorSlitSizeCount>),
          Row<D>(67, &D::DetectorDefaultSlitPosition)
              .Must(AtLeast(0), kDetectorValues)
              .Then(IndexWithin<&D::DetectorSlitPositionCount>),
          Row<D>(68, &D::DetectorDefaultMode)
              .Must(AtLeast(0), kDetectorValues)
              .Then(IndexWithin<&D::DetectorModeCount>),
          Row<D>(69, Unused::Short),
      }};
  return file;
}

// The columns of the scaler and detector files: the tunable spectrometers follow the fixed
// ones and each has the motor of its number among the motors.
std::vector<ColumnFacts> SpectrometerColumns() {
  const IniSettings& s = Ini();
  // A negative sum of spectrometer counts gives no columns.
  std::vector<ColumnFacts> columns(std::max(0, s.NumberOfFixedSpecs + s.NumberOfTunableSpecs));
  for (int i = 1; i <= static_cast<int>(columns.size()); ++i) {
    ColumnFacts& c = columns[i - 1];
    c.tunable = i > s.NumberOfFixedSpecs;
    // Column i beyond the fixed ones takes motor i minus the fixed count: with 2 fixed and 5
    // tunable, column 3 uses MotorTable[1] and column 7 MotorTable[5], so the motors must be
    // loaded before these files for the limit checks to mean anything.
    if (c.tunable) c.motor = &Tables().MotorTable[i - s.NumberOfFixedSpecs];
  }
  return columns;
}

}  // namespace

void InitCrystals(FreeFormatInput& in) {
  (void)Procedure("InitCrystals", [&] {
    auto& table = Tables().CrystalTable;
    // At most 40 records are read, stopping early at the end of the input; each record is five
    // values in free format.
    for (int record = 1; record <= 40 && !in.AtEnd(); ++record) {
      CrystalEntry& c = table[record];
      c.CrystalName = in.ReadText();
      c.CrystalTwoD = in.ReadSingle();
      c.CrystalK = in.ReadSingle();
      c.CrystalElement = in.ReadText();
      c.CrystalXray = in.ReadText();
      // A record with a blank name keeps what was read but is not checked.
      if (Trim(c.CrystalName).empty()) continue;
      // 2d must lie above 1 and at most 300, and K must not be negative: a 2d of exactly 1.0
      // fails, 300.0 passes.
      if (c.CrystalTwoD <= 1.0f || c.CrystalTwoD > 300.0f || c.CrystalK < 0.0f ||
          !IsXraySymbol(c.CrystalXray)) {
        RowFailed("InitCrystals", "Invalid crystal data in ", Paths().CrystalsFile, record);
        // The first bad record ends the reading, leaving later records as they were.
        return;
      }
    }
  });
}

void InitMotors(FreeFormatInput& in) {
  (void)Procedure("InitMotors", [&] {
    const IniSettings& s = Ini();
    auto& table = Tables().MotorTable;
    // Motor columns are the tunable spectrometers' motors followed by the stage motors; a negative
    // sum gives none.
    std::vector<ColumnFacts> columns(std::max(0, s.NumberOfTunableSpecs + s.NumberOfStageMotors));
    for (int i = 1; i <= static_cast<int>(columns.size()); ++i) {
      ColumnFacts& c = columns[i - 1];
      // With 4 tunable spectrometers and 3 stage motors, columns 1 to 4 are tunable and 5 to 7 are
      // not, which DefaultPark uses to choose the park position.
      c.tunable = i <= s.NumberOfTunableSpecs;
      // Only the column numbered WMotor is marked; a WMotor outside 1 to the column count marks
      // none.
      c.w = i == s.WMotor;
      // Each motor column points at its own table row, the one being filled.
      c.motor = &table[i];
    }
    ReadRows(in, MotorRows(), table, columns, Paths().MotorsFile);
  });
}

void InitScalers(FreeFormatInput& in) {
  (void)Procedure("InitScalers", [&] {
    // The column facts are rebuilt from the current settings and motor table on every call.
    ReadRows(in, ScalerRows(), Tables().ScalerTable, SpectrometerColumns(), Paths().ScalersFile);
  });
}

void InitDetectors(FreeFormatInput& in) {
  (void)Procedure("InitDetectors", [&] {
    ReadRows(in, DetectorRows(), Tables().DetectorTable, SpectrometerColumns(),
             Paths().DetectorsFile);
  });
}

// Builds a default DETECTORS.DAT text in the layout DetectorRows reads: 69 lines, each repeating
// its value right-aligned in 8 characters once per scaler, then 8 spaces, the quoted description
// and CRLF.
bool InitDetectorsCreate(std::string& content) {
  return Procedure("InitDetectorsCreate", [&] {
    const IniSettings& s = Ini();
    const int scalers = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs;
    const std::string quote(1, Paths().QuoteChar);
    // Clearing first makes content hold only this text, whatever the caller passed in.
    content.clear();
    auto line = [&](const std::string& value, const std::string& description) {
      for (int i = 1; i <= scalers; ++i) content += RightAlign(value, 8);
      content += std::string(8, ' ') + quote + description + quote + "\r\n";
    };
    auto texts = [&](const std::string& what) {
      for (int k = 1; k <= 12; ++k)
        line(quote + quote, what + " Strings [" + NumTextGeneral(static_cast<double>(k)) + "]");
    };

    // Labels come from ScalerTable, so the created file passes SameLabelAsScaler; the scalers must
    // be loaded first.
    for (int i = 1; i <= scalers; ++i)
      content += RightAlign(quote + Tables().ScalerTable[i].ScalerLabel + quote, 8);
    content += std::string(8, ' ') + quote + "Scaler Labels" + quote + "\r\n";
    line("0", "Number of Slit Sizes");
    texts("Slit Size");
    line("0", "Number of Slit Positions");
    texts("Slit Position");
    line("0", "Number of Detector Modes");
    texts("Detector Mode");
    line("0", "Number of Unused");
    texts("Unused");
    const std::string flags = " Exchange Flags [0=none, 1=any position, 2=at position]";
    line("0", "Slit Size" + flags);
    line("0", "Slit Position" + flags);
    line("0", "Detector Mode" + flags);
    line("0", "Unused" + flags);
    // Four position lines then four Rowland lines fill rows 58 to 65 with 0.0; with every flag 0
    // the positions are not checked against motor limits.
    for (const char* what : {"Slit Size", "Slit Position", "Detector Mode", "Unused"})
      line("0.0", std::string(what) + " Exchange Positions");
    for (const char* what : {"Slit Size", "Slit Position", "Detector Mode", "Unused"})
      line("0.0", std::string(what) + " Exchange Rowlands");
    // Default indexes of 1 with counts of 0 still pass IndexWithin, which checks an index only
    // when its count is above 0.
    line("1", "Default Slit Size Indexes [1 to Number of Slit Sizes]");
    line("1", "Default Slit Position Indexes [1 to Number of Slit Positions]");
    line("1", "Default Detector Mode Indexes [1 to Number of Detector Modes]");
    line("1", "Default Unused Indexes [1 to Number of Unused]");
  });
}

}  // namespace tavrin
