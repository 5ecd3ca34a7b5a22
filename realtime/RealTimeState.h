#pragma once
// Run-time state owned by the real-time layer: per-motor states, the spectrometer bookkeeping
// (crystal orders, Rowland circle, detector bias), the poll memory and the count read-outs.
// Arrays are 1-based like the instrument tables: entry 0 is unused.

#include <array>
#include <string>

namespace tavrin {

struct RealTimeState {
  // Per motor 1..13.
  std::array<bool, 14> MotorStatus{};             // last status read: in position and idle
  std::array<bool, 14> MotorNoLimitCheck{};       // MiscMotorInBounds accepts any position
  std::array<bool, 14> MotorIgnoreLimitSwitch{};  // the controller ignores the limit switches
  std::array<bool, 14> MotorBacklashDone{};       // the last approach took up the backlash
  std::array<float, 14> LastPolledPosition{};     // position at the previous poll
  // The last velocity refused because a position move to this target still ran. The stick asks
  // again at every poll; the refusal is said (log line and bells) only when it changes, and a
  // velocity taken forgets it.
  std::array<bool, 14> VelocityRefused{};
  std::array<double, 14> VelocityRefusedTarget{};

  // Per spectrometer motor (Rowland moves accept any motor number, hence 13 entries).
  std::array<std::string, 14> RequestedCrystal{};
  std::array<float, 14> RowlandPosition{};  // 0: not yet known
  std::array<float, 14> RowlandTarget{};
  std::array<bool, 14> RowlandStatus{};

  // Per scaler 1..9.
  std::array<float, 10> PHALastBias{};  // 0 until the first bias is sent
  bool PHAIgnoreWarnings = false;       // the user chose to ignore PHA range warnings

  // The interface start-up has succeeded and the interface is not closed yet.
  bool InterfaceUp = false;

  // Count read-outs (hidden on the main window; reset by InitRealTime).
  std::array<float, 10> SpecCounts{};
  std::array<float, 10> SpecCountTimes{};
  std::array<bool, 10> SpecCountDone{};
  float FaradayCurrent = 0.0f;
  float FaradayCountSeconds = 0.0f;
};

// The one place the layer's state lives.
RealTimeState& RealTime();

// Puts the real-time layer and the simulated instrument back to their state at program start.
void RealTimeResetState();

}  // namespace tavrin
