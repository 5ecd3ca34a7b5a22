#include "controller/Brevik.h"

#include "shell/RunState.h"

namespace tavrin {

// No controller boards are driven yet; the reset succeeds without touching anything.
void BrevikDCXResetController() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
