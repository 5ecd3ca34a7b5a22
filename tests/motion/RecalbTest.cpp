#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/CalibrationFile.h"
#include "motion/Recalb.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ScriptedUi;
using tavrin::test::ShownMessage;
namespace fs = std::filesystem;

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
    ASSERT_GE(Ini().NumberOfStageMotors, 2);
    Log().LogBuffer.clear();
  }
  // Two spectrometers and the X and Y stage motors of the demo instrument.
  void UseTwoSpectrometersAndTwoStageMotors() {
    const int x = Ini().XMotor;
    auto& motors = Tables().MotorTable;
    motors[3] = motors[x];
    motors[4] = motors[x + 1];
    Ini().NumberOfTunableSpecs = 2;
    Ini().NumberOfStageMotors = 2;
    Ini().XMotor = 3;
    Ini().YMotor = 4;
    Ini().ZMotor = 5;
    Ini().WMotor = 6;
  }
  int MotorCount() const { return Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors; }
  MotorEntry& Motor(int m) { return Tables().MotorTable[m]; }
  float Middle(int m) {
    return Motor(m).MotorLowLimit + (Motor(m).MotorHighLimit - Motor(m).MotorLowLimit) / 2;
  }
  std::string FirstCrystal(int spec) {
    return Tables().ScalerTable[Ini().NumberOfFixedSpecs + spec].ScalerCrystalName[1];
  }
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
  EXPECT_EQ(Motor(1).MotorCrystal, FirstCrystal(1));
}

TEST_F(RecalbTest, TwoSpectrometersAndTwoStageMotorsComeBackExactly) {
  UseTwoSpectrometersAndTwoStageMotors();
  RecalbLoadCrystalMotorPositions();
  Motor(1).MotorPosition = 41234.566f;  // eight digits: more than a message shows
  Motor(1).MotorOffset = -0.125f;
  Motor(2).MotorCrystal = Tables().ScalerTable[Ini().NumberOfFixedSpecs + 2].ScalerCrystalName[2];
  Motor(3).MotorPosition = Motor(3).MotorLowLimit;  // limits are inclusive
  Motor(4).MotorOffset = 1e-7f;
  RecalbSaveCrystalMotorPositions();
  ASSERT_TRUE(ui.messages.empty());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  auto saved = Tables().MotorTable;

  for (int i = 1; i <= MotorCount(); ++i) Motor(i).MotorPosition = Motor(i).MotorOffset = 0;
  Motor(1).MotorCrystal = Motor(2).MotorCrystal = "";
  RecalbLoadCrystalMotorPositions();
  for (int i = 1; i <= MotorCount(); ++i) {
    EXPECT_EQ(Motor(i).MotorPosition, saved[i].MotorPosition) << i;
    EXPECT_EQ(Motor(i).MotorOffset, saved[i].MotorOffset) << i;
  }
  EXPECT_EQ(Motor(1).MotorCrystal, saved[1].MotorCrystal);
  EXPECT_EQ(Motor(2).MotorCrystal, saved[2].MotorCrystal);
  EXPECT_TRUE(Log().LogBuffer.empty());

  // The crystal-only read leaves the positions alone.
  Motor(1).MotorPosition = 1;
  Motor(2).MotorCrystal = "";
  EXPECT_TRUE(RecalbGetCrystalPositionsOnly());
  EXPECT_EQ(Motor(1).MotorPosition, 1);
  EXPECT_EQ(Motor(2).MotorCrystal, saved[2].MotorCrystal);
}

TEST_F(RecalbTest, AnOutOfRangeMotorAnsweredNoKeepsThePreviousFile) {
  RecalbLoadCrystalMotorPositions();
  RecalbSaveCrystalMotorPositions();
  const std::string previous = dir.Read("KALVORAN.COR");
  Motor(1).MotorPosition = Motor(1).MotorHighLimit + 1;
  Motor(2).MotorPosition = Motor(2).MotorLowLimit - 1;
  ui.answers = {IDNO};
  RecalbSaveCrystalMotorPositions();
  EXPECT_FALSE(tavrin::Run().ErrorFlag);  // No is not an error: shut-down goes on
  EXPECT_EQ(dir.Read("KALVORAN.COR"), previous);
  ASSERT_EQ(ui.messages.size(), 1u);  // the first No ends the checks
  EXPECT_EQ(ui.messages[0].title, "RecalbSaveCrystalMotorPositions");
  EXPECT_EQ(ui.messages[0].text.substr(0, 17), "Motor  1 position");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | MB_YESNO | MB_DEFBUTTON2);

  ui.answers = {IDYES, IDYES};
  RecalbSaveCrystalMotorPositions();
  EXPECT_EQ(ui.messages.size(), 3u);  // one question per motor out of range
  EXPECT_NE(dir.Read("KALVORAN.COR"), previous);
}

