/*
 * Declares the routines that open, set and close the pulse-height-analyser and counter-timer
 * devices. Each returns Procedure's result; a driver failure also shows a message and sets the
 * run's ErrorFlag.
 */
#pragma once
// The pulse-height-analyser and counter-timer devices of the motion-controller interface.

#include <array>
#include <string>

#include "config/data/Settings.h"

namespace tavrin {

// names: entries 1..5 as in CounterTimerDeviceName; channels: the counters needed.
[[nodiscard]] bool TCOpenTimerCounter(
    const std::array<std::string, MaxCounterTimerDevices + 1>& names, short channels);
[[nodiscard]] bool TCCloseTimerCounter();
[[nodiscard]] bool PHAInitHardware(const std::string& device);
[[nodiscard]] bool PHAInitGainBias(const std::string& device);
[[nodiscard]] bool PHAInitInteDiff(const std::string& device);
[[nodiscard]] bool PHAInitDeadtime(const std::string& device);
// scaler 1..9. Each value goes to the driver with its factor from that scaler's row of the scaler
// table.
[[nodiscard]] bool PHASetPHAHardware(short scaler, float baseline, float window);
[[nodiscard]] bool PHASetPHAGainBias(short scaler, float gain, float bias);
[[nodiscard]] bool PHASetPHAInteDiff(short scaler, short mode);
[[nodiscard]] bool PHASetPHADeadtime(short scaler, float deadTime);
[[nodiscard]] bool PHACloseHardware();
[[nodiscard]] bool PHACloseGainBias();
[[nodiscard]] bool PHACloseInteDiff();
[[nodiscard]] bool PHACloseDeadtime();

}  // namespace tavrin
