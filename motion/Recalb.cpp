// KALVORAN.COR: the last motor positions, controller offsets and crystals, kept because the
// controllers forget their positions when the power goes off. KALVORAN.ELM: the suite's element
// list, whose crystal entries follow the crystals in place. The position confirmation window's
// fill and save.

#include "motion/Recalb.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "config/FreeFormat.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/CalibrationFile.h"
#include "motion/Move.h"
#include "motion/PositionConfirm.h"
#include "motion/Xray.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/StateReset.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

namespace fs = std::filesystem;

std::string CorFile() {
  return Paths().ProgramPath + "KALVORAN.COR";
}
std::string ElementListFile() {
  return Paths().ProgramPath + "KALVORAN.ELM";
}
int MotorCount() {
  return Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
}
int ScalerCount() {
  return Ini().NumberOfFixedSpecs + Ini().NumberOfTunableSpecs;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path);
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), path);
  return text.str();
}

// Moves a file that was not used out of the way instead of deleting it or writing over it, so
// that its values can still be recovered by hand. An older kept file is not replaced.
std::string KeepUnusedFile(const std::string& path) {
  std::string kept = path + ".BAK";
  for (int n = 2; fs::exists(kept) && n <= 99; ++n) kept = path + ".BAK" + std::to_string(n);
  std::error_code ec;
  fs::rename(path, kept, ec);
  if (ec) fs::remove(path, ec);  // never read it again in any case
  return kept;
}

// Keeps a copy of a file that is only partly used, so that what was left out can be recovered
// by hand; the file itself stays until the next save replaces it. A copy of the same content
// kept before (the same file read again, or at the next start) is used again; an older copy of
// other content is not replaced. Written whole, so that a kill leaves no torn copy.
std::string KeepCopy(const std::string& path, const std::string& content) {
  std::string kept = path + ".BAK";
  for (int n = 2; fs::exists(kept) && n <= 99; ++n) {
    std::error_code ec;
    if (fs::is_regular_file(kept, ec) && ReadWholeFile(kept) == content) return kept;
    kept = path + ".BAK" + std::to_string(n);
  }
  if (fs::exists(kept) && ReadWholeFile(kept) == content) return kept;
  WriteFileWhole(kept, content);
  return kept;
}

// The position and offset a motor takes when KALVORAN.COR has none for it: the middle of its
// travel (the W motor on a whole index), where the operator confirms or corrects it.
void DefaultPosition(int motor, float& position, float& offset) {
  const MotorEntry& m = Tables().MotorTable[motor];
  const float middle = m.MotorLowLimit + std::fabs(m.MotorHighLimit - m.MotorLowLimit) / 2;
  offset = middle;
  position = motor == Ini().WMotor ? std::trunc(middle) : middle;
}
const std::string& DefaultCrystal(int spec) {
  return Tables().ScalerTable[Ini().NumberOfFixedSpecs + spec].ScalerCrystalName[1];
}

// The content of the misfit KALVORAN.COR last reported to the operator, so that reading the
// same file again (the crystals, right after the start-up load) does not ask twice.
std::string& ReportedMisfit() {
  static std::string content;
  static const bool reset = RegisterStateReset([] { ReportedMisfit().clear(); });
  (void)reset;
  return content;
}

