/*
 * Runs the position-list operations on a PositionListModel, reading and writing the position
 * database and never touching a widget. PositionLoad prepares the file and takes the last sample's
 * type; PositionUpdateOption and PositionLoadType then fill the sorted sample list, select its
 * last entry and show that sample's labels and grid. PositionGetSampleData is the shared step that
 * refills the labels and positions, and it resets GridRow, so callers that keep a row save it
 * first and restore it afterwards. Each public operation runs its body inside Procedure under its
 * own name, and failures surface through ErrorFlag. Writes open the file with OpenForWriting and
 * change it inside WithTransaction.
 */
#include "positions/PositionList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "config/FreeFormat.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "positions/Transaction.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin {

using db::Database;
using db::Recordset;

namespace {

// Opens the file for a change; reports and returns null when it cannot be opened.
std::unique_ptr<Database> OpenForWriting(const char* title, const std::string& path) {
  try {
    // Opened with false here, where the reading operations pass true.
    return Database::Open(path, false);
  } catch (const std::exception& e) {
    PositionReportError(title, e, path);
    return nullptr;
  }
}

// Changed may be empty when no window has set it, and calling an empty std::function throws, so it
// is tested first.
void Notify(PositionListModel& model) {
  if (model.Changed) model.Changed();
}

// Clears the four label texts so that a load that fails part way does not leave the previous
// sample's labels on show.
void ClearLabels(PositionListModel& model) {
  model.Conditions.clear();
  model.Setups.clear();
  model.FileSetups.clear();
  model.MultipleSetups.clear();
}

// Creates the file when it is missing, then brings it to the current layout.
bool PrepareFile() {
  // PositionOpenNewFile is called only for a missing file. If creating it fails, no upgrade is
  // attempted, and an existing file goes straight to the upgrade.
  if (!std::filesystem::exists(PositionDatabasePath()) && !PositionOpenNewFile()) return false;
  return PositionUpdateMDBFile();
}

// Precondition: ListIndex lies inside List; callers test HasSelection or set ListIndex themselves
// first.
short SelectedRow(const PositionListModel& model) {
  return model.List[static_cast<std::size_t>(model.ListIndex)].Row;
}

bool HasSelection(const PositionListModel& model) {
  return model.ListIndex >= 0 && model.ListIndex < static_cast<int>(model.List.size());
}

// Index 0 of targets is passed as 0 and 1..4 carry X, Y, Z and W. Each step stops the move on
// failure, and no move starts unless the start is held.
void HandStageTo(const std::array<float, 5>& targets) {
  MoveStart start("PositionGotoPosition");
  if (!start.Held()) return;
  if (!MoveLoadCurrent()) return;
  if (!MoveLoadStage(targets)) return;
  // ErrorFlag carries its failure to the caller.
  (void)MoveStartMove(start, 0, "Position list Go");
}

// Field indexes are looked up once per recordset, so each row is read by position rather than by
// name.
struct PositionFields {
  std::size_t order, x, y, z, w, grain, focus;
};
PositionFields FieldsOf(const Recordset& rs) {
  return {rs.FieldIndex("PosOrder"), rs.FieldIndex("StageX"), rs.FieldIndex("StageY"),
          rs.FieldIndex("StageZ"),   rs.FieldIndex("StageW"), rs.FieldIndex("GrainNumber"),
          rs.FieldIndex("AutoFocus")};
}

// The current row of a Position recordset. A value that is no number of its field's type (a
// text, a blob, an infinite or too large coordinate written by another program) fails the read
// with where it stands, so the position is never used as if it held 0 or infinity.
std::pair<short, PositionRecord> ReadPosition(const Recordset& rs, const PositionFields& f,
                                              short row, const std::string& path) {
  // field follows the field being read so the error can name it. where stays empty until PosOrder
  // is read, so a bad PosOrder has no grid row in its message.
  const char* field = "PosOrder";
  std::string where;
  try {
    auto single = [&](std::size_t index, const char* name) {
      field = name;
      return rs.FieldAt(index).Single();
    };
    auto integer = [&](std::size_t index, const char* name) {
      field = name;
      return rs.FieldAt(index).Short();
    };
    const short order = integer(f.order, "PosOrder");
    where = " of grid row " + NumText(order);
    PositionRecord r;
    r.X = single(f.x, "StageX");
    r.Y = single(f.y, "StageY");
    r.Z = single(f.z, "StageZ");
    r.W = single(f.w, "StageW");
    r.GrainNumber = integer(f.grain, "GrainNumber");
    r.AutoFocus = integer(f.focus, "AutoFocus");
    return {order, r};
  } catch (const db::DbError& e) {
    // Other engine errors pass on unchanged. A bad value gets its place appended, e.g. "... in
    // StageY of grid row 3 of position sample row 12 in <path>", with the original code kept.
    if (!e.NotANumber()) throw;
    throw db::DbError(std::string(e.what()) + " in " + field + where + " of position sample row " +
                          NumText(row) + " in " + path,
                      e.Code);
  }
}

// The number as written for export: shortest text at single precision, "." as the point.
std::string Plain(float v) {
  return NumTextGeneral(v);
}

}  // namespace

