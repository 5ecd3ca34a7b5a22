/*
 * Moves a position sample between its stored form and the sample editor's text fields, and checks
 * the operator's entries before writing them back. PositionEditLoad turns a PositionSample into
 * text and fills the fiducial list from the position database. PositionEditBrowse and
 * PositionEditGetSetupNumbers fill the setup list from a chosen run database. PositionEditSave
 * reads the model back and stops at the first out-of-range entry with a warning that raises
 * Run().ErrorFlag. Only after every check passes does it store the sample in the model and write
 * it through PositionEditSample. Each operation runs inside Procedure and returns its result.
 */
#include "positions/PositionEdit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "config/data/Settings.h"
#include "positions/Db.h"
#include "realtime/RealTime.h"
#include "shell/Dialogs.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin {

using db::Database;
using db::Recordset;

namespace {

// An entry as a 16-bit field holds it, rounded (halves to even); false when it does not fit: such
// an entry is refused like any other out of range, never stored changed.
bool FitsShort(const std::string& text, short& value) {
  // The number is rounded before the range test, so "32767.4" fits as 32767 and "2.5" becomes 2,
  // while "40000" or "-32769" is refused.
  const double v = std::nearbyint(NumFromText(text));
  // Written as a negated range so that a NaN, for which every comparison is false, is refused as
  // well.
  if (!(v >= -32768.0 && v <= 32767.0)) return false;
  value = static_cast<short>(v);
  return true;
}

// The labels the editor was loaded with (written from 16-bit fields).
short ShortFromText(const std::string& text) {
  short value = 0;
  FitsShort(text, value);
  return value;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // With an error_code, an unreadable path counts as absent instead of throwing, and a directory
  // is not a regular file, so it counts as absent too.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool PositionFiducialSets(std::vector<ComboEntry>& combo) {
  return Procedure(
      "PositionFiducialSets",
      [&] {
        const std::string& path = PositionDatabasePath();
        if (Trim(path).empty())
          return PositionWarn("Position data file name is blank", "PositionFiducialSets");
        auto database = Database::Open(path, true);
        // The list is emptied only after the open succeeded, so a failed open leaves the old
        // entries in place.
        combo.clear();
        combo.push_back({"Fid 0 No Fiducial Set", 0});
        // DISTINCT covers both columns: a set whose points carry different descriptions gives one
        // entry per description, each with the same number.
        Recordset rs = database->OpenSnapshot(
            "SELECT DISTINCT Fiducial.FidSetNumber, Fiducial.FidDescription from Fiducial WHERE "
            "Fiducial.FidSetNumber > 0");
        for (rs.MoveFirst(); !rs.AtEnd(); rs.MoveNext()) {
          short set = rs.Field("FidSetNumber").Short();
          combo.push_back(
              {"Fid " + std::to_string(set) + " " + Trim(rs.Field("FidDescription").Text()), set});
        }
      },
      PositionDatabaseError);
}

bool PositionEditLoad(const PositionSample& s, PositionEditModel& model) {
  return Procedure("PositionEditLoad", [&] {
    model.SampleRow = NumText(s.Row);
    model.SampleType = NumText(s.Type);
    model.SampleNumber = NumText(s.Number);
    // When the list cannot be read the load stops here: row, type and number are already in the
    // model, and the other fields keep their earlier values.
    if (!PositionFiducialSets(model.FiducialSets)) return;
    model.FiducialIndex = -1;
    for (std::size_t i = 0; i < model.FiducialSets.size(); ++i)
      if (model.FiducialSets[i].Data == s.FiducialSet) {
        model.FiducialIndex = static_cast<int>(i);
        break;
      }
    model.Name = s.Name;
    model.Description = s.Description;
    model.TakeOff = NumText(s.TakeOff);
    model.KiloVolts = NumText(s.KiloVolts);
    model.BeamCurrent = NumText(s.BeamCurrent);
    model.BeamSize = NumText(s.BeamSize);
    model.ColumnConditionMethod = s.ColumnConditionMethod > 0 ? short{1} : short{0};
    model.ColumnConditionString = s.ColumnConditionString;
    // The setup list starts empty with no choice, so the save takes the typed SetupText until a
    // run file's setups are loaded.
    model.Setups.clear();
    model.SetupIndex = -1;
    model.SetupText = NumText(s.SetupNumber);
    model.FileSetupName = s.FileSetupName;
    model.FileSetupNumber = std::to_string(s.FileSetupNumber);
    model.Magnification = NumText(s.Magnification);
    for (int i = 0; i < 4; ++i) model.BeamCenter[i] = NumText(s.BeamCenter[i]);
    model.MultipleSetupCount = s.MultipleSetupCount;
    model.MultipleSetupNumbers = s.MultipleSetupNumbers;
    // A count of 0 shows NONE and drops any numbers; otherwise every number in the list is shown,
    // e.g. {3, 7} gives "3, 7", whatever the count says.
    if (s.MultipleSetupCount == 0) {
      model.MultipleSetupNumbers.clear();
      model.MultipleSetups = " Multiple Setups = NONE";
    } else {
      model.MultipleSetups.clear();
      for (std::size_t i = 0; i < s.MultipleSetupNumbers.size(); ++i)
        model.MultipleSetups += (i ? ", " : "") + NumText(s.MultipleSetupNumbers[i]);
    }
    const auto& ini = Ini();
    model.KiloVoltsEnabled = ini.OperatingVoltagePresent;
    model.BeamCurrentEnabled = ini.BeamCurrentPresent;
    model.BeamSizeEnabled = ini.BeamSizePresent;
  });
}

bool PositionEditGetSetupNumbers(const std::string& fileName, PositionEditModel& model) {
  return Procedure("PositionEditGetSetupNumbers", [&] {
    if (Trim(fileName).empty() || !FileExists(fileName)) return;
    // Only the warnings count here: a wrong type word or an unusable or newer version raises
    // Run().ErrorFlag and the list is left untouched.
    FileInfoGetVersion(fileName, "PROBE");
    if (Run().ErrorFlag) return;
    try {
      auto database = Database::Open(fileName, true);
      Recordset rs = database->OpenTable("SamSetup");
      short remembered = 0;
      // The typed setup number is read before the list is rebuilt and written back through NumText
      // once the list is loaded.
      const bool fits = FitsShort(model.SetupText, remembered);
      model.Setups.clear();
      model.SetupIndex = -1;
      for (rs.MoveFirst(); !rs.AtEnd(); rs.MoveNext()) {
        short order = rs.Field("SetupRowOrder").Short();
        model.Setups.push_back(
            {NumText(order) + " " + Trim(rs.Field("SetupRowDescription").Text()), order});
      }
      // An entry that fits no setup field stays as typed, for the save to refuse.
      if (fits) model.SetupText = NumText(remembered);
    } catch (const std::exception& e) {
      PositionReportError("PositionEditGetSetupNumbers", e, fileName, "run");
    }
  });
}

bool PositionEditBrowse(PositionEditModel& model) {
  return Procedure("PositionEditBrowse", [&] {
    std::string name = model.FileSetupName;
    // A cancelled choice is no failure: the editor stays as it was.
    if (!IOGetMDBFileName(2, name)) {
      Run().ErrorFlag = false;
      return;
    }
    model.FileSetupName = name;
    (void)PositionEditGetSetupNumbers(name, model);  // its failure is this procedure's
  });
}

bool PositionCheckSet(short setNumber) {
  return Procedure(
      "PositionCheckSet",
      [&] {
        const std::string& path = PositionDatabasePath();
        auto database = Database::Open(path, true);
        // The set number enters the query as the text of a short, so nothing but a number is
        // spliced in.
        Recordset rs = database->OpenSnapshot(
            "SELECT Fiducial.FidSetNumber from Fiducial WHERE FidSetNumber = " +
            NumText(setNumber));
        if (rs.AtEnd())
          PositionWarn("Fiducial set number " + NumText(setNumber) + " was not found in " + path,
                       "PositionCheckSet");
      },
      PositionDatabaseError);
}

bool PositionEditSave(PositionEditModel& model) {
  const char* title = "PositionEditSave";
  return Procedure(title, [&] {
    PositionSample s;
    // Row, type and number were written from 16-bit fields at load, so they fit; an entry that
    // does not would become 0.
    s.Row = ShortFromText(model.SampleRow);
    s.Type = ShortFromText(model.SampleType);
    s.Number = ShortFromText(model.SampleNumber);
    s.Name = Trim(model.Name);
    s.Description = Trim(model.Description);

    // An index outside the list, including -1, means set 0, which skips the check against the
    // Fiducial table.
    s.FiducialSet = model.FiducialIndex >= 0 &&
                            model.FiducialIndex < static_cast<int>(model.FiducialSets.size())
                        ? model.FiducialSets[static_cast<std::size_t>(model.FiducialIndex)].Data
                        : short{0};
    if (s.FiducialSet != 0 && !PositionCheckSet(s.FiducialSet)) return;

    // Each range is inclusive and checked in the order shown, so only the first bad entry is
    // reported; e.g. "0.5" kilovolts is refused and "15" passes.
    s.KiloVolts = static_cast<float>(NumFromText(model.KiloVolts));
    if (s.KiloVolts < 1.0f || s.KiloVolts > 50.0f)
      return PositionWarn(model.KiloVolts + " kilovolts is out of range!", title);
    s.TakeOff = static_cast<float>(NumFromText(model.TakeOff));
    if (s.TakeOff < 1.0f || s.TakeOff > 90.0f)
      return PositionWarn(model.TakeOff + " takeoff is out of range!", title);
    s.BeamCurrent = static_cast<float>(NumFromText(model.BeamCurrent));
    if (s.BeamCurrent < 0.01f || s.BeamCurrent > 1000.0f)
      return PositionWarn("Beam current is out of range!", title);
    s.BeamSize = static_cast<float>(NumFromText(model.BeamSize));
    if (s.BeamSize < 0.0f || s.BeamSize > 500.0f)
      return PositionWarn("Beam size is out of range!", title);

    // A blank string is refused only with method 1; the string is stored as typed, untrimmed.
    if (model.ColumnConditionMethod == 1 && Trim(model.ColumnConditionString).empty())
      return PositionWarn("Column condition string is blank", title);
    s.ColumnConditionMethod = model.ColumnConditionMethod == 0 ? short{0} : short{1};
    s.ColumnConditionString = model.ColumnConditionString;

    // A chosen list entry wins over the typed text; otherwise the text is rounded, e.g. "12.6"
    // gives 13 and "40000" is refused.
    if (model.SetupIndex >= 0 && model.SetupIndex < static_cast<int>(model.Setups.size()))
      s.SetupNumber = model.Setups[static_cast<std::size_t>(model.SetupIndex)].Data;
    else if (!FitsShort(model.SetupText, s.SetupNumber))
      return PositionWarn("Setup number is invalid for this run", title);
    if (s.SetupNumber < 0) return PositionWarn("Setup number is invalid for this run", title);

    s.MultipleSetupCount = model.MultipleSetupCount;
    s.MultipleSetupNumbers = model.MultipleSetupNumbers;

    if (!Trim(model.FileSetupName).empty() && !FileExists(model.FileSetupName))
      return PositionWarn("File setup name does not exist", title);
    s.FileSetupName = model.FileSetupName;

    double fileSetupNumber = NumFromText(model.FileSetupNumber);
    // The range is tested before rounding: 2000.4 passes and is stored as 2000, 2000.6 is refused,
    // and -0.4 is refused although it would round to 0.
    if (fileSetupNumber < 0.0 || fileSetupNumber > 2000.0)
      return PositionWarn("File setup number is out of range", title);
    s.FileSetupNumber = static_cast<short>(std::nearbyint(fileSetupNumber));

    s.Magnification = static_cast<float>(NumFromText(model.Magnification));
    if (s.Magnification < 10.0f || s.Magnification > 10000.0f)
      return PositionWarn("Magnification is out of range!", title);

    const auto& ini = Ini();
    const short motors[4] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
    static const char* const axes[4] = {"X", "Y", "Z", "W"};
    for (int i = 0; i < 4; ++i) {
      // X and Y are always checked; Z needs at least three stage motors and W four. With three
      // motors, W is stored as 0 without reading its entry.
      bool present = i < 2 || ini.NumberOfStageMotors > i;
      if (!present) {
        s.BeamCenter[i] = 0.0f;
        continue;
      }
      s.BeamCenter[i] = static_cast<float>(NumFromText(model.BeamCenter[i]));
      if (!MiscMotorInBounds(motors[i], s.BeamCenter[i]))
        return PositionWarn(std::string("Beam Center ") + axes[i] + " position is out of range!",
                            title);
    }

    // The model keeps the checked sample even when the write below fails.
    model.Sample = s;
    (void)PositionEditSample(s.Row, s);  // its failure is this procedure's
  });
}

}  // namespace tavrin