// Reads KALVORAN.COR; false when there is no file. A file that does not wholly fit the
// configuration is not thrown away: every value that fits is used, the others take their
// defaults, a copy of the file is kept and the operator is told what did not fit (once per
// content), under the title of the procedure that read it.
bool ReadCorFile(CalibrationValues& values, const std::string& reader) {
  const std::string path = CorFile();
  if (!fs::exists(path)) return false;
  std::string content = ReadWholeFile(path);
  const int t = Ini().NumberOfTunableSpecs;
  auto crystalFits = [](int spec, const std::string& crystal) {
    const ScalerEntry& s = Tables().ScalerTable[Ini().NumberOfFixedSpecs + spec];
    if (s.ScalerNumberOfCrystals < 1) return Trim(crystal).empty();
    bool found =
        MiscGetCrystalIndex(static_cast<short>(Ini().NumberOfFixedSpecs + spec), crystal) > 0;
    Run().ErrorFlag = false;
    return found;
  };
  std::string misfit = ReadCalibrationValues(content, MotorCount(), t, crystalFits, values);
  if (misfit.empty()) return true;

  CalibrationSalvage salvage = SalvageCalibrationValues(content, MotorCount(), t, crystalFits);
  if (salvage.Misfits.empty()) salvage.Misfits.push_back(misfit);
  values = CalibrationValues{};
  std::vector<std::string> defaulted;
  for (int i = 1; i <= MotorCount(); ++i) {
    float position = 0, offset = 0;
    DefaultPosition(i, position, offset);
    const auto& p = salvage.Positions[i - 1];
    const auto& o = salvage.Offsets[i - 1];
    if (!p) defaulted.push_back(Tables().MotorTable[i].MotorName);
    values.Positions.push_back(p.value_or(position));
    values.Offsets.push_back(o.value_or(offset));
  }
  std::vector<std::string> firstCrystal;
  for (int i = 1; i <= t; ++i) {
    const auto& c = salvage.Crystals[i - 1];
    if (!c) firstCrystal.push_back(Tables().MotorTable[i].MotorName + " " + DefaultCrystal(i));
    values.Crystals.push_back(c.value_or(DefaultCrystal(i)));
  }

  std::string kept;
  try {
    kept = "it is kept as " + KeepCopy(path, content);
  } catch (const std::exception& e) {
    kept = "it could not be kept (" + std::string(e.what()) + ")";
  }
  auto joined = [](const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
    return text;
  };
  std::string used = "The values that fit are used";
  if (!defaulted.empty())
    used += "; " + joined(defaulted, ", ") + " start in the middle of their travel";
  if (!firstCrystal.empty()) used += "; on its first crystal: " + joined(firstCrystal, ", ");
  if (ReportedMisfit() != content) {
    ReportedMisfit() = content;
    IOWriteLog("Warning- " + path + " does not fit the configuration: " +
               joined(salvage.Misfits, "; ") + ". " + used + ". The file as it was: " + kept);
    Ui().MsgBox("The motor calibration file " + path + " does not fit this configuration:\n" +
                    joined(salvage.Misfits, "\n") + "\n\n" + used +
                    "; check them in the confirmation window.\nThe file as it was: " + kept + ".",
                MB_EXCLAMATION, reader);
  }
  return true;
}

void WriteCorFile() {
  const auto& motors = Tables().MotorTable;
  CalibrationValues values;
  for (int i = 1; i <= MotorCount(); ++i) values.Positions.push_back(motors[i].MotorPosition);
  for (int i = 1; i <= MotorCount(); ++i) values.Offsets.push_back(motors[i].MotorOffset);
  for (int i = 1; i <= Ini().NumberOfTunableSpecs; ++i)
    values.Crystals.push_back(motors[i].MotorCrystal);
  WriteFileWhole(CorFile(), FormatCalibrationValues(values));
}

}  // namespace

ElementList& ElementListData() {
  static ElementList list;
  return list;
}
void ElementListReset() {
  ElementListData() = ElementList{};
}

bool RecalbGetSetCrystalMotorPositions(short mode) {
  return Procedure("RecalbGetSetCrystalMotorPositions", [&] {
    if (mode == 1) {
      CalibrationValues values;
      if (!ReadCorFile(values, "RecalbGetSetCrystalMotorPositions")) {
        Run().ErrorFlag = true;  // no usable file: the caller uses defaults, without a message
        return;
      }
      auto& motors = Tables().MotorTable;
      for (int i = 1; i <= MotorCount(); ++i) {
        motors[i].MotorPosition = values.Positions[i - 1];
        motors[i].MotorOffset = values.Offsets[i - 1];
      }
      for (int i = 1; i <= Ini().NumberOfTunableSpecs; ++i)
        motors[i].MotorCrystal = values.Crystals[i - 1];
    } else {
      WriteCorFile();
    }
  });
}

