// The position database file: creation, upgrade, identification checks, transactions, the
// engine's storage rules and what a damaged or foreign file gets.

#include <filesystem>
#include <fstream>
#include <functional>

#include "PositionFixture.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "positions/Db.h"
#include "positions/PositionFile.h"
#include "positions/Transaction.h"
#include "shell/RunState.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

std::vector<std::string> Fields(RawDb& db, const std::string& table) {
  std::vector<std::string> result;
  for (const auto& row :
       db.Column("SELECT name || ' ' || type FROM pragma_table_info('" + table + "') ORDER BY cid"))
    result.push_back(row);
  return result;
}

TEST_F(PositionTest, NewFileHasTheTablesFieldsIndexAndFileRow) {
  dir.Remove("POSITION.MDB");
  ASSERT_TRUE(PositionOpenNewFile()) << ui.MessageLines().back();
  // A new file gives exactly one message naming its path, and the busy state is cleared
  // afterwards.
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionOpenNewFile: Creating a new "
                                                        "Position database: " +
                                                        DbPath()});
  EXPECT_FALSE(ui.busy);

  RawDb db(DbPath());
  for (const auto& table : PositionTables()) {
    std::vector<std::string> expected;
    // Expected engine types follow the field kinds: Single as REAL, Text as TEXT, every other kind
    // as INTEGER.
    for (const auto& f : table.Fields)
      expected.push_back(f.Name + (f.Type == db::FieldType::Single ? " REAL"
                                   : f.Type == db::FieldType::Text ? " TEXT"
                                                                   : " INTEGER"));
    EXPECT_EQ(Fields(db, table.Name), expected) << table.Name;
  }
  // The unique index is named "Sample Rows" and covers only RowOrder.
  EXPECT_EQ(db.One("SELECT \"unique\" || ' ' || name FROM pragma_index_list('Sample')"),
            "1 Sample Rows");
  EXPECT_EQ(db.One("SELECT name FROM pragma_index_info('Sample Rows')"), "RowOrder");
  EXPECT_EQ(db.One("SELECT Type || '|' || Title || '|' || User FROM File"),
            "POSITION|" + Ini().Title + "|" + Ini().UserName);
  // Version is read as a double because a REAL column holds doubles; ProgramVersion is widened the
  // same way before comparing.
  EXPECT_EQ(db.Real("SELECT Version FROM File"), static_cast<double>(ProgramVersion));
  EXPECT_EQ(db.One("SELECT count(*) FROM File"), "1");
}

// A file version and, for each upgrade step, whether that step is expected to run on a file of
// that version.
struct UpgradeCase {
  double version;
  bool magnification, fileSetup, multiple, columnCondition, descriptions;
};

TEST_F(PositionTest, UpgradeAppliesExactlyTheStepsBelowEachThreshold) {
  // 4.70 gets every step. 4.81 loses the magnification and file-setup steps, 4.85 also the
  // multiple step, and 6.05 keeps only the descriptions step. 6.06 and 6.09 get none.
  const UpgradeCase cases[] = {
      {4.70, true, true, true, true, true},      {4.81, false, false, true, true, true},
      {4.85, false, false, false, true, true},   {6.05, false, false, false, false, true},
      {6.06, false, false, false, false, false}, {6.09, false, false, false, false, false},
  };
  // These are the values the steps write into row 1: magnification 250.0, BeamCenterX from the X
  // motor's place 12345.5, and the column condition '15 kV 20 nA' with method 1.
  Ini().Magnification = 250.0f;
  Ini().ColumnConditionMethod = 1;
  Ini().ColumnConditionString = "15 kV 20 nA";
  const short x = Ini().XMotor;
  Tables().MotorTable[x].MotorPosition = 12345.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ui.messages.clear();
    MakeFileAtVersion(DbPath(), c.version);
    std::string before = Bytes(DbPath());
    ASSERT_TRUE(PositionUpdateMDBFile()) << ui.MessageLines().back();
    EXPECT_TRUE(ui.messages.empty());
    // When no step applies the file must not even be rewritten, so its bytes stay equal.
    const bool any =
        c.magnification || c.fileSetup || c.multiple || c.columnCondition || c.descriptions;
    if (!any) {
      EXPECT_EQ(Bytes(DbPath()), before);
      continue;
    }
    RawDb db(DbPath());
    EXPECT_EQ(db.Real("SELECT Version FROM File"), static_cast<double>(ProgramVersion));
    auto value = [&](const std::string& field) {
      // quote() separates NULL from stored values: text comes back in single quotes and reals keep
      // their decimal point, as in 250.0.
      return db.One("SELECT quote(" + field + ") FROM Sample WHERE RowOrder = 1");
    };
    // A step that ran wrote its values into the existing row; a step that did not run left the
    // field as the old program wrote it (null here).
    EXPECT_EQ(value("Magnification"), c.magnification ? "250.0" : "NULL");
    EXPECT_EQ(value("BeamCenterX"), c.magnification ? "12345.5" : "NULL");
    EXPECT_EQ(value("FileSetupNumbers"), c.fileSetup ? "0" : "NULL");
    // The Multiple table exists after every upgrade, whether or not the multiple step ran on that
    // version.
    EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE name = 'Multiple'"), "1");
    EXPECT_EQ(value("ColumnConditionStrings"), c.columnCondition ? "'15 kV 20 nA'" : "NULL");
    EXPECT_EQ(value("ColumnConditionMethods"), c.columnCondition ? "1" : "NULL");
    EXPECT_EQ(value("Descriptions"), c.descriptions ? "''" : "NULL");
  }
}

