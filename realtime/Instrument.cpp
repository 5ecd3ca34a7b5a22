#include "realtime/Instrument.h"

#include "config/data/Settings.h"
#include "controller/BrevikInterface.h"
#include "realtime/Demo.h"
#include "shell/StateReset.h"

namespace tavrin {

namespace {

const InstrumentInterface* replaced = nullptr;

}  // namespace

void NoMotorOperation(short) {
  Run().ErrorFlag = false;
}
void NoInstrumentOperation() {
  Run().ErrorFlag = false;
}
void NoWait(double) {
  Run().ErrorFlag = false;
}
void NoPHAParameters(short, float, float, float, float, short, float) {
  Run().ErrorFlag = false;
}
void NoFilamentStandby(FilamentStandbyMode) {
  Run().ErrorFlag = false;
}
void NoUpdateConversion(short, const std::string&) {
  Run().ErrorFlag = false;
}
void NoSetDetector(DetectorSetting, short, short, short, short) {
  Run().ErrorFlag = false;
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
