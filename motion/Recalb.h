#pragma once
// The crystal motor calibration file: last positions, offsets and crystals.

namespace tavrin {

void RecalbLoadCrystalMotorPositions();
// mode 1 reads KALVORAN.COR into the motor table, 2 writes it.
void RecalbGetSetCrystalMotorPositions(short mode);
void RecalbConfirmCrystalMotorPositions();
void RecalbSaveCrystalMotorPositions();

}  // namespace tavrin
