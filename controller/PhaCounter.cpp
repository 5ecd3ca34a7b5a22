/*
 * Opens, drives and closes the pulse-height-analyser and counter-timer devices through the library
 * objects that Devices() holds. Each public routine runs its work inside Procedure under its own
 * title, with ReportRuntimeErrorLogged passed along. A driver failure goes through Exclaim, which
 * inserts the cup, shows the message and sets Run().ErrorFlag, and the routine then stops its
 * work. Handles live in Brevik(): one per PHA device and one per counter-timer board, where 0
 * means not open. The close routines zero each handle before checking the driver's answer, so a
 * failed close still counts as closed.
 */
#include "controller/PhaCounter.h"

#include "controller/BrevikInternal.h"
#include "shell/Misc.h"

namespace tavrin {

namespace {

// The beam is blanked while the operator reads of a failed device, as for the boards' faults.
void Exclaim(const std::string& title, const std::string& text) {
  dcx::InsertCup();
  IOMsgBox(text, MB_EXCLAMATION, title);
  Run().ErrorFlag = true;
}

// Shared by both PHA init routines. The handle is stored only when the driver returns 0 or more;
// on -1 or below it keeps its old value.
bool OpenPha(const std::string& title, const std::string& device, int boards, int channels,
             std::int32_t& handle) {
  return Procedure(
      title,
      [&] {
        // DevicesReady has already shown its message and set ErrorFlag when it fails, so nothing
        // more is reported here.
        if (!DevicesReady()) return;
        const std::int32_t h = Devices().Pha->PHA_Open(device, boards, channels);
        if (h == -1) return Exclaim(title, "Invalid handle returned from PHA device driver");
        // Values below -1 are driver error numbers and go into the message; 0 and above count as
        // handles.
        if (h < -1)
          return Exclaim(
              title, "Error returned from PHA device driver, (error number " + NumText(h) + ").");
        handle = h;
      },
      ReportRuntimeErrorLogged);
}

bool OutputPha(const std::string& title, std::int32_t handle, short scaler, float factor1,
               float value1, float factor2, float value2) {
  return Procedure(
      title,
      [&] {
        // The scaler is checked before the handle, so a bad scaler is reported even on a device
        // that was never opened.
        if (scaler < 1 || scaler > 9) return Exclaim(title, "Scaler number is out of range");
        // This path does not call DevicesReady, so a missing PHA library is treated like an
        // unopened handle.
        if (handle == 0 || !Devices().Pha) return Exclaim(title, "PHA handle is not initialized");
        const int result =
            Devices().Pha->PHA_Output(handle, scaler, factor1, value1, factor2, value2);
        // Any non-zero answer from PHA_Output is an error; only 0 means success.
        if (result != 0)
          return Exclaim(title, "Error " + NumText(result) + " returned from PHA device driver");
      },
      ReportRuntimeErrorLogged);
}

bool ClosePha(const std::string& title, std::int32_t& handle) {
  return Procedure(
      title,
      [&] {
        // A handle of 0 means nothing is open, so a second close does nothing.
        if (handle == 0 || !Devices().Pha) return;
        const int result = Devices().Pha->PHA_Close(handle);
        // The handle is cleared before the result is checked, so even a failed close lets a later
        // init open afresh.
        handle = 0;
        if (result != 1)
          return Exclaim(title, "Error " + NumText(result) + " trying to close PHA device driver");
      },
      ReportRuntimeErrorLogged);
}

const ScalerEntry& ScalerRow(short scaler) {
  // at() throws for an index past the table; the callers below only reach it with scalers 1..9.
  return Tables().ScalerTable.at(static_cast<std::size_t>(scaler));
}

}  // namespace

bool TCOpenTimerCounter(const std::array<std::string, MaxCounterTimerDevices + 1>& names,
                        short channels) {
  const std::string title = "TCOpenTimerCounter";
  return Procedure(
      title,
      [&] {
        if (!DevicesReady()) return;
        // Counts the non-blank names, then requires the first that many to be non-blank. The names
        // must therefore be packed from entry 1: with entries 1 and 3 set, boards is 2 and the
        // blank entry 2 is reported.
        int boards = 0;
        for (int i = 1; i <= MaxCounterTimerDevices; ++i)
          if (!Trim(names[static_cast<std::size_t>(i)]).empty()) ++boards;
        for (int i = 1; i <= boards; ++i)
          if (Trim(names[static_cast<std::size_t>(i)]).empty())
            return Exclaim(title,
                           "No device name was specified for device board number" + NumText(i));
        // With one board, the count passed to the driver comes from the channels needed at five
        // per board: 7 channels gives (7-1)/5+1 = 2. With several named boards, each is opened as
        // one.
        const int boardArgument = boards == 1 ? (channels - 1) / 5 + 1 : 1;
        CounterTimerLibrary& tc = *Devices().CounterTimer;
        for (int i = 1; i <= boards; ++i) {
          const std::int32_t h = tc.DCC20AX_Open(names[static_cast<std::size_t>(i)], boardArgument);
          // The first failure stops the loop; handles already stored for earlier boards stay for
          // TCCloseTimerCounter.
          if (h == 0) return Exclaim(title, "Zero handle returned from DCC20AX_Open");
          if (h == -1) return Exclaim(title, "Invalid handle returned from DCC20AX_Open");
          if (h < -1)
            return Exclaim(title,
                           "Error returned from DCC20AX_Open, (error number " + NumText(h) + ").");
          // The handle is stored before the reset, so a board whose reset fails is still closed by
          // TCCloseTimerCounter.
          Brevik().CounterTimerHandle[static_cast<std::size_t>(i)] = h;
          const int reset = tc.DCC20AX_MasterReset(h);
          if (reset != 0)
            return Exclaim(
                title, "Error returned from DCC20AX_MasterReset (error code = " + NumText(reset) +
                           "). Counter-timer hardware may be missing or not properly "
                           "installed.");
        }
      },
      ReportRuntimeErrorLogged);
}

bool TCCloseTimerCounter() {
  const std::string title = "TCCloseTimerCounter";
  return Procedure(
      title,
      [&] {
        // Slots at 0 are skipped. Each handle is zeroed before its result is checked, and the
        // first failed close stops the walk, leaving later handles untouched.
        for (std::int32_t& h : Brevik().CounterTimerHandle) {
          if (h == 0 || !Devices().CounterTimer) continue;
          const int result = Devices().CounterTimer->DCC20AX_Close(h);
          h = 0;
          if (result != 1) return Exclaim(title, "Error returned from DCC20AX_Close");
        }
      },
      ReportRuntimeErrorLogged);
}

bool PHAInitHardware(const std::string& device) {
  // Board and channel counts come from the settings; the handle lands in PHAHardwareHandle.
  return OpenPha("PHAInitHardware", device, Ini().PHAHardwareNumberofBoards,
                 Ini().PHAHardwareNumberofChannels, Brevik().PHAHardwareHandle);
}

bool PHAInitGainBias(const std::string& device) {
  return OpenPha("PHAInitGainBias", device, Ini().PHAGainBiasNumberofBoards,
                 Ini().PHAGainBiasNumberofChannels, Brevik().PHAGainBiasHandle);
}

bool PHASetPHAHardware(short scaler, float baseline, float window) {
  // The range is tested here only so the scaler table is never indexed with a bad number. For such
  // a scaler OutputPha reports the range error before the zero factors reach the driver.
  const bool valid = scaler >= 1 && scaler <= 9;
  return OutputPha("PHASetPHAHardware", Brevik().PHAHardwareHandle, scaler,
                   valid ? ScalerRow(scaler).ScalerBaselineFactor : 0.0f, baseline,
                   valid ? ScalerRow(scaler).ScalerWindowFactor : 0.0f, window);
}

bool PHASetPHAGainBias(short scaler, float gain, float bias) {
  const bool valid = scaler >= 1 && scaler <= 9;
  // Same as PHASetPHAHardware, using the gain and bias factors of the scaler's row.
  return OutputPha("PHASetPHAGainBias", Brevik().PHAGainBiasHandle, scaler,
                   valid ? ScalerRow(scaler).ScalerGainFactor : 0.0f, gain,
                   valid ? ScalerRow(scaler).ScalerBiasFactor : 0.0f, bias);
}

bool PHACloseHardware() {
  return ClosePha("PHACloseHardware", Brevik().PHAHardwareHandle);
}

bool PHACloseGainBias() {
  return ClosePha("PHACloseGainBias", Brevik().PHAGainBiasHandle);
}

// The integral/differential and dead-time devices have no driver calls.
bool PHAInitInteDiff(const std::string&) {
  // Each of these still runs through Procedure under its own title, as the routines with driver
  // calls do.
  return Procedure("PHAInitInteDiff", [] {});
}
bool PHAInitDeadtime(const std::string&) {
  return Procedure("PHAInitDeadtime", [] {});
}
bool PHASetPHAInteDiff(short, short) {
  return Procedure("PHASetPHAInteDiff", [] {});
}
bool PHASetPHADeadtime(short, float) {
  return Procedure("PHASetPHADeadtime", [] {});
}
bool PHACloseInteDiff() {
  return Procedure("PHACloseInteDiff", [] {});
}
bool PHACloseDeadtime() {
  return Procedure("PHACloseDeadtime", [] {});
}

}  // namespace tavrin
