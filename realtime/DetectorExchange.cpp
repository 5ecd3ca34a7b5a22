/*
 * Saves a spectrometer's present motor and Rowland-circle positions and later drives both to given
 * positions, waiting until each reports arrival. The positions come from the real-time layer's
 * reads and the waits from its status questions, paced by the active interface's poll interval. A
 * caller first saves the current positions, moves to the exchange position, then moves back with
 * the saved pair. Every step stops at the first failed call, so a failure leaves the later steps
 * undone.
 */
#include "realtime/DetectorExchange.h"

#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"

namespace tavrin {

namespace {

// Between two status questions, as often as the interface wants to be asked.
[[nodiscard]] bool WaitStep() {
  // The pause length comes from whichever interface Instrument() picks at the time, e.g. 2 seconds
  // for the simulation.
  return MiscDelay(Instrument().DetectorExchangePollSeconds(), MiscNow());
}

}  // namespace

bool DetectorExchangeSaveCurrent(short motor, float& position, float& rowland) {
  return Procedure("DetectorExchangeSaveCurrent", [&] {
    float read = 0.0f;
    if (!RealTimeGetMotorPosition(motor, read)) return;
    // The read refreshes the motor table, so the position is taken from the table rather than from
    // the read value.
    position = Tables().MotorTable.at(static_cast<std::size_t>(motor)).MotorPosition;
    const float circle = RealTimeGetRowlandPosition(motor);
    // Rowland stays untouched when its read set ErrorFlag, so the caller keeps its earlier value.
    if (Run().ErrorFlag) return;
    rowland = circle;
  });
}

bool DetectorExchangeMove(short motor, float position, float rowland) {
  return Procedure("DetectorExchangeMove", [&] {
    float target = position;
    // Both moves are started before any waiting, so the spectrometer and the Rowland circle travel
    // at the same time.
    if (!RealTimeMoveMotor(motor, target)) return;
    if (!RealTimeMoveRowland(motor, rowland)) return;
    // The first failed status read or delay ends the whole procedure; there is no time limit, so a
    // motor that never arrives keeps this loop polling.
    for (;;) {
      bool arrived = false;
      if (!RealTimeGetMotorStatus(motor, arrived)) return;
      if (arrived) break;
      if (!WaitStep()) return;
    }
    for (;;) {
      bool arrived = false;
      if (!RealTimeGetRowlandStatus(motor, arrived)) return;
      if (arrived) break;
      if (!WaitStep()) return;
    }
  });
}

}  // namespace tavrin
