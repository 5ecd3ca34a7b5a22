// The digital channels of board 0: crystal changes, flip-busy inputs, Faraday cup, filament
// standby; and the PHA settings of a scaler.

#include "controller/BrevikInternal.h"
#include "controller/PhaCounter.h"
#include "realtime/Crystals.h"
#include "shell/Misc.h"

namespace tavrin {

using namespace dcx;

namespace {

// The strobe output is pulsed high for 0.05 s after the five code bits have been set. Around the
// pulse it is held low.
constexpr int kStrobeChannel = 11;
// Channels 12 to 16 take bits 0 to 4 of the crystal code, one channel for each bit.
constexpr int kCodeChannel = 12;  // 12..16 carry the code bits of value 1..16

// Board 0's type decides how the flip-busy, Faraday and standby channels are numbered.
bool PC100() {
  return Brevik().BoardType[0] == kControllerPC100;
}

}  // namespace

// On a PC100 the flip-busy inputs are shifted by 4, so spectrometer 1 reads channel 5. On other
// boards the channel is the spectrometer number.
int BrevikFlipBusyChannel(short spectrometer) {
  return PC100() ? spectrometer + 4 : spectrometer;
}

// Other boards use channel 9 for the cup. A PC100 uses 3 when FaradayCupPresent is set, and 1
// otherwise.
int BrevikFaradayChannel() {
  if (!PC100()) return 9;
  return Ini().FaradayCupPresent ? 3 : 1;
}

// On boards that are not PC100, standby is also channel 9, the same as the Faraday channel.
// BrevikFilamentStandby checks for this shared output.
int BrevikStandbyChannel() {
  return PC100() ? 2 : 9;
}

bool BrevikChangeCrystal(short spectrometer, const std::string& crystal) {
  const std::string title = "BrevikChangeCrystal";
  return Procedure(
      title,
      [&] {
        // The crystal is looked up by the spectrometer's overall index, counted after the fixed
        // spectrometers. A result of 0 means the crystal is not valid there.
        const short k = MiscGetCrystalIndex(
            static_cast<short>(Ini().NumberOfFixedSpecs + spectrometer), crystal);
        // A failed lookup puts the cup in and returns with ErrorFlag still set, without a fault
        // message of its own.
        if (Run().ErrorFlag) return InsertCup();
        if (k == 0)
          return Fault(title, "Crystal " + crystal + " is not valid for spectrometer " +
                                  NumText(spectrometer));
        const std::int16_t h = OpenBoard(0, title);
        if (!h) return;
        // There are four code slots per spectrometer. For example, spectrometer 2 with crystal
        // index 3 gives (1*4)+2 = 6: bits 1 and 2 are set, so channels 13 and 14 go high.
        const int code = (spectrometer - 1) * 4 + (k - 1);
        Lib().MCEnableDigitalIO(h, kStrobeChannel, false);
        for (int bit = 0; bit < 5; ++bit) {
          // Each bit channel is cleared before it may be set, so a bit left from an earlier code
          // does not stay on.
          Lib().MCEnableDigitalIO(h, kCodeChannel + bit, false);
          if (code & (1 << bit)) Lib().MCEnableDigitalIO(h, kCodeChannel + bit, true);
        }
        Lib().MCWait(h, 0.05);
        Lib().MCEnableDigitalIO(h, kStrobeChannel, true);
        Lib().MCWait(h, 0.05);
        Lib().MCEnableDigitalIO(h, kStrobeChannel, false);
      },
      Failed);
}

bool BrevikGetCrystalStatus(short spectrometer) {
  const std::string title = "BrevikGetCrystalStatus";
  return ProcedureValue<bool>(
      title, false,
      [&]() -> bool {
        const std::int16_t h = OpenBoard(0, title);
        if (!h) return false;
        const int scaler = Ini().NumberOfFixedSpecs + spectrometer;
        // The flip delay is taken from the scaler's row; at() throws on a bad index and Failed
        // reports it. A delay of -1 means the busy input is read, 0 means a fixed 2 s wait, and
        // any other value waits that many seconds.
        const float delay =
            Tables().ScalerTable.at(static_cast<std::size_t>(scaler)).ScalerCrystalFlipDelay;
        if (delay != -1.0f) {
          Devices().Clock->Delay(delay == 0.0f ? 2.0 : delay);
          // A cancelled wait answers "not complete" and leaves ErrorFlag set, without a message.
          return !Run().ErrorFlag;
        }
        // The flip is complete when the busy input reads 0.
        return Lib().MCGetDigitalIO(h, BrevikFlipBusyChannel(spectrometer)) == 0;
      },
      Failed);
}

bool BrevikGetCrystalPosition(short spectrometer, std::string& crystal) {
  return Procedure(
      "BrevikGetCrystalPosition", [&] { crystal = Motor(spectrometer).MotorCrystal; }, Failed);
}

bool BrevikFaraday(FaradayMode mode) {
  const std::string title = "BrevikFaraday";
  return Procedure(
      title,
      [&] {
        // The stored handle is checked directly, not through OpenBoard, and a missing handle is
        // reported by a message box. There is no Fault call here, so the cup is not put in.
        const std::int16_t h = Brevik().BoardHandle[0];
        if (h == 0 || !Devices().Motion) {
          IOMsgBox("DCX handle is not initialized for board " + NumText(0), MB_EXCLAMATION, title);
          Run().ErrorFlag = true;
          return;
        }
        const bool in = mode == FaradayMode::Insert;
        Lib().MCEnableDigitalIO(h, BrevikFaradayChannel(), in);
        // CupIn is recorded so that BrevikFilamentStandby can keep a shared output on.
        Brevik().CupIn = in;
      },
      ReportRuntimeErrorLogged);
}

bool BrevikFilamentStandby(FilamentStandbyMode mode) {
  const std::string title = "BrevikFilamentStandby";
  return Procedure(
      title,
      [&] {
        const std::int16_t h = OpenBoard(0, title);
        if (!h) return;
        const int channel = BrevikStandbyChannel();
        // Where standby and the cup share one output, standby off must not take out a cup that
        // is in.
        const bool shared = channel == BrevikFaradayChannel();
        // For example, on a non-PC100 board both functions use channel 9. Standby Off with the cup
        // in leaves the output on, and with the cup out it switches the output off.
        Lib().MCEnableDigitalIO(h, channel,
                                mode == FilamentStandbyMode::On || (shared && Brevik().CupIn));
      },
      Failed);
}

bool BrevikSetPHAParameters(short scaler, float baseline, float window, float gain, float bias,
                            short mode, float deadTime) {
  return Procedure(
      "BrevikSetPHAParameters",
      [&] {
        const IniSettings& ini = Ini();
        // Each part that is present is set in this order, and the first part that fails stops the
        // ones after it.
        if (ini.PHAHardwarePresent && !PHASetPHAHardware(scaler, baseline, window)) return;
        if (ini.PHAGainBiasPresent && !PHASetPHAGainBias(scaler, gain, bias)) return;
        if (ini.PHAInteDiffPresent && !PHASetPHAInteDiff(scaler, mode)) return;
        if (ini.PHADeadtimePresent && !PHASetPHADeadtime(scaler, deadTime)) return;
      },
      Failed);
}

}  // namespace tavrin
