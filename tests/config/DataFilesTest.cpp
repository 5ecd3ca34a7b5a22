// The readers of MOTORS.DAT, CRYSTALS.DAT, ELEMENTS.DAT, SCALERS.DAT, CHARGES.DAT,
// DETECTORS.DAT and the peak-calibration files: one bad value per case, on a small instrument
// with one fixed and two tunable spectrometers and an X, Y, Z, W stage.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "config/InitData.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin {
namespace {

using test::ProgramEnded;
using test::ScriptedUi;
using test::TempProgramDir;

// A row file: rows of values, each row ending in its quoted description.
struct RowFile {
  std::vector<std::vector<std::string>> rows;  // rows[0] is row 1
  std::string Text() const {
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (const std::string& v : rows[r]) text += v + ", ";
      text += "\"Row " + std::to_string(r + 1) + "\"\r\n";
    }
    return text;
  }
  // Row and column both count from 1, as the readers' line numbers do, so a case's row is also the
  // line its message names; both must lie within rows.
  void Set(int row, int column, const std::string& value) { rows[row - 1][column - 1] = value; }
};

// Fills a row where every motor, scaler or detector gets the same entry, e.g. Same(3, "0") gives
// {"0", "0", "0"}.
std::vector<std::string> Same(int count, const std::string& value) {
  return std::vector<std::string>(count, value);
}

// Motors 1, 2: spectrometers; 3..6: X, Y, Z, W.
RowFile SmallMotors() {
  // Nineteen rows of six columns, in motor order. The cases below rely on row 2 and row 3 being
  // the low and high limits: setting S1's row 3 to 20000 equals its row 2 and is rejected. Rows 18
  // and 19 hold tolerance and park position, where a 0 stands for a default.
  RowFile f;
  f.rows = {
      {"\"S1\"", "\"S2\"", "\"X\"", "\"Y\"", "\"Z\"", "\"W\""},
      {"20000", "20000", "0", "0", "-500", "1"},
      {"80000", "80000", "100000", "100000", "500", "4"},
      {"5", "5", "10", "10", "10", "4000"},
      {".00025757", ".00025757", "1", "1", "1", "1"},
      Same(6, "2"),
      {"-200", "-200", "-1000", "-1000", "-100", "5"},
      Same(6, ".25"),
      Same(6, ".02"),
      Same(6, "4"),
      Same(6, "4000"),
      Same(6, "100"),
      Same(6, "50000"),
      Same(6, "100000"),
      {"7", "7", "11", "11", "11", "7"},
      Same(6, "1.2"),
      Same(6, "1.5"),
      {".0002", ".0002", ".0001", ".0001", ".001", "0"},
      Same(6, "0"),
  };
  return f;
}

// Scaler 1 fixed (Si ka on PET), scalers 2 and 3 tunable on motors 1 and 2.
RowFile SmallScalers() {
  // Thirty-five rows of three columns, built in three pieces. Row 4 is the crystal flip kind, row
  // 5 the flip position, row 6 the crystal count and rows 7 to 12 crystal names 1 to 6. Scaler 3's
  // flip kind 2 is why its row 5 holds a nonzero position.
  RowFile f;
  f.rows = {
      {"\"F1\"", "\"T1\"", "\"T2\""},
      {"\"Si\"", "\"\"", "\"\""},
      {"\"ka\"", "\"\"", "\"\""},
      {"0", "1", "2"},
      {"0", "0", "50000"},
      {"1", "2", "2"},
      {"\"PET\"", "\"LIF\"", "\"TAP\""},
      {"\"\"", "\"PET\"", "\"PET\""},
  };
  // j runs 3..6, adding four rows (9 to 12) so that crystal names 3 to 6 stay empty for every
  // scaler.
  for (int j = 3; j <= 6; ++j) f.rows.push_back(Same(3, "\"\""));
  // Rows 13 to 35 in order: row 13 is the dead time, rows 19 and 20 the peaking start and stop
  // sizes, row 33 the flip delay and row 35 a zero that defaults to the dead time.
  const std::vector<std::vector<std::string>> rest = {
      Same(3, "2"),     Same(3, "100"),      Same(3, "100"),    Same(3, "100"), Same(3, "20"),
      Same(3, "10"),    {"0", "100", "100"}, {"0", "10", "10"}, Same(3, "15"),  Same(3, "20"),
      Same(3, "100"),   Same(3, "1.5"),      Same(3, "7"),      Same(3, "32"),  Same(3, "1650"),
      Same(3, "1"),     Same(3, "1"),        Same(3, "1"),      Same(3, "1"),   Same(3, "140"),
      {"0", "-1", "2"}, Same(3, "400"),      Same(3, "0"),
  };
  // After this append the file has exactly 35 rows, the count the scaler reader is fed.
  f.rows.insert(f.rows.end(), rest.begin(), rest.end());
  return f;
}

// Row 1 holds the scaler labels. Four blocks follow, for slit sizes, slit positions, detector
// modes and unused entries, each a count row and 12 name rows, covering rows 2 to 53. Rows 54 to
// 65 are zeros and rows 66 to 69 ones, 69 rows in all. A 2 in rows 54 to 56 turns on the position
// check for the row four below it.
RowFile SmallDetectors() {
  RowFile f;
  f.rows.push_back({"\"F1\"", "\"T1\"", "\"T2\""});
  for (int block = 0; block < 4; ++block) {
    f.rows.push_back(Same(3, "0"));
    for (int k = 1; k <= 12; ++k) f.rows.push_back(Same(3, "\"\""));
  }
  for (int r = 54; r <= 65; ++r) f.rows.push_back(Same(3, "0"));
  for (int r = 66; r <= 69; ++r) f.rows.push_back(Same(3, "1"));
  return f;
}

