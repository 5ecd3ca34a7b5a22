#include "realtime/Instrument.h"

#include "config/data/Settings.h"
#include "controller/BrevikInterface.h"
#include "realtime/Demo.h"
#include "shell/StateReset.h"

namespace tavrin {

namespace {

const InstrumentInterface* replaced = nullptr;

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
  if (Ini().InterfaceType == 1) return BrevikInstrument();
  return DemoInstrument();
}

void ReplaceInstrument(const InstrumentInterface* replacement) {
  static const bool reset = RegisterStateReset([] { ReplaceInstrument(nullptr); });
  (void)reset;
  replaced = replacement;
}

}  // namespace tavrin
