#include <gtest/gtest.h>

#include <filesystem>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ProgramEnded;
using tavrin::test::ScriptedUi;
namespace fs = std::filesystem;

namespace {

class StartupFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgramState(); }
  ScriptedUi ui;
};

TEST_F(StartupFilesTest, PathsComeFromTheProgramDirectory) {
  test::TempProgramDir dir;
  dir.UseAsProgramDirectory();
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  const std::string pp = dir.Path().string() + "/";
  EXPECT_EQ(Paths().ProgramPath, pp);
  EXPECT_EQ(Paths().ProgramName, "Tavrin");
  EXPECT_EQ(Paths().ExeName, "TAVRIN");
  EXPECT_EQ(Paths().MainIniFile, pp + "KALVORAN.INI");
  EXPECT_EQ(Paths().ErrorLogFile, pp + "KALVORAN.ERR");
  EXPECT_EQ(Paths().CalibrationFiles[5], pp + "KALVORAN-MB.CAL");
  EXPECT_EQ(Paths().DetectorsFile, pp + "DETECTORS.DAT");
  // First run: the user-data directory is made and filled.
  EXPECT_TRUE(fs::is_directory(dir.File("UserData")));
  EXPECT_TRUE(fs::exists(dir.File("UserData/ROUTINE.DAT")));
}

TEST_F(StartupFilesTest, ProgramDirectoryAtTheRootGetsNoSecondSeparator) {
  Location().ExecutableDir = "/";
  Location().ExecutableName = "tavrin";
  InitFiles();  // "/" has a UserData entry only on odd machines; either way the path is right
  EXPECT_EQ(Paths().ProgramPath, "/");
  EXPECT_EQ(Paths().MainIniFile, "/KALVORAN.INI");
}

TEST_F(StartupFilesTest, UserDataInAnyLetterCaseIsTheOneUsedEverywhere) {
  for (const char* name : {"USERDATA", "userdata"}) {
    test::TempProgramDir dir;
    fs::create_directory(dir.File(name));
    dir.Remove("ROUTINE.DAT");  // would fail a first-run copy
    dir.UseAsProgramDirectory();
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_FALSE(fs::exists(dir.File("UserData")));
    EXPECT_EQ(Paths().UserDataPath, dir.File(name));
    // The configuration reader takes the same directory.
    InitINI();
    EXPECT_FALSE(tavrin::Run().ErrorFlag) << (ui.messages.empty() ? "" : ui.messages[0].text);
    EXPECT_EQ(Ini().UserDataDirectory, dir.File(name));
  }
}

// A first run killed while copying leaves its temporary directory, never a partial UserData;
// the next start removes it (and the program's other stale temporary files) and copies anew.
TEST_F(StartupFilesTest, AnInterruptedFirstRunIsRedoneWhole) {
  test::TempProgramDir dir;
  fs::create_directory(dir.File(".UserData.a1B2c3"));
  dir.Write(".UserData.a1B2c3/QUANT.DAT", "");
  dir.Write(".KALVORAN.COR.Zz9yX8", "1,2");
  dir.Write(".notes.txt.backup", "mine");
  dir.UseAsProgramDirectory();
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(fs::exists(dir.File(".UserData.a1B2c3")));
  EXPECT_FALSE(fs::exists(dir.File(".KALVORAN.COR.Zz9yX8")));
  EXPECT_TRUE(fs::exists(dir.File(".notes.txt.backup")));
  EXPECT_EQ(dir.Read("UserData/ROUTINE.DAT"), dir.Read("ROUTINE.DAT"));
  EXPECT_EQ(dir.Read("UserData/QUANT.DAT"), dir.Read("QUANT.DAT"));
}

TEST_F(StartupFilesTest, AFailedFirstRunLeavesNoUserData) {
  test::TempProgramDir dir;
  dir.Remove("ROUTINE.DAT");
  dir.UseAsProgramDirectory();
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find("UserData"), std::string::npos) << entry.path();
}

TEST_F(StartupFilesTest, MissingReferenceFileEndsTheProgram) {
  test::TempProgramDir dir;
  dir.UseAsProgramDirectory();
  EXPECT_TRUE(InitCheckFiles());
  EXPECT_TRUE(ui.messages.empty());
  for (const char* name : {"STANDARD.MDB", "EMPPHA.DAT"}) {
    dir.Remove(name);
    ui.messages.clear();
    EXPECT_THROW((void)InitCheckFiles(), ProgramEnded);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The " + dir.File("STANDARD.MDB") + " file was not found");
    EXPECT_EQ(ui.messages[0].title, "InitCheckFiles");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
  }
}

}  // namespace
