#pragma once
// The crystal motor calibration file: last positions, offsets and crystals.

#include "motion/CalibrationFile.h"

namespace tavrin {

// The procedures that return bool return true when they succeeded; a failure leaves ErrorFlag
// set. The start-up steps (load, confirm, save) stay plain procedures, as the start-up's step
// table holds them, and tell a failure by ErrorFlag alone; the load never fails, since without
// a usable file the motors take their defaults.
void RecalbLoadCrystalMotorPositions();
// mode 1 reads KALVORAN.COR into the motor table, 2 writes it.
[[nodiscard]] bool RecalbGetSetCrystalMotorPositions(short mode);
void RecalbConfirmCrystalMotorPositions();
void RecalbSaveCrystalMotorPositions();
// Reads only the crystal names of KALVORAN.COR into MotorCrystal.
[[nodiscard]] bool RecalbGetCrystalPositionsOnly();
// KALVORAN.ELM: element, line and crystal per spectrometer, shared with the suite.
[[nodiscard]] bool RecalbGetDataFromFile();
[[nodiscard]] bool RecalbUpdateCrystalPositionsOnly();
// The records of KALVORAN.ELM as RecalbGetDataFromFile last read or built them.
ElementList& ElementListData();
void ElementListReset();

// The position confirmation window's fill and save, through the window's port
// (motion/PositionConfirm.h). MoveLoad also refreshes the crystals in place when no window is
// registered or shown.
[[nodiscard]] bool MoveLoad();
[[nodiscard]] bool MoveSave();

}  // namespace tavrin
