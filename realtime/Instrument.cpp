#include "realtime/Instrument.h"

#include "config/Settings.h"
#include "controller/BrevikInterface.h"
#include "realtime/Demo.h"
#include "shell/StateReset.h"

namespace tavrin {

namespace {

InstrumentInterface* replaced = nullptr;

}  // namespace

double InstrumentInterface::DetectorExchangePollSeconds() const {
  return Ini().RealTimeInterval;
}

InstrumentInterface& Instrument() {
  static DemoInterface simulated;
  if (replaced) return *replaced;
  if (Ini().InterfaceType == 1) return BrevikInstrument();
  return simulated;
}

void ReplaceInstrument(InstrumentInterface* replacement) {
  static const bool reset = RegisterStateReset([] { ReplaceInstrument(nullptr); });
  (void)reset;
  replaced = replacement;
}

}  // namespace tavrin