std::string PositionListModel::GridText(int row, int column) const {
  // Row 0 (the header) and rows past the end give empty text.
  if (row < 1 || row > GridRows()) return "";
  const auto& [order, r] = Positions[static_cast<std::size_t>(row - 1)];
  switch (column) {
    case 0:
      return NumText(order);
    case 1:
      return MiscAutoFormatM(r.X);
    case 2:
      return MiscAutoFormatM(r.Y);
    case 3:
      return MiscAutoFormatM(r.Z);
    case 4:
      return NumText(r.W);
    case 5:
      return NumText(r.GrainNumber);
    case 6:
      return NumText(r.AutoFocus);
    default:
      return "";
  }
}

std::string PositionListText(short type, short number, short fiducialSet, const std::string& name) {
  // Types outside 1..3, including 0, get no prefix. Type 2, number 7, set 1 and name "Basalt" give
  // "Un", the number right-aligned in four places, then " Fid 1 Basalt".
  static const char* const prefixes[4] = {"", "St", "Un", "Wa"};
  std::string prefix = type >= 1 && type <= 3 ? prefixes[type] : "";
  return prefix + " " + RightAlign(NumText(number), 4) + " Fid " + std::to_string(fiducialSet) +
         " " + name;
}

short PositionGetLastType() {
  return ProcedureValue<short>(
      "PositionGetLastType", 0,
      [&] {
        auto database = Database::Open(PositionDatabasePath(), true);
        // The sample with the highest nonzero RowOrder gives the type; an empty table gives 0,
        // which later means all types.
        Recordset rs = database->OpenSnapshot(
            "SELECT Sample.Types from Sample WHERE RowOrder <> 0 ORDER BY RowOrder DESC");
        return rs.AtEnd() ? short{0} : rs.Field("Types").Short();
      },
      PositionDatabaseError);
}

bool PositionLoad(PositionListModel& model) {
  return Procedure("PositionLoad", [&] {
    if (!PrepareFile()) return;
    model.Positions.clear();
    model.GridRow = 0;
    short type = PositionGetLastType();
    // PositionGetLastType returns a value, so its failure is seen only through ErrorFlag.
    if (Run().ErrorFlag) return;
    if (!PositionUpdateOption(type, model)) return;
    model.StageEnabled = Ini().StageBitMapCount > 0;
  });
}

bool PositionUpdateOption(short type, PositionListModel& model) {
  return Procedure("PositionUpdateOption", [&] {
    ClearLabels(model);
    // Types outside 1..3 become 0, which the list and count queries treat as every nonzero type.
    model.Type = type >= 1 && type <= 3 ? type : short{0};
    // The option's click handler runs even when it was selected already.
    if (!PositionLoadType(model.Type, model)) return;
    (void)PositionLoadNumberofPositions(model.Type, model);  // its failure is this one's
  });
}

bool PositionLoadType(short type, PositionListModel& model) {
  return Procedure("PositionLoadType", [&] {
    ClearLabels(model);
    model.Type = type;
    if (!PrepareFile()) return;
    if (!PositionLoadList(type, model)) return;
    // Selects the last entry of the sorted list and shows that sample. With no samples, the grid
    // is emptied so no old position can be sent to Go.
    if (!model.List.empty()) {
      model.ListIndex = static_cast<int>(model.List.size()) - 1;
      if (!PositionGetSampleData(SelectedRow(model), model)) return;
    } else {
      model.Positions.clear();
      model.GridRow = 0;
    }
    // Only unknowns and wavescans may be reordered, the same two types PositionChangeOrder2
    // accepts.
    model.SpinEnabled = type == 2 || type == 3;
  });
}

