// The loading sequence of the instrument data on the demo instrument: the demo loads silently,
// missing default files are written whole (or, in a configuration check, only announced), the
// Faraday stage check, the derived values, and the configuration check of the real program.

#include <gtest/gtest.h>

#include <filesystem>

#include "config/Init.h"
#include "config/InitData.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace fs = std::filesystem;

namespace tavrin {
namespace {

using test::ProgramEnded;
using test::ScriptedUi;
using test::TempProgramDir;

class InitDataRun : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgramState(); }
  void TearDown() override {
    InitMode() = InitOptions{};
    test::ResetProgramState();
  }

  // Start-up up to the data files, as the main window runs it.
  void StartUp() {
    dir.UseAsProgramDirectory();
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    InitINI();
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    Log().LogBuffer.clear();
  }
  // InitData; true when it ended the program.
  bool LoadData() {
    try {
      InitData();
    } catch (const ProgramEnded&) {
      return true;
    }
    return false;
  }
  std::vector<std::string> HiddenFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      std::string name = entry.path().filename().string();
      if (name[0] == '.') names.push_back(name);
    }
    return names;
  }

  ScriptedUi ui;
  TempProgramDir dir;
};

TEST_F(InitDataRun, TheDemoInstrumentLoadsWithoutAnyMessage) {
  StartUp();
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].title << ": " << ui.messages[0].text;
  EXPECT_FALSE(tavrin::Run().ErrorFlag);

  const InstrumentTables& t = Tables();
  EXPECT_EQ(t.MotorTable[1].MotorName, "Sp1");
  EXPECT_EQ(t.MotorTable[Ini().XMotor].MotorName, "X");
  EXPECT_EQ(t.MotorTable[Ini().ZMotor].MotorName, "Z");
  EXPECT_FLOAT_EQ(t.MotorTable[1].MotorParkPosition, t.MotorTable[1].MotorHighLimit);
  EXPECT_EQ(t.CrystalTable[3].CrystalName, "TAP");  // the reference crystal
  EXPECT_EQ(t.ScalerTable[1].ScalerNumberOfCrystals, 4);
  EXPECT_EQ(t.ScalerTable[5].ScalerLabel, "Sp5");
  EXPECT_EQ(t.ElementTable[26].ElementDefaultCrystal, "LIF");
  EXPECT_FLOAT_EQ(t.ElementTable[26].ElementAtomicWeight, 55.845f);
  EXPECT_FLOAT_EQ(t.ElementCharge[14], 4.0f);
  EXPECT_EQ(t.XraySymbols[6], "mb");
  EXPECT_EQ(FindElement("FE"), 26);
  EXPECT_EQ(t.BeamCurrentUnits, "nA");
  EXPECT_FLOAT_EQ(t.PHAMaximumVoltage, 10.0f);
  EXPECT_EQ(t.DetectorTable[5].DetectorSlitSizeIndex, 1);

  // Every element's default crystal is carried by a spectrometer of the demo instrument.
  for (int z = 1; z <= 100; ++z) {
    bool carried = false;
    for (int s = 1; s <= 5; ++s)
      for (int i = 1; i <= t.ScalerTable[s].ScalerNumberOfCrystals; ++i)
        carried |= t.ScalerTable[s].ScalerCrystalName[i] == t.ElementTable[z].ElementDefaultCrystal;
    EXPECT_TRUE(carried) << "element " << z;
  }

  const std::string& log = Log().LogBuffer;
  EXPECT_NE(log.find("Welcome to TAVRIN, Kalvoran NT/2000 (32 bit, Enterprise Edition) v.  6.09"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Start-up would create"), std::string::npos);
}

TEST_F(InitDataRun, TheStageWVariantLoadsWithoutAnyMessage) {
  for (const auto& entry :
       fs::directory_iterator(fs::path(TAVRIN_DEMO_DIR) / ".." / "demo-variants" / "stage-w"))
    fs::copy_file(entry.path(), dir.Path() / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  StartUp();
  ASSERT_EQ(Ini().NumberOfStageMotors, 4);
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].title << ": " << ui.messages[0].text;
  const MotorEntry& w = Tables().MotorTable[Ini().WMotor];
  EXPECT_EQ(w.MotorName, "W");
  EXPECT_FLOAT_EQ(w.MotorTolerance, 0.002f);
}

TEST_F(InitDataRun, DebugModeEchoesTheRowsAndOpensTheDiskLog) {
  StartUp();
  Ini().DebugMode = true;
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(fs::exists(dir.File("TAVRIN.OUT")));
  EXPECT_TRUE(Log().SaveToDiskLog);
  IOCloseOUTFile();
  const std::string text = dir.Read("TAVRIN.OUT") + Log().LogBuffer;
  for (const char* title :
       {"Motors Configuration Information:", "Scalers Configuration Information:",
        "Detectors Configuration Information:"})
    EXPECT_NE(text.find(title), std::string::npos) << title;
  EXPECT_NE(
      text.find("     Sp1     Sp2     Sp3     Sp4     Sp5       X       Y       Z  Motor Names"),
      std::string::npos);
}

TEST_F(InitDataRun, MissingDefaultFilesAreWrittenWholeAndReadBack) {
  dir.Remove("CHARGES.DAT");
  dir.Remove("DETECTORS.DAT");
  StartUp();
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  ASSERT_TRUE(fs::exists(dir.File("CHARGES.DAT")));
  ASSERT_TRUE(fs::exists(dir.File("DETECTORS.DAT")));
  EXPECT_TRUE(HiddenFiles().empty());

  // What was written is the writers' content, and the next start reads it unchanged.
  std::string charges, detectors;
  EXPECT_TRUE(InitChargesCreate(charges));
  EXPECT_TRUE(InitDetectorsCreate(detectors));
  EXPECT_EQ(dir.Read("CHARGES.DAT"), charges);
  EXPECT_EQ(dir.Read("DETECTORS.DAT"), detectors);

  test::ResetProgramState();
  StartUp();
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FLOAT_EQ(Tables().ElementCharge[13], 3.0f);
}

TEST_F(InitDataRun, AConfigurationCheckCreatesNothingAndReadsTheDefaults) {
  dir.Remove("CHARGES.DAT");
  dir.Remove("DETECTORS.DAT");
  InitMode().CheckOnly = true;
  StartUp();
  Ini().DebugMode = true;
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  EXPECT_FALSE(fs::exists(dir.File("CHARGES.DAT")));
  EXPECT_FALSE(fs::exists(dir.File("DETECTORS.DAT")));
  EXPECT_FALSE(fs::exists(dir.File("TAVRIN.OUT")));
  EXPECT_TRUE(HiddenFiles().empty());
  const std::string& log = Log().LogBuffer;
  for (const char* name : {"TAVRIN.OUT", "CHARGES.DAT", "DETECTORS.DAT"})
    EXPECT_NE(log.find("Start-up would create " + dir.File(name)), std::string::npos) << name;
  EXPECT_FLOAT_EQ(Tables().ElementCharge[14], 4.0f);
  EXPECT_EQ(Tables().DetectorTable[5].DetectorDefaultMode, 1);
}

TEST_F(InitDataRun, AFailingReaderEndsTheProgram) {
  std::string motors = dir.Read("MOTORS.DAT");
  motors.replace(motors.find("83000"), 5, "10000");  // Sp1's high limit below its low limit
  dir.Write("MOTORS.DAT", motors);
  StartUp();
  EXPECT_TRUE(LoadData());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "InitMotors");
  EXPECT_EQ(ui.messages[0].text,
            "Low is greater than or equal to high in " + dir.File("MOTORS.DAT") + " on line  3");
}

