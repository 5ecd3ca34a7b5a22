// The move window's model on the bundled demo instrument, without a widget: what a load shows,
// the target an element and line give, the enables of a running move, the increment and jogs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Init.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "motion/MoveFormModel.h"
#include "shell/NumberText.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

// The demo: Sp1..Sp5 tunable (motors 1..5), X, Y, Z (6..8), no W.
class MoveFormModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    dir.UseAsProgramDirectory();
    InitINI();
    InitData();
    ASSERT_TRUE(ui.messages.empty());
    MoveTableReset();
    const float positions[] = {0, 27745.5f, 48116.5f, 30000, 40000, 44735.8f, 12345, 70000, 250};
    const char* crystals[] = {"", "TAP", "LIF", "LIFH", "PET", "LIF"};
    for (int m = 1; m <= 8; ++m) Tables().MotorTable[m].MotorPosition = positions[m];
    for (int m = 1; m <= 5; ++m) Tables().MotorTable[m].MotorCrystal = crystals[m];
  }
  MoveFormModel Loaded() {
    MoveFormModel model;
    EXPECT_TRUE(MoveFormLoad(model));
    return model;
  }

  ScriptedUi ui;
  TempProgramDir dir;
};

// Names, targets and crystals as MOTORS.DAT, SCALERS.DAT and CRYSTALS.DAT give them; the motor
// positions in the 8-column form the window has always shown; the element each crystal is meant
// for in an empty element box.
TEST_F(MoveFormModelTest, LoadShowsTheInstrumentsMotorsCrystalsAndElements) {
  const MoveFormModel model = Loaded();
  struct Spec {
    const char* name;
    const char* target;
    std::vector<std::string> crystals;
    const char* crystal;
    const char* element;
  } specs[] = {
      {"Sp1", " 27745.5", {"TAP", "WSI60", "NIC95", "MOB200"}, "TAP", "Si"},
      {"Sp2", " 48116.5", {"LIF", "PET"}, "LIF", "Fe"},
      {"Sp3", " 30000.0", {"LIFH", "PETH"}, "LIFH", "Cu"},
      {"Sp4", " 40000.0", {"TAP", "PET", "LIF", "WSI60"}, "PET", "Ca"},
      {"Sp5", " 44735.8", {"PET", "LIF", "TAP"}, "LIF", "Fe"},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(specs[i].name);
    const MoveFormSpecRow& row = model.Specs[static_cast<std::size_t>(i)];
    EXPECT_EQ(row.Name, specs[i].name);
    EXPECT_EQ(row.Target, specs[i].target);
    EXPECT_EQ(row.Crystals, specs[i].crystals);
    EXPECT_EQ(row.CrystalText(), specs[i].crystal);
    EXPECT_EQ(row.Element, specs[i].element);
    EXPECT_TRUE(row.Enabled);
    EXPECT_TRUE(row.CrystalEnabled);
  }
  EXPECT_FALSE(model.Specs[5].Enabled);
  struct Stage {
    const char* name;
    const char* target;
  } stage[] = {{"X", " 12345.0"}, {"Y", " 70000.0"}, {"Z", " 250.000"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(model.Stage[static_cast<std::size_t>(i)].Name, stage[i].name);
    EXPECT_EQ(model.Stage[static_cast<std::size_t>(i)].Target, stage[i].target);
    EXPECT_TRUE(model.Stage[static_cast<std::size_t>(i)].Enabled);
  }
  EXPECT_FALSE(model.Stage[3].Enabled);
  ASSERT_EQ(model.Elements.size(), 100u);
  EXPECT_EQ(model.Elements[0], "H");
  EXPECT_EQ(model.Elements[25], "Fe");
  EXPECT_EQ(model.Elements[91], "U");
  EXPECT_EQ(model.Lines, (std::vector<std::string>{"ka", "kb", "la", "lb", "ma", "mb"}));
  EXPECT_FALSE(MoveFormHasTypedTargets(model));
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

// The operator's own element survives a reload; typed targets and another crystal are typing.
TEST_F(MoveFormModelTest, ReloadKeepsTypedElementsAndTypingIsSeen) {
  MoveFormModel model = Loaded();
  model.Specs[0].Element = "Mg";
  ASSERT_TRUE(MoveFormLoad(model));
  EXPECT_EQ(model.Specs[0].Element, "Mg");
  EXPECT_FALSE(MoveFormElementChanged(model, 0));  // left by Tab: nothing to compute

  MoveFormModel typed = model;
  MoveFormTargetTyped(typed, 1, "50000");
  EXPECT_TRUE(MoveFormHasTypedTargets(typed));
  MoveFormModel stage = model;
  stage.Stage[2].Target = "300";
  EXPECT_TRUE(MoveFormHasTypedTargets(stage));
  MoveFormModel crystal = model;
  crystal.Specs[4].CrystalIndex = 2;
  EXPECT_TRUE(MoveFormHasTypedTargets(crystal));
}

// Light-element lines on TAP (2d 25.757, K .0028), first order, from published energies:
//   position = 100000 lambda / (2d (1 - K)), lambda = 12398.42 eV angstrom / E.
//   Mg Ka 1253.50 eV (Ka1 1253.60, Ka2 1253.30, 2:1):  38509.2
//   Al Ka 1486.56 eV (Ka1 1486.70, Ka2 1486.27, 2:1):  32471.9
//   F Ka 676.8 eV:                                      71322.8
// The tolerance (2e-4) takes the energy table's rounding and its choice of Ka1 or the Ka mean
// (1.1e-4 for Al), not a lost refraction correction (2.8e-3) nor a neighbour's line.
// O Ka (524.9 eV) lies at 91962.8, beyond Sp1's high limit 83000: no target, and quietly the
// typed one stays. An unknown element leaves no position of the line before.
TEST_F(MoveFormModelTest, ElementOnTapGivesThePeakOrTheOperatorsOwnTarget) {
  struct Case {
    const char* element;
    double position;  // 0: the operator's own target stays
    std::size_t messages;
  } cases[] = {
      {"Mg", 38509.2, 0}, {"al", 32471.9, 0}, {"F", 71322.8, 0}, {"O", 0, 0}, {"Xx", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    ui.messages.clear();
    MoveFormModel model = Loaded();
    MoveFormTargetTyped(model, 0, "20000");
    // A computed position first, which a failed lookup must not leave behind.
    model.Specs[0].Element = "Si";
    ASSERT_TRUE(MoveFormElementUpdate(model, 0));
    ASSERT_TRUE(model.Specs[0].Computed);
    model.Specs[0].Element = c.element;
    ASSERT_TRUE(MoveFormElementChanged(model, 0));
    (void)MoveFormElementUpdate(model, 0);  // the messages tell
    if (c.position > 0) {
      EXPECT_EQ(model.Specs[0].Line, "ka");
      EXPECT_NEAR(NumFromText(model.Specs[0].Target), c.position, c.position * 2e-4);
      EXPECT_TRUE(model.Specs[0].Computed);
    } else {
      EXPECT_EQ(model.Specs[0].Target, "20000");
      EXPECT_FALSE(model.Specs[0].Computed);
    }
    EXPECT_EQ(ui.messages.size(), c.messages);
  }
}

// Fe Ka 6399.51 eV (Ka1 6403.84, Ka2 6390.84, 2:1) on Sp5's crystals: LIF (2d 4.0267, K .0000534)
// 48116.5, PET (2d 8.742, K .000157) 22165.5; on TAP (25.757, .0028) 7543.0, below the low
// limit 17000, so the operator's own target comes back. A typed target is not recomputed.
TEST_F(MoveFormModelTest, AnotherCrystalRecomputesOnlyAComputedTarget) {
  struct Case {
    int crystal;  // index in PET, LIF, TAP
    bool typedLast;
    double position;
  } cases[] = {{0, false, 22165.5}, {2, false, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crystal);
    MoveFormModel model = Loaded();
    MoveFormTargetTyped(model, 4, "30000");
    model.Specs[4].Element = "Fe";
    ASSERT_TRUE(MoveFormElementUpdate(model, 4));
    ASSERT_NEAR(NumFromText(model.Specs[4].Target), 48116.5, 48116.5 * 2e-4);
    if (c.typedLast) MoveFormTargetTyped(model, 4, "30000");
    model.Specs[4].CrystalIndex = c.crystal;
    ASSERT_TRUE(MoveFormCrystalChosen(model, 4));
    if (c.position > 0)
      EXPECT_NEAR(NumFromText(model.Specs[4].Target), c.position, c.position * 2e-4);
    else
      EXPECT_EQ(model.Specs[4].Target, "30000");
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

// A move running (or another program's) disables every control that would start one; the
// windows behind Positions and Stage, a stage and the stage map each add their own condition.
TEST_F(MoveFormModelTest, EnablesFollowTheMachineryAndTheInstrument) {
  struct Case {
    const char* what;
    MoveEnables machinery;
    bool positions, stageMap;  // the windows behind the buttons exist
    // Go, UpdatePositions, Positions, Stage, JogStage, JogSpectrometers, BeamOnOff, SpinX,
    // SpinIncrement
    bool go, update, pos, stage, jogStage, jogSpecs, beam, spin, increment;
  } cases[] = {
      {"idle", {true, false, true, true}, true, true, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {"moving", {false, false, true, true}, true, true, 0, 0, 1, 0, 0, 0, 0, 0, 1},
      {"no windows", {true, false, true, true}, false, false, 1, 1, 0, 0, 1, 1, 1, 1, 1},
      {"no map", {true, false, false, true}, true, true, 1, 1, 1, 0, 1, 1, 1, 1, 1},
      {"no stage", {true, false, true, false}, true, true, 1, 1, 0, 1, 0, 1, 1, 0, 0},
      {"moving, stage cup", {false, true, true, true}, true, true, 0, 0, 1, 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveFormModel model;
    model.PositionsWindow = c.positions;
    model.StageMapWindow = c.stageMap;
    MoveFormApplyEnables(model, c.machinery);
    const MoveFormEnables& on = model.Enable;
    EXPECT_EQ(on.Go, c.go);
    EXPECT_EQ(on.UpdatePositions, c.update);
    EXPECT_EQ(on.Positions, c.pos);
    EXPECT_EQ(on.Stage, c.stage);
    EXPECT_EQ(on.JogStage, c.jogStage);
    EXPECT_EQ(on.JogSpectrometers, c.jogSpecs);
    EXPECT_EQ(on.BeamOnOff, c.beam);
    EXPECT_EQ(on.SpinX, c.spin);
    EXPECT_EQ(on.SpinY, c.spin);
    EXPECT_EQ(on.SpinIncrement, c.increment);
    EXPECT_EQ(on.TextIncrement, c.increment);
  }
}

// A cup on the stage leaves the button as the machinery last set it; a caption never enables.
TEST_F(MoveFormModelTest, FaradayButtonKeepsItsStateWhereTheCupIsOnTheStage) {
  MoveFormModel model;
  MoveFormApplyEnables(model, {false, true, true, true});
  MoveFormApplyEnables(model, {true, true, true, true});
  EXPECT_FALSE(model.Enable.BeamOnOff);
  MoveFormShowFaraday(model, "Remove Faraday", true);
  EXPECT_FALSE(model.Enable.BeamOnOff);
  EXPECT_EQ(model.FaradayCaption, "Remove Faraday");
  MoveFormApplyEnables(model, {true, false, true, true});
  EXPECT_TRUE(model.Enable.BeamOnOff);
  MoveFormShowFaraday(model, "", false);
  EXPECT_FALSE(model.Enable.BeamOnOff);
  EXPECT_EQ(model.FaradayCaption, "Remove Faraday");
}

// X travels 5000..75000: the first increment is 70000 / 2000 = 35; a spin adds or removes a
// tenth; a jog steps by the typed increment, reversed by the joystick's polarity.
TEST_F(MoveFormModelTest, IncrementAndJogSteps) {
  MoveFormModel model;
  MoveFormInitIncrement(model);
  EXPECT_EQ(model.Increment, 35.0f);
  EXPECT_EQ(model.IncrementText, "35.00000");
  MoveFormSpinIncrement(model, true);
  EXPECT_NEAR(model.Increment, 38.5, 1e-4);
  model.IncrementText = "20";
  MoveFormSpinIncrement(model, false);
  EXPECT_NEAR(model.Increment, 18.0, 1e-4);
  EXPECT_EQ(model.IncrementText, "18.00000");

  struct Case {
    short axis;
    bool up, reversed;
    float step;
  } cases[] = {{0, true, false, 2.5f}, {0, false, false, -2.5f}, {0, true, true, -2.5f},
               {1, true, false, 2.5f}, {1, false, true, 2.5f},   {1, true, true, -2.5f}};
  for (const Case& c : cases) {
    Ini().JoyStickXPolarity = c.axis == 0 && c.reversed;
    Ini().JoyStickYPolarity = c.axis == 1 && c.reversed;
    model.IncrementText = "2.5";
    EXPECT_EQ(MoveFormJogStep(model, c.axis, c.up), c.step) << c.axis << c.up << c.reversed;
    EXPECT_EQ(model.Increment, 2.5f);
  }
}

// Go: the typed targets of the instrument's motors and the chosen crystals into the move table.
TEST_F(MoveFormModelTest, TypedTargetsAndCrystalsReachTheMoveTable) {
  MoveFormModel model = Loaded();
  MoveFormTargetTyped(model, 0, "30000");
  model.Specs[4].CrystalIndex = 2;  // TAP
  model.Stage[0].Target = "20000";
  ASSERT_TRUE(MoveFormLoadTargets(model)) << ui.MessageLines().front();
  const MoveTableState& table = MoveTable();
  EXPECT_EQ(table.MoveTarget[1], 30000.0f);
  EXPECT_EQ(table.MoveTarget[6], 20000.0f);
  EXPECT_EQ(table.MoveTarget[8], 250.0f);
  EXPECT_EQ(table.MoveCrystal[5], "TAP");
  EXPECT_TRUE(table.MoveFlag[1]);
  EXPECT_TRUE(table.MoveFlag[6]);
  EXPECT_TRUE(table.MoveFlag[5]);   // another crystal
  EXPECT_FALSE(table.MoveFlag[2]);  // the loaded target, unchanged
}

}  // namespace
}  // namespace tavrin::test
