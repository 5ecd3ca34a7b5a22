#pragma once
// The motion-controller boards as an instrument of the real-time layer (InterfaceType 1).

#include "realtime/Instrument.h"

namespace tavrin {

// The boards have no combined stage commands: the stage motors are moved and read one by one,
// so that MoveAllStageMotorsHardwarePresent works with them too.
[[nodiscard]] bool BrevikMoveStageMotors(short skipW, float x, float y, float z, float w);
[[nodiscard]] bool BrevikGetStageMotorPositions(float& x, float& y, float& z, float& w);
// Reads and checks the description file of the simulated boards.
[[nodiscard]] bool BrevikCheckConfiguration();

// The boards' table of operations, chosen by Instrument() for InterfaceType 1.
const InstrumentInterface& BrevikInstrument();
// Hands that table to the interface chooser; the program's wiring calls it before start-up.
void RegisterBoardInterface();

}  // namespace tavrin
