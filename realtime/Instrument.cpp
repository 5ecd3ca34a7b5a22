#include "realtime/Instrument.h"

#include "config/Settings.h"
#include "controller/BrevikInterface.h"
#include "realtime/Demo.h"

namespace tavrin {

namespace {

InstrumentInterface* replaced = nullptr;

}  // namespace

InstrumentInterface& Instrument() {
  static DemoInterface simulated;
  static BrevikInterface controller;
  if (replaced) return *replaced;
  if (Ini().InterfaceType == 1) return controller;
  return simulated;
}

void ReplaceInstrument(InstrumentInterface* replacement) {
  replaced = replacement;
}

}  // namespace tavrin