// With nobody to answer (a shut-down on a signal, an unattended run) the question's default, No,
// would keep a file that the motors have left; the positions they have are saved instead.
TEST_F(RecalbTest, AnOutOfRangeMotorIsSavedWhenNobodyCanAnswer) {
  RecalbLoadCrystalMotorPositions();
  RecalbSaveCrystalMotorPositions();
  Motor(1).MotorPosition = Motor(1).MotorHighLimit + 250;  // 83250 on the demo's Sp1
  ui.operatorPresent = false;
  RecalbSaveCrystalMotorPositions();
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
  const std::string saved = dir.Read("KALVORAN.COR");
  EXPECT_EQ(saved.substr(0, saved.find('\r')), " 83250");
  EXPECT_NE(Log().LogBuffer.find("Motor  1 position:  83250 is out of range; saved"),
            std::string::npos)
      << Log().LogBuffer;
}

// A file that does not wholly fit (written for another configuration, a crystal taken off a
// spectrometer, damaged by hand) is not thrown away: what fits is used, the rest takes the
// defaults, the operator is told once, and a copy of the file as it was is kept.
TEST_F(RecalbTest, AFileThatDoesNotFitKeepsWhatFitsAndIsKeptAsACopy) {
  // Sp1 carries TAP, WSI60, NIC95, MOB200 and Sp2 LIF, PET; the middles of the travel are
  // 50000 (spectrometers) and 40000 (X, Y).
  UseTwoSpectrometersAndTwoStageMotors();
  const std::string good =
      " 41000\r\n 42000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n"
      "\"WSI60\"\r\n\"PET\"\r\n";
  struct Expected {
    std::vector<float> positions, offsets;
    std::vector<std::string> crystals;
  };
  const Expected all = {{41000, 42000, 30000, 31000}, {-1.5f, 2.5f, 3.5f, 4.5f}, {"WSI60", "PET"}};
  const Expected defaultMotors = {
      {50000, 50000, 40000, 40000}, {50000, 50000, 40000, 40000}, {"WSI60", "PET"}};
  struct Case {
    const char* name;
    std::string content;
    Expected expected;
    const char* told;  // in the box; empty: the file fits, no box, no copy
  };
  const Case cases[] = {
      {"fits", good, all, ""},
      {"a crystal that Sp1 does not carry",
       " 41000\r\n 42000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n"
       "\"LIF\"\r\n\"PET\"\r\n",
       {all.positions, all.offsets, {"TAP", "PET"}},
       "Spectrometer 1 has no crystal \"LIF\""},
      {"one crystal too many", good + "\"TAP\"\r\n", all, "Crystal \"TAP\" has no spectrometer"},
      {"one crystal too few",
       " 41000\r\n 42000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n\"WSI60\"\r\n",
       {all.positions, all.offsets, {"WSI60", "LIF"}},
       "No crystal for spectrometer 2"},
      {"a number after the crystals", good + " 7\r\n", all, "Value 11 is not a crystal name (7)"},
      {"one number too few: no position can be placed",
       " 41000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n\"WSI60\"\r\n\"PET\"\r\n",
       defaultMotors, "The file holds 7 motor positions and offsets"},
      {"one number too many",
       " 41000\r\n 42000\r\n 1\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n"
       "\"WSI60\"\r\n\"PET\"\r\n",
       defaultMotors, "The file holds 9 motor positions and offsets"},
      {"a name for a position",
       "\"TAP\"\r\n 42000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n"
       "\"WSI60\"\r\n\"PET\"\r\n",
       defaultMotors, "Value 1 is not a motor position or offset (\"TAP\")"},
      {"a position too large for the file's number type",
       " 41000\r\n 1e40\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n"
       "\"WSI60\"\r\n\"PET\"\r\n",
       {{41000, 50000, 30000, 31000}, all.offsets, all.crystals},
       "Value 2 is not a motor position or offset (1e40, Overflow)"},
      {"written with a third stage motor",
       " 41000\r\n 42000\r\n 30000\r\n 31000\r\n 600\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n 5.5\r\n"
       "\"WSI60\"\r\n\"PET\"\r\n",
       all, "written for 2 spectrometers and 3 stage motors"},
      {"written with a third spectrometer",
       " 41000\r\n 42000\r\n 43000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 9.5\r\n 3.5\r\n 4.5\r\n"
       "\"WSI60\"\r\n\"PET\"\r\n\"LIFH\"\r\n",
       all, "written for 3 spectrometers and 2 stage motors"},
      {"written with one spectrometer",
       " 41000\r\n 30000\r\n 31000\r\n-1.5\r\n 3.5\r\n 4.5\r\n\"WSI60\"\r\n",
       {{41000, 50000, 30000, 31000}, {-1.5f, 50000, 3.5f, 4.5f}, {"WSI60", "LIF"}},
       "written for 1 spectrometers and 2 stage motors"},
      {"a closing quote missing",
       " 41000\r\n 42000\r\n 30000\r\n 31000\r\n-1.5\r\n 2.5\r\n 3.5\r\n 4.5\r\n"
       "\"WSI60\"\r\n\"PET\r\n",
       all, "Unbalanced quote on line 10"},
      {"empty",
       "\r\n",
       {defaultMotors.positions, defaultMotors.offsets, {"TAP", "LIF"}},
       "The file holds no values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetProgramState();  // a new start
    dir.UseAsProgramDirectory();
    InitINI();
    InitData();
    UseTwoSpectrometersAndTwoStageMotors();
    ui.messages.clear();
    dir.Remove("KALVORAN.COR.BAK");
    dir.Write("KALVORAN.COR", c.content);
    RecalbLoadCrystalMotorPositions();
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    // The confirmation window reads the crystals again: the same ones, and no second box.
    for (int i = 1; i <= 2; ++i) Motor(i).MotorCrystal = "";
    EXPECT_TRUE(RecalbGetCrystalPositionsOnly());
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(Motor(i).MotorPosition, c.expected.positions[i - 1]) << "motor " << i;
      EXPECT_EQ(Motor(i).MotorOffset, c.expected.offsets[i - 1]) << "motor " << i;
    }
    EXPECT_EQ(Motor(1).MotorCrystal, c.expected.crystals[0]);
    EXPECT_EQ(Motor(2).MotorCrystal, c.expected.crystals[1]);
    EXPECT_EQ(dir.Read("KALVORAN.COR"), c.content);  // replaced only by the confirmed save
    if (std::string(c.told).empty()) {
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_FALSE(fs::exists(dir.File("KALVORAN.COR.BAK")));
      continue;
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    const ShownMessage& box = ui.messages[0];
    EXPECT_EQ(box.title, "RecalbGetSetCrystalMotorPositions");
    EXPECT_EQ(box.style, MB_EXCLAMATION);
    EXPECT_NE(box.text.find("The motor calibration file " + dir.File("KALVORAN.COR")),
              std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find(c.told), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("kept as " + dir.File("KALVORAN.COR.BAK")), std::string::npos)
        << box.text;
    EXPECT_EQ(dir.Read("KALVORAN.COR.BAK"), c.content);
  }
}

// The copy names what was read; the same content read again at the next start keeps its copy
// (and is told again), while a copy of other content is never written over.
TEST_F(RecalbTest, ACopyOfAMisfitFileIsKeptOnceAndNeverWrittenOver) {
  UseTwoSpectrometersAndTwoStageMotors();
  const std::string first = " 1\r\n 2\r\n 3\r\n\"TAP\"\r\n";
  const std::string second = " 4\r\n 5\r\n 6\r\n\"TAP\"\r\n";
  auto start = [&](const std::string& content) {
    test::ResetProgramState();
    dir.UseAsProgramDirectory();
    InitINI();
    InitData();
    UseTwoSpectrometersAndTwoStageMotors();
    dir.Write("KALVORAN.COR", content);
    RecalbLoadCrystalMotorPositions();
  };
  start(first);
  start(first);
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_FALSE(fs::exists(dir.File("KALVORAN.COR.BAK2")));
  start(second);
  EXPECT_EQ(dir.Read("KALVORAN.COR.BAK"), first);
  EXPECT_EQ(dir.Read("KALVORAN.COR.BAK2"), second);
  EXPECT_NE(ui.messages.back().text.find("kept as " + dir.File("KALVORAN.COR.BAK2")),
            std::string::npos);
}

TEST_F(RecalbTest, TheElementListIsCreatedAtTheFirstStopAndKeepsTheOtherPrograms) {
  // One fixed spectrometer first: the tunable ones are scalers 2..5.
  Ini().NumberOfFixedSpecs = 1;
  Ini().NumberOfTunableSpecs = 4;
  ScalerEntry& fixed = Tables().ScalerTable[1];
  fixed.ScalerFixedElement = "Si";
  fixed.ScalerFixedXray = "ka";
  Motor(1).MotorCrystal = "PET";
  Motor(4).MotorCrystal = "LIF";
  ASSERT_FALSE(fs::exists(dir.File("KALVORAN.ELM")));
  ASSERT_TRUE(RecalbUpdateCrystalPositionsOnly());
  ElementList written = ReadElementList(dir.Read("KALVORAN.ELM"), 5);
  ASSERT_EQ(written.Scalers.size(), 5u);
  EXPECT_EQ(written.Scalers[0].Element + written.Scalers[0].Xray + written.Scalers[0].Crystal,
            "Sika" + fixed.ScalerCrystalName[1]);
  EXPECT_EQ(written.Scalers[1].Crystal, "PET");
  EXPECT_EQ(written.Scalers[4].Crystal, "LIF");
  EXPECT_EQ(written.Scalers[2].Element, "  ");
  EXPECT_TRUE(written.Others.empty());

  // Another program's records survive the next rewrite unchanged.
  std::string content = dir.Read("KALVORAN.ELM");
  content += "3, 7, \"Fe\", \"ka\", \"LIF\", 0.5, 1e-05, -12345.678\r\n";
  dir.Write("KALVORAN.ELM", content);
  Motor(1).MotorCrystal = "TAP";
  EXPECT_TRUE(RecalbUpdateCrystalPositionsOnly());
  written = ReadElementList(dir.Read("KALVORAN.ELM"), 5);
  EXPECT_EQ(written.Scalers[1].Crystal, "TAP");
  ASSERT_EQ(written.Others.size(), 1u);
  const ElementListOther& o = written.Others[0];
  EXPECT_EQ(o.First * 10 + o.Second, 37);
  EXPECT_EQ(o.Text1 + o.Text2 + o.Text3, "FekaLIF");
  EXPECT_EQ(o.Number1, 0.5);
  EXPECT_EQ(o.Number2, 1e-05);
  EXPECT_EQ(o.Number3, -12345.678);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RecalbTest, AnUnreadableElementListIsReportedAndSetAside) {
  dir.Write("KALVORAN.ELM", "1, \"Si\", \"ka\"\r\n");  // cut short
  EXPECT_FALSE(RecalbUpdateCrystalPositionsOnly());
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"RecalbGetDataFromFile: Input past end of file"});
  EXPECT_FALSE(fs::exists(dir.File("KALVORAN.ELM")));
  EXPECT_EQ(dir.Read("KALVORAN.ELM.BAK"), "1, \"Si\", \"ka\"\r\n");
  EXPECT_TRUE(RecalbUpdateCrystalPositionsOnly());  // the next stop starts from the defaults
  EXPECT_TRUE(fs::exists(dir.File("KALVORAN.ELM")));
}