TEST_F(PositionTest, UpgradeRunsOnceAndNeverTouchesAFileItRefuses) {
  MakeFileAtVersion(DbPath(), 4.70);
  // Upgrading an upgraded file is a no-op, shown by identical bytes after the second call.
  ASSERT_TRUE(PositionUpdateMDBFile());
  std::string upgraded = Bytes(DbPath());
  EXPECT_TRUE(PositionUpdateMDBFile());
  EXPECT_EQ(Bytes(DbPath()), upgraded);

  struct Refusal {
    double version;
    std::string type, text;
  } refusals[] = {
      {6.10, "POSITION",
       "FileInfoGetVersion: The database file version number (v.  6.1) is newer than the program "
       "version number (v.  6.09). Please upgrade the program files to v.  6.1 or higher and try "
       "again."},
      {6.09, "PROBE", "FileInfoGetVersion: File " + DbPath() + " is not a POSITION database"},
      {3.5, "POSITION",
       "FileInfoGetVersion: The database file version number (v.  3.5) indicates that " + DbPath() +
           " is a 16 bit database. Please convert the database file to the new 32 bit database "
           "format by using the appropriate Import feature."},
  };
  // Each refusal (a newer version, a PROBE type, an old 3.5 version) gives exactly its one message
  // and leaves the file's bytes untouched.
  for (const auto& r : refusals) {
    ui.messages.clear();
    MakeFileAtVersion(DbPath(), r.version, r.type);
    std::string before = Bytes(DbPath());
    EXPECT_FALSE(PositionUpdateMDBFile());
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{r.text});
    EXPECT_EQ(Bytes(DbPath()), before);
  }
}

// A version that is no number (the engine keeps a NaN as null) is named as such, never taken
// for a 16 bit or a newer file.
TEST_F(PositionTest, AVersionThatIsNoNumberIsReportedAsSuch) {
  // Each entry is an SQL literal written into Version: text, NULL, a NaN string, a blob, a huge
  // real, a literal beyond double range, and an empty string. All of them must be reported as not
  // a number.
  for (const char* stored : {"'abc'", "NULL", "'NaN'", "X'36'", "1e300", "9e999", "''"}) {
    SCOPED_TRACE(stored);
    ui.messages.clear();
    MakeFileAtVersion(DbPath(), 6.09);
    RawDb(DbPath()).Exec(std::string("UPDATE File SET Version = ") + stored);
    std::string before = Bytes(DbPath());
    EXPECT_FALSE(PositionUpdateMDBFile());
    EXPECT_EQ(ui.MessageLines(),
              std::vector<std::string>{"FileInfoGetVersion: The database file version number of " +
                                       DbPath() + " is not a number. The file is left as it is."});
    EXPECT_EQ(Bytes(DbPath()), before);
  }
}

