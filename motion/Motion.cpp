// The move machinery: the table and the window ports. The procedures succeed without effect
// until the move machinery is built.

#include <algorithm>
#include <vector>

#include "motion/Move.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"

namespace tavrin {

namespace {
std::vector<MoveControlsPort*>& Ports() {
  static std::vector<MoveControlsPort*> ports;
  return ports;
}
}  // namespace

const char* const kMoveStateNames[7] = {"",
                                        "Move Crystal Flip",
                                        "Wait Move Crystal Flip",
                                        "Flip Crystal",
                                        "Wait Flip Crystal",
                                        "Move Motor",
                                        "Wait Move Motor"};

MoveTableState& MoveTable() {
  static MoveTableState table;
  static const bool reset = RegisterStateReset(MoveTableReset);
  (void)reset;
  return table;
}
void MoveTableReset() {
  MoveTable() = MoveTableState{};
}

void RegisterMoveControls(MoveControlsPort* port) {
  if (std::find(Ports().begin(), Ports().end(), port) == Ports().end()) Ports().push_back(port);
}
void UnregisterMoveControls(MoveControlsPort* port) {
  std::erase(Ports(), port);
}

void MoveLoadCurrent() {
  Run().ErrorFlag = false;
}
void MoveLoadMotor(short, float) {
  Run().ErrorFlag = false;
}
void MoveLoadStage(const std::array<float, 5>&) {
  Run().ErrorFlag = false;
}
void MoveLoadStageArray(std::array<float, 5>&) {
  Run().ErrorFlag = false;
}
bool MoveIsStageMotion() {
  return false;
}
void MoveStartMove(short) {
  Run().ErrorFlag = false;
}
void MoveDoMove() {
  Run().ErrorFlag = false;
}
void MoveStop() {
  Run().ErrorFlag = false;
}
void MoveMotorIncrement(bool, short, float) {
  Run().ErrorFlag = false;
}
void MoveParkMotors(short) {
  Run().ErrorFlag = false;
}
void MoveSetEnables() {
  Run().ErrorFlag = false;
}
void MoveUpdateFaraday() {
  Run().ErrorFlag = false;
}
void MoveSetFaradayDefault(short) {
  Run().ErrorFlag = false;
}
void MoveLoadMove() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
