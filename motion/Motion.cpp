// Calibration file and move machinery: each succeeds without effect until it is built.

#include "motion/Move.h"
#include "motion/Recalb.h"
#include "shell/RunState.h"

namespace tavrin {

void RecalbLoadCrystalMotorPositions() {
  Run().ErrorFlag = false;
}
void RecalbConfirmCrystalMotorPositions() {
  Run().ErrorFlag = false;
}
void RecalbSaveCrystalMotorPositions() {
  Run().ErrorFlag = false;
}

void MoveParkMotors(short) {
  Run().ErrorFlag = false;
}
void MoveUpdateFaraday(MoveWindow) {
  Run().ErrorFlag = false;
}
void MoveSetEnables() {
  Run().ErrorFlag = false;
}
void MoveDoMove() {
  Run().ErrorFlag = false;
}
void MoveStop() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