TEST_F(PositionTest, DamagedOrForeignFilesAreReportedAndLeftAlone) {
  // valid holds the fixture file's bytes. The truncated case keeps its first 1500, which the
  // engine reports as malformed.
  std::string valid = Bytes(DbPath());
  struct Case {
    std::string name, content, expected;
  } cases[] = {
      {"random bytes", std::string(3000, '\x5a'),
       "is not a position database this version can open"},
      {"old engine's file", std::string("\0\x01\0\0Standard Jet DB", 19) + std::string(2000, '\0'),
       "is not a position database this version can open"},
      {"truncated", valid.substr(0, 1500), "malformed"},
      {"empty", "", "is not a position database this version can open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    dir.Write("POSITION.MDB", c.content);
    EXPECT_FALSE(PositionUpdateMDBFile());
    // Exactly one critical message carrying the expected fragment, and the bytes are left as
    // written.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(c.expected), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
    EXPECT_EQ(Bytes(DbPath()), c.content);
  }
  // Wrong tables, and a File table without its row.
  for (const char* setup :
       {"CREATE TABLE Other (a INTEGER)", "CREATE TABLE File (Type TEXT, Version REAL)"}) {
    // These are real SQLite files that lack the expected tables or the File row. Each still gets
    // one message and no change.
    ui.messages.clear();
    dir.Remove("POSITION.MDB");
    RawDb(DbPath(), true).Exec(setup);
    std::string before = Bytes(DbPath());
    EXPECT_FALSE(PositionUpdateMDBFile());
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(Bytes(DbPath()), before);
  }
}

TEST_F(PositionTest, ASecondProgramHoldingTheFileMakesTheOpenFailAtOnce) {
  RawDb other(DbPath());
  // In EXCLUSIVE locking mode the connection keeps its lock after COMMIT. The next open therefore
  // meets a held lock, and must fail with "database is locked" rather than wait, and then clear
  // busy.
  other.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT");
  PositionSample sample;
  EXPECT_FALSE(PositionGetSample(1, sample));
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionGetSample: database is locked"});
  EXPECT_FALSE(ui.busy);
}

TEST_F(PositionTest, WhileTheProgramHoldsTheFileOtherProgramsAreLockedOut) {
  // The program's own open with true keeps other connections out until Close. After Close the
  // other connection reads the fixture's 10 Sample rows.
  auto held = db::Database::Open(DbPath(), true);
  RawDb other(DbPath());
  EXPECT_THROW(other.Exec("SELECT count(*) FROM Sample"), std::runtime_error);
  held->Close();
  EXPECT_EQ(other.One("SELECT count(*) FROM Sample"), "10");
}

TEST_F(PositionTest, TransactionWarningsAndUnload) {
  EXPECT_TRUE(TransactionBegin("Caller", "D"));
  EXPECT_TRUE(TransactionCommit("Caller", "D"));
  // A commit or rollback with no transaction open only warns: each returns true and ErrorFlag
  // stays clear. A nested begin also warns, and the count of pending transactions stays at one.
  EXPECT_TRUE(TransactionCommit("Caller", "D"));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(TransactionRollback("Caller", "D"));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(TransactionBegin("Caller", "D"));
  EXPECT_TRUE(TransactionBegin("Second", "D"));
  EXPECT_EQ(TransactionPending(), 1);
  // Three warnings in call order: the second commit, the rollback, then the second begin.
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].title, "TransactionCommit");
  EXPECT_NE(ui.messages[0].text.find("procedure Caller on database D when no current"),
            std::string::npos);
  EXPECT_EQ(ui.messages[1].title, "TransactionRollback");
  EXPECT_EQ(ui.messages[2].title, "TransactionBegin");
  EXPECT_NE(ui.messages[2].text.find("by procedure Second on database D before"),
            std::string::npos);

  // Clears the pending transaction left by the calls above before the unload cases.
  TransactionReset();

  // A pending change is kept by any answer but No, and dropped by No.
  for (int answer : {IDNO, IDYES}) {
    ui.messages.clear();
    {
      auto database = db::Database::Open(DbPath(), false);
      ASSERT_TRUE(TransactionBegin("Test", DbPath()));
      database->Execute("DELETE FROM Position WHERE PosToRow = 1");
    }
    ui.answers = {answer};
    EXPECT_TRUE(TransactionUnload("FormMAIN.Form_QueryUnload"));
    EXPECT_EQ(ui.MessageLines().size(), 1u);
    EXPECT_EQ(ui.messages.at(0).style, MB_YESNO | MB_EXCLAMATION);
    TransactionReset();  // the program ends here
    EXPECT_EQ(RawDb(DbPath()).One("SELECT count(*) FROM Position WHERE PosToRow = 1"),
              answer == IDNO ? "3" : "0");
  }
  ui.messages.clear();
  // With nothing pending, unload asks nothing.
  EXPECT_TRUE(TransactionUnload("FormMAIN.Form_QueryUnload"));
  EXPECT_TRUE(ui.messages.empty());
}