bool PositionLoadList(short type, PositionListModel& model) {
  return Procedure(
      "PositionLoadList",
      [&] {
        auto database = Database::Open(PositionDatabasePath(), true);
        std::string sql =
            type <= 0 ? "SELECT Sample.* FROM Sample WHERE Sample.Types <> 0 ORDER BY "
                        "Sample.RowOrder"
                      : "SELECT Sample.* FROM Sample WHERE Sample.Types = " + NumText(type) +
                            " ORDER BY Sample.RowOrder";
        Recordset rs = database->OpenSnapshot(sql);
        model.List.clear();
        // ListIndex is reset because the old index means nothing in the refilled list.
        model.ListIndex = -1;
        for (rs.MoveFirst(); !rs.AtEnd(); rs.MoveNext()) {
          model.List.push_back(
              {PositionListText(rs.Field("Types").Short(), rs.Field("Numbers").Short(),
                                rs.Field("FiducialSets").Short(), Trim(rs.Field("Names").Text())),
               rs.Field("RowOrder").Short()});
        }
        // The list keeps its entries in the alphabetical order of their texts.
        std::stable_sort(model.List.begin(), model.List.end(),
                         [](const PositionListEntry& a, const PositionListEntry& b) {
                           return ToUpper(a.Text) < ToUpper(b.Text);
                         });
      },
      PositionDatabaseError);
}

bool PositionLoadNumberofPositions(short type, PositionListModel& model) {
  return Procedure(
      "PositionLoadNumberofPositions",
      [&] {
        auto database = Database::Open(PositionDatabasePath(), true);
        // Counts the positions of every sample of the type by joining Position to Sample through
        // PosToRow.
        Recordset rs =
            database->OpenSnapshot("SELECT Position.* FROM Position, Sample WHERE " +
                                   (type <= 0 ? std::string("Sample.Types > 0 AND ")
                                              : "Sample.Types = " + NumText(type) + " AND ") +
                                   "Position.PosToRow = Sample.RowOrder");
        if (rs.AtEnd()) {
          model.NumberOfPositions = NumText(0);
        } else {
          rs.MoveLast();
          model.NumberOfPositions = NumText(static_cast<int>(rs.RecordCount()));
        }
      },
      PositionDatabaseError);
}

bool PositionGetSampleData(short row, PositionListModel& model) {
  return Procedure("PositionGetSampleData", [&] {
    // If the sample cannot be read, the labels stay cleared and the grid keeps what it held.
    if (!PositionGetSample(row, model.Sample)) return;
    const PositionSample& s = model.Sample;
    model.Conditions = "KiloVolts = " + NumText(s.KiloVolts) +
                       "     Beam Current = " + NumText(s.BeamCurrent) +
                       "     Beam Size = " + NumText(s.BeamSize);
    if (s.ColumnConditionMethod > 0)
      model.Conditions += "\r\nColumn Condition String = " + s.ColumnConditionString;
    model.Setups = "Sample Setup Number = " + NumText(s.SetupNumber);
    // A sample with no file setup name shows NONE; otherwise the name is followed by its number in
    // brackets.
    model.FileSetups = s.FileSetupName.empty() ? " File Setup = NONE"
                                               : "File Setup = " + s.FileSetupName + " (" +
                                                     std::to_string(s.FileSetupNumber) + ")";
    if (s.MultipleSetupCount == 0) {
      model.MultipleSetups = " Multiple Setups = NONE";
    } else {
      model.MultipleSetups = "Multiple Setups = ";
      // Setup numbers 4 and 9 give "Multiple Setups = 4, 9".
      for (std::size_t i = 0; i < s.MultipleSetupNumbers.size(); ++i)
        model.MultipleSetups += (i ? ", " : "") + NumText(s.MultipleSetupNumbers[i]);
    }

    // The path is taken once so the query and any report name the same file.
    const std::string path = PositionDatabasePath();
    try {
      auto database = Database::Open(path, true);
      Recordset rs = database->OpenSnapshot("SELECT Position.* from Position WHERE PosToRow = " +
                                            NumText(row) + " ORDER by PosOrder");
      model.Positions.clear();
      // RecordCount is used only as a capacity hint; the loop decides how many positions are kept.
      model.Positions.reserve(static_cast<std::size_t>(rs.RecordCount()));
      const PositionFields fields = FieldsOf(rs);
      for (rs.MoveFirst(); !rs.AtEnd(); rs.MoveNext())
        model.Positions.push_back(ReadPosition(rs, fields, row, path));
      // The first position becomes the current grid row, or none when the sample has no positions.
      model.GridRow = model.Positions.empty() ? 0 : 1;
    } catch (const std::exception& e) {
      // No position of a sample read only in part stays in the grid for Go.
      model.Positions.clear();
      model.GridRow = 0;
      PositionReportError("PositionGetSampleData", e, path);
      return;
    }
    // SampleRow and the beam center labels change only after every position has been read.
    model.SampleRow = NumText(row);
    for (int i = 0; i < 4; ++i) model.BeamCenter[i] = NumText(s.BeamCenter[i]);
  });
}

