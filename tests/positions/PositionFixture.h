#pragma once
// A copy of the demo program directory with its position database, the demo instrument loaded,
// and small helpers that make and read position databases with the sqlite3 library directly,
// as another program of the suite would.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {

// A connection of "another program", closed at the end of the scope.
class RawDb {
 public:
  explicit RawDb(const std::string& path, bool create = false);
  ~RawDb();
  void Exec(const std::string& sql);
  // The first column of every row, as text ("" for null).
  std::vector<std::string> Column(const std::string& sql);
  std::string One(const std::string& sql);
  double Real(const std::string& sql);
  sqlite3* handle = nullptr;
};

class PositionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string DbPath() const { return dir.File("POSITION.MDB"); }
  std::string Bytes(const std::string& path) const;
  // A position database as a program of the given version made it: the tables and fields that
  // version had, a File row of the given type, and one sample (row 1) with one position.
  void MakeFileAtVersion(const std::string& path, double version,
                         const std::string& type = "POSITION");
  // Stage position the interface reports from now on (stage axes X, Y, Z).
  void PlaceStage(float x, float y, float z);
  ScriptedUi ui;
  TempProgramDir dir;
};

}  // namespace tavrin::test