void RecalbLoadCrystalMotorPositions() {
  (void)Procedure("RecalbLoadCrystalMotorPositions", [] {
    if (RecalbGetSetCrystalMotorPositions(1)) return;
    // The middle of the travel on the first crystal; the operator confirms or corrects it.
    auto& motors = Tables().MotorTable;
    for (int i = 1; i <= MotorCount(); ++i)
      DefaultPosition(i, motors[i].MotorPosition, motors[i].MotorOffset);
    for (int i = 1; i <= Ini().NumberOfTunableSpecs; ++i)
      motors[i].MotorCrystal = DefaultCrystal(i);
  });
  Run().ErrorFlag = false;  // start-up goes on in any case
}

namespace {

// A file that cannot be read is kept aside rather than deleted, so that the next start or write
// begins from the defaults and nothing in it is destroyed.
void KeepAsideAfter(const std::string& procedure, const std::exception& e,
                    const std::string& path) {
  ReportRuntimeError(procedure, e);
  if (fs::exists(path)) KeepUnusedFile(path);
}

}  // namespace

bool RecalbGetCrystalPositionsOnly() {
  return Procedure(
      "RecalbGetCrystalPositionsOnly",
      [] {
        CalibrationValues values;
        if (!ReadCorFile(values, "RecalbGetCrystalPositionsOnly")) return;  // stay as they are
        for (int i = 1; i <= Ini().NumberOfTunableSpecs; ++i)
          Tables().MotorTable[i].MotorCrystal = values.Crystals[i - 1];
      },
      [](const std::string& procedure, const std::exception& e) {
        KeepAsideAfter(procedure, e, CorFile());
      });
}

void RecalbConfirmCrystalMotorPositions() {
  (void)Procedure("RecalbConfirmCrystalMotorPositions", [] {
    if (!MoveLoad()) return;
    PositionConfirmPort* window = PositionConfirm();
    if (!window) return;  // nothing to show: the loaded positions stand
    const bool confirmed = window->ShowPositionConfirm();
    Run().ErrorFlag = !confirmed;  // Cancel refuses the positions and ends start-up
  });
}

void RecalbSaveCrystalMotorPositions() {
  (void)Procedure("RecalbSaveCrystalMotorPositions", [] {
    const auto& motors = Tables().MotorTable;
    for (short i = 1; i <= MotorCount(); ++i) {
      bool inBounds = MiscMotorInBounds(i, motors[i].MotorPosition);
      if (Run().ErrorFlag) return;
      if (inBounds) continue;
      if (!Ui().CanAskOperator()) {
        // Nobody can answer (a shut-down told by the system, an unattended run): keeping the
        // previous file would make the next start trust a position the motor has left, and
        // the controllers forget theirs. What the motors have now is saved, as Yes would.
        IOWriteLog("Motor " + NumText(i) + " position: " + NumText(motors[i].MotorPosition) +
                   " is out of range; saved to the KALVORAN.COR file without asking, as nobody "
                   "can answer");
        continue;
      }
      int answer =
          Ui().MsgBox("Motor " + NumText(i) + " position: " + NumText(motors[i].MotorPosition) +
                          " is out of range, are you sure you want to save the motor "
                          "positions to the KALVORAN.COR file?",
                      MB_QUESTION | MB_YESNO | MB_DEFBUTTON2, "RecalbSaveCrystalMotorPositions");
      if (answer == IDNO) return;
    }
    (void)RecalbGetSetCrystalMotorPositions(2);  // ErrorFlag carries its failure
  });
}

bool RecalbGetDataFromFile() {
  return Procedure(
      "RecalbGetDataFromFile",
      [] {
        const std::string path = ElementListFile();
        if (fs::exists(path)) {
          ElementListData() = ReadElementList(ReadWholeFile(path), ScalerCount());
          return;
        }
        ElementList list;
        for (int i = 1; i <= ScalerCount(); ++i) {
          ElementListScaler s;
          s.Number = static_cast<short>(i);
          if (i <= Ini().NumberOfFixedSpecs) {
            const ScalerEntry& scaler = Tables().ScalerTable[i];
            s.Element = scaler.ScalerFixedElement;
            s.Xray = scaler.ScalerFixedXray;
            s.Crystal = scaler.ScalerCrystalName[1];
          } else {
            s.Element = "  ";
            s.Xray = "  ";
            s.Crystal = std::string(12, ' ');
          }
          list.Scalers.push_back(std::move(s));
        }
        ElementListData() = std::move(list);
      },
      // Shared with the suite: nothing the other programs wrote is destroyed.
      [](const std::string& procedure, const std::exception& e) {
        KeepAsideAfter(procedure, e, ElementListFile());
      });
}