bool PositionGetPosition(short row, short posOrder, PositionRecord& record) {
  const std::string path = PositionDatabasePath();
  return Procedure(
      "PositionGetPosition",
      [&] {
        auto database = Database::Open(path, true);
        Recordset sample = database->OpenTable("Sample", "RowOrder");
        // The sample is sought first so a missing sample gets its own warning rather than the "no
        // position data" one.
        sample.Seek(row);
        if (sample.NoMatch()) {
          PositionWarn("Position sample row " + NumText(row) + " was not found in " + path,
                       "PositionGetPosition");
          return;
        }
        Recordset rs = database->OpenSnapshot(
            "SELECT Position.* FROM Position WHERE Position.PosToRow = " + NumText(row) + " " +
            (posOrder != 0 ? "AND Position.PosOrder = " + NumText(posOrder)
                           : std::string("AND Position.PosOrder <> 0")));
        if (rs.AtEnd()) {
          PositionWarn("No position data was found for grid row " + NumText(posOrder) +
                           " of position sample row " + NumText(row) + " in " + path,
                       "PositionGetPosition");
          return;
        }
        // Only a positive posOrder is checked for duplicates.
        if (posOrder > 0 && rs.RecordCount() > 1) {
          PositionWarn("Duplicate positions for position sample row " + NumText(row) +
                           " for grid row " + NumText(posOrder) + " in " + path,
                       "PositionGetPosition");
          return;
        }
        rs.MoveFirst();
        record = ReadPosition(rs, FieldsOf(rs), row, path).second;
      },
      PositionDatabaseError);
}

bool PositionGotoPosition(short row, PositionListModel& model) {
  return Procedure("PositionGotoPosition", [&] {
    if (model.Positions.empty()) return;
    // An out-of-range GridRow falls back to the first row; the test above ensures there is one.
    if (model.GridRow < 1 || model.GridRow > model.GridRows()) model.GridRow = 1;
    // Only the PosOrder is taken from the grid; the coordinates are read again from the database
    // before the move.
    auto posOrder = static_cast<short>(IntFromText(model.GridText(model.GridRow, 0)));
    if (!PositionGetPosition(row, posOrder, model.Record)) return;
    HandStageTo({0.0f, model.Record.X, model.Record.Y, model.Record.Z, model.Record.W});
  });
}

bool PositionGotoPosition2(PositionListModel& model) {
  return Procedure("PositionGotoPosition2", [&] {
    if (model.Positions.empty()) return;
    if (model.GridRow < 1 || model.GridRow > model.GridRows()) model.GridRow = 1;
    std::array<float, 5> targets{};
    // Unlike PositionGotoPosition, the targets are the grid's column 1..4 texts parsed back, with
    // no database read.
    for (int i = 1; i <= 4; ++i)
      targets[static_cast<std::size_t>(i)] =
          static_cast<float>(NumFromText(model.GridText(model.GridRow, i)));
    HandStageTo(targets);
  });
}

