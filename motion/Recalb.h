#pragma once
// The crystal motor calibration file: last positions, offsets and crystals.

namespace tavrin {

void RecalbLoadCrystalMotorPositions();
void RecalbConfirmCrystalMotorPositions();
void RecalbSaveCrystalMotorPositions();

}  // namespace tavrin
