#include "realtime/PositionTimer.h"

#include <stdexcept>
#include <string>

#include "shell/Procedure.h"

namespace tavrin {

PositionTimerClients& PositionTimer() {
  static PositionTimerClients clients;
  return clients;
}

void PositionTimerClientMissing(const char* procedure) {
  ReportRuntimeError(
      "RealTimeTimerPositionCount",
      std::logic_error(std::string(procedure) + " is not registered with the position timer"));
}

}  // namespace tavrin
