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

void OpenPha(const std::string& title, const std::string& device, int boards, int channels,
             std::int32_t& handle) {
  Run().ErrorFlag = false;
  try {
    if (!DevicesReady()) return;
    const std::int32_t h = Devices().Pha->PHA_Open(device, boards, channels);
    if (h == -1) return Exclaim(title, "Invalid handle returned from PHA device driver");
    if (h < -1)
      return Exclaim(title,
                     "Error returned from PHA device driver, (error number " + NumText(h) + ").");
    handle = h;
  } catch (const std::exception& e) {
    ReportRuntimeErrorLogged(title, e);
  }
}

void OutputPha(const std::string& title, std::int32_t handle, short scaler, float factor1,
               float value1, float factor2, float value2) {
  Run().ErrorFlag = false;
  try {
    if (scaler < 1 || scaler > 9) return Exclaim(title, "Scaler number is out of range");
    if (handle == 0 || !Devices().Pha) return Exclaim(title, "PHA handle is not initialized");
    const int result = Devices().Pha->PHA_Output(handle, scaler, factor1, value1, factor2, value2);
    if (result != 0)
      return Exclaim(title, "Error " + NumText(result) + " returned from PHA device driver");
  } catch (const std::exception& e) {
    ReportRuntimeErrorLogged(title, e);
  }
}

void ClosePha(const std::string& title, std::int32_t& handle) {
  Run().ErrorFlag = false;
  try {
    if (handle == 0 || !Devices().Pha) return;
    const int result = Devices().Pha->PHA_Close(handle);
    handle = 0;
    if (result != 1)
      return Exclaim(title, "Error " + NumText(result) + " trying to close PHA device driver");
  } catch (const std::exception& e) {
    ReportRuntimeErrorLogged(title, e);
  }
}

const ScalerEntry& ScalerRow(short scaler) {
  return Tables().ScalerTable.at(static_cast<std::size_t>(scaler));
}

}  // namespace

void TCOpenTimerCounter(const std::array<std::string, MaxCounterTimerDevices + 1>& names,
                        short channels) {
  const std::string title = "TCOpenTimerCounter";
  Run().ErrorFlag = false;
  try {
    if (!DevicesReady()) return;
    int boards = 0;
    for (int i = 1; i <= MaxCounterTimerDevices; ++i)
      if (!Trim(names[static_cast<std::size_t>(i)]).empty()) ++boards;
    for (int i = 1; i <= boards; ++i)
      if (Trim(names[static_cast<std::size_t>(i)]).empty())
        return Exclaim(title, "No device name was specified for device board number" + NumText(i));
    const int boardArgument = boards == 1 ? (channels - 1) / 5 + 1 : 1;
    CounterTimerLibrary& tc = *Devices().CounterTimer;
    for (int i = 1; i <= boards; ++i) {
      const std::int32_t h = tc.DCC20AX_Open(names[static_cast<std::size_t>(i)], boardArgument);
      if (h == 0) return Exclaim(title, "Zero handle returned from DCC20AX_Open");
      if (h == -1) return Exclaim(title, "Invalid handle returned from DCC20AX_Open");
      if (h < -1)
        return Exclaim(title,
                       "Error returned from DCC20AX_Open, (error number " + NumText(h) + ").");
      Brevik().CounterTimerHandle[static_cast<std::size_t>(i)] = h;
      const int reset = tc.DCC20AX_MasterReset(h);
      if (reset != 0)
        return Exclaim(title,
                       "Error returned from DCC20AX_MasterReset (error code = " + NumText(reset) +
                           "). Counter-timer hardware may be missing or not properly "
                           "installed.");
    }
  } catch (const std::exception& e) {
    ReportRuntimeErrorLogged(title, e);
  }
}

void TCCloseTimerCounter() {
  const std::string title = "TCCloseTimerCounter";
  Run().ErrorFlag = false;
  try {
    for (std::int32_t& h : Brevik().CounterTimerHandle) {
      if (h == 0 || !Devices().CounterTimer) continue;
      const int result = Devices().CounterTimer->DCC20AX_Close(h);
      h = 0;
      if (result != 1) return Exclaim(title, "Error returned from DCC20AX_Close");
    }
  } catch (const std::exception& e) {
    ReportRuntimeErrorLogged(title, e);
  }
}

void PHAInitHardware(const std::string& device) {
  OpenPha("PHAInitHardware", device, Ini().PHAHardwareNumberofBoards,
          Ini().PHAHardwareNumberofChannels, Brevik().PHAHardwareHandle);
}

void PHAInitGainBias(const std::string& device) {
  OpenPha("PHAInitGainBias", device, Ini().PHAGainBiasNumberofBoards,
          Ini().PHAGainBiasNumberofChannels, Brevik().PHAGainBiasHandle);
}

void PHASetPHAHardware(short scaler, float baseline, float window) {
  const bool valid = scaler >= 1 && scaler <= 9;
  OutputPha("PHASetPHAHardware", Brevik().PHAHardwareHandle, scaler,
            valid ? ScalerRow(scaler).ScalerBaselineFactor : 0.0f, baseline,
            valid ? ScalerRow(scaler).ScalerWindowFactor : 0.0f, window);
}

void PHASetPHAGainBias(short scaler, float gain, float bias) {
  const bool valid = scaler >= 1 && scaler <= 9;
  OutputPha("PHASetPHAGainBias", Brevik().PHAGainBiasHandle, scaler,
            valid ? ScalerRow(scaler).ScalerGainFactor : 0.0f, gain,
            valid ? ScalerRow(scaler).ScalerBiasFactor : 0.0f, bias);
}

void PHACloseHardware() {
  ClosePha("PHACloseHardware", Brevik().PHAHardwareHandle);
}

void PHACloseGainBias() {
  ClosePha("PHACloseGainBias", Brevik().PHAGainBiasHandle);
}

// The integral/differential and dead-time devices have no driver calls.
void PHAInitInteDiff(const std::string&) {
  Run().ErrorFlag = false;
}
void PHAInitDeadtime(const std::string&) {
  Run().ErrorFlag = false;
}
void PHASetPHAInteDiff(short, short) {
  Run().ErrorFlag = false;
}
void PHASetPHADeadtime(short, float) {
  Run().ErrorFlag = false;
}
void PHACloseInteDiff() {
  Run().ErrorFlag = false;
}
void PHACloseDeadtime() {
  Run().ErrorFlag = false;
}

}  // namespace tavrin
