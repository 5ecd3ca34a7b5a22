/*
 * Gives the position timer this program's move and stop routines, through its two hooks.
 */
#include "motion/Move.h"
#include "realtime/PositionTimer.h"

namespace tavrin {

void RegisterMoveMachinery() {
  PositionTimer().MoveDoMove = MoveDoMove;
  PositionTimer().MoveStop = MoveStop;
}

}  // namespace tavrin
