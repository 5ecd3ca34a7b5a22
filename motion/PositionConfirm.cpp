/*
 * Holds the one registered confirmation window port. Each call to SetPositionConfirmPort replaces
 * it, and nothing here deletes it.
 */
#include "motion/PositionConfirm.h"

namespace tavrin {

namespace {
PositionConfirmPort* registered = nullptr;
}

PositionConfirmPort* PositionConfirm() {
  return registered;
}
void SetPositionConfirmPort(PositionConfirmPort* port) {
  registered = port;
}

}  // namespace tavrin