// A program killed at any moment while saving leaves either the previous file or the new one,
// both complete: KALVORAN.COR at every stop and exit, KALVORAN.ELM when the crystals change.
TEST_F(RecalbTest, AKillWhileSavingNeverLeavesATornFile) {
  RecalbLoadCrystalMotorPositions();
  struct Case {
    const char* file;
    std::function<void(long)> save;  // writes one of two contents, chosen by the parity
  };
  const Case cases[] = {
      {"KALVORAN.COR",
       [&](long i) {
         Motor(1).MotorPosition = Middle(1) + 1 + (i % 2);
         (void)RecalbGetSetCrystalMotorPositions(2);
       }},
      {"KALVORAN.ELM",
       [&](long i) {
         Motor(1).MotorCrystal = i % 2 ? "TAP" : "PET";
         (void)RecalbUpdateCrystalPositionsOnly();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    c.save(0);
    const std::string a = dir.Read(c.file);
    c.save(1);
    const std::string b = dir.Read(c.file);
    ASSERT_NE(a, b);
    ASSERT_TRUE(ui.messages.empty());
    for (int round = 0; round < 40; ++round) {
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(ready[0]);
        for (long i = 0;; ++i) {
          c.save(i);
          if (i == 0 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
        }
      }
      ::close(ready[1]);
      char started;
      ASSERT_EQ(::read(ready[0], &started, 1), 1);  // the child is writing
      ::close(ready[0]);
      ::usleep(static_cast<useconds_t>(round * 250));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      const std::string now = dir.Read(c.file);
      ASSERT_TRUE(now == a || now == b) << "round " << round << ":\n" << now;
    }
  }
}

}  // namespace
