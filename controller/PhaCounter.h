#pragma once
// The pulse-height-analyser and counter-timer devices of the motion-controller interface.

#include <array>
#include <string>

#include "config/data/Settings.h"

namespace tavrin {

// names: entries 1..5 as in CounterTimerDeviceName; channels: the counters needed.
void TCOpenTimerCounter(const std::array<std::string, MaxCounterTimerDevices + 1>& names,
                        short channels);
void TCCloseTimerCounter();
void PHAInitHardware(const std::string& device);
void PHAInitGainBias(const std::string& device);
void PHAInitInteDiff(const std::string& device);
void PHAInitDeadtime(const std::string& device);
void PHASetPHAHardware(short scaler, float baseline, float window);
void PHASetPHAGainBias(short scaler, float gain, float bias);
void PHASetPHAInteDiff(short scaler, short mode);
void PHASetPHADeadtime(short scaler, float deadTime);
void PHACloseHardware();
void PHACloseGainBias();
void PHACloseInteDiff();
void PHACloseDeadtime();

}  // namespace tavrin
