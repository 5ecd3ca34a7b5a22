#pragma once
// The crystal motor calibration file: last positions, offsets and crystals.

#include "motion/CalibrationFile.h"

namespace tavrin {

void RecalbLoadCrystalMotorPositions();
// mode 1 reads KALVORAN.COR into the motor table, 2 writes it.
void RecalbGetSetCrystalMotorPositions(short mode);
void RecalbConfirmCrystalMotorPositions();
void RecalbSaveCrystalMotorPositions();
// Reads only the crystal names of KALVORAN.COR into MotorCrystal.
void RecalbGetCrystalPositionsOnly();
// KALVORAN.ELM: element, line and crystal per spectrometer, shared with the suite.
void RecalbGetDataFromFile();
void RecalbUpdateCrystalPositionsOnly();
// The records of KALVORAN.ELM as RecalbGetDataFromFile last read or built them.
ElementList& ElementListData();
void ElementListReset();

// The position confirmation window's fill and save, through the window's port
// (motion/PositionConfirm.h). MoveLoad also refreshes the crystals in place when no window is
// registered or shown.
void MoveLoad();
void MoveSave();

}  // namespace tavrin
