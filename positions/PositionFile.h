#pragma once
// POSITION.MDB: where it lies, its creation and upgrade, the identification row every database
// of the suite carries, and reading and writing one sample.

#include <string>
#include <vector>

#include "positions/Db.h"

namespace tavrin {

// One Sample row and its Multiple rows.
struct PositionSample {
  short Row = 0;
  short Type = 0;
  short Number = 0;
  std::string Name;
  std::string Description;
  float TakeOff = 0.0f, KiloVolts = 0.0f, BeamCurrent = 0.0f, BeamSize = 0.0f;
  short FiducialSet = 0;
  short SetupNumber = 0;
  std::string FileSetupName;
  short FileSetupNumber = 0;
  float Magnification = 0.0f;
  float BeamCenter[4] = {};  // X, Y, Z, W
  short MultipleSetupCount = 0;
  std::vector<short> MultipleSetupNumbers;  // MultipleSetupCount entries, in MulOrder order
  short ColumnConditionMethod = 0;
  std::string ColumnConditionString;
};

// One stored position.
struct PositionRecord {
  float X = 0.0f, Y = 0.0f, Z = 0.0f, W = 0.0f;
  short GrainNumber = 0;
  short AutoFocus = 0;
};

// The tables of the current layout, each field in its order of creation.
struct TableDef {
  std::string Name;
  std::vector<db::FieldDef> Fields;
};
const std::vector<TableDef>& PositionTables();  // Sample, Position, Digitize, Fiducial, Multiple
const TableDef& FileTable();

// PositionDatabaseFile, set to ProgramPath + "POSITION.MDB" on first use.
const std::string& PositionDatabasePath();

[[nodiscard]] bool PositionOpenNewFile();
[[nodiscard]] bool PositionUpdateMDBFile();
// The file's version, 0 when it cannot be read; callers test ErrorFlag.
float FileInfoGetVersion(const std::string& fileName, const std::string& typeWord);
[[nodiscard]] bool FileInfoMakeNewTable(int typeCode, std::string& fileName);
void FileInfoGetMDBFileName(int typeCode, std::string& fileName);
[[nodiscard]] bool PositionGetSample(short row, PositionSample& sample);
[[nodiscard]] bool PositionEditSample(short row, const PositionSample& sample);

// Shows a warning (exclamation box) under a procedure's name and sets ErrorFlag.
void PositionWarn(const std::string& text, const std::string& title);

// Shows an engine error under a procedure's name (critical box) and sets ErrorFlag. A file that
// is not an SQLite database is named as such ("position" or "run" database).
void PositionReportError(const std::string& procedure, const std::exception& e,
                         const std::string& path, const std::string& kind = "position");
// The same for the position database, as a procedure's failure report.
void PositionDatabaseError(const std::string& procedure, const std::exception& e);

}  // namespace tavrin
