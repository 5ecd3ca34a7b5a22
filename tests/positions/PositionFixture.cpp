/*
 * Gives each position test a fresh program state on a copy of the demo program directory, plus a
 * bare sqlite3 connection for building and checking database files outside the program's own code.
 * SetUp resets the state, points the program at the temporary directory, then reads the settings
 * and the data tables, and stops the test if loading raised any message or the instrument lacks
 * three stage motors. MakeFileAtVersion builds a database whose tables match a given file version,
 * and PlaceStage starts the real-time interface with the stage at a chosen X, Y and Z.
 */
#include "PositionFixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/Init.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "shell/RunState.h"

namespace tavrin::test {

RawDb::RawDb(const std::string& path, bool create) {
  // Without create, a path that does not exist fails to open and the constructor throws with
  // sqlite's message.
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(handle));
}
RawDb::~RawDb() {
  sqlite3_close_v2(handle);
}
void RawDb::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The error text is copied before sqlite3_free releases it, a null error still yields "?", and
    // the failing statement is appended for the test output.
    std::string text = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(text + " in " + sql);
  }
}
std::vector<std::string> RawDb::Column(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(handle));
  std::vector<std::string> values;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto* t = sqlite3_column_text(st, 0);
    // A NULL value comes back as a null pointer and is stored as an empty string, so callers
    // cannot tell NULL from ''.
    values.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  sqlite3_finalize(st);
  return values;
}
std::string RawDb::One(const std::string& sql) {
  auto values = Column(sql);
  return values.empty() ? "<none>" : values[0];
}
double RawDb::Real(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(handle, sql.c_str(), -1, &st, nullptr);
  // With no row, -999.0 comes back, so an expectation on a missing row fails instead of matching
  // zero.
  double v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_double(st, 0) : -999.0;
  sqlite3_finalize(st);
  return v;
}

void PositionTest::SetUp() {
  // State left by an earlier test is cleared before the directory and the settings are loaded;
  // TearDown clears it again.
  ResetProgramState();
  dir.UseAsProgramDirectory();
  InitINI();
  InitData();
  // Any message raised while loading stops the test and shows the first one.
  ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines()[0];
  // PlaceStage writes the X, Y and Z motors, so the loaded instrument must have exactly three
  // stage motors.
  ASSERT_EQ(Ini().NumberOfStageMotors, 3);
}

void PositionTest::TearDown() {
  ResetProgramState();
}

std::string PositionTest::Bytes(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void PositionTest::MakeFileAtVersion(const std::string& path, double version,
                                     const std::string& type) {
  // The old file is removed first so the database starts with no tables; a missing file is not an
  // error here.
  std::remove(path.c_str());
  RawDb db(path, true);
  std::string sample =
      "RowOrder INTEGER, Numbers INTEGER, Types INTEGER, FiducialSets INTEGER, SetupNumbers "
      "INTEGER, TakeOffs REAL, KiloVolts REAL, BeamCurrents REAL, BeamSizes REAL, Names TEXT, "
      "FileSetupNames TEXT";
  // Each threshold adds that version's Sample fields: 4.81 gets the base fields, magnification,
  // the beam centre and FileSetupNumbers, but no column condition fields.
  if (version >= 4.75)
    sample +=
        ", Magnification REAL, BeamCenterX REAL, BeamCenterY REAL, "
        "BeamCenterZ REAL, BeamCenterW REAL";
  if (version >= 4.81) sample += ", FileSetupNumbers INTEGER";
  if (version > 4.85) sample += ", ColumnConditionMethods INTEGER, ColumnConditionStrings TEXT";
  if (version > 6.05) sample += ", Descriptions TEXT";
  db.Exec("CREATE TABLE Sample (" + sample + ")");
  db.Exec("CREATE UNIQUE INDEX \"Sample Rows\" ON Sample (RowOrder)");
  db.Exec(
      "CREATE TABLE Position (PosToRow INTEGER, PosOrder INTEGER, StageX REAL, StageY REAL, "
      "StageZ REAL, StageW REAL, GrainNumber INTEGER, AutoFocus INTEGER)");
  db.Exec(
      "CREATE TABLE Digitize (DigitizeToRow INTEGER, DigitizeOrder INTEGER, StageX REAL, "
      "StageY REAL, StageZ REAL, StageW REAL)");
  db.Exec(
      "CREATE TABLE Fiducial (FidSetNumber INTEGER, FidPointNumber INTEGER, FidXPosition "
      "REAL, FidYPosition REAL, FidZPosition REAL, FidWPosition REAL, FidDescription TEXT)");
  if (version >= 4.82)
    db.Exec(
        "CREATE TABLE Multiple (MulToRow INTEGER, MulOrder INTEGER, MultipleSetupNumbers "
        "INTEGER)");
  db.Exec(
      "CREATE TABLE File (Type TEXT, Version REAL, Title TEXT, User TEXT, Description TEXT, "
      "Custom1 TEXT, Custom2 TEXT, Custom3 TEXT)");
  std::ostringstream v;
  v.precision(9);
  // The version is written as the single-precision value, printed with nine digits, so 4.81 is
  // stored as 4.80999994.
  v << static_cast<double>(static_cast<float>(version));
  db.Exec("INSERT INTO File (Type, Version) VALUES ('" + type + "', " + v.str() + ")");
  // Fields not listed stay NULL, so the same insert fits every version this fixture makes.
  db.Exec(
      "INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, SetupNumbers, TakeOffs, "
      "KiloVolts, BeamCurrents, BeamSizes, Names) VALUES (1, 3, 2, 0, 1, 40, 15, 20, 0, "
      "'Old basalt')");
  db.Exec("INSERT INTO Position VALUES (1, 1, 20000, 30000, 500, 0, 0, 0)");
}

void PositionTest::PlaceStage(float x, float y, float z) {
  tavrin::Run().RealTimeMode = true;
  ASSERT_TRUE(RealTimeInitInterface());
  const auto& ini = Ini();
  const short motors[3] = {ini.XMotor, ini.YMotor, ini.ZMotor};
  const float at[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    // Each axis gets the value both in the motor table and as the demo's target.
    Tables().MotorTable[motors[i]].MotorPosition = at[i];
    Demo().DemoTarget[motors[i]] = at[i];
  }
}

}  // namespace tavrin::test