// Each test reads into shared global tables, so every order of reads follows the readers'
// dependencies: motors before scalers, and scalers before detectors.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called in both SetUp and TearDown, so tables, flags and settings from one test never carry
    // into the next.
    test::ResetProgramState();
    dir.UseAsProgramDirectory();
    IniSettings& s = Ini();
    // One fixed and two tunable spectrometers with four stage motors: motors 1 and 2 drive the
    // tunable spectrometers and 3 to 6 the stage. This matches the column order of SmallMotors.
    s.NumberOfFixedSpecs = 1;
    s.NumberOfTunableSpecs = 2;
    s.NumberOfStageMotors = 4;
    s.XMotor = 3;
    s.YMotor = 4;
    s.ZMotor = 5;
    s.WMotor = 6;
    // Done before the reads, since the crystal and element readers reject unknown line symbols
    // such as "kc".
    InitXraySymbols();
    // The demo's crystals and elements serve the small instrument too.
    Read(InitCrystals, "CRYSTALS.DAT");
    Read(InitElements, "ELEMENTS.DAT");
    // An ASSERT in SetUp ends the test at once if the demo files raise any message.
    ASSERT_TRUE(ui.messages.empty());
  }
  void TearDown() override { test::ResetProgramState(); }

  void Read(void (*reader)(FreeFormatInput&), const std::string& name) {
    // Reads the named file from the temporary program directory, where the demo data files live.
    FreeFormatInput in = FreeFormatInput::FromFile(dir.File(name));
    reader(in);
  }
  void ReadText(void (*reader)(FreeFormatInput&), const std::string& text) {
    // Reads in-memory text; the cases build it with RowFile::Text so that no file is written.
    FreeFormatInput in(text);
    reader(in);
  }
  // The message after ASSERT_TRUE is only streamed when the assertion fails, so ui.messages[0] is
  // read only when a message exists.
  void LoadMotors() {
    ui.messages.clear();
    ReadText(InitMotors, SmallMotors().Text());
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  }
  void LoadScalers() {
    // The scaler reader checks flip positions and crystal names against the motor and crystal
    // tables, so the motors must be loaded first.
    LoadMotors();
    ReadText(InitScalers, SmallScalers().Text());
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  }

  // Collects every message box the readers raise as title, style and text, in order.
  ScriptedUi ui;
  TempProgramDir dir;
};

// One edit to a default row file and the message that should follow it.
struct BadValue {
  int row, column;
  const char* value;
  const char* message;  // the phrase before the path; empty: the value is accepted
};

// Each case edits one cell of a fresh SmallMotors. Tolerance (row 18) is judged by its size, with
// .00001 to .1 accepted in either sign. Backlash (row 7) of size 5 or 9.9 is rejected, while 10
// and -10 pass. A park position (row 19) must lie within the motor's limits, so 90000 fails for S1
// (high 80000).
TEST_F(DataFiles, MotorsRowChecks) {
  const BadValue cases[] = {
      {3, 1, "20000", "Low is greater than or equal to high in "},
      {3, 5, "-600", "Low is greater than or equal to high in "},
      {4, 2, "0", "Invalid motor data in "},
      {5, 3, "0", "Invalid motor data in "},
      {6, 1, "0", "Invalid motor data in "},
      {7, 3, "5", "Invalid motor data in "},
      {7, 1, "-9.9", "Invalid motor data in "},
      {7, 6, "0", ""},  // W: no backlash check
      {8, 1, "0", "Invalid DCX motion data in "},
      {9, 2, "-1", "Invalid DCX motion data in "},
      {10, 3, "0", "Invalid DCX motion data in "},
      {11, 4, "0", "Invalid DCX motion data in "},
      {12, 5, "0", "Invalid DCX motion data in "},
      {13, 6, "0", "Invalid DCX motion data in "},
      {14, 1, "-5", "Invalid DCX motion data in "},
      {15, 2, "9", "Invalid DCX motion data in "},
      {16, 3, "0", "Invalid joystick data in "},
      {17, 4, "-1", "Invalid joystick data in "},
      {18, 1, ".2", "Invalid motor data in "},
      {18, 5, ".000001", "Invalid motor data in "},
      {18, 3, "-.05", ""},  // the size counts, not the sign
      {18, 6, "5", ""},     // W: no tolerance check
      {19, 1, "90000", "Invalid motor data in "},
      {19, 3, "-1", "Invalid motor data in "},
      {19, 6, "9", ""},  // W: no park check
  };
  for (const BadValue& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    ui.messages.clear();
    RowFile f = SmallMotors();
    f.Set(c.row, c.column, c.value);
    ReadText(InitMotors, f.Text());
    // An empty message marks a value the reader accepts.
    if (*c.message == 0) {
      // The loop never resets ErrorFlag between cases, so this expects the reader to clear it at
      // the start of each read.
      EXPECT_FALSE(tavrin::Run().ErrorFlag);
      EXPECT_TRUE(ui.messages.empty());
      continue;
    }
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "InitMotors");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
    // The path is followed by "on line" with two spaces before the row number, and the row number
    // is the file line.
    EXPECT_EQ(ui.messages[0].text,
              c.message + Paths().MotorsFile + " on line  " + std::to_string(c.row));
  }
}

