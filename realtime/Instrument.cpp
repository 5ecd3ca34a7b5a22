#include "realtime/Instrument.h"

#include <stdexcept>
#include <type_traits>

#include "config/data/Settings.h"
#include "realtime/Demo.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"

namespace tavrin {

namespace {

const InstrumentInterface* replaced = nullptr;
const InstrumentInterface* boards = nullptr;

// Every operation of the boards in a program that never registered them fails with the same
// message, so that start-up ends at the configuration check instead of calling through nothing.
template <class R, class... A>
R BoardsMissing(A...) {
  ReportRuntimeErrorLogged(
      "Instrument",
      std::logic_error("The motion-controller boards (InterfaceType 1) are not registered"));
  if constexpr (!std::is_void_v<R>) return R{};
}

// Becomes BoardsMissing for whichever operation it is assigned to.
struct AnyBoardsMissing {
  template <class R, class... A>
  using Operation = R (*)(A...);
  template <class R, class... A>
  constexpr operator Operation<R, A...>() const {
    return BoardsMissing<R, A...>;
  }
};

constexpr AnyBoardsMissing missing;
constexpr InstrumentInterface kNoBoards{
    .Name = "Motion-controller boards (not registered)",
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
static_assert(IsComplete(kNoBoards));

// What an operation without hardware behind it does: nothing, successfully.
bool Succeed() {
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
  if (Ini().InterfaceType == 1) return boards ? *boards : kNoBoards;
  return DemoInstrument();
}

void SetBoardInterface(const InstrumentInterface* table) {
  boards = table;
}

void ReplaceInstrument(const InstrumentInterface* replacement) {
  static const bool reset = RegisterStateReset([] { ReplaceInstrument(nullptr); });
  (void)reset;
  replaced = replacement;
}

}  // namespace tavrin