TEST_F(InitDataRun, AFileThatCannotBeOpenedIsInitDatasError) {
  dir.Remove("SCALERS.DAT");
  StartUp();
  EXPECT_TRUE(LoadData());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "InitData");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
  EXPECT_NE(ui.messages[0].text.find("SCALERS.DAT"), std::string::npos);
}

TEST_F(InitDataRun, FaradayStagePositionsMustBeReachable) {
  struct Case {
    int axis;  // 1..4 = X, Y, Z, W
    float position;
    const char* letter;  // empty: accepted
  };
  const Case cases[] = {
      {1, 4999.0f, "X"}, {1, 5000.0f, ""}, {2, 75001.0f, "Y"},
      {3, 950.0f, "Z"},  {4, 7.0f, ""},  // the demo stage has no W axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    test::ResetProgramState();
    ui.messages.clear();
    StartUp();
    Ini().FaradayStagePresent = true;
    Ini().FaradayStagePositions = {0, 40000, 40000, 500, 0, 0, 0};
    Ini().FaradayStagePositions[c.axis] = c.position;
    bool ended = LoadData();
    if (*c.letter == 0) {
      EXPECT_FALSE(ended);
      EXPECT_TRUE(ui.messages.empty());
      continue;
    }
    EXPECT_TRUE(ended);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "InitData");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
    EXPECT_EQ(ui.messages[0].text, std::string("Faraday Cup ") + c.letter +
                                       " Stage Position out of range in " + Paths().MainIniFile);
  }
}

