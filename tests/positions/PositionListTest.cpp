// The position list on the demo database and on small files: listing, labels, counts, go-to,
// re-registration and reordering.

#include <iomanip>

#include "PositionFixture.h"
#include "config/data/Settings.h"
#include "motion/Move.h"
#include "positions/PositionList.h"
#include "positions/Transaction.h"
#include "shell/RunState.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The demo database is removed before loading, so the model is built from a file with no samples;
// counts are padded text, as " 0" shows.
TEST_F(PositionTest, AJustCreatedFileListsNothing) {
  dir.Remove("POSITION.MDB");
  PositionListModel model;
  ASSERT_TRUE(PositionLoad(model));
  EXPECT_EQ(model.Type, 0);
  EXPECT_TRUE(model.List.empty());
  EXPECT_EQ(model.GridRows(), 0);
  EXPECT_EQ(model.NumberOfPositions, " 0");
  EXPECT_TRUE(model.StageEnabled);  // the demo has stage maps
}

TEST_F(PositionTest, ListTextsLabelsAndCounts) {
  PositionListModel model;
  ASSERT_TRUE(PositionLoad(model)) << ui.MessageLines().back();
  // PositionLoad picks the type of the last sample itself; the calls below then force type 2,
  // whose entries are labelled "Un".
  EXPECT_EQ(model.Type, 3);  // the most recently added sample is a wavescan

  EXPECT_TRUE(PositionLoadType(2, model));
  // The count is for every sample of type 2, not just the one shown.
  ASSERT_TRUE(PositionLoadNumberofPositions(2, model));
  std::vector<std::string> texts;
  for (const auto& e : model.List) texts.push_back(e.Text);
  // Numbers right-aligned in four columns, so 5 sorts before 12.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Un    1 Fid 2 Basalt glass BG-1",
                                      "Un    5 Fid 2 Garnet core", "Un   12 Fid 0 Pyroxene rim"}));
  EXPECT_EQ(model.NumberOfPositions, " 18");
  EXPECT_TRUE(model.SpinEnabled);
  // The last entry is shown.
  EXPECT_EQ(model.ListIndex, 2);
  EXPECT_EQ(model.Conditions,
            "KiloVolts =  15     Beam Current =  20     Beam Size =  0\r\nColumn Condition String "
            "= 15 kV 20 nA focused");
  EXPECT_EQ(model.Setups, "Sample Setup Number =  5");
  EXPECT_EQ(model.FileSetups, " File Setup = NONE");
  EXPECT_EQ(model.MultipleSetups, " Multiple Setups = NONE");
  // The grid shows the four positions of the last entry, sample row 9.
  EXPECT_EQ(model.GridRows(), 4);
  EXPECT_EQ(model.SampleRow, " 9");

  // Showing row 7 replaces the setups and the grid; its multiple setups are listed with padded
  // numbers.
  EXPECT_TRUE(PositionGetSampleData(7, model));
  EXPECT_EQ(model.MultipleSetups, "Multiple Setups =  2,  3,  4");
  std::vector<std::string> firstRow;
  // Grid rows are counted from 1, and X and Y are shown with two decimals, Z with four.
  for (int c = 0; c < 7; ++c) firstRow.push_back(model.GridText(1, c));
  EXPECT_EQ(firstRow, (std::vector<std::string>{" 1", "  39646.70", "  29830.60", "  456.4200",
                                                " 0", " 1", " 1"}));
  // With true the export is comma-separated with a header line, and with false it is tab-separated
  // with no header; numbers drop trailing zeros in both.
  EXPECT_TRUE(PositionExportText(model, true)
                  .starts_with("PosOrder,StageX,StageY,StageZ,StageW,GrainNumber,AutoFocus\r\n"
                               "1,39646.7,29830.6,456.42,0,1,1\r\n2,"));
  EXPECT_TRUE(
      PositionExportText(model, false).starts_with("1\t39646.7\t29830.6\t456.42\t0\t1\t1\r\n"));

  // Type 1 lists standards ("St") and turns the reorder spin off, since only unknowns and
  // wavescans can be reordered.
  EXPECT_TRUE(PositionLoadType(1, model));
  EXPECT_FALSE(model.SpinEnabled);
  EXPECT_EQ(model.List.size(), 6u);
  EXPECT_EQ(model.List[0].Text, "St   12 Fid 1 Albite");
}

