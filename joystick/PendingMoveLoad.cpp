// Stand-in until the calibration-file procedures are built: the real MoveLoad replaces it.
#include "motion/Recalb.h"
#include "shell/RunState.h"

namespace tavrin {

__attribute__((weak)) void MoveLoad() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