TEST_F(InitDataRun, DerivedValuesFollowTheHardwareSettings) {
  StartUp();
  Ini().InterfaceType = 1;
  Ini().FaradayCountsToCurrentFactor = 1.0f;
  Ini().PHAHardwareType = 1;
  Ini().PHAHardwarePresent = true;
  EXPECT_FALSE(LoadData());
  EXPECT_EQ(Tables().BeamCurrentUnits, "cps");
  EXPECT_FLOAT_EQ(Tables().PHAMaximumVoltage, 20.0f);
  EXPECT_TRUE(Tables().PHASettingEnabled);

  Ini().FaradayCountsToCurrentFactor = 100.0f;
  InitDerivedValues();
  EXPECT_EQ(Tables().BeamCurrentUnits, "nA");
}

TEST_F(InitDataRun, TheDemoPeakCalibrationLoadsWhenSwitchedOn) {
  StartUp();
  Ini().UseMultiplePeakCalibrationOffset = true;
  EXPECT_FALSE(LoadData());
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
  const auto& c = Tables().PeakCalibrationCoefficients;
  EXPECT_FLOAT_EQ(c[1][1][0].c0, 6.0f);  // Sp1 TAP, Ka
  EXPECT_FLOAT_EQ(c[5][3][0].c1, 0.00008f);
  EXPECT_FLOAT_EQ(c[1][1][1].c0, 0.0f);  // no Kb file
}

TEST(ConfigurationCheck, DemoWithoutDefaultFilesSaysWhatItWouldCreate) {
  TempProgramDir dir;
  dir.Remove("CHARGES.DAT");
  dir.Remove("DETECTORS.DAT");
  test::ProcessResult r = test::RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("log\tStart-up would create " + dir.File("DETECTORS.DAT")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("exclamation"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("critical"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.File("CHARGES.DAT")));
  EXPECT_FALSE(fs::exists(dir.File("DETECTORS.DAT")));
}

TEST(ConfigurationCheck, ABadDataValueEndsTheCheckWithItsMessage) {
  TempProgramDir dir;
  std::string scalers = dir.Read("SCALERS.DAT");
  scalers.replace(scalers.find("\"WSI60\""), 7, "\"NONE\" ");
  dir.Write("SCALERS.DAT", scalers);
  test::ProcessResult r = test::RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("exclamation\tInitScalers\tCrystal name NONE, on line  8 in " +
                       dir.File("SCALERS.DAT") + " does not match any crystal from " +
                       dir.File("CRYSTALS.DAT")),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace tavrin