// What the body writes stays only when the body and the commit succeed; a refusal or a run-time
// error rolls it back, leaves no transaction open and keeps ErrorFlag set.
TEST_F(PositionTest, WithTransactionKeepsWritesOnlyWhenEverythingSucceeded) {
  enum class Ending { Success, Refusal, RuntimeError };
  const struct {
    Ending ending;
    const char* rowsLeft;
    std::vector<std::string> messages;
  } cases[] = {
      {Ending::Success, "0", {}},
      {Ending::Refusal, "3", {"Caller: refused"}},
      {Ending::RuntimeError, "3", {"Caller: disk gone"}},
  };
  for (const auto& c : cases) {
    ui.messages.clear();
    RawDb(DbPath()).Exec("DELETE FROM Position WHERE PosToRow = 99");
    RawDb(DbPath()).Exec(
        "INSERT INTO Position (PosToRow, PosOrder) VALUES (99, 1), (99, 2), "
        "(99, 3)");
    bool ok = false;
    {
      auto database = db::Database::Open(DbPath(), false);
      // The body deletes the three rows, then returns, refuses by showing a message and setting
      // ErrorFlag, or throws. The thrown text is shown as "Caller: disk gone".
      ok = WithTransaction("Caller", DbPath(), [&] {
        database->Execute("DELETE FROM Position WHERE PosToRow = 99");
        if (c.ending == Ending::Refusal) {
          ui.MsgBox("refused", MB_EXCLAMATION, "Caller");
          tavrin::Run().ErrorFlag = true;
        } else if (c.ending == Ending::RuntimeError) {
          throw std::runtime_error("disk gone");
        }
      });
    }
    EXPECT_EQ(ok, c.ending == Ending::Success);
    // ErrorFlag must be the opposite of the result, and no transaction may be left open at either
    // level.
    EXPECT_EQ(tavrin::Run().ErrorFlag, !ok);
    EXPECT_EQ(TransactionPending(), 0);
    EXPECT_FALSE(db::WorkspaceInTransaction());
    EXPECT_EQ(RawDb(DbPath()).One("SELECT count(*) FROM Position WHERE PosToRow = 99"), c.rowsLeft);
    EXPECT_EQ(ui.MessageLines(), c.messages);
  }
}