bool PositionUpdate(PositionListModel& model) {
  return Procedure("PositionUpdate", [&] {
    if (!HasSelection(model)) return;
    // PositionGetSampleData resets GridRow, so the selection and row are saved and restored. The
    // row is clamped to the new count, e.g. 7 with 5 positions becomes 5, and with none it becomes
    // 1.
    int listIndex = model.ListIndex;
    int gridRow = model.GridRow;
    if (!PositionGetSampleData(SelectedRow(model), model)) return;
    model.ListIndex = listIndex;
    model.GridRow = std::clamp(gridRow, 1, std::max(1, model.GridRows()));
    Notify(model);
    // The window is told of the new data and events run before the question box, so the operator
    // sees current values.
    Ui().DoEvents();
    (void)PositionUpdatePositions(model);  // its failure is this procedure's
  });
}

bool PositionUpdatePositions(PositionListModel& model) {
  const char* title = "PositionUpdatePositions";
  return Procedure(title, [&] {
    if (Ui().MsgBox("Are you sure that you want to update digitized position sample " +
                        model.Sample.Name + "?",
                    MB_YESNO | MB_QUESTION, title) == IDNO)
      return;
    if (model.Positions.empty()) return PositionWarn("Position sample has no position data", title);

    const auto& ini = Ini();
    const short motors[4] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
    float current[4] = {};
    // Reads at most NumberOfStageMotors axes, up to four; the current value of each is taken from
    // the motor table after the read.
    for (int i = 0; i < 4 && i < ini.NumberOfStageMotors; ++i) {
      float position = 0.0f;
      if (!RealTimeGetMotorPosition(motors[i], position)) return;
      current[i] = Tables().MotorTable[static_cast<std::size_t>(motors[i])].MotorPosition;
    }
    if (model.GridRow < 1 || model.GridRow > model.GridRows())
      return PositionWarn("Grid row value could not be set properly (this error should not occur)",
                          title);
    float d[4];
    // Each offset is the current stage value minus the shown grid value. With X at 10.5 and the
    // row showing 10.0, 0.5 is added to every X of the sample.
    for (int i = 0; i < 4; ++i) {
      const std::string cell = model.GridText(model.GridRow, i + 1);
      if (Trim(cell).empty())
        return PositionWarn("Position text in grid is blank (this error should not occur)", title);
      d[i] = current[i] - static_cast<float>(NumFromText(cell));
    }

    // Without a list selection, the row of the sample on show is used.
    const short r = HasSelection(model) ? SelectedRow(model) : model.Sample.Row;
    const std::string path = PositionDatabasePath();
    std::unique_ptr<Database> database = OpenForWriting(title, path);
    if (!database) return;
    // All twelve updates share one transaction and apply the same offsets to positions, digitized
    // points and the beam center, so they stay placed relative to each other.
    if (!WithTransaction(title, path, [&] {
          static const char* const axes = "XYZW";
          for (int i = 0; i < 4; ++i)
            database->Execute(std::string("UPDATE Position SET Position.Stage") + axes[i] +
                              " = Position.Stage" + axes[i] + " + " + NumText(d[i]) +
                              " WHERE Position.PosToRow = " + NumText(r));
          for (int i = 0; i < 4; ++i)
            database->Execute(std::string("UPDATE Digitize SET Digitize.Stage") + axes[i] +
                              " = Digitize.Stage" + axes[i] + " + " + NumText(d[i]) +
                              " WHERE Digitize.DigitizeToRow = " + NumText(r));
          for (int i = 0; i < 4; ++i)
            database->Execute(std::string("UPDATE Sample SET Sample.BeamCenter") + axes[i] +
                              " = Sample.BeamCenter" + axes[i] + " + " + NumText(d[i]) +
                              " WHERE Sample.RowOrder = " + NumText(r));
        }))
      return;
    // The file is closed before PositionGetSampleData reopens it to show the shifted values.
    database->Close();
    int gridRow = model.GridRow;
    if (!PositionGetSampleData(r, model)) return;
    model.GridRow = std::clamp(gridRow, 1, std::max(1, model.GridRows()));
  });
}