TEST_F(PositionTest, GoHandsTheStoredPositionToTheMoveMachinery) {
  // The interface must be up before Go can hand targets to the move machinery.
  PlaceStage(20000.0f, 20000.0f, 500.0f);
  PositionListModel model;
  EXPECT_TRUE(PositionLoadType(2, model));
  EXPECT_TRUE(PositionGetSampleData(7, model));
  // Grid row 2 selects the second stored position of row 7, whose X is 40377.5.
  model.GridRow = 2;
  ASSERT_TRUE(PositionGotoPosition(7, model)) << ui.MessageLines().back();
  EXPECT_FLOAT_EQ(model.Record.X, 40377.5f);
  const auto& table = MoveTable();
  const auto& ini = Ini();
  EXPECT_TRUE(table.MoveFlag[ini.XMotor]);
  EXPECT_FLOAT_EQ(table.MoveTarget[ini.XMotor], 40377.5f);
  EXPECT_FLOAT_EQ(table.MoveTarget[ini.YMotor], 29752.3f);
  EXPECT_FLOAT_EQ(table.MoveTarget[ini.ZMotor], 458.65f);
  // Motor 1 is not a stage axis here, so Go leaves it unflagged.
  EXPECT_FALSE(table.MoveFlag[1]);  // spectrometers stay where they are
}

TEST_F(PositionTest, GoRefusesDuplicatesAndDoesNothingWithoutPositions) {
  // A second position with order 2 for sample row 8 makes grid row 2 ambiguous, and Go refuses it.
  RawDb(DbPath()).Exec("INSERT INTO Position VALUES (8, 2, 1, 1, 1, 0, 0, 0)");
  PositionListModel model;
  EXPECT_TRUE(PositionLoadType(2, model));
  EXPECT_TRUE(PositionGetSampleData(8, model));
  model.GridRow = 2;
  EXPECT_FALSE(PositionGotoPosition(8, model));
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"PositionGetPosition: Duplicate positions for position "
                                     "sample row  8 for grid row  2 in " +
                                     DbPath()});

  ui.messages.clear();
  // Removing every position of row 9 leaves an empty grid; Go and its second stage then succeed
  // without a message or a move.
  RawDb(DbPath()).Exec("DELETE FROM Position WHERE PosToRow = 9");
  EXPECT_TRUE(PositionGetSampleData(9, model));
  EXPECT_EQ(model.GridRows(), 0);
  EXPECT_TRUE(PositionGotoPosition(9, model));
  EXPECT_TRUE(PositionGotoPosition2(model));
  EXPECT_TRUE(ui.messages.empty());
}

// A stored coordinate that is no finite single-precision number (another program's text, blob
// or huge value) is reported where it stands, and the stage is never sent to it.
TEST_F(PositionTest, ACoordinateThatIsNoNumberIsReportedAndNeverUsed) {
  // Text, empty text and a blob are type mismatches; values beyond the single-precision range,
  // including the one sqlite reads as infinity, are overflows.
  struct Case {
    std::string stored, error;
  } cases[] = {
      {"'abc'", "Type mismatch"}, {"''", "Type mismatch"}, {"X'3132'", "Type mismatch"},
      {"1e300", "Overflow"},      {"-4e38", "Overflow"},   {"9e999", "Overflow"},
  };
  PlaceStage(20000.0f, 20000.0f, 500.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case starts with no move flagged and no messages.
    MoveTableReset();
    ui.messages.clear();
    // A valid X is restored first so the sample loads, and only then is the case's value written.
    RawDb(DbPath()).Exec(
        "UPDATE Position SET StageX = 40377.5 WHERE PosToRow = 7 AND PosOrder = 2");
    PositionListModel model;
    EXPECT_TRUE(PositionLoadType(2, model));
    ASSERT_TRUE(PositionGetSampleData(7, model));
    model.GridRow = 2;
    RawDb(DbPath()).Exec("UPDATE Position SET StageX = " + c.stored +
                         " WHERE PosToRow = 7 AND PosOrder = 2");
    // Go fetches the stored position afresh.
    EXPECT_FALSE(PositionGotoPosition(7, model));
    EXPECT_EQ(ui.MessageLines(),
              std::vector<std::string>{"PositionGetPosition: " + c.error +
                                       " in StageX of grid row  2 of position sample row  7 in " +
                                       DbPath()});
    EXPECT_FALSE(MoveTable().MoveFlag[Ini().XMotor]);
    // Showing the sample reports it too and keeps no position of it for Go.
    ui.messages.clear();
    EXPECT_FALSE(PositionGetSampleData(7, model));
    EXPECT_EQ(ui.MessageLines(),
              std::vector<std::string>{"PositionGetSampleData: " + c.error +
                                       " in StageX of grid row  2 of position sample row  7 in " +
                                       DbPath()});
    // After the failed load the grid is empty, so the later Go has nothing to move to.
    EXPECT_EQ(model.GridRows(), 0);
    EXPECT_TRUE(PositionGotoPosition2(model));
    EXPECT_FALSE(MoveTable().MoveFlag[Ini().XMotor]);
  }
}

