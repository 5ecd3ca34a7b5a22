// The instrument operations start out as no-ops that succeed: the program runs through its
// start-up and shut-down without an instrument until the interface layer is built on them.

#include "realtime/RealTime.h"

#include "shell/RunState.h"

namespace tavrin {

void RealTimeInitInterface() { Run().ErrorFlag = false; }
void RealTimeSetDefaultState() { Run().ErrorFlag = false; }
void RealTimeCloseInterface() { Run().ErrorFlag = false; }
void RealTimeFaraday(short) { Run().ErrorFlag = false; }
void RealTimeFilamentStandby(short) { Run().ErrorFlag = false; }
bool RealtimeProcessFlagsGet(short flag, short value) {
  Run().ErrorFlag = false;
  // Cup inserted, no move running: the state of an idle instrument.
  return (flag == 1 && value == 1) || (flag == 2 && value == 0);
}
void RealtimeProcessFlagsSet(short, short) { Run().ErrorFlag = false; }
void RealTimeTimerPositionCount() {}

}  // namespace tavrin