// Motor tables are indexed by motor number from 1. A park position of 0 becomes the high limit for
// a spectrometer and the middle of travel for a stage motor: X is (0 + 100000) / 2 = 50000, Z is
// (-500 + 500) / 2 = 0 and W is (1 + 4) / 2 = 2.5.
TEST_F(DataFiles, MotorsDefaultsForToleranceAndPark) {
  LoadMotors();
  const auto& m = Tables().MotorTable;
  EXPECT_FLOAT_EQ(m[6].MotorTolerance, 0.002f);       // W 0 becomes 0.002
  EXPECT_FLOAT_EQ(m[1].MotorParkPosition, 80000.0f);  // spectrometer: its high limit
  EXPECT_FLOAT_EQ(m[3].MotorParkPosition, 50000.0f);  // stage: the middle of its travel
  EXPECT_FLOAT_EQ(m[5].MotorParkPosition, 0.0f);
  EXPECT_FLOAT_EQ(m[6].MotorParkPosition, 2.5f);
  EXPECT_EQ(m[1].MotorName, "S1");
  // Row 13 is the velocity and row 15 the motion mode, copied as read.
  EXPECT_DOUBLE_EQ(m[4].MotorVelocity, 50000.0);
  EXPECT_EQ(m[3].MotorMotionMode, 11);
}

// With no motors configured, each of the 19 lines holds only its quoted description, and the
// reader must accept this without reading any values.
TEST_F(DataFiles, MotorsWithoutSpectrometersOrStageHoldOnlyDescriptions) {
  Ini().NumberOfFixedSpecs = 0;
  Ini().NumberOfTunableSpecs = 0;
  Ini().NumberOfStageMotors = 0;
  std::string text;
  for (int r = 1; r <= 19; ++r) text += "\"Row " + std::to_string(r) + "\"\r\n";
  ReadText(InitMotors, text);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
}

// Read failures from the input itself are raised as critical messages under the reader's own
// title. Their text only needs to contain the error name, so the test matches with find.
TEST_F(DataFiles, WrongTypesAndEarlyEndsAreReportedUnderTheReadersName) {
  struct Case {
    void (*reader)(FreeFormatInput&);
    std::string text;
    const char* title;
    const char* error;
  };
  RowFile motors = SmallMotors();
  motors.Set(6, 2, "two");
  RowFile shortMotors = SmallMotors();
  // Ten rows leave the reader short of its nineteen lines.
  shortMotors.rows.resize(10);
  RowFile overflow = SmallMotors();
  // Row 6 is expected to reject 70000 as an overflow rather than a range error.
  overflow.Set(6, 1, "70000");
  const Case cases[] = {
      {InitMotors, motors.Text(), "InitMotors", "Type mismatch"},
      {InitMotors, shortMotors.Text(), "InitMotors", "Input past end of file"},
      {InitMotors, overflow.Text(), "InitMotors", "Overflow"},
      {InitCrystals, "\"LIF\", x, 0, \"Fe\", \"ka\"", "InitCrystals", "Type mismatch"},
      {InitCrystals, "\"LIF\", 4.0267, 0, \"Fe\"", "InitCrystals", "Input past end of file"},
      {InitCharges, "1 \"H\" 1\r\n", "InitCharges", "Input past end of file"},
      {InitElements, "1, \"h\", \"H\", \"ka\"", "InitElements", "Input past end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ui.messages.clear();
    ReadText(c.reader, c.text);
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, c.title);
    EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
    // On a miss, the whole message is streamed so the failure shows it.
    EXPECT_NE(ui.messages[0].text.find(c.error), std::string::npos) << ui.messages[0].text;
  }
}

