// Spectrometer, Faraday-cup and beam operations of the real-time layer.

#include <functional>

#include "realtime/DetectorExchange.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeCommon.h"
#include "shell/UiServices.h"

namespace tavrin {

using rt::At;
using rt::Debug;
using rt::Detector;
using rt::Motor;
using rt::OnFailure;
using rt::Operation;
using rt::Refuse;
using rt::Scaler;

namespace {

inline constexpr int kOkCancel = 1;

// Tunable spectrometers are numbered 1..NumberOfTunableSpecs; the same number is also their motor
// number. Tunable spectrometer n is scaler NumberOfFixedSpecs + n.
bool ValidSpectrometer(short spectrometer) {
  return spectrometer >= 1 && spectrometer <= Ini().NumberOfTunableSpecs;
}

// Scalers are numbered with the fixed spectrometers first and the tunable ones after them. With 2
// fixed and 3 tunable spectrometers, scalers 1..5 are valid and scaler 3 is tunable spectrometer
// 1.
bool ValidScaler(short scaler) {
  return scaler >= 1 && scaler <= rt::ScalerCount();
}

// Position of the crystal on the scaler's crystal list (last match), 0 when it has no such
// crystal.
short CrystalIndexOnScaler(short scaler, const std::string& crystal) {
  // Names are compared trimmed and lower-cased, and a later match overwrites an earlier one. With
  // names "LIF", "PET", "lif " and crystal "LiF", the result is 3. The scan stops at entry 6,
  // whatever ScalerNumberOfCrystals says.
  const ScalerEntry& s = Scaler(scaler);
  const std::string wanted = ToLower(Trim(crystal));
  short found = 0;
  for (short i = 1; i <= s.ScalerNumberOfCrystals && i <= 6; ++i)
    if (ToLower(Trim(s.ScalerCrystalName[i])) == wanted) found = i;
  return found;
}

// Last entry of names(1..count) equal to text without regard to case and surrounding blanks.
short NameIndex(
    const char* procedure, short scaler,
    const std::function<const std::array<std::string, 13>&(const DetectorEntry&)>& names,
    const std::function<short(const DetectorEntry&)>& count, const std::string& text) {
  // An invalid scaler gives 0 with ErrorFlag set, but a name that is not found gives 0 with
  // ErrorFlag clear; callers test ErrorFlag first to tell the two apart. This message goes
  // straight to the UI, so the cup is not inserted. Entries 1..12 are scanned, and entry 0 of each
  // 13-slot list is never matched.
  return ProcedureValue<short>(procedure, 0, [&]() -> short {
    if (!ValidScaler(scaler)) {
      Ui().MsgBox("Invalid scaler number", MB_EXCLAMATION, procedure);
      Run().ErrorFlag = true;
      return 0;
    }
    const DetectorEntry& d = Detector(scaler);
    short found = 0;
    for (short i = 1; i <= count(d) && i <= 12; ++i)
      if (MiscStringsAreSame(names(d)[i], text)) found = i;
    return found;
  });
}

}  // namespace

bool RealTimeChangeCrystal(short spectrometer, const std::string& crystal) {
  const char* const title = "RealTimeChangeCrystal";
  // The stop count is taken before Operation paces. A stop answered while events run during the
  // pacing is then seen by CommandStopped, and nothing is sent.
  const unsigned stops = Run().StopCount;
  return Operation(title, [&] {
    // A flip moves the crystal as a move does: a stop meanwhile sends nothing.
    if (rt::CommandStopped(stops)) return;
    if (!ValidSpectrometer(spectrometer)) return Refuse(title, "Invalid motor number");
    if (Trim(crystal).empty())
      return Refuse(title, "Crystal name on spectrometer " + NumText(spectrometer) + " is blank");
    // This is the scaler that carries this spectrometer's crystal list and flip settings.
    const short scaler = static_cast<short>(Ini().NumberOfFixedSpecs + spectrometer);
    if (CrystalIndexOnScaler(scaler, crystal) == 0)
      return Refuse(title, "Crystal " + crystal + " is not a valid crystal for spectrometer " +
                               NumText(spectrometer));

    const ScalerEntry& s = Scaler(scaler);
    // Only a positive flip flag sends a command to the hardware; with flag 0 the crystal is only
    // recorded as requested. Flag 2 needs the position within tolerance of the flip position. Flag
    // 3 needs it at least flip·(1−tolerance), and flag 4 at most flip·(1+tolerance); any other
    // positive flag allows the flip anywhere. For example, with flip 40000 and tolerance 0.01,
    // flag 3 refuses any position below 39600.
    if (s.ScalerCrystalFlipFlag > 0) {
      const float position = Motor(spectrometer).MotorPosition;
      const float flip = s.ScalerCrystalFlipPosition;
      const float tolerance = Motor(spectrometer).MotorTolerance;
      bool allowed = true;
      switch (s.ScalerCrystalFlipFlag) {
        case 2:
          allowed = MiscDifferenceIsSmall(position, flip, tolerance);
          break;
        case 3:
          allowed = !(position < flip * (1.0f - tolerance));
          break;
        case 4:
          allowed = !(position > flip * (1.0f + tolerance));
          break;
        default:
          break;
      }
      if (!allowed)
        return Refuse(title, "Spectrometer " + NumText(spectrometer) +
                                 " is not in a valid crystal flip position");
      // If the interface fails, the requested crystal is left as it was.
      if (!Instrument().ChangeCrystal(spectrometer, crystal)) return;
    }
    // RealTimeGetCrystalStatus copies this into MotorCrystal once the interface reports the change
    // complete.
    At(RealTime().RequestedCrystal, spectrometer) = crystal;
    Debug("Changing crystal on spectrometer " + NumText(spectrometer) + " to " + crystal);
  });
}

bool RealTimeGetCrystalStatus(short spectrometer, bool& status) {
  return Operation("RealTimeGetCrystalStatus", [&] {
    if (!ValidSpectrometer(spectrometer))
      return Refuse("RealTimeGetCrystalStatus", "Invalid motor number");
    // status and MotorCrystal are written only when the interface left ErrorFlag clear.
    const bool complete = Instrument().GetCrystalStatus(spectrometer);
    if (Run().ErrorFlag) return;
    status = complete;
    if (complete) Motor(spectrometer).MotorCrystal = At(RealTime().RequestedCrystal, spectrometer);
  });
}

bool RealtimeGetCrystalPosition(short spectrometer, std::string& crystal) {
  return Operation("RealtimeGetCrystalPosition", [&] {
    // The interface result is discarded. The frame reports success from ErrorFlag, and the name
    // lands in crystal.
    if (!ValidScaler(spectrometer)) return Refuse("RealTimeGetCrystalPosition", "Bad motor number");
    (void)Instrument().GetCrystalPosition(spectrometer, crystal);  // the last step
  });
}

bool RealTimeUpdateConversion(short spectrometer, const std::string& crystal) {
  // Arguments are passed to the interface without any check here.
  return Operation("RealTimeUpdateConversion",
                   [&] { (void)Instrument().UpdateConversion(spectrometer, crystal); });
}

float RealTimeGetRowlandPosition(short spectrometer) {
  return Operation<float>("RealTimeGetRowlandPosition", 0.0f, [&]() -> float {
    if (!ValidSpectrometer(spectrometer)) {
      Refuse("RealTimeGetRowlandPosition", "Bad motor number");
      return 0.0f;
    }
    // A stored 0 counts as not yet known and is seeded from the scaler table. With a
    // ScalerRowlandPosition of 160, the first call stores and returns 160. A real position of 0 is
    // re-seeded on every call.
    float& rowland = At(RealTime().RowlandPosition, spectrometer);
    if (rowland == 0.0f)
      rowland = Scaler(Ini().NumberOfFixedSpecs + spectrometer).ScalerRowlandPosition;
    return rowland;
  });
}

bool RealTimeMoveRowland(short spectrometer, float position) {
  return Operation("RealTimeMoveRowland", [&] {
    // No hardware is moved. The move is recorded as incomplete with its target, and the position
    // changes only when RealTimeGetRowlandStatus is called.
    if (!rt::ValidMotor(spectrometer)) return Refuse("RealTimeMoveRowland", "Bad motor number");
    RealTimeState& s = RealTime();
    Debug("Moving Rowland " + NumText(spectrometer) + " from " +
          NumText(At(s.RowlandPosition, spectrometer)) + " to " + NumText(position));
    At(s.RowlandStatus, spectrometer) = false;
    At(s.RowlandTarget, spectrometer) = position;
  });
}

bool RealTimeGetRowlandStatus(short spectrometer, bool& status) {
  return Operation("RealTimeGetRowlandStatus", [&] {
    if (!rt::ValidMotor(spectrometer))
      return Refuse("RealTimeGetRowlandStatus", "Bad motor number");
    // The Rowland circle is bookkeeping only: a move is complete as soon as it is asked about.
    RealTimeState& s = RealTime();
    status = true;
    At(s.RowlandStatus, spectrometer) = true;
    At(s.RowlandPosition, spectrometer) = At(s.RowlandTarget, spectrometer);
  });
}

// The name list for this lookup is DetectorSlitSizeName, and the count is DetectorSlitSizeCount.
short MiscGetSlitSizeIndex(short scaler, const std::string& text) {
  return NameIndex(
      "MiscGetSlitSizeIndex", scaler,
      [](const DetectorEntry& d) -> const auto& { return d.DetectorSlitSizeName; },
      [](const DetectorEntry& d) { return d.DetectorSlitSizeCount; }, text);
}

short MiscGetSlitPositionIndex(short scaler, const std::string& text) {
  return NameIndex(
      "MiscGetSlitPositionIndex", scaler,
      [](const DetectorEntry& d) -> const auto& { return d.DetectorSlitPositionName; },
      [](const DetectorEntry& d) { return d.DetectorSlitPositionCount; }, text);
}

short MiscGetDetectorModeIndex(short scaler, const std::string& text) {
  return NameIndex(
      "MiscGetDetectorModeIndex", scaler,
      [](const DetectorEntry& d) -> const auto& { return d.DetectorModeName; },
      [](const DetectorEntry& d) { return d.DetectorModeCount; }, text);
}

bool RealTimeSetDetector(short scaler, const std::string& slitSize, const std::string& slitPosition,
                         const std::string& detectorMode) {
  const char* const title = "RealTimeSetDetector";
  // Each present feature's name is resolved and checked before anything is sent. A bad name is
  // therefore refused with the detector and spectrometer untouched.
  return Operation(title, [&] {
    if (!ValidScaler(scaler)) return Refuse(title, "Bad scaler number");
    const IniSettings& ini = Ini();
    DetectorEntry& d = Detector(scaler);

    // Features that are not present keep their present index.
    short sizeIndex = d.DetectorSlitSizeIndex;
    short positionIndex = d.DetectorSlitPositionIndex;
    short modeIndex = d.DetectorModeIndex;
    if (ini.DetectorSlitSizePresent) {
      sizeIndex = MiscGetSlitSizeIndex(scaler, slitSize);
      // Set only when NameIndex rejected the scaler; its message has already been shown.
      if (Run().ErrorFlag) return;
      if (sizeIndex == 0)
        return Refuse(title, "Bad slit size on scaler " + NumText(scaler) + ", " + slitSize);
    }
    if (ini.DetectorSlitPositionPresent) {
      positionIndex = MiscGetSlitPositionIndex(scaler, slitPosition);
      if (Run().ErrorFlag) return;
      if (positionIndex == 0)
        return Refuse(title,
                      "Bad slit position on scaler " + NumText(scaler) + ", " + slitPosition);
    }
    if (ini.DetectorModePresent) {
      modeIndex = MiscGetDetectorModeIndex(scaler, detectorMode);
      if (Run().ErrorFlag) return;
      if (modeIndex == 0)
        return Refuse(title,
                      "Bad detector mode on scaler " + NumText(scaler) + ", " + detectorMode);
    }

    // A copy of each feature's exchange settings, so the loop handles slit size, slit position and
    // mode the same way.
    struct Feature {
      DetectorSetting which;
      bool present;
      short exchangeFlag;
      float exchangePosition;
      float exchangeRowland;
    };
    const Feature features[] = {
        {DetectorSetting::SlitSize, ini.DetectorSlitSizePresent, d.DetectorSlitSizeExchangeFlag,
         d.DetectorSlitSizeExchangePosition, d.DetectorSlitSizeExchangeRowland},
        {DetectorSetting::SlitPosition, ini.DetectorSlitPositionPresent,
         d.DetectorSlitPositionExchangeFlag, d.DetectorSlitPositionExchangePosition,
         d.DetectorSlitPositionExchangeRowland},
        {DetectorSetting::Mode, ini.DetectorModePresent, d.DetectorModeExchangeFlag,
         d.DetectorModeExchangePosition, d.DetectorModeExchangeRowland},
    };
    // This is the spectrometer motor of the scaler. A fixed spectrometer's scaler gives 0 or less,
    // so it never moves to an exchange position. With 2 fixed spectrometers, scaler 4 gives motor
    // 2 and scaler 1 gives −1.
    const short motor = static_cast<short>(scaler - ini.NumberOfFixedSpecs);
    // Features are sent one at a time, in the order size, position, mode. Each call carries all
    // three indices, and `which` selects the one to apply. A failure at any step ends the
    // operation: the features already sent stay applied, and the table indices stay unchanged.
    for (const Feature& f : features) {
      if (!f.present) continue;
      // Some spectrometers change this feature only at a fixed position: go there and back.
      const bool atPosition = f.exchangeFlag == 2 && motor > 0;
      float savedPosition = 0.0f, savedRowland = 0.0f;
      if (atPosition) {
        // The current spectrometer and Rowland positions are saved so the spectrometer can return
        // to them after the change.
        if (!DetectorExchangeSaveCurrent(motor, savedPosition, savedRowland)) return;
        if (!DetectorExchangeMove(motor, f.exchangePosition, f.exchangeRowland)) return;
      }
      if (!RealTimeSetDetector2(f.which, scaler, sizeIndex, positionIndex, modeIndex)) return;
      if (atPosition) {
        if (!DetectorExchangeMove(motor, savedPosition, savedRowland)) return;
      }
    }

    // The table records the new indices only after every present feature has been set.
    if (ini.DetectorSlitSizePresent) d.DetectorSlitSizeIndex = sizeIndex;
    if (ini.DetectorSlitPositionPresent) d.DetectorSlitPositionIndex = positionIndex;
    if (ini.DetectorModePresent) d.DetectorModeIndex = modeIndex;

    // The scaler's settings now in force, always all three (S, P and M), whether the instrument
    // has the feature or not.
    Debug("Detector set (SPM): " + At(d.DetectorSlitSizeName, d.DetectorSlitSizeIndex) + ", " +
          At(d.DetectorSlitPositionName, d.DetectorSlitPositionIndex) + ", " +
          At(d.DetectorModeName, d.DetectorModeIndex));
  });
}

bool RealTimeSetDetector2(DetectorSetting which, short scaler, short sizeIndex, short positionIndex,
                          short modeIndex) {
  // One interface call, which applies only the setting named by `which`.
  return Operation("RealTimeSetDetector2", [&] {
    (void)Instrument().SetDetector(which, scaler, sizeIndex, positionIndex, modeIndex);
  });
}

bool RealTimeSetPHAParameters(short scaler, float baseline, float window, float gain, float bias,
                              short mode, float deadTime) {
  const char* const title = "RealTimeSetPHAParameters";
  // Nothing to set, and so nothing to pace, while PHA setting is off.
  const bool enabled = Tables().PHASettingEnabled;
  // `enabled` is also passed as the `paced` argument. With PHA setting off, the call neither paces
  // nor sends anything, and it succeeds.
  return Operation(
      title,
      [&] {
        if (!enabled) return;
        if (!ValidScaler(scaler)) return Refuse(title, "Scaler number out of range");
        // Every limit includes its ends, and mode must be exactly −1 or 0. One value out of range
        // refuses the whole set before any warning is asked or anything is sent.
        const bool inRange = baseline >= 0 && baseline <= 15 && window >= 0 && window <= 15 &&
                             gain >= 0 && gain <= 1000 && bias >= 0 && bias <= 2000 &&
                             (mode == -1 || mode == 0) && deadTime >= 0 && deadTime <= 0.000099f;
        if (!inRange) return Refuse(title, "PHA parameter out of range");

        RealTimeState& s = RealTime();
        // After the operator answers Yes once, PHAIgnoreWarnings stays set, and later calls skip
        // both checks. Hardware type 0 tests the sum, and type 1 tests each value. With a maximum
        // of 10, baseline 6 and window 5, type 0 asks because 11 > 10, but type 1 does not ask.
        if (!s.PHAIgnoreWarnings) {
          const float maximum = Tables().PHAMaximumVoltage;
          std::string question;
          if (Ini().PHAHardwareType == 0 && baseline + window > maximum)
            question = "Warning- PHA baseline of " + NumText(baseline) + " + window of " +
                       NumText(window) + " is greater than " + NumText(maximum) +
                       ". Do you want to ignore this invalid PHA condition for this run?";
          if (Ini().PHAHardwareType == 1 && (baseline > maximum || window > maximum))
            question = "Warning- PHA baseline of " + NumText(baseline) + " or window of " +
                       NumText(window) + " is greater than " + NumText(maximum) +
                       ". Do you want to ignore this invalid PHA condition for this run?";
          if (!question.empty()) {
            // An answer other than Yes fails the call with nothing sent, and no refusal message is
            // shown.
            if (Ui().MsgBox(question, MB_QUESTION | MB_YESNO, "RealtimeSetPHAParameters") !=
                IDYES) {
              Run().ErrorFlag = true;
              return;
            }
            s.PHAIgnoreWarnings = true;
          }
        }

        // The numbers are joined without separators except before the mode, exactly as NumText
        // writes them.
        Debug("Setting scaler " + NumText(scaler) + " PHA (BWGBMD): " + NumText(baseline) +
              NumText(window) + NumText(gain) + NumText(bias) + " " + NumText(mode) +
              NumText(deadTime));
        if (!Instrument().SetPHAParameters(scaler, baseline, window, gain, bias, mode, deadTime))
          return;

        // A new detector bias needs time to settle; the first bias of a scaler does not wait.
        float& lastBias = At(s.PHALastBias, scaler);
        // A PHALastBias of 0 means no bias has been set yet on this scaler. A change from 1300 to
        // 1850 waits BiasChangeDelay, while a first bias of 1300 does not wait. If the delay is
        // cut short, the last bias is not updated, so the next call waits again.
        if (bias != lastBias && lastBias > 0) {
          if (!MiscDelay(Ini().BiasChangeDelay, MiscNow())) return;
        }
        lastBias = bias;
      },
      OnFailure::InsertCup, enabled);
}

namespace {
// Counted up by every record of the cup's state, and the last state recorded: a cup command
// whose wait let events run learns whether another (a fault's insert, another move's) set the
// cup meanwhile.
unsigned cupRecords = 0;
// The starting value is Insert, the beam-blanked state.
FaradayMode cupRecorded = FaradayMode::Insert;
}  // namespace

bool RealTimeFaraday(FaradayMode mode) {
  // The frame uses LeaveCup because a failure report inserts the cup through this same function.
  // Inserting on this function's own failure would call it again.
  return Operation(
      "RealTimeFaraday",
      [&] {
        const bool insert = mode == FaradayMode::Insert;
        Debug(insert ? "Inserting faraday or blanking beam"
                     : "Removing faraday or unblanking beam");
        if (!Instrument().Faraday(mode)) return;
        // Any RecordFaradayState call during the wait raises cupRecords past this snapshot.
        const unsigned records = cupRecords;
        const bool waited =
            MiscDelay(insert ? Ini().FaradayWaitInTime : Ini().FaradayWaitOutTime, MiscNow());
        if (cupRecords != records) {
          // If another caller recorded the cup out during an insert, the insert is sent again and
          // recorded. A blanking request is never overridden by a removal that finished during its
          // wait.
          if (insert && cupRecorded != FaradayMode::Insert) {
            // The cup was taken out (a move that ended meanwhile) while it went in: blanking
            // wins, since what asked for it may be a failure about to be shown.
            if (!Instrument().Faraday(mode)) return;
            const bool recorded = RecordFaradayState(mode);
            Run().ErrorFlag = !waited || !recorded;
            return;
          }
          // Another command set the cup while this one waited and recorded it: its word is the
          // last, and this command did not take effect unless it asked for the same.
          Run().ErrorFlag = !waited || cupRecorded != mode;
          return;
        }
        // A stop or an abort that cut the wait short leaves the cup output as it was set: the
        // flags and BeamOn follow it, and the operation fails all the same, as cancelled.
        const bool recorded = RecordFaradayState(mode);
        // The operation fails if the wait did not run to its end or the process flag could not be
        // written, even though the cup output was already set.
        Run().ErrorFlag = !waited || !recorded;
      },
      OnFailure::LeaveCup);
}

bool RecordFaradayState(FaradayMode mode) {
  // The counter is raised on every call, including a repeat of the same mode. This is how
  // RealTimeFaraday detects that another caller recorded the cup during its wait.
  ++cupRecords;
  cupRecorded = mode;
  Run().BeamOn = mode != FaradayMode::Insert;
  // The flag file holds the mode's number: 1 in, 2 out.
  return RealtimeProcessFlagsSet(1, static_cast<short>(mode));
}

bool RealTimeConfirmFaraday() {
  // This is a plain procedure, not an Operation: nothing is paced, and the cup is not inserted on
  // failure. It asks when BeamCurrent is at or above the threshold, so a current of 100 with a
  // threshold of 100 still asks.
  return Procedure("RealTimeConfirmFaraday", [] {
    const float threshold = Ini().FaradayBeamCurrentSafeThreshold;
    if (Ini().BeamCurrent < threshold) return;
    const int answer = Ui().MsgBox("Beam current may be greater than " + NumText(threshold) +
                                       " nA, are you sure it is OK to remove the faraday cup?",
                                   MB_QUESTION | kOkCancel, "RealTimeConfirmFaraday");
    if (answer != IDOK) Run().ErrorFlag = true;
  });
}

bool RealTimeFilamentStandby(FilamentStandbyMode mode) {
  return Operation("RealTimeFilamentStandby", [&] {
    // This rejects an enum value made from an outside number other than On or Off before anything
    // reaches the interface.
    if (mode != FilamentStandbyMode::On && mode != FilamentStandbyMode::Off)
      return Refuse("RealTimeFilamentStandby", "Bad mode parameter, must be 1 for on or 2 for off");
    (void)Instrument().FilamentStandby(mode);  // the last step
  });
}

}  // namespace tavrin