bool PositionChangeOrder2(short rowOne, short rowTwo) {
  const char* title = "PositionChangeOrder2";
  return Procedure(title, [&] {
    const std::string path = PositionDatabasePath();
    std::unique_ptr<Database> database = OpenForWriting(title, path);
    if (!database) return;
    if (!WithTransaction(title, path, [&] {
          // A refusal leaves ErrorFlag set, so the transaction is rolled back.
          auto refuse = [&](const std::string& text) { PositionWarn(text, title); };
          // Two recordsets on the same index let both rows stay positioned for the swap.
          Recordset one = database->OpenTable("Sample", "RowOrder");
          Recordset two = database->OpenTable("Sample", "RowOrder");
          one.Seek(rowOne);
          if (one.NoMatch()) return refuse("Position sample one " + NumText(rowOne) + " not found");
          two.Seek(rowTwo);
          if (two.NoMatch()) return refuse("Position sample two " + NumText(rowTwo) + " not found");
          short typeOne = one.Field("Types").Short(), typeTwo = two.Field("Types").Short();
          if ((typeOne != 2 && typeOne != 3) || (typeTwo != 2 && typeTwo != 3))
            return refuse("Samples must be unknowns or wavescans");
          if (typeOne != typeTwo) return refuse("Both samples must be the same type");
          short numberOne = one.Field("Numbers").Short(), numberTwo = two.Field("Numbers").Short();
          // Only the Numbers are exchanged, e.g. 3 and 4; RowOrder stays, so each sample keeps its
          // positions, and the list text and sort order change.
          one.Edit();
          one.SetField("Numbers", numberTwo);
          one.Update();
          two.Edit();
          two.SetField("Numbers", numberOne);
          two.Update();
        }))
      return;
    database->Close();
  });
}

bool PositionChangeOrder(int direction, PositionListModel& model) {
  return Procedure("PositionChangeOrder", [&] {
    if (model.Type != 2 && model.Type != 3) return;
    if (!HasSelection(model)) return;
    int index = model.ListIndex;
    // A negative direction moves up one entry; any other value moves down one.
    int other = index + (direction < 0 ? -1 : 1);
    // The first entry cannot move up and the last cannot move down; nothing is changed then.
    if (other < 0 || other >= static_cast<int>(model.List.size())) return;
    if (!PositionChangeOrder2(model.List[static_cast<std::size_t>(index)].Row,
                              model.List[static_cast<std::size_t>(other)].Row))
      return;
    if (!PositionLoadType(model.Type, model)) return;
    // After the refill, the entry at the neighbouring index is selected and shown, provided the
    // list is still that long.
    if (other < static_cast<int>(model.List.size())) {
      model.ListIndex = other;
      (void)PositionGetSampleData(SelectedRow(model), model);  // its failure is this one's
    }
  });
}

bool PositionRefreshAfterEdit(int listIndex, short row, PositionListModel& model) {
  return Procedure("PositionRefreshAfterEdit", [&] {
    const int gridRow = model.GridRow;
    if (!PositionLoadType(model.Type, model)) return;
    // The edited sample stays selected, found by its row: a new name may sort it elsewhere.
    if (listIndex >= 0 && listIndex < static_cast<int>(model.List.size()))
      model.ListIndex = listIndex;
    // A match on the row overrides the saved index, which is kept only when the row is no longer
    // listed.
    for (std::size_t i = 0; i < model.List.size(); ++i)
      if (model.List[i].Row == row) model.ListIndex = static_cast<int>(i);
    if (!PositionGetSampleData(row, model)) return;
    // An edit changes the sample's data, not its positions: the grid row stays too.
    if (gridRow >= 1 && gridRow <= model.GridRows()) model.GridRow = gridRow;
  });
}

std::string PositionExportText(const PositionListModel& model, bool csv) {
  // Tab separates the clipboard text and comma the file text; every line ends with CR LF.
  const char sep = csv ? ',' : '\t';
  std::string text;
  if (csv) text = "PosOrder,StageX,StageY,StageZ,StageW,GrainNumber,AutoFocus\r\n";
  for (const auto& [order, r] : model.Positions) {
    // Integers go through std::to_string and coordinates through Plain, giving lines like
    // "3,10.5,-2.25,0,0,1,0".
    text += std::to_string(order) + sep + Plain(r.X) + sep + Plain(r.Y) + sep + Plain(r.Z) + sep +
            Plain(r.W) + sep + std::to_string(r.GrainNumber) + sep + std::to_string(r.AutoFocus) +
            "\r\n";
  }
  return text;
}

bool PositionExportFile(const PositionListModel& model, const std::string& path) {
  return Procedure("PositionExportFile",
                   [&] { WriteFileWhole(path, PositionExportText(model, true)); });
}

}  // namespace tavrin