// Each echoed value is right-aligned in eight characters and followed by two spaces and the
// description. Numbers are printed with six significant digits, so 5 becomes "5.00000" and 4000
// becomes "4000.00".
TEST_F(DataFiles, MotorsDebugEchoShowsEachRow) {
  tavrin::Run().DebugMode = true;
  Log().LogBuffer.clear();
  LoadMotors();
  const std::string& log = Log().LogBuffer;
  EXPECT_NE(log.find("\r\n\r\nMotors Configuration Information:\r\n"), std::string::npos);
  EXPECT_NE(log.find("      S1      S2       X       Y       Z       W  Row 1\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("   20000   20000       0       0    -500       1  Row 2\r\n"),
            std::string::npos);
  // Steps per unit in the automatic format.
  EXPECT_NE(log.find(" 5.00000 5.00000 10.0000 10.0000 10.0000 4000.00  Row 4\r\n"),
            std::string::npos)
      << log;
}

TEST_F(DataFiles, CrystalRecordChecks) {
  struct Case {
    const char* record;
    bool good;
  };
  const Case cases[] = {
      {"\"LIF\", 4.0267, .000058, \"Fe\", \"ka\"", true},
      {"\"LIF\", 1, 0, \"Fe\", \"ka\"", false},
      {"\"LIF\", 1.001, 0, \"Fe\", \"ka\"", true},
      {"\"LIF\", 300, 0, \"Fe\", \"ka\"", true},
      {"\"LIF\", 300.1, 0, \"Fe\", \"ka\"", false},
      {"\"LIF\", 4.0267, -.0001, \"Fe\", \"ka\"", false},
      {"\"LIF\", 4.0267, 0, \"\", \" MB \"", true},
      {"\"LIF\", 4.0267, 0, \"Fe\", \"kc\"", false},
      {"\"\", 0, -5, \"\", \"\"", true},  // an empty record is not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ui.messages.clear();
    // Clears entries left by the previous case, so each read starts from an empty crystal table.
    Tables().CrystalTable = {};
    ReadText(InitCrystals, std::string("\"PET\", 8.742, 0, \"Ca\", \"ka\"\r\n") + c.record);
    if (c.good) {
      EXPECT_TRUE(ui.messages.empty());
      continue;
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "InitCrystals");
    EXPECT_EQ(ui.messages[0].text,
              "Invalid crystal data in " + Paths().CrystalsFile + " on line  2");
  }
}

// The 41st record would be rejected if read, so the absence of any message shows the reader stops
// after 40 records.
TEST_F(DataFiles, CrystalsStopAfterForty) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "\"C" + std::to_string(i) + "\", 4, 0, \"Fe\", \"ka\"\r\n";
  text += "\"BAD\", 0, 0, \"Fe\", \"nonsense\"\r\n";
  Tables().CrystalTable = {};
  ReadText(InitCrystals, text);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Tables().CrystalTable[40].CrystalName, "C40");
  // The lookup ignores letter case and surrounding blanks and returns the crystal's index from 1.
  EXPECT_EQ(FindCrystal(" c7 "), 7);
}

TEST_F(DataFiles, ElementRecordChecks) {
  // Record 3 of the demo file replaced by each case.
  const std::string demo = dir.Read("ELEMENTS.DAT");
  std::vector<std::string> lines;
  // Splitting expects every line, the last included, to end in CRLF.
  for (std::size_t start = 0; start < demo.size();) {
    std::size_t end = demo.find("\r\n", start);
    lines.push_back(demo.substr(start, end - start));
    start = end + 2;
  }
  // The element file holds exactly 100 records. The atomic number must fall in 1..100 (0 and 101
  // are rejected), and the symbol must belong to record 3's element ("Be" is rejected).
  ASSERT_EQ(lines.size(), 100u);
  struct Case {
    const char* record;
    bool good;
  };
  const Case cases[] = {
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 2, 1", true},
      {"0, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 2, 1", false},
      {"101, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 2, 1", false},
      {"3, \"li\", \"Be\", \"ka\", \"MOB200\", 6.941, 2, 1", false},
      {"3, \" LI \", \"Li\", \"ka\", \"MOB200\", 6.941, 2, 1", true},
      {"3, \"li\", \"Li\", \"kc\", \"MOB200\", 6.941, 2, 1", false},
      {"3, \"li\", \"Li\", \"ka\", \"NOPE\", 6.941, 2, 1", false},
      {"3, \"li\", \"Li\", \"ka\", \"  \", 6.941, 2, 1", false},  // not an unused crystal entry
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", .99, 2, 1", false},
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", 254.1, 2, 1", false},
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 0, 1", false},
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 10, 1", false},
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 2, -1", false},
      {"3, \"li\", \"Li\", \"ka\", \"MOB200\", 6.941, 2, 10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ui.messages.clear();
    std::string text;
    // Replacing index 2 makes the case the third line, which the message names.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 2 ? c.record : lines[i]) + "\r\n";
    ReadText(InitElements, text);
    if (c.good) {
      EXPECT_TRUE(ui.messages.empty());
      continue;
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "InitElements");
    EXPECT_EQ(ui.messages[0].text,
              "Invalid element data in " + Paths().ElementsFile + " on line  3");
  }
}

