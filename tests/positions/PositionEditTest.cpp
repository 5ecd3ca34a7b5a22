// The sample editor: loading, the checks of the save with their limits, and the run database's
// setups.

#include <functional>

#include "PositionFixture.h"
#include "config/data/Settings.h"
#include "positions/PositionEdit.h"
#include "shell/RunState.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Loads sample rows of the fixture's position database into PositionEditModel through
// PositionGetSample then PositionEditLoad, and checks what PositionEditSave and PositionEditBrowse
// do with it. Loaded reports a failed read or load through EXPECT but still returns the model, so
// a test goes on with whatever was filled. The save tests change one entry at a time from a
// freshly loaded row 7. A refusal must give exactly one message and leave the file's bytes as they
// were.
class PositionEditTest : public PositionTest {
 protected:
  PositionEditModel Loaded(short row) {
    PositionSample sample;
    EXPECT_TRUE(PositionGetSample(row, sample));
    PositionEditModel model;
    EXPECT_TRUE(PositionEditLoad(sample, model));
    return model;
  }
};

TEST_F(PositionEditTest, LoadShowsTheSampleAndItsFiducialSets) {
  PositionEditModel model = Loaded(7);
  // Numbers are formatted with leading spaces (" 7", " 2,  3,  4"). Row 8 has no multiple setups
  // and gets the NONE text instead.
  EXPECT_EQ(model.SampleRow, " 7");
  EXPECT_EQ(model.Name, "Basalt glass BG-1");
  ASSERT_EQ(model.FiducialSets.size(), 3u);
  EXPECT_EQ(model.FiducialSets[0].Text, "Fid 0 No Fiducial Set");
  EXPECT_EQ(model.FiducialSets[2].Text, "Fid 2 Unknown mount, scratch marks");
  EXPECT_EQ(model.FiducialIndex, 2);
  EXPECT_EQ(model.MultipleSetups, " 2,  3,  4");
  EXPECT_EQ(Loaded(8).MultipleSetups, " Multiple Setups = NONE");
}

TEST_F(PositionEditTest, SaveChecksEachEntryInTurn) {
  struct Case {
    std::function<void(PositionEditModel&)> change;
    std::string message;  // "" when the save is accepted
  };
  // Builds a change that assigns one string field through a member pointer, so each case names its
  // field and value in one expression.
  auto set = [](std::string PositionEditModel::*field, const char* value) {
    return [field, value](PositionEditModel& m) { m.*field = value; };
  };
  using M = PositionEditModel;
  // Accepted and refused values bracket each limit. Kilovolts run from 1 to 50, beam current from
  // 0.01 up, beam size from 0 to 500, magnification from 10 to 10000, and file setup numbers from
  // 0 to 2000. Text that is not a number is refused as out of range.
  const Case cases[] = {
      {set(&M::KiloVolts, "1"), ""},
      {set(&M::KiloVolts, "50"), ""},
      {set(&M::KiloVolts, "abc"), "abc kilovolts is out of range!"},
      {set(&M::KiloVolts, "50.1"), "50.1 kilovolts is out of range!"},
      {set(&M::TakeOff, "90"), ""},
      {set(&M::TakeOff, "0.5"), "0.5 takeoff is out of range!"},
      {set(&M::BeamCurrent, "0.01"), ""},
      {set(&M::BeamCurrent, "1000"), ""},
      {set(&M::BeamCurrent, "0.009"), "Beam current is out of range!"},
      {set(&M::BeamSize, "0"), ""},
      {set(&M::BeamSize, "500"), ""},
      {set(&M::BeamSize, "-1"), "Beam size is out of range!"},
      {set(&M::Magnification, "10"), ""},
      {set(&M::Magnification, "10000"), ""},
      {set(&M::Magnification, "9"), "Magnification is out of range!"},
      {set(&M::FileSetupNumber, "0"), ""},
      {set(&M::FileSetupNumber, "2000"), ""},
      {set(&M::FileSetupNumber, "2001"), "File setup number is out of range"},
      {set(&M::SetupText, "-1"), "Setup number is invalid for this run"},
      // A number its 16-bit field cannot hold is refused, not stored changed.
      {set(&M::SetupText, "32767"), ""},
      {set(&M::SetupText, "32768"), "Setup number is invalid for this run"},
      {set(&M::SetupText, "99999"), "Setup number is invalid for this run"},
      {set(&M::SetupText, "1e999"), "Setup number is invalid for this run"},
      {set(&M::FileSetupName, "/no/such/run.mdb"), "File setup name does not exist"},
      {set(&M::FileSetupName, ""), ""},
      {[](M& m) {
         // Method 1 with a string of only spaces is refused, while method 0 with an empty string
         // is accepted.
         m.ColumnConditionMethod = 1;
         m.ColumnConditionString = "   ";
       },
       "Column condition string is blank"},
      {[](M& m) {
         m.ColumnConditionMethod = 0;
         m.ColumnConditionString = "";
       },
       ""},
      {[](M& m) { m.BeamCenter[0] = "80000"; }, "Beam Center X position is out of range!"},
      {[](M& m) { m.BeamCenter[2] = "50"; }, "Beam Center Z position is out of range!"},
  };
  // Each case starts from row 7 as loaded and the file's bytes before the save. A refusal must
  // yield one message prefixed with the procedure name and no change to the file.
  for (const auto& c : cases) {
    PositionEditModel model = Loaded(7);
    std::string before = Bytes(DbPath());
    ui.messages.clear();
    c.change(model);
    const bool saved = PositionEditSave(model);
    if (c.message.empty()) {
      // Shows the first message, if any, when a save that should pass is refused.
      EXPECT_TRUE(saved) << (ui.messages.empty() ? "" : ui.MessageLines()[0]);
      continue;
    }
    EXPECT_FALSE(saved) << c.message;
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"PositionEditSave: " + c.message});
    EXPECT_EQ(Bytes(DbPath()), before) << c.message;
  }
}

