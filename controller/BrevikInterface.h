#pragma once
// The motion-controller board interface (InterfaceType 1) as an instrument interface.

#include "realtime/Instrument.h"

namespace tavrin {

InstrumentInterface& BrevikInstrument();

}  // namespace tavrin