TEST_F(PositionTest, UpdateShiftsOnlyThatSampleByTheStageOffsetInOneTransaction) {
  // A digitized point for row 8 lets the update be checked on the Digitize table too.
  RawDb(DbPath()).Exec("INSERT INTO Digitize VALUES (8, 1, 45000, 33000, 460, 0)");
  PositionListModel model;
  EXPECT_TRUE(PositionLoadType(2, model));
  model.ListIndex = 1;  // Garnet core, row 8
  EXPECT_TRUE(PositionGetSampleData(8, model));
  model.GridRow = 3;
  ASSERT_EQ(model.Sample.Name, "Garnet core");
  const double x3 = RawDb(DbPath()).Real(
      "SELECT StageX FROM Position WHERE PosToRow = 8 AND "
      "PosOrder = 3");
  // The stage is placed from the shown texts read back as floats, so the offset is exactly the 0.5
  // added to X.
  const float shownX = static_cast<float>(std::stod(model.GridText(3, 1)));
  const float shownY = static_cast<float>(std::stod(model.GridText(3, 2)));
  const float shownZ = static_cast<float>(std::stod(model.GridText(3, 3)));
  PlaceStage(shownX + 0.5f, shownY, shownZ);
  std::string otherBefore = RawDb(DbPath()).One(
      "SELECT group_concat(StageX || ',' || StageY) FROM Position WHERE PosToRow <> 8");

  // The scripted answer accepts the confirmation the update asks for.
  ui.answers = {IDYES};
  ASSERT_TRUE(PositionUpdate(model)) << ui.MessageLines().back();
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"PositionUpdatePositions: Are you sure that you want to "
                                     "update digitized position sample Garnet core?"});
  RawDb db(DbPath());
  // The offset is formed in float arithmetic, as the program forms it from the stage and grid
  // values.
  const float d = (shownX + 0.5f) - shownX;
  EXPECT_EQ(db.Real("SELECT StageX FROM Position WHERE PosToRow = 8 AND PosOrder = 3"),
            static_cast<double>(static_cast<float>(x3 + d)));
  EXPECT_EQ(db.Real("SELECT StageX FROM Digitize WHERE DigitizeToRow = 8"),
            static_cast<double>(45000.0f + d));
  EXPECT_EQ(db.Real("SELECT BeamCenterX FROM Sample WHERE RowOrder = 8"),
            static_cast<double>(45500.0f + d));
  // Positions of every other sample are unchanged, compared as one joined string.
  EXPECT_EQ(db.One("SELECT group_concat(StageX || ',' || StageY) FROM Position WHERE PosToRow "
                   "<> 8"),
            otherBefore);
  // Every stored value stays a single-precision value.
  EXPECT_EQ(db.One("SELECT count(*) FROM Position WHERE PosToRow = 8 AND StageY <> "
                   "CAST(CAST(StageY AS TEXT) AS REAL)"),
            "0");
  EXPECT_EQ(model.GridRow, 3);
  // No transaction is left open after a successful update.
  EXPECT_EQ(TransactionPending(), 0);
}

