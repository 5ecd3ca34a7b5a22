// The move machinery: each step succeeds without effect until the move window is built.

#include "motion/Move.h"
#include "shell/RunState.h"

namespace tavrin {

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