bool RecalbUpdateCrystalPositionsOnly() {
  return Procedure("RecalbUpdateCrystalPositionsOnly", [] {
    if (!RecalbGetDataFromFile()) return;
    ElementList& list = ElementListData();
    for (int i = 1; i <= Ini().NumberOfTunableSpecs; ++i) {
      const std::size_t scaler = static_cast<std::size_t>(Ini().NumberOfFixedSpecs + i);
      if (scaler <= list.Scalers.size())
        list.Scalers[scaler - 1].Crystal = Tables().MotorTable[i].MotorCrystal;
    }
    WriteFileWhole(ElementListFile(), FormatElementList(list));
  });
}

bool MoveLoad() {
  return Procedure("MoveLoad", [] {
    if (!RecalbGetCrystalPositionsOnly()) return;
    auto& motors = Tables().MotorTable;
    for (short j = 1; j <= ScalerCount(); ++j) {
      if (!RealtimeGetCrystalPosition(j, motors[j].MotorCrystal)) return;
    }
    PositionConfirmPort* window = PositionConfirm();
    if (!window) return;  // no window: the crystals in place are all there is to refresh

    const int t = Ini().NumberOfTunableSpecs;
    PositionConfirmFill fill;
    for (int i = 0; i < 4; ++i)
      fill.StageEnabled[i] = !Ini().ReadOnlyStagePositions && i + 1 <= Ini().NumberOfStageMotors;
    for (int i = 0; i < 6; ++i) {
      fill.SpecEnabled[i] = !Ini().ReadOnlySpecPositions && i + 1 <= t;
      fill.CrystalEnabled[i] = i + 1 <= t;
    }
    for (int i = 1; i <= t && i <= 6; ++i) {
      const short scaler = static_cast<short>(Ini().NumberOfFixedSpecs + i);
      const ScalerEntry& s = Tables().ScalerTable[scaler];
      auto& list = fill.CrystalLists[i - 1];
      for (int c = 1; c <= s.ScalerNumberOfCrystals && c <= 6; ++c)
        list.push_back(s.ScalerCrystalName[c]);
      fill.CrystalRefill[i - 1] = true;
      fill.CrystalSelected[i - 1] = 0;
      const short index = MiscGetCrystalIndex(scaler, motors[i].MotorCrystal);
      if (Run().ErrorFlag) return;
      if (index > 0) fill.CrystalSelected[i - 1] = index - 1;
    }
    window->FillPositionConfirm(fill);
    window->UpdatePositionConfirmNames();
  });
}

bool MoveSave() {
  return Procedure("MoveSave", [] {
    PositionConfirmPort* window = PositionConfirm();
    if (window) {
      const PositionConfirmEntries entries = window->ReadPositionConfirm();
      const int t = Ini().NumberOfTunableSpecs;
      for (short i = 1; i <= MotorCount(); ++i) {
        const std::string& text =
            i > t ? entries.StageTexts.at(i - t - 1) : entries.SpecTexts.at(i - 1);
        const float value = static_cast<float>(NumFromText(text));
        const bool inBounds = MiscMotorInBounds(i, value);
        if (Run().ErrorFlag) return;
        if (!inBounds) {
          const MotorEntry& m = Tables().MotorTable[i];
          Ui().MsgBox("Motor position " + NumText(value) + " is out of range for motor " +
                          m.MotorName + " (must be between " + NumText(m.MotorLowLimit) + " and " +
                          NumText(m.MotorHighLimit) + ")",
                      MB_EXCLAMATION, "MoveSave");
          Run().ErrorFlag = true;
          return;
        }
        if (!RealTimeSetMotor(i, value)) return;
      }
      for (int i = 1; i <= t && i <= 6; ++i)
        if (!entries.Crystals[i - 1].empty())
          Tables().MotorTable[i].MotorCrystal = entries.Crystals[i - 1];
    }
    (void)RecalbGetSetCrystalMotorPositions(2);  // ErrorFlag carries its failure
  });
}

}  // namespace tavrin