// The shifted values are stored at single precision, as the program's other writers store them:
// a stored 0.1f moved by 0.5 is the float nearest 0.6 (10066330 / 2^24), not the double sum
// 0.600000001490116..., and 1.1f moved by 1000.25 is 16406118 / 2^14, not 1001.35000002384...
TEST_F(PositionTest, UpdateStoresTheShiftedValuesAtSinglePrecision) {
  // Values stored as the exact doubles of 0.1f and 1.1f, in Position, Digitize and the sample's
  // beam centre, show how the sum is rounded.
  RawDb(DbPath()).Exec(
      "INSERT INTO Position VALUES (8, 9, 0.100000001490116119384765625, "
      "1.10000002384185791015625, "
      "460, 0, 0, 0);"
      "INSERT INTO Digitize VALUES (8, 1, 0.100000001490116119384765625, "
      "1.10000002384185791015625, 460, 0);"
      "UPDATE Sample SET BeamCenterX = 0.100000001490116119384765625, "
      "BeamCenterY = 1.10000002384185791015625 WHERE RowOrder = 8");
  PositionListModel model;
  EXPECT_TRUE(PositionLoadType(2, model));
  model.ListIndex = 1;  // Garnet core, row 8
  EXPECT_TRUE(PositionGetSampleData(8, model));
  // The stage below is placed at these shown values plus 0.5 in X and 1000.25 in Y.
  model.GridRow = 3;  // shown at 45459.3984375, 33005.8984375, 463.57
  ASSERT_EQ(model.Sample.Name, "Garnet core");
  PlaceStage(45459.8984375f, 34006.1484375f, 463.57f);  // X + 0.5, Y + 1000.25, Z as shown

  ui.answers = {IDYES};
  ASSERT_TRUE(PositionUpdate(model)) << ui.MessageLines().back();
  RawDb db(DbPath());
  struct Stored {
    const char* query;
    double expected;
  };
  const Stored cases[] = {
      {"SELECT StageX FROM Position WHERE PosToRow = 8 AND PosOrder = 9",
       0.60000002384185791015625},
      {"SELECT StageY FROM Position WHERE PosToRow = 8 AND PosOrder = 9", 1001.3499755859375},
      {"SELECT StageX FROM Digitize WHERE DigitizeToRow = 8", 0.60000002384185791015625},
      {"SELECT StageY FROM Digitize WHERE DigitizeToRow = 8", 1001.3499755859375},
      {"SELECT BeamCenterX FROM Sample WHERE RowOrder = 8", 0.60000002384185791015625},
      {"SELECT BeamCenterY FROM Sample WHERE RowOrder = 8", 1001.3499755859375},
      // The shown position itself moves by exactly the offset.
      {"SELECT StageX FROM Position WHERE PosToRow = 8 AND PosOrder = 3", 45459.8984375},
      {"SELECT StageY FROM Position WHERE PosToRow = 8 AND PosOrder = 3", 34006.1484375},
  };
  for (const Stored& c : cases) {
    SCOPED_TRACE(c.query);
    const double stored = db.Real(c.query);
    // Seventeen digits tell a float result from a nearby double one when the check fails.
    EXPECT_EQ(stored, c.expected) << std::setprecision(17) << stored << " stored, " << c.expected
                                  << " expected";
  }
}

TEST_F(PositionTest, UpdateIsRolledBackWhenAStatementFails) {
  // The trigger aborts every update of Digitize, so the update fails after it has begun writing.
  RawDb(DbPath()).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON Digitize BEGIN SELECT RAISE(ABORT, 'refused by "
      "test'); END; INSERT INTO Digitize VALUES (8, 1, 45000, 33000, 460, 0)");
  std::string before =
      RawDb(DbPath()).One("SELECT group_concat(StageX) FROM Position WHERE PosToRow = 8");
  PositionListModel model;
  EXPECT_TRUE(PositionLoadType(2, model));
  model.ListIndex = 1;
  EXPECT_TRUE(PositionGetSampleData(8, model));
  PlaceStage(40000.0f, 40000.0f, 400.0f);
  ui.answers = {IDYES};
  EXPECT_FALSE(PositionUpdate(model));
  EXPECT_EQ(ui.MessageLines().back(), "PositionUpdatePositions: refused by test");
  // The Position writes made in the same transaction are undone, so sample row 8 reads as before.
  EXPECT_EQ(RawDb(DbPath()).One("SELECT group_concat(StageX) FROM Position WHERE PosToRow = 8"),
            before);
}