TEST_F(PositionEditTest, AMissingFiducialSetIsRefused) {
  PositionEditModel model = Loaded(7);
  // Set 9 is added to the list and selected at index 3, after sets 0 to 2, but no such set exists
  // in the file. The message's two spaces before 9 come from the number formatting.
  model.FiducialSets.push_back({"Fid 9 Gone", 9});
  model.FiducialIndex = 3;
  EXPECT_FALSE(PositionEditSave(model));
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"PositionCheckSet: Fiducial set number  9 was not found in " +
                                     DbPath()});
}

TEST_F(PositionEditTest, ATwoMotorStageStoresZeroForZAndW) {
  // With two stage motors the Z and W entries are not checked, so "junk" passes, and both are
  // stored as 0, which SQLite prints as "0.0".
  Ini().NumberOfStageMotors = 2;
  PositionEditModel model = Loaded(7);
  model.BeamCenter[2] = "junk";
  model.BeamCenter[3] = "7";
  ASSERT_TRUE(PositionEditSave(model));
  EXPECT_EQ(RawDb(DbPath()).One("SELECT BeamCenterZ || ' ' || BeamCenterW FROM Sample WHERE "
                                "RowOrder = 7"),
            "0.0 0.0");
}

TEST_F(PositionEditTest, BrowseListsTheRunDatabasesSetupsAndKeepsTheNumber) {
  PositionEditModel model = Loaded(7);
  model.SetupText = "3";
  ui.fileDialogAnswers.push_back({false, dir.File("SETUPSAMP.MDB"), 0});
  // The dialog is answered with SETUPSAMP.MDB. Browse lists its five setups, reformats "3" as " 3"
  // and keeps the chosen path as the file setup name.
  ASSERT_TRUE(PositionEditBrowse(model)) << ui.MessageLines()[0];
  EXPECT_EQ(ui.fileDialogs.at(0).title, "Open Old Probe Database File");
  ASSERT_EQ(model.Setups.size(), 5u);
  EXPECT_EQ(model.Setups[0].Text, " 1 Silicates, 15 kV 20 nA");
  EXPECT_EQ(model.SetupText, " 3");
  EXPECT_EQ(model.FileSetupName, dir.File("SETUPSAMP.MDB"));

  // A number that fits no setup field stays as typed for the save to refuse.
  model.SetupText = "99999";
  ui.fileDialogAnswers.push_back({false, dir.File("SETUPSAMP.MDB"), 0});
  ASSERT_TRUE(PositionEditBrowse(model));
  EXPECT_EQ(model.SetupText, "99999");

  // The position database is not a run database.
  ui.fileDialogAnswers.push_back({false, DbPath(), 0});
  EXPECT_FALSE(PositionEditBrowse(model));
  EXPECT_EQ(ui.MessageLines().back(),
            "FileInfoGetVersion: File " + DbPath() + " is not a PROBE database");
}

}  // namespace
