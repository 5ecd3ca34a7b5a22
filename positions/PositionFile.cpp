/*
 * Defines the position database's tables and carries out its file work: building a new file,
 * checking a file's type word and version, upgrading an older file in place, and reading or
 * writing one sample row with its multiple setups. PositionTables and FileTable give the layout
 * used both when a file is created and when it is upgraded. Operations that open a file show a
 * busy pointer through BusyPointer. Writes run inside WithTransaction, wrapped by Restoring so the
 * pointer is normal again before a failure is reported. Problems end in PositionWarn, which raises
 * Run().ErrorFlag, or in PositionReportError, and stored texts are cut to their field widths by
 * Cut.
 */
#include "positions/PositionFile.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "positions/Transaction.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin {

using db::Database;
using db::FieldDef;
using db::FieldType;
using db::Recordset;

namespace {

constexpr FieldType I = FieldType::Integer;
constexpr FieldType S = FieldType::Single;
FieldDef Text(const char* name, int size) {
  return FieldDef{name, FieldType::Text, size};
}

// Restores the normal pointer on every way out.
struct BusyPointer {
  // Restore shows the normal pointer early, before a message box; the destructor sets it again on
  // the way out.
  BusyPointer() { Ui().SetBusyPointer(true); }
  ~BusyPointer() { Ui().SetBusyPointer(false); }
  void Restore() { Ui().SetBusyPointer(false); }
};

// A transaction's body that puts the normal pointer back before its failure is shown.
template <class Body>
auto Restoring(BusyPointer& busy, Body body) {
  // busy is captured by reference, so the BusyPointer must outlive the call; the exception is
  // rethrown unchanged after the pointer is restored.
  return [&busy, body = std::move(body)] {
    try {
      body();
    } catch (...) {
      busy.Restore();
      throw;
    }
  };
}

// Texts are cut by characters, never inside one: a lone piece of a character makes the row
// unreadable to the suite's other programs. A character left incomplete at the end of the text
// given (a configuration text cut by bytes before it came here) goes too.
std::string Cut(const std::string& text, std::size_t n) {
  std::string cut = db::FitText(text, n);
  // lead steps back over trailing continuation bytes (10xxxxxx); the byte before them is the
  // character's first byte, whose high bits give its length.
  std::size_t lead = cut.size();
  while (lead > 0 && (static_cast<unsigned char>(cut[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto c = static_cast<unsigned char>(cut[lead - 1]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // E.g. a text ending in E2 82, two bytes of a three-byte character: lead stops before 82, c is
    // E2, length 3 but only 2 bytes remain, so both go. An ending E2 82 AC keeps all three, and a
    // plain ASCII ending has length 1 and stays.
    if (length > 1 && cut.size() - (lead - 1) < length) cut.resize(lead - 1);
  }
  return cut;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Unlike the editor's check, any existing entry counts here, a directory included; an unreadable
  // path counts as absent.
  return std::filesystem::exists(path, ec);
}

}  // namespace

const std::vector<TableDef>& PositionTables() {
  // Built once on first use. The order matters: the upgrade takes the Multiple table's fields by
  // position, as entry 4.
  static const std::vector<TableDef> tables = {
      {"Sample",
       {{"RowOrder", I},
        {"Numbers", I},
        {"Types", I},
        {"FiducialSets", I},
        {"SetupNumbers", I},
        {"TakeOffs", S},
        {"KiloVolts", S},
        {"BeamCurrents", S},
        {"BeamSizes", S},
        Text("Names", 64),
        Text("Descriptions", 255),
        Text("FileSetupNames", 128),
        Text("ColumnConditionStrings", 64),
        {"Magnification", S},
        {"BeamCenterX", S},
        {"BeamCenterY", S},
        {"BeamCenterZ", S},
        {"BeamCenterW", S},
        {"FileSetupNumbers", I},
        {"ColumnConditionMethods", I}}},
      {"Position",
       {{"PosToRow", I},
        {"PosOrder", I},
        {"StageX", S},
        {"StageY", S},
        {"StageZ", S},
        {"StageW", S},
        {"GrainNumber", I},
        {"AutoFocus", I}}},
      {"Digitize",
       {{"DigitizeToRow", I},
        {"DigitizeOrder", I},
        {"StageX", S},
        {"StageY", S},
        {"StageZ", S},
        {"StageW", S}}},
      {"Fiducial",
       {{"FidSetNumber", I},
        {"FidPointNumber", I},
        {"FidXPosition", S},
        {"FidYPosition", S},
        {"FidZPosition", S},
        {"FidWPosition", S},
        Text("FidDescription", 64)}},
      {"Multiple", {{"MulToRow", I}, {"MulOrder", I}, {"MultipleSetupNumbers", I}}},
  };
  return tables;
}

const TableDef& FileTable() {
  // The File table holds one row naming the file's type word and the program version that wrote or
  // last upgraded it.
  static const TableDef table = {"File",
                                 {Text("Type", 8),
                                  {"Version", S},
                                  Text("Title", 64),
                                  Text("User", 64),
                                  Text("Description", 255),
                                  Text("Custom1", 64),
                                  Text("Custom2", 64),
                                  Text("Custom3", 64)}};
  return table;
}

const std::string& PositionDatabasePath() {
  auto& path = Paths().PositionDatabaseFile;
  // The default is written into the settings on first use, so later callers and the returned
  // reference see the same path.
  if (path.empty()) path = Paths().ProgramPath + "POSITION.MDB";
  return path;
}

void PositionWarn(const std::string& text, const std::string& title) {
  Ui().MsgBox(text, MB_EXCLAMATION, title);
  // The raised Run().ErrorFlag is what the callers in this code test to stop their next step.
  Run().ErrorFlag = true;
}

void PositionReportError(const std::string& procedure, const std::exception& e,
                         const std::string& path, const std::string& kind) {
  auto* error = dynamic_cast<const db::DbError*>(&e);
  // Only a DbError that marks a file as no database gets this message, naming the file and the
  // kind expected; every other error goes to the general report.
  if (error && error->NotADatabase()) {
    Ui().MsgBox(path + " is not a " + kind + " database this version can open: " + e.what() +
                    ". The file is left as it is.",
                MB_CRITICAL, procedure);
    Run().ErrorFlag = true;
    return;
  }
  ReportRuntimeError(procedure, e);
}

void PositionDatabaseError(const std::string& procedure, const std::exception& e) {
  PositionReportError(procedure, e, PositionDatabasePath());
}

void FileInfoGetMDBFileName(int typeCode, std::string& fileName) {
  // Only type code 5 with a blank name gets a default; any other name or code is left as given.
  if (typeCode == 5 && Trim(fileName).empty()) fileName = Paths().ProgramPath + "POSITION.MDB";
}

bool FileInfoMakeNewTable(int typeCode, std::string& fileName) {
  return Procedure("FileInfoMakeNewTable", [&] {
    // The exception is handled inside, after the pointer is restored, so it never reaches
    // Procedure.
    BusyPointer busy;
    try {
      if (Trim(fileName).empty()) FileInfoGetMDBFileName(typeCode, fileName);
      auto database = Database::Open(fileName, false);
      database->CreateTable("File", FileTable().Fields);
      Recordset rs = database->OpenTable("File");
      rs.AddNew();
      // Type code 5 marks a position file, any other code a run file.
      rs.SetField("Type", Cut(typeCode == 5 ? "POSITION" : "PROBE", 8));
      rs.SetField("Version", ProgramVersion);
      const auto& ini = Ini();
      rs.SetField("Title", Cut(ini.Title, 64));
      rs.SetField("User", Cut(ini.UserName, 64));
      rs.SetField("Description", Cut(ini.Description, 255));
      rs.SetField("Custom1", Cut(ini.CustomText1, 64));
      rs.SetField("Custom2", Cut(ini.CustomText2, 64));
      rs.SetField("Custom3", Cut(ini.CustomText3, 64));
      rs.Update();
      database->Close();
    } catch (const std::exception& e) {
      busy.Restore();
      PositionReportError("FileInfoMakeNewTable", e, fileName);
    }
  });
}

namespace {

// The new file is built beside the real one and renamed into place once it is whole, so a
// program killed while creating leaves no file or a complete one, never one it would refuse.
std::string NewFileBeside(const std::string& path) {
  const std::filesystem::path target(path);
  // E.g. dir/POSITION.MDB gives dir/.POSITION.MDB.new.
  return (target.parent_path() / ("." + target.filename().string() + ".new")).string();
}

// What a creation killed half-way left behind; its journal must go with it, or the engine would
// roll the next new file back with it.
void RemoveNewFile(const std::string& temp) {
  // The error_code overloads make a missing file no error; the journal goes first.
  std::error_code ec;
  std::filesystem::remove(temp + "-journal", ec);
  std::filesystem::remove(temp, ec);
}

}  // namespace

bool PositionOpenNewFile() {
  const char* title = "PositionOpenNewFile";
  const std::string path = PositionDatabasePath();
  return Procedure(title, [&] {
    // An existing file is removed before the new one is built, so a failed creation leaves none; a
    // first creation is announced instead.
    if (FileExists(path))
      std::filesystem::remove(path);
    else
      Ui().MsgBox("Creating a new Position database: " + path, MB_INFORMATION, title);
    BusyPointer busy;
    const std::string temp = NewFileBeside(path);
    // Leftovers of a creation killed earlier are cleared before the new file is made.
    RemoveNewFile(temp);
    std::unique_ptr<Database> database;
    // Until it is renamed into place, the new file goes on every way out.
    struct Discard {
      std::unique_ptr<Database>& database;
      const std::string& temp;
      // The database is released before its files are removed. After a successful rename the
      // temporary name no longer exists and the removal finds nothing.
      ~Discard() {
        database.reset();
        RemoveNewFile(temp);
      }
    } discard{database, temp};
    database = Database::Create(temp);
    // The tables are created in one transaction; if it fails, the return leaves Discard to delete
    // the file.
    if (!WithTransaction(title, path, Restoring(busy, [&] {
                           for (const auto& table : PositionTables()) {
                             database->CreateTable(table.Name, table.Fields);
                             // Only Sample gets an index, on RowOrder, which PositionEditSample
                             // seeks by.
                             if (table.Name == "Sample")
                               database->CreatePrimaryIndex("Sample Rows", "Sample", "RowOrder");
                           }
                         })))
      return;
    // A copy, since FileInfoMakeNewTable may rewrite a blank name; temp is never blank.
    std::string name = temp;
    // The File row is written through its own open of the file; its failure is already reported
    // when this returns.
    if (!FileInfoMakeNewTable(5, name)) return;
    database->Close();
    database.reset();
    // A journal left by the file this one replaces would be played back into it.
    std::filesystem::remove(path + "-journal");
    std::filesystem::rename(temp, path);
  });
}

float FileInfoGetVersion(const std::string& fileName, const std::string& typeWord) {
  // A blank name or a failure returns 0, and so does a version that is no number. Otherwise the
  // version read is returned even when a warning was given for a wrong type, a newer version or a
  // pre-4 non-PROBE file.
  return ProcedureValue<float>("FileInfoGetVersion", 0.0f, [&] {
    if (Trim(fileName).empty()) {
      PositionWarn("Database file name is blank", "FileInfoGetVersion");
      return 0.0f;
    }
    BusyPointer busy;
    try {
      float version = 0.0f;
      bool number = false;
      std::string type;
      {
        auto database = Database::Open(fileName, true);
        Recordset rs = database->OpenTable("File");
        // An empty File table is raised as a DbError so it goes through the same report below.
        if (rs.AtEnd()) throw db::DbError("The File table of " + fileName + " has no row", 1);
        type = Trim(rs.Field("Type").Text());
        // Null, a text, a blob or a value beyond single precision is no version at all (the
        // engine stores NaN as null), not an old one.
        const db::Value& stored = rs.Field("Version");
        number = stored.IsNumber() &&
                 std::fabs(stored.Real()) <= static_cast<double>(std::numeric_limits<float>::max());
        if (number) version = stored.Single();
      }
      busy.Restore();
      if (type != typeWord) {
        PositionWarn("File " + fileName + " is not a " + typeWord + " database",
                     "FileInfoGetVersion");
      } else if (!number) {
        PositionWarn("The database file version number of " + fileName +
                         " is not a number. The file is left as it is.",
                     "FileInfoGetVersion");
        version = 0.0f;
      } else if (version > ProgramVersion) {
        PositionWarn("The database file version number (v. " + NumText(version) +
                         ") is newer than the program version number (v. " +
                         NumText(ProgramVersion) + "). Please upgrade the program files to v. " +
                         NumText(version) + " or higher and try again.",
                     "FileInfoGetVersion");
      } else if (version < 4.0f && typeWord != "PROBE") {
        PositionWarn(
            "The database file version number (v. " + NumText(version) + ") indicates that " +
                fileName +
                " is a 16 bit database. Please convert the database file to the new 32 bit "
                "database format by using the appropriate Import feature.",
            "FileInfoGetVersion");
      }
      return version;
    } catch (const std::exception& e) {
      busy.Restore();
      PositionReportError("FileInfoGetVersion", e, fileName,
                          typeWord == "POSITION" ? "position" : "run");
      return 0.0f;
    }
  });
}

bool PositionUpdateMDBFile() {
  const char* title = "PositionUpdateMDBFile";
  const std::string path = PositionDatabasePath();
  return Procedure(title, [&] {
    // A missing file is no failure; any warning from the version check stops the upgrade.
    if (!FileExists(path)) return;
    const float v = FileInfoGetVersion(path, "POSITION");
    if (Run().ErrorFlag) return;

    BusyPointer busy;
    auto database = Database::Open(path, false);
    (void)WithTransaction(
        title, path, Restoring(busy, [&] {
          const auto& ini = Ini();
          const auto& motors = Tables().MotorTable;
          // A center is the motor table's position for the motor assigned to the axis, or 0 when
          // the stage has fewer motors than the axis number; e.g. with two motors, Z and W start
          // at 0.
          auto stage = [&](short axis, short motor) {
            return ini.NumberOfStageMotors >= axis
                       ? motors[static_cast<std::size_t>(motor)].MotorPosition
                       : 0.0f;
          };
          // Each step: fields added to Sample, then the values written into every existing row.
          struct Step {
            bool applies;
            std::vector<FieldDef> fields;
            std::vector<std::pair<std::string, db::Value>> values;
          };
          // Each step applies when the file is older than its threshold, and steps run in order;
          // e.g. a file at 4.80 skips the first and gets the other four, and one at 6.10 gets
          // none.
          std::vector<Step> steps = {
              {v < 4.75f,
               {{"Magnification", S},
                {"BeamCenterX", S},
                {"BeamCenterY", S},
                {"BeamCenterZ", S},
                {"BeamCenterW", S}},
               {{"Magnification", ini.Magnification},
                {"BeamCenterX", stage(1, ini.XMotor)},
                {"BeamCenterY", stage(2, ini.YMotor)},
                {"BeamCenterZ", stage(3, ini.ZMotor)},
                {"BeamCenterW", stage(4, ini.WMotor)}}},
              {v < 4.81f, {{"FileSetupNumbers", I}}, {{"FileSetupNumbers", 0}}},
              {v < 4.82f, {}, {}},
              {v <= 4.85f,
               {{"ColumnConditionMethods", I}, Text("ColumnConditionStrings", 64)},
               {{"ColumnConditionMethods", ini.ColumnConditionMethod},
                {"ColumnConditionStrings", Cut(ini.ColumnConditionString, 64)}}},
              {v <= 6.05f, {Text("Descriptions", 255)}, {{"Descriptions", ""}}},
          };
          bool changed = false;
          for (std::size_t i = 0; i < steps.size(); ++i) {
            if (!steps[i].applies) continue;
            changed = true;
            // Step 2 adds no Sample fields: it creates the Multiple table from PositionTables
            // entry 4.
            if (i == 2) {
              database->CreateTable("Multiple", PositionTables()[4].Fields);
              continue;
            }
            // The new fields are appended, then every existing row gets the step's values, so old
            // samples receive them too.
            for (const auto& field : steps[i].fields) database->AppendField("Sample", field);
            Recordset rs = database->OpenTable("Sample");
            for (rs.MoveFirst(); !rs.AtEnd(); rs.MoveNext()) {
              rs.Edit();
              for (const auto& [name, value] : steps[i].values) rs.SetField(name, value);
              rs.Update();
            }
          }
          // The version is stamped only when some step ran, so an up-to-date file is left
          // unwritten.
          if (changed) {
            Recordset file = database->OpenTable("File");
            file.MoveFirst();
            file.Edit();
            file.SetField("Version", ProgramVersion);
            file.Update();
          }
          database->Close();
        }));
  });
}

bool PositionGetSample(short row, PositionSample& sample) {
  const std::string path = PositionDatabasePath();
  return Procedure(
      "PositionGetSample",
      [&] {
        // The normal pointer is back before a failure is shown.
        BusyPointer busy;
        auto database = Database::Open(path, true);
        // The one row wanted, as a seek on RowOrder finds it, without reading the whole table.
        Recordset rs = database->OpenSnapshot(
            "SELECT Sample.* FROM Sample WHERE Sample.RowOrder = " + NumText(row) +
            " ORDER BY Sample.rowid LIMIT 1");
        rs.MoveFirst();
        if (rs.AtEnd()) {
          // The pointer is restored before the warning; a missing row is a warning, not an
          // exception.
          busy.Restore();
          PositionWarn("Position sample not found in " + path, "PositionGetSample");
          return;
        }
        PositionSample s;
        s.Row = row;
        // A number field that holds no number of its type is reported with where it stands.
        std::string field;
        auto integer = [&](const char* name) {
          // Each reader records the field it is about to read, so an error can name it.
          field = name;
          return rs.Field(name).Short();
        };
        auto single = [&](const char* name) {
          field = name;
          return rs.Field(name).Single();
        };
        try {
          s.Type = integer("Types");
          s.Number = integer("Numbers");
          s.FiducialSet = integer("FiducialSets");
          s.SetupNumber = integer("SetupNumbers");
          s.FileSetupNumber = integer("FileSetupNumbers");
          s.ColumnConditionMethod = integer("ColumnConditionMethods");
          s.TakeOff = single("TakeOffs");
          s.KiloVolts = single("KiloVolts");
          s.BeamCurrent = single("BeamCurrents");
          s.BeamSize = single("BeamSizes");
          s.Magnification = single("Magnification");
          s.BeamCenter[0] = single("BeamCenterX");
          s.BeamCenter[1] = single("BeamCenterY");
          s.BeamCenter[2] = single("BeamCenterZ");
          s.BeamCenter[3] = single("BeamCenterW");
        } catch (const db::DbError& e) {
          // Only an error for a value that is no number is rewritten with field, row and file; any
          // other passes unchanged.
          if (!e.NotANumber()) throw;
          throw db::DbError(std::string(e.what()) + " in " + field + " of position sample row " +
                                NumText(row) + " in " + path,
                            e.Code);
        }
        s.Name = Trim(rs.Field("Names").Text());
        s.Description = Trim(rs.Field("Descriptions").Text());
        s.FileSetupName = Trim(rs.Field("FileSetupNames").Text());
        s.ColumnConditionString = Trim(rs.Field("ColumnConditionStrings").Text());

        Recordset mul = database->OpenSnapshot(
            "SELECT Multiple.* FROM Multiple WHERE Multiple.MulToRow = " + NumText(row) +
            " ORDER BY Multiple.MulOrder ASC");
        // Multiple setups come in MulOrder order, and the count is taken from the rows found, not
        // stored.
        for (mul.MoveFirst(); !mul.AtEnd(); mul.MoveNext())
          s.MultipleSetupNumbers.push_back(mul.Field("MultipleSetupNumbers").Short());
        s.MultipleSetupCount = static_cast<short>(s.MultipleSetupNumbers.size());
        // The caller's sample is replaced only after the whole row was read, so any failure leaves
        // it unchanged.
        sample = std::move(s);
      },
      PositionDatabaseError);
}

bool PositionEditSample(short row, const PositionSample& sample) {
  const char* title = "PositionEditSample";
  const std::string path = PositionDatabasePath();
  return Procedure(title, [&] {
    BusyPointer busy;
    std::unique_ptr<Database> database;
    try {
      // An open failure is reported here with the file named, after the pointer is restored.
      database = Database::Open(path, false);
    } catch (const std::exception& e) {
      busy.Restore();
      PositionReportError(title, e, path);
      return;
    }
    Recordset rs = database->OpenTable("Sample", "RowOrder");
    // The seek uses the RowOrder index made at creation.
    rs.Seek(row);
    if (rs.NoMatch()) {
      busy.Restore();
      PositionWarn("Position sample row " + NumText(sample.Row) + " was not found",
                   "PositionEditSample");
      return;
    }
    if (!WithTransaction(
            title, path, Restoring(busy, [&] {
              // RowOrder, Numbers and Types are not written, so the row's identity stays as
              // stored.
              rs.Edit();
              rs.SetField("Names", Cut(sample.Name, 64));
              rs.SetField("Descriptions", Cut(sample.Description, 255));
              rs.SetField("FiducialSets", sample.FiducialSet);
              rs.SetField("TakeOffs", sample.TakeOff);
              rs.SetField("KiloVolts", sample.KiloVolts);
              rs.SetField("BeamCurrents", sample.BeamCurrent);
              rs.SetField("BeamSizes", sample.BeamSize);
              rs.SetField("ColumnConditionMethods", sample.ColumnConditionMethod);
              rs.SetField("ColumnConditionStrings", Cut(sample.ColumnConditionString, 64));
              rs.SetField("SetupNumbers", sample.SetupNumber);
              rs.SetField("FileSetupNames", Cut(sample.FileSetupName, 128));
              rs.SetField("FileSetupNumbers", sample.FileSetupNumber);
              rs.SetField("Magnification", sample.Magnification);
              rs.SetField("BeamCenterX", sample.BeamCenter[0]);
              rs.SetField("BeamCenterY", sample.BeamCenter[1]);
              rs.SetField("BeamCenterZ", sample.BeamCenter[2]);
              rs.SetField("BeamCenterW", sample.BeamCenter[3]);
              rs.Update();

              // The row's multiple setups are replaced as a whole: all old rows go, then
              // MultipleSetupCount new ones are numbered from 1, padded with 0 when the list is
              // shorter; e.g. count 3 with {5, 8} gives (1,5), (2,8), (3,0).
              database->Execute("DELETE from Multiple WHERE Multiple.MulToRow = " + NumText(row));
              Recordset mul = database->OpenTable("Multiple");
              for (short i = 1; i <= sample.MultipleSetupCount; ++i) {
                mul.AddNew();
                mul.SetField("MulToRow", row);
                mul.SetField("MulOrder", i);
                mul.SetField("MultipleSetupNumbers",
                             static_cast<std::size_t>(i) <= sample.MultipleSetupNumbers.size()
                                 ? sample.MultipleSetupNumbers[static_cast<std::size_t>(i - 1)]
                                 : short{0});
                mul.Update();
              }
            })))
      return;
    // Closed only when the transaction succeeded; otherwise the database is released when it goes
    // out of scope.
    database->Close();
  });
}

}  // namespace tavrin