TEST_F(PositionTest, ReorderingSwapsNumbersAndKeepsTheSampleSelected) {
  PositionListModel model;
  EXPECT_TRUE(PositionLoadType(2, model));
  // Moving up by one swaps the numbers with Garnet core, 5 and 12, and the list is sorted again by
  // number.
  model.ListIndex = 2;  // Pyroxene rim, number 12
  ASSERT_TRUE(PositionChangeOrder(-1, model));
  EXPECT_EQ(model.List[1].Text, "Un    5 Fid 0 Pyroxene rim");
  EXPECT_EQ(model.List[2].Text, "Un   12 Fid 2 Garnet core");
  // The selection follows the moved sample to its new place.
  EXPECT_EQ(model.ListIndex, 1);
  EXPECT_EQ(model.Sample.Name, "Pyroxene rim");

  // Row 9 is an unknown and row 10 a wavescan, so the types differ.
  EXPECT_FALSE(PositionChangeOrder2(9, 10));  // an unknown and a wavescan
  EXPECT_EQ(ui.MessageLines().at(0), "PositionChangeOrder2: Both samples must be the same type");
  // Row 1 is a standard, which cannot be reordered.
  EXPECT_FALSE(PositionChangeOrder2(9, 1));
  EXPECT_EQ(ui.MessageLines().at(1), "PositionChangeOrder2: Samples must be unknowns or wavescans");
  // Row 9 keeps the 5 from the swap, so the refused calls wrote nothing.
  EXPECT_EQ(RawDb(DbPath()).One("SELECT Numbers FROM Sample WHERE RowOrder = 9"), "5");
}

TEST_F(PositionTest, ReorderingIsRolledBackWhenTheSecondWriteFails) {
  // The first sample's number is changed before the second's is refused.
  RawDb(DbPath()).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF Numbers ON Sample WHEN OLD.RowOrder = 9 BEGIN "
      "SELECT RAISE(ABORT, 'refused by test'); END");
  // The whole file is compared byte for byte, so the rollback must leave no trace at all.
  const std::string before = Bytes(DbPath());
  EXPECT_FALSE(PositionChangeOrder2(8, 9));
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionChangeOrder2: refused by test"});
  EXPECT_EQ(TransactionPending(), 0);
  EXPECT_EQ(Bytes(DbPath()), before);
}

// The file export writes the header and one line per position, "." as the point (no zero before
// it, as every number the program writes), CR LF ends.
TEST_F(PositionTest, ExportFileWritesTheCommaSeparatedPositions) {
  PositionListModel model;
  // The first value of each pair is written as PosOrder, so positions 1 and 4 are exported as they
  // are keyed.
  model.Positions = {{1, PositionRecord{1.5f, -2.25f, 0.1f, 0.0f, 3, 1}},
                     {4, PositionRecord{39646.7f, 29830.6f, 456.42f, 12.0f, 0, 0}}};
  // The old file is longer than the export, so a match below shows the file is replaced, not
  // overwritten in place.
  dir.Write("export.csv", "old content that is longer than the new one, every byte of it ...");
  ASSERT_TRUE(PositionExportFile(model, dir.File("export.csv")));
  EXPECT_EQ(dir.Read("export.csv"),
            "PosOrder,StageX,StageY,StageZ,StageW,GrainNumber,AutoFocus\r\n"
            "1,1.5,-2.25,.1,0,3,1\r\n"
            "4,39646.7,29830.6,456.42,12,0,0\r\n");

  // A folder that does not exist makes the export fail with exactly one critical message titled
  // after the function.
  EXPECT_FALSE(PositionExportFile(model, dir.File("no such folder/export.csv")));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "PositionExportFile");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
}

}  // namespace