TEST_F(PositionTest, EditSampleCutsTextsStoresSinglesAndReplacesMultipleSetups) {
  PositionSample sample;
  ASSERT_TRUE(PositionGetSample(7, sample));
  EXPECT_EQ(sample.MultipleSetupNumbers, (std::vector<short>{2, 3, 4}));
  sample.Name = std::string(70, 'n');
  sample.Description = std::string(300, 'd');
  sample.FileSetupName = std::string(200, 'f');
  sample.ColumnConditionString = std::string(80, 'c');
  sample.KiloVolts = 12.3f;
  // Texts are cut to their field sizes of 64, 255, 128 and 64 characters.
  ASSERT_TRUE(PositionEditSample(7, sample)) << ui.MessageLines().back();
  {
    RawDb db(DbPath());
    EXPECT_EQ(db.One("SELECT length(Names) || ' ' || length(Descriptions) || ' ' || "
                     "length(FileSetupNames) || ' ' || length(ColumnConditionStrings) FROM Sample "
                     "WHERE RowOrder = 7"),
              "64 255 128 64");
    // KiloVolts is stored as a single, so the expected value is 12.3f widened to double, not the
    // double 12.3.
    EXPECT_EQ(db.Real("SELECT KiloVolts FROM Sample WHERE RowOrder = 7"),
              static_cast<double>(12.3f));
    EXPECT_EQ(db.Column("SELECT MultipleSetupNumbers FROM Multiple WHERE MulToRow = 7 ORDER BY "
                        "MulOrder"),
              (std::vector<std::string>{"2", "3", "4"}));
  }
  // A count of zero with an empty list deletes all of row 7's Multiple rows.
  sample.MultipleSetupCount = 0;
  sample.MultipleSetupNumbers.clear();
  ASSERT_TRUE(PositionEditSample(7, sample));
  EXPECT_EQ(RawDb(DbPath()).One("SELECT count(*) FROM Multiple WHERE MulToRow = 7"), "0");
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_FALSE(PositionEditSample(99, sample));
  EXPECT_EQ(ui.MessageLines().back(), "PositionEditSample: Position sample row  7 was not found");
}

// A writer that fails after part of its changes leaves the file as it was.
TEST_F(PositionTest, EditSampleIsRolledBackWhenAWriteFails) {
  PositionSample sample;
  ASSERT_TRUE(PositionGetSample(7, sample));
  // The Sample row is written and the old Multiple rows deleted before this insert fails.
  RawDb(DbPath()).Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON Multiple BEGIN SELECT RAISE(ABORT, 'refused by "
      "test'); END");
  const std::string before = Bytes(DbPath());
  sample.Name = "Renamed";
  sample.MultipleSetupNumbers = {5, 6};
  sample.MultipleSetupCount = 2;
  EXPECT_FALSE(PositionEditSample(7, sample));
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionEditSample: refused by test"});
  EXPECT_EQ(TransactionPending(), 0);
  EXPECT_FALSE(ui.busy);
  EXPECT_EQ(Bytes(DbPath()), before);
  RawDb db(DbPath());
  EXPECT_EQ(db.One("SELECT Names FROM Sample WHERE RowOrder = 7"), "Basalt glass BG-1");
  EXPECT_EQ(db.Column("SELECT MultipleSetupNumbers FROM Multiple WHERE MulToRow = 7 ORDER BY "
                      "MulOrder"),
            (std::vector<std::string>{"2", "3", "4"}));
}

// A writing operation that fails before its transaction began shows its one message: there is
// nothing to roll back, and no warning about a rollback without a transaction follows it.
TEST_F(PositionTest, AFailureBeforeTheTransactionShowsOneMessage) {
  namespace fs = std::filesystem;
  // damage prepares the file, run performs the operation, and procedure is the title every
  // resulting message must carry.
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::function<bool()> run;
    const char* procedure;
  } cases[] = {
      {"an edit of a file without its Sample table",
       [&] { RawDb(DbPath()).Exec("DROP TABLE Sample"); },
       [] {
         PositionSample sample;
         sample.Row = 7;
         return PositionEditSample(7, sample);
       },
       "PositionEditSample"},
      {"the new file's building name taken by a directory",
       [&] {
         dir.Remove("POSITION.MDB");
         // A directory holding a file at the building name makes creation fail before any
         // transaction begins.
         fs::create_directories(dir.File(".POSITION.MDB.new/kept"));
       },
       [] { return PositionOpenNewFile(); }, "PositionOpenNewFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    c.damage();
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(TransactionPending(), 0);
    EXPECT_FALSE(ui.busy);
    ASSERT_FALSE(ui.messages.empty());
    // Every message carries the operation's own title, so no transaction warning slipped in; the
    // last one is critical.
    for (const auto& message : ui.messages) EXPECT_EQ(message.title, c.procedure) << message.text;
    EXPECT_EQ(ui.messages.back().style, MB_CRITICAL);
  }
}

