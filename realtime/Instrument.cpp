/*
 * Picks the table of instrument operations that the rest of the program calls through. A
 * replacement table set by ReplaceInstrument wins, then the TANGO interface when TANGO.INI is in
 * the program directory, then the motion-controller boards when InterfaceType is 1, and otherwise
 * the simulation. A board or TANGO table that was never registered is swapped for a table whose
 * every operation reports the same logged error. The No* operations serve interfaces that have no
 * hardware for an operation: they clear ErrorFlag and succeed.
 */
#include "realtime/Instrument.h"

#include <filesystem>
#include <stdexcept>
#include <type_traits>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "realtime/Demo.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"

namespace tavrin {

namespace {

// Null until registered; the replacement is cleared again by a state reset.
const InstrumentInterface* replaced = nullptr;
const InstrumentInterface* boards = nullptr;
const InstrumentInterface* tango = nullptr;

constexpr char kBoardsMissing[] =
    "The motion-controller boards (InterfaceType 1) are not registered";
constexpr char kTangoMissing[] = "The TANGO interface (TANGO.INI) is not registered";

// Every operation of an interface that the program never registered fails with the same
// message, so that start-up ends at the configuration check instead of calling through nothing.
template <const char* Text, class R, class... A>
R InterfaceMissing(A...) {
  // Reported but not thrown, so the caller carries on with the default value below.
  ReportRuntimeErrorLogged("Instrument", std::logic_error(Text));
  // Non-void operations answer a value-initialised result: false, 0, or the first enumerator.
  if constexpr (!std::is_void_v<R>) return R{};
}

// Becomes InterfaceMissing for whichever operation it is assigned to.
template <const char* Text>
struct AnyMissing {
  template <class R, class... A>
  using Operation = R (*)(A...);
  template <class R, class... A>
  constexpr operator Operation<R, A...>() const {
    return InterfaceMissing<Text, R, A...>;
  }
};

template <const char* Text>
constexpr InstrumentInterface MissingTable(const char* name) {
  constexpr AnyMissing<Text> missing;
  return {
      .Name = name,
      .InitInterface = missing,
      .CloseInterface = missing,
      .MoveMotor = missing,
      .MoveStageMotors = missing,
      .GetMotorPosition = missing,
      .GetStageMotorPositions = missing,
      .GetMotorStatus = missing,
      .SetMotor = missing,
      .StopAllMotors = missing,
      .SetOperatingMode = missing,
      .GetOperatingMode = missing,
      .SetVelocity = missing,
      .GetVelocity = missing,
      .GetTrajectoryComplete = missing,
      .GetTargetActualDifference = missing,
      .ChangeCrystal = missing,
      .GetCrystalStatus = missing,
      .GetCrystalPosition = missing,
      .Faraday = missing,
      .UpdateConversion = missing,
      .SetDetector = missing,
      .SetMotorOff = missing,
      .FreeAllMotors = missing,
      .CheckMotor = missing,
      .Wait = missing,
      .SetPHAParameters = missing,
      .FilamentStandby = missing,
      .CheckConfiguration = missing,
      .ResetController = missing,
      .DetectorExchangePollSeconds = missing,
  };
}
// Built at compile time, so a missing interface needs no start-up work; the static_assert below
// shows the tables leave no slot empty.
constexpr InstrumentInterface kNoBoards =
    MissingTable<kBoardsMissing>("Motion-controller boards (not registered)");
constexpr InstrumentInterface kNoTango = MissingTable<kTangoMissing>("TANGO (not registered)");
static_assert(IsComplete(kNoBoards) && IsComplete(kNoTango));

// Whether the program directory holds TANGO.INI, looked at once for each program directory (the
// chooser is asked many times a tick); a state reset looks again.
bool TangoChosen() {
  static std::string directory;
  static bool looked = false, present = false;
  static const bool reset = RegisterStateReset([] { looked = false; });
  (void)reset;
  // The program path can change while running; a new path, or a first call since a reset, checks
  // the file again.
  if (!looked || Paths().ProgramPath != directory) {
    looked = true;
    directory = Paths().ProgramPath;
    std::error_code ignored;
    // An empty directory counts as no file, and a failed filesystem check counts as absent instead
    // of throwing.
    present =
        !directory.empty() && std::filesystem::exists(directory + kTangoChoiceFileName, ignored);
  }
  return present;
}

// What an operation without hardware behind it does: nothing, successfully.
bool Succeed() {
  // ErrorFlag is cleared because a caller may check it after the call.
  Run().ErrorFlag = false;
  return true;
}

}  // namespace

bool NoMotorOperation(short) {
  return Succeed();
}
bool NoInstrumentOperation() {
  return Succeed();
}
bool NoWait(double) {
  return Succeed();
}
bool NoPHAParameters(short, float, float, float, float, short, float) {
  return Succeed();
}
bool NoFilamentStandby(FilamentStandbyMode) {
  return Succeed();
}
bool NoUpdateConversion(short, const std::string&) {
  return Succeed();
}
bool NoSetDetector(DetectorSetting, short, short, short, short) {
  return Succeed();
}

double PollAtRealTimeInterval() {
  return Ini().RealTimeInterval;
}

const InstrumentInterface& Instrument() {
  if (replaced) return *replaced;
  // The TANGO.INI file takes precedence over InterfaceType.
  if (TangoChosen()) return tango ? *tango : kNoTango;
  if (Ini().InterfaceType == 1) return boards ? *boards : kNoBoards;
  return DemoInstrument();
}

void SetBoardInterface(const InstrumentInterface* table) {
  boards = table;
}

void SetTangoInterface(const InstrumentInterface* table) {
  tango = table;
}

void ReplaceInstrument(const InstrumentInterface* replacement) {
  // Registered on the first call, so a state reset drops any replacement and Instrument() goes
  // back to choosing from the settings.
  static const bool reset = RegisterStateReset([] { ReplaceInstrument(nullptr); });
  (void)reset;
  replaced = replacement;
}

}  // namespace tavrin
