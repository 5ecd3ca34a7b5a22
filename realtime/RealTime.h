#pragma once
// The interface-neutral instrument operations used by the rest of the program.

namespace tavrin {

void RealTimeInitInterface();
void RealTimeSetDefaultState();
void RealTimeCloseInterface();
// mode 1 inserts the Faraday cup (beam blanked), 2 retracts it.
void RealTimeFaraday(short mode);
// mode 1 switches filament standby on, 2 off.
void RealTimeFilamentStandby(short mode);
// True when process flag `flag` holds `value`.
bool RealtimeProcessFlagsGet(short flag, short value);
void RealtimeProcessFlagsSet(short flag, short value);
// One tick of the main window's position timer.
void RealTimeTimerPositionCount();

}  // namespace tavrin