// The trigger blocks the version update, which comes after every step has added its fields and
// rows. The rollback must then remove the new columns and the Multiple table and restore the exact
// bytes.
TEST_F(PositionTest, AnUpgradeThatFailsHalfWayLeavesTheOldFile) {
  MakeFileAtVersion(DbPath(), 4.70);
  // Every step has added its fields and written its rows when the version cannot be written.
  RawDb(DbPath()).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON File BEGIN SELECT RAISE(ABORT, 'refused by test'); "
      "END");
  const std::string before = Bytes(DbPath());
  EXPECT_FALSE(PositionUpdateMDBFile());
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionUpdateMDBFile: refused by test"});
  EXPECT_EQ(TransactionPending(), 0);
  EXPECT_EQ(Bytes(DbPath()), before);
  RawDb db(DbPath());
  EXPECT_EQ(db.One("SELECT count(*) FROM pragma_table_info('Sample') WHERE name IN "
                   "('Magnification', 'Descriptions')"),
            "0");
  EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE name = 'Multiple'"), "0");
}

// Returns n copies of text, or an empty string when n is zero or less.
std::string Times(int n, const std::string& text) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

// Whether bytes are well-formed UTF-8 (no lone, overlong or surrogate sequence), as a strict
// reader of the file decodes them.
bool ValidUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t n = 0;  // continuation bytes
    unsigned cp = 0;
    // Bytes below 0x80 stand alone.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c < 0xE0) {
      n = 1, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c < 0xF0) {
      n = 2, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c < 0xF5) {
      n = 3, cp = c & 0x07u;
    } else {
      return false;
    }
    // The n continuation bytes sit at i+1 through i+n. If i+n reaches the end, the sequence is
    // truncated.
    if (i + n >= bytes.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Refuses overlong 3- and 4-byte forms, code points above 0x10FFFF and UTF-16 surrogates. For
    // example, E0 80 80 decodes to 0, which is below 0x800, and fails.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

const std::string kAlpha = "\xCE\xB1";          // α, two bytes
const std::string kOmega = "\xCE\xA9";          // Ω, two bytes
const std::string kSmile = "\xF0\x9F\x98\x80";  // 😀, four bytes
const std::string kEacute = "\xC3\xA9";         // é, two bytes

// Texts longer than their field are cut after the field's number of characters, never inside a
// character: the stored bytes stay UTF-8 that the suite's other programs can decode.
TEST_F(PositionTest, TextsAreCutAtCharactersNotInsideThem) {
  PositionSample sample;
  ASSERT_TRUE(PositionGetSample(7, sample));
  struct Case {
    std::string field, given, stored;
  } edits[] = {
      // A byte cut would split the 32nd alpha after 64 bytes.
      {"Names", "a" + Times(64, kAlpha), "a" + Times(63, kAlpha)},
      // Exactly the field's length in characters is kept whole (128 bytes).
      {"Names", Times(64, kAlpha), Times(64, kAlpha)},
      {"Descriptions", "ab" + Times(300, kSmile), "ab" + Times(253, kSmile)},
      {"FileSetupNames", "x" + Times(200, kAlpha), "x" + Times(127, kAlpha)},
      {"ColumnConditionStrings", kEacute + Times(70, kSmile), kEacute + Times(63, kSmile)},
  };
  for (const auto& c : edits) {
    SCOPED_TRACE(c.field);
    PositionSample s = sample;
    std::string* target = c.field == "Names"            ? &s.Name
                          : c.field == "Descriptions"   ? &s.Description
                          : c.field == "FileSetupNames" ? &s.FileSetupName
                                                        : &s.ColumnConditionString;
    *target = c.given;
    ASSERT_TRUE(PositionEditSample(7, s)) << ui.MessageLines().back();
    const std::string stored =
        RawDb(DbPath()).One("SELECT " + c.field + " FROM Sample WHERE RowOrder = 7");
    EXPECT_TRUE(ValidUtf8(stored));
    EXPECT_EQ(stored, c.stored);
  }

  // The configuration's texts copied into a new file's File row, and into old rows by the
  // upgrade; a character already cut short by the configuration is left out.
  Ini().Title = "T" + Times(70, kOmega);
  Ini().UserName = "ab\xCE";
  Ini().Description = Times(300, kSmile);
  Ini().CustomText1 = Times(64, kEacute) + "x";
  dir.Remove("POSITION.MDB");
  ASSERT_TRUE(PositionOpenNewFile()) << ui.MessageLines().back();
  {
    RawDb db(DbPath());
    const std::pair<std::string, std::string> file[] = {
        {"Title", "T" + Times(63, kOmega)},
        {"User", "ab"},
        {"Description", Times(255, kSmile)},
        {"Custom1", Times(64, kEacute)},
    };
    for (const auto& [field, expected] : file) {
      const std::string stored = db.One("SELECT " + field + " FROM File");
      EXPECT_TRUE(ValidUtf8(stored)) << field;
      EXPECT_EQ(stored, expected) << field;
    }
  }
  // The upgrade copies this string into row 1, and it is cut the same way to "c" plus 63 alphas.
  Ini().ColumnConditionMethod = 1;
  Ini().ColumnConditionString = "c" + Times(70, kAlpha);
  MakeFileAtVersion(DbPath(), 4.70);
  ASSERT_TRUE(PositionUpdateMDBFile()) << ui.MessageLines().back();
  EXPECT_EQ(RawDb(DbPath()).One("SELECT ColumnConditionStrings FROM Sample WHERE RowOrder = 1"),
            "c" + Times(63, kAlpha));
}

// FitText(text, n) keeps at most n characters and never splits a valid sequence. Bytes that are
// not valid UTF-8 count one each, so "\xE9t\xE9" cut to 2 keeps its first two bytes.
TEST(FitText, CountsCharactersAsTheTablesLengthCheckDoes) {
  struct Case {
    std::string text;
    std::size_t characters;
    std::string expected;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 5, "abc"},
      {kAlpha + kSmile + "z", 2, kAlpha + kSmile},
      {kAlpha + kSmile + "z", 1, kAlpha},
      {kSmile, 0, ""},
      // Bytes that are no UTF-8 count one each, as the engine's length() counts them.
      {"\x80\x80"
       "a",
       2, "\x80\x80"},
      {"\xE9t\xE9", 2, "\xE9t"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::FitText(c.text, c.characters), c.expected) << c.text;
  // The engine's own count agrees: each cut fits a Text field of that size.
  RawDb db(":memory:", true);
  for (const auto& c : cases) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.handle, "SELECT length(CAST(? AS TEXT))", -1, &st, nullptr);
    const std::string cut = db::FitText(c.text, c.characters);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, and the explicit size binds them as given
    // without a terminating null.
    sqlite3_bind_text(st, 1, cut.data(), static_cast<int>(cut.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_LE(static_cast<std::size_t>(sqlite3_column_int(st, 0)), c.characters) << c.text;
    sqlite3_finalize(st);
  }
}

// SqlDialect drops the "Table." prefix from the column left of SET. When that column is listed in
// singles, it wraps the assigned expression in single(). Numbers is not listed and so stays
// unwrapped, and a SELECT comes back unchanged.
TEST(SqlDialect, TableNamesLeaveTheLeftOfSetAndSinglesAreRounded) {
  const std::vector<std::string> singles = {"StageX", "BeamCenterW"};
  EXPECT_EQ(db::SqlDialect("UPDATE Position SET Position.StageX = Position.StageX +  1.5 WHERE "
                           "Position.PosToRow =  7",
                           singles),
            "UPDATE Position SET StageX = single(Position.StageX +  1.5) WHERE Position.PosToRow "
            "=  7");
  EXPECT_EQ(db::SqlDialect("UPDATE Sample SET Sample.BeamCenterW = Sample.BeamCenterW + -2E-05 "
                           "WHERE Sample.RowOrder =  3",
                           singles),
            "UPDATE Sample SET BeamCenterW = single(Sample.BeamCenterW + -2E-05) WHERE "
            "Sample.RowOrder =  3");
  EXPECT_EQ(
      db::SqlDialect("UPDATE Sample SET Sample.Numbers = 4 WHERE Sample.RowOrder = 3", singles),
      "UPDATE Sample SET Numbers = 4 WHERE Sample.RowOrder = 3");
  const std::string untouched = "SELECT Sample.* FROM Sample WHERE Sample.Types =  2";
  EXPECT_EQ(db::SqlDialect(untouched, singles), untouched);
}

}  // namespace
