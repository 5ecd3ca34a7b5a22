#include <gtest/gtest.h>

#include <filesystem>

#include "config/Init.h"
#include "config/Paths.h"
#include "config/Settings.h"
#include "config/Tables.h"
#include "motion/Recalb.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ScriptedUi;

namespace {

class RecalbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    dir.UseAsProgramDirectory();
    InitINI();
    InitData();
    ASSERT_TRUE(ui.messages.empty());
    ASSERT_GE(Ini().NumberOfTunableSpecs, 2);
  }
  MotorEntry& Motor(int m) { return Tables().MotorTable[m]; }
  ScriptedUi ui;
  test::TempProgramDir dir;
};

TEST_F(RecalbTest, WithoutAFileMotorsStartInTheMiddleOfTheirTravel) {
  Motor(1).MotorLowLimit = 20000;
  Motor(1).MotorHighLimit = 80000;
  Ini().NumberOfStageMotors = 4;
  Ini().WMotor = Ini().NumberOfTunableSpecs + 4;
  Motor(Ini().WMotor).MotorLowLimit = 1;
  Motor(Ini().WMotor).MotorHighLimit = 4;
  RecalbLoadCrystalMotorPositions();
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Motor(1).MotorPosition, 50000);
  EXPECT_EQ(Motor(1).MotorOffset, 50000);
  EXPECT_EQ(Motor(Ini().WMotor).MotorPosition, 2);
  EXPECT_EQ(Motor(Ini().WMotor).MotorOffset, 2.5f);
  const int scaler = Ini().NumberOfFixedSpecs + 1;
  EXPECT_EQ(Motor(1).MotorCrystal, Tables().ScalerTable[scaler].ScalerCrystalName[1]);
}

TEST_F(RecalbTest, SavedPositionsComeBackExactly) {
  RecalbLoadCrystalMotorPositions();
  Motor(1).MotorPosition = 41234.57f;
  Motor(1).MotorOffset = -0.125f;
  Motor(2).MotorCrystal = "PET";
  const int m = Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
  Motor(m).MotorPosition = Motor(m).MotorLowLimit;  // limits are inclusive
  RecalbSaveCrystalMotorPositions();
  ASSERT_TRUE(ui.messages.empty());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  auto saved = Tables().MotorTable;

  for (int i = 1; i <= m; ++i) Motor(i) = MotorEntry{};
  RecalbLoadCrystalMotorPositions();
  for (int i = 1; i <= m; ++i) {
    EXPECT_EQ(Motor(i).MotorPosition, saved[i].MotorPosition) << i;
    EXPECT_EQ(Motor(i).MotorOffset, saved[i].MotorOffset) << i;
  }
  EXPECT_EQ(Motor(2).MotorCrystal, "PET");
}

TEST_F(RecalbTest, PositionsOutsideTheLimitsNeedAYesForEachMotor) {
  RecalbLoadCrystalMotorPositions();
  Motor(1).MotorPosition = Motor(1).MotorHighLimit + 1;
  ui.answers = {IDNO};
  RecalbSaveCrystalMotorPositions();
  EXPECT_FALSE(tavrin::Run().ErrorFlag);  // No is not an error
  EXPECT_FALSE(std::filesystem::exists(dir.File("KALVORAN.COR")));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "RecalbSaveCrystalMotorPositions");
  EXPECT_EQ(ui.messages[0].text.substr(0, 17), "Motor  1 position");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | MB_YESNO | MB_DEFBUTTON2);

  ui.answers = {IDYES};
  RecalbSaveCrystalMotorPositions();
  EXPECT_TRUE(std::filesystem::exists(dir.File("KALVORAN.COR")));
}

TEST_F(RecalbTest, ADamagedFileIsReportedAndTheDefaultsUsed) {
  dir.Write("KALVORAN.COR", "12345\r\n");
  RecalbLoadCrystalMotorPositions();
  EXPECT_FALSE(tavrin::Run().ErrorFlag);  // start-up goes on
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "RecalbGetSetCrystalMotorPositions");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
  const MotorEntry& m = Motor(1);
  EXPECT_EQ(m.MotorPosition, m.MotorLowLimit + (m.MotorHighLimit - m.MotorLowLimit) / 2);
}

}  // namespace