// Some faults end the program at once: a fixed element or line symbol, a flip flag, a crystal
// count or a crystal name. The others set ErrorFlag and let the read finish. The message texts
// differ in word order, with some putting the line before the path and some after it.
TEST_F(DataFiles, ScalersRowChecks) {
  struct Case {
    int row, column;
    const char* value;
    std::string message;  // whole text; empty: accepted
    bool ends = false;    // the program ends at once
  };
  const std::string path = Paths().ScalersFile;
  auto in = [&](int row) { return path + " on line  " + std::to_string(row); };
  const std::string values = "Invalid scaler data values in ";
  const Case cases[] = {
      {2, 1, "\"Xx\"", "Bad fixed spectrometer element symbol on line  2 in " + path, true},
      {2, 2, "\"Xx\"", ""},  // a tunable spectrometer's element is not checked
      {3, 1, "\"kc\"", "Bad fixed element xray symbol on line  3 in " + path, true},
      {4, 2, "5", "Invalid crystal flip flag on line  4 in " + path, true},
      {4, 1, "-1", "Invalid crystal flip flag on line  4 in " + path, true},
      {5, 3, "0", values + in(5)},
      {5, 2, "0", ""},  // flip kind 1 needs no position
      {6, 2, "7", "Invalid number of crystals on scaler  2 on line  6 in " + path, true},
      {6, 1, "0", "Invalid number of crystals on scaler  1 on line  6 in " + path, true},
      {8, 2, "\"XYZ\"",
       "Crystal name XYZ, on line  8 in " + path + " does not match any crystal from " +
           Paths().CrystalsFile,
       true},
      {9, 2, "\"XYZ\"", ""},  // beyond the spectrometer's crystals
      // A blank name within the count names no crystal (the table has unused, empty entries).
      {8, 3, "\"\"",
       "Crystal name  , on line  8 in " + path + " does not match any crystal from " +
           Paths().CrystalsFile,
       true},
      {13, 1, ".05", values + in(13)},
      {13, 2, "10.1", values + in(13)},
      {14, 2, "19", values + in(14)},
      {16, 3, "501", values + in(16)},
      {14, 1, "19", ""},  // fixed: not checked
      {17, 2, "4", values + in(17)},
      {17, 3, "201", values + in(17)},
      {18, 2, "51", values + in(18)},
      {19, 2, "9.9", "Peaking start size is too small in " + in(19)},
      {19, 3, "1000.1", "Peaking start size is too large in " + in(19)},
      {19, 1, "0", ""},
      {20, 2, "0", values + in(20)},
      {20, 3, "100",
       "Peaking stop size is greater than or equal to peaking start size in " + in(20)},
      {21, 2, "4", values + in(21)},
      {22, 3, "201", values + in(22)},
      {23, 2, "9", values + in(23)},
      {24, 1, "0", values + in(24)},
      {27, 3, "-1", values + in(27)},
      {31, 2, "0", values + in(31)},
      {32, 1, "0", values + in(32)},
      {33, 1, "-2", values + in(33)},
      {33, 2, "-.5", values + in(33)},
      {35, 1, "11", values + in(35)},
      {35, 3, "-3", values + in(35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    // Reloads the motor table for every case; LoadMotors also clears the messages before it checks
    // them.
    LoadMotors();
    ui.messages.clear();
    RowFile f = SmallScalers();
    f.Set(c.row, c.column, c.value);
    bool ended = false;
    // A reader that ends the program surfaces as ProgramEnded, which stops the read midway.
    try {
      ReadText(InitScalers, f.Text());
    } catch (const ProgramEnded&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends);
    if (c.message.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
      continue;
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "InitScalers");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
    EXPECT_EQ(ui.messages[0].text, c.message);
    // ErrorFlag is only expected for faults that let the read finish.
    if (!c.ends) {
      EXPECT_TRUE(tavrin::Run().ErrorFlag);
    }
  }
}

// The dead time is read in microseconds and stored in seconds: 2 becomes 0.000002. An empty quoted
// text is stored as one blank.
TEST_F(DataFiles, ScalersStoreDeadTimeInSecondsAndBlankTexts) {
  LoadScalers();
  const auto& s = Tables().ScalerTable;
  EXPECT_FLOAT_EQ(s[1].ScalerDeadtime, 0.000002f);
  EXPECT_EQ(s[2].ScalerFixedElement, " ");
  EXPECT_EQ(s[2].ScalerCrystalName[3], " ");
  EXPECT_EQ(s[3].ScalerCrystalName[2], "PET");
  EXPECT_FLOAT_EQ(s[3].ScalerCrystalFlipDelay, 2.0f);
  // Row 33 is copied as given, including scaler 2's -1.
  EXPECT_FLOAT_EQ(s[2].ScalerCrystalFlipDelay, -1.0f);
}

// Row 35 is read as 0 for every scaler and takes the dead time from row 13.
TEST_F(DataFiles, ScalersRow35DefaultsToTheDeadTime) {
  LoadMotors();
  RowFile f = SmallScalers();
  f.Set(13, 1, "10");  // row 35 given as 0 becomes 10: accepted
  f.Set(13, 2, ".3");  // becomes 0: outside 1..10
  ReadText(InitScalers, f.Text());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Invalid scaler data values in " + Paths().ScalersFile + " on line  35");
}

// Scaler labels must match the scaler table, ignoring case and surrounding blanks. Each block's
// count may be at most 12. Rows 54 to 57 take 0..2. A default index (rows 66 to 68) must lie in
// 1..count once its count is nonzero, but any index that is not negative passes when the count is
// 0.
TEST_F(DataFiles, DetectorsRowChecks) {
  struct Case {
    std::vector<std::tuple<int, int, const char*>> edits;
    std::string message;  // empty: accepted
  };
  const std::string path = Paths().DetectorsFile;
  auto in = [&](int row) { return path + " on line  " + std::to_string(row); };
  const std::string values = "Invalid detector data values in ";
  const Case cases[] = {
      {{{1, 2, "\"T9\""}},
       "Invalid scaler labels in " + path + " (must be the same as those in " +
           Paths().ScalersFile + ")"},
      {{{1, 2, "\"  t1 \""}}, ""},
      {{{2, 1, "13"}}, "Too many slit sizes defined in " + in(2)},
      {{{2, 1, "12"}, {3, 1, "\"A\""}}, ""},
      {{{15, 2, "13"}}, "Too many slit positions defined in " + in(15)},
      {{{28, 3, "13"}}, "Too many detector modes defined in " + in(28)},
      {{{41, 1, "13"}}, "Too many unused defined in " + in(41)},
      {{{54, 1, "3"}}, values + in(54)},
      {{{55, 2, "-1"}}, values + in(55)},
      {{{56, 3, "3"}}, values + in(56)},
      {{{57, 1, "3"}}, values + in(57)},
      // At position: within the spectrometer motor's limits (20000..80000).
      {{{54, 2, "2"}, {58, 2, "90000"}}, "Position out of range in " + in(58)},
      {{{55, 3, "2"}, {59, 3, "19999"}}, "Position out of range in " + in(59)},
      {{{56, 2, "2"}, {60, 2, "80000"}}, ""},
      {{{56, 2, "1"}, {60, 2, "90000"}}, ""},  // any position: not checked
      {{{54, 1, "2"}, {58, 1, "90000"}}, ""},  // fixed spectrometer: no motor
      {{{66, 1, "-1"}}, values + in(66)},
      {{{66, 1, "0"}}, ""},  // no slit sizes: any index that is not negative
      {{{2, 2, "2"}, {66, 2, "3"}}, "Detector default index out of range in " + in(66)},
      {{{15, 3, "2"}, {67, 3, "0"}}, "Detector default index out of range in " + in(67)},
      {{{28, 1, "2"}, {68, 1, "2"}}, ""},
      {{{69, 1, "-7"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The detector reader compares its labels with the scaler table, so motors and scalers are
    // loaded first.
    LoadScalers();
    ui.messages.clear();
    RowFile f = SmallDetectors();
    // Edits are applied in order, so a later edit to the same cell would win.
    for (const auto& [row, column, value] : c.edits) f.Set(row, column, value);
    ReadText(InitDetectors, f.Text());
    if (c.message.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
      continue;
    }
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "InitDetectors");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
    EXPECT_EQ(ui.messages[0].text, c.message);
  }
}

// Builds a default detector file from the loaded scalers and reads it back, checking that the
// writer's layout and the reader agree.
TEST_F(DataFiles, DefaultDetectorsFileIsReadBackByItsReader) {
  LoadScalers();
  std::string content;
  EXPECT_TRUE(InitDetectorsCreate(content));
  // 69 lines: the values in 8 columns, 8 blanks, the quoted description.
  EXPECT_EQ(content.rfind("    \"F1\"    \"T1\"    \"T2\"        \"Scaler Labels\"\r\n", 0), 0u);
  EXPECT_NE(content.find("      \"\"      \"\"      \"\"        \"Slit Size Strings [12]\"\r\n"),
            std::string::npos);
  EXPECT_NE(content.find("     0.0     0.0     0.0        \"Unused Exchange Rowlands\"\r\n"),
            std::string::npos);
  int lines = 0;
  // Counting line feeds counts lines, since each line ends in CRLF.
  for (char ch : content) lines += ch == '\n';
  EXPECT_EQ(lines, 69);

  // The label is changed after the file was written, so the reread only passes because labels
  // match regardless of case.
  Tables().ScalerTable[2].ScalerLabel = "t1";  // letter case does not matter
  ReadText(InitDetectors, content);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
  const DetectorEntry& d = Tables().DetectorTable[3];
  EXPECT_EQ(d.DetectorSlitSizeCount, 0);
  EXPECT_EQ(d.DetectorModeName[12], " ");
  EXPECT_EQ(d.DetectorDefaultMode, 1);
}

// The expected charges fit twice the oxygens over the cations, with halves rounded to the even
// neighbour. SiO2 gives 2 × 2 / 1 = 4, Al2O3 gives 2 × 3 / 2 = 3, and 4 cations with 5 oxygens
// give 2.5, which rounds to 2.
TEST_F(DataFiles, DefaultChargesFollowTheOxides) {
  auto& e = Tables().ElementTable;
  // Halves go to the even neighbour.
  e[20].ElementCations = 4;
  e[20].ElementOxygens = 1;  // 0.5 -> 0
  e[21].ElementCations = 4;
  e[21].ElementOxygens = 3;  // 1.5 -> 2
  e[22].ElementCations = 4;
  e[22].ElementOxygens = 5;  // 2.5 -> 2
  std::string content;
  EXPECT_TRUE(InitChargesCreate(content));
  ReadText(InitCharges, content);
  EXPECT_TRUE(ui.messages.empty());
  const auto& q = Tables().ElementCharge;
  EXPECT_FLOAT_EQ(q[14], 4);  // SiO2
  EXPECT_FLOAT_EQ(q[13], 3);  // Al2O3
  EXPECT_FLOAT_EQ(q[26], 2);  // FeO
  EXPECT_FLOAT_EQ(q[8], -2);  // oxygen
  EXPECT_FLOAT_EQ(q[9], -1);  // fluorine: no oxide
  EXPECT_FLOAT_EQ(q[10], 0);  // neon
  EXPECT_FLOAT_EQ(q[86], 0);  // radon
  EXPECT_FLOAT_EQ(q[20], 0);
  EXPECT_FLOAT_EQ(q[21], 2);
  EXPECT_FLOAT_EQ(q[22], 2);
  EXPECT_NE(content.find("\"Fe\""), std::string::npos);
}

TEST_F(DataFiles, ChargesOutOfRange) {
  std::string content;
  EXPECT_TRUE(InitChargesCreate(content));
  const std::size_t at = content.find("\"Si\"");
  ASSERT_NE(at, std::string::npos);
  content.replace(content.find('4', at), 1, "11");
  ReadText(InitCharges, content);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "InitCharges");
  EXPECT_EQ(ui.messages[0].text, "Invalid charge data in " + Paths().ChargesFile + " on line  14");
}

// The file's name follows the argument: 1 reads KB here, 0 reads KA and 3 reads LB. Records are
// matched in order to each tunable spectrometer's crystals, with names compared ignoring case. A
// record holds the spectrometer, crystal and point count, five fields per point, one more field
// and then c0, c1 and c2. In the fourth record, after two points, 2 is followed by -1.5 and 2E-4.
TEST_F(DataFiles, CalibrationRecordsMatchSpectrometerAndCrystalInOrder) {
  LoadScalers();
  Ini().UseMultiplePeakCalibrationOffset = true;
  auto& c = Tables().PeakCalibrationCoefficients;
  // Tunable spectrometer 1 (scaler 2): LIF, PET; spectrometer 2 (scaler 3): TAP, PET.
  dir.Write("KALVORAN-KB.CAL",
            "1, \"lif\", 1, \"Fe\", \"kb\", 100, 99, 1, 1, 10, 0, 0\r\n"
            "1, \"PET\", 0, 1, 1, 2, 3\r\n"
            // Out of order: spectrometer 1's record where spectrometer 2's first is due.
            "1, \"TAP\", 0, 1, 5, 5, 5\r\n"
            "2, \"PET\", 2, \"a\", \"b\", 1, 2, 3, \"c\", \"d\", 4, 5, 6, 2, -1.5, 2E-4, 0\r\n");
  // The third record names spectrometer 1 where spectrometer 2's TAP set is due. That set is still
  // zeroed, and the following PET record is stored.
  c[2][1][1] = {9, 9, 9};  // zeroed by the record that does not match
  EXPECT_TRUE(InitCoefficients(1));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FLOAT_EQ(c[1][1][1].c0, 10);
  EXPECT_FLOAT_EQ(c[1][2][1].c2, 3);
  EXPECT_FLOAT_EQ(c[2][1][1].c0, 0);
  EXPECT_FLOAT_EQ(c[2][2][1].c0, -1.5f);
  EXPECT_FLOAT_EQ(c[2][2][1].c1, 0.0002f);
  // The coefficient table is indexed by spectrometer, crystal and the argument given to
  // InitCoefficients, so only set 1 changes.
  EXPECT_FLOAT_EQ(c[1][1][0].c0, 0);  // other sets untouched
}

TEST_F(DataFiles, CalibrationNeedsTheSwitchAndTheFile) {
  LoadScalers();
  dir.Write("KALVORAN-KA.CAL", "garbage");
  // With the switch off, the garbage file is never opened.
  EXPECT_TRUE(InitCoefficients(0));  // switch off: the file is not read
  EXPECT_TRUE(ui.messages.empty());
  Ini().UseMultiplePeakCalibrationOffset = true;
  // A missing file is not an error: the call succeeds with no message.
  EXPECT_TRUE(InitCoefficients(3));  // no KALVORAN-LB.CAL: no correction
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DataFiles, CalibrationReadFailuresAreTheRecordReaders) {
  LoadScalers();
  Ini().UseMultiplePeakCalibrationOffset = true;
  const std::string points6 =
      "1, \"LIF\", 6, \"a\",\"b\",1,2,3, \"a\",\"b\",1,2,3, \"a\",\"b\",1,2,3, "
      "\"a\",\"b\",1,2,3, \"a\",\"b\",1,2,3, \"a\",\"b\",1,2,3, 1, 1, 2, 3\r\n";
  // One record is too few when spectrometer 1 has two crystals, so the read runs past the end.
  const std::string truncated = "1, \"LIF\", 0, 1, 1, 2, 3\r\n";  // spectrometer 1 has 2 crystals
  for (const std::string& text : {points6, truncated}) {
    ui.messages.clear();
    dir.Write("KALVORAN-KA.CAL", text);
    EXPECT_FALSE(InitCoefficients(0));
    ASSERT_EQ(ui.messages.size(), 1u);
    // These failures come from the record reader, and InitCoefficients returns false.
    EXPECT_EQ(ui.messages[0].title, "WaveCalibrateReadWrite2");
    EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
  }
}

// The checks the cases above leave out, and the edges of the ranges: a single-precision value is
// checked against single-precision limits (.00001 and .1 are inside the tolerance range).
TEST_F(DataFiles, RangeEdgesAndRemainingRowChecks) {
  // Each case names the file it edits, because the scaler and detector readers need the earlier
  // tables loaded.
  enum FileKind { Motors, Scalers, Detectors };
  struct Case {
    FileKind file;
    std::vector<std::tuple<int, int, const char*>> edits;
    std::string message;  // whole text; empty: accepted
  };
  auto in = [](const std::string& path, int row) {
    return path + " on line  " + std::to_string(row);
  };
  const std::string motors = Paths().MotorsFile;
  const std::string scalers = Paths().ScalersFile;
  const std::string detectors = Paths().DetectorsFile;
  const std::string motor = "Invalid motor data in ";
  const std::string scaler = "Invalid scaler data values in ";
  const std::string detector = "Invalid detector data values in ";
  const Case cases[] = {
      {Motors, {{18, 1, ".00001"}}, ""},
      {Motors, {{18, 2, ".1"}}, ""},
      {Motors, {{18, 3, "-.1"}}, ""},
      {Motors, {{18, 2, ".10001"}}, motor + in(motors, 18)},
      {Motors, {{18, 4, ".0000099"}}, motor + in(motors, 18)},
      {Motors, {{7, 1, "10"}, {7, 2, "-10"}}, ""},
      {Motors, {{6, 3, "1"}}, ""},
      {Motors, {{19, 2, "20000"}, {19, 4, "100000"}}, ""},
      {Motors, {{19, 4, "100000.1"}}, motor + in(motors, 19)},
      {Scalers, {{13, 1, ".1"}, {35, 1, "1"}}, ""},
      {Scalers, {{13, 3, "10"}}, ""},
      {Scalers, {{14, 2, "20"}, {16, 3, "500"}, {17, 2, "5"}, {17, 3, "200"}}, ""},
      {Scalers, {{22, 2, "2"}, {22, 3, "200"}, {23, 2, "10"}}, ""},
      {Scalers, {{15, 2, "19.9"}}, scaler + in(scalers, 15)},
      {Scalers, {{25, 1, "0"}}, scaler + in(scalers, 25)},
      {Scalers, {{26, 3, "-1"}}, scaler + in(scalers, 26)},
      {Scalers, {{28, 2, "0"}}, scaler + in(scalers, 28)},
      {Scalers, {{29, 1, "0"}}, scaler + in(scalers, 29)},
      {Scalers, {{30, 3, "0"}}, scaler + in(scalers, 30)},
      {Scalers, {{34, 2, "-5"}}, ""},
      {Scalers, {{35, 2, "10"}}, ""},
      {Detectors,
       {{56, 3, "2"}, {60, 3, "80000.1"}},
       "Position out of range in " + in(detectors, 60)},
      {Detectors, {{56, 3, "2"}, {60, 3, "20000"}}, ""},
      {Detectors, {{67, 2, "-2"}}, detector + in(detectors, 67)},
      {Detectors, {{68, 3, "-1"}}, detector + in(detectors, 68)},
      {Detectors,
       {{28, 2, "3"}, {68, 2, "4"}},
       "Detector default index out of range in " + in(detectors, 68)},
      {Detectors, {{28, 2, "3"}, {68, 2, "3"}}, ""},
      {Detectors, {{2, 1, "12"}, {15, 2, "-1"}, {67, 2, "5"}}, ""},
  };
  const char* const titles[] = {"InitMotors", "InitScalers", "InitDetectors"};
  for (const Case& c : cases) {
    // The last edit names the case in the trace output.
    const auto& [lastRow, lastColumn, lastValue] = c.edits.back();
    SCOPED_TRACE(std::string(titles[c.file]) + " line " + std::to_string(lastRow) + " column " +
                 std::to_string(lastColumn) + ": " + lastValue);
    RowFile f;
    // Loads the prerequisite tables before the case's file: motors for scalers, and motors plus
    // scalers for detectors.
    switch (c.file) {
      case Motors:
        f = SmallMotors();
        break;
      case Scalers:
        LoadMotors();
        f = SmallScalers();
        break;
      case Detectors:
        LoadScalers();
        f = SmallDetectors();
        break;
    }
    // Clears messages left by the loads, so that only the case's own reader is judged.
    ui.messages.clear();
    for (const auto& [row, column, value] : c.edits) f.Set(row, column, value);
    // Chooses the reader that matches the case's file kind.
    void (*reader)(FreeFormatInput&) = c.file == Motors    ? InitMotors
                                       : c.file == Scalers ? InitScalers
                                                           : InitDetectors;
    ReadText(reader, f.Text());
    if (c.message.empty()) {
      EXPECT_FALSE(tavrin::Run().ErrorFlag);
      EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
      continue;
    }
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, titles[c.file]);
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
    EXPECT_EQ(ui.messages[0].text, c.message);
  }
}

// The debug echo shows each value as read: before a zero becomes its default, before the dead
// time becomes seconds, and an empty text as one blank.
TEST_F(DataFiles, DebugEchoShowsTheValuesAsRead) {
  // Each row is echoed before any conversion. Row 19 shows zeros, not park defaults. Row 13 shows
  // 2, not seconds. Row 35 shows 0, not the dead time. Empty texts appear as blank columns.
  tavrin::Run().DebugMode = true;
  Log().LogBuffer.clear();
  LoadMotors();
  ReadText(InitScalers, SmallScalers().Text());
  ReadText(InitDetectors, SmallDetectors().Text());
  ASSERT_TRUE(ui.messages.empty());
  const std::string& log = Log().LogBuffer;
  const char* const lines[] = {
      "       0       0       0       0       0       0  Row 19\r\n",
      "\r\n\r\nScalers Configuration Information:\r\n",
      "      F1      T1      T2  Row 1\r\n",
      "      Si                  Row 2\r\n",
      "       0       0   50000  Row 5\r\n",
      "     PET     LIF     TAP  Row 7\r\n",
      "                          Row 12\r\n",
      "       2       2       2  Row 13\r\n",
      "       0      -1       2  Row 33\r\n",
      "       0       0       0  Row 35\r\n",
      "\r\n\r\nDetectors Configuration Information:\r\n",
      "      F1      T1      T2  Row 1\r\n",
      "                          Row 53\r\n",
      "       0       0       0  Row 58\r\n",
      "       1       1       1  Row 69\r\n",
  };
  // On a miss, the missing line and the whole log are streamed.
  for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // The scaler section must come before the detector section, following the order of the reads.
  EXPECT_LT(log.find("Scalers Configuration"), log.find("Detectors Configuration"));
}

}  // namespace
}  // namespace tavrin
