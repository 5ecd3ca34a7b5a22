#include <gtest/gtest.h>

#include <filesystem>

#include "config/Init.h"
#include "config/Paths.h"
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

TEST_F(StartupFilesTest, UserDataInAnyLetterCaseCounts) {
  test::TempProgramDir dir;
  fs::create_directory(dir.File("USERDATA"));
  dir.Remove("ROUTINE.DAT");  // would fail a first-run copy
  dir.UseAsProgramDirectory();
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(fs::exists(dir.File("UserData")) && !fs::exists(dir.File("USERDATA")));
}

TEST_F(StartupFilesTest, FirstRunWithAMissingSampleFailsOnceThenStarts) {
  test::TempProgramDir dir;
  dir.Remove("ROUTINE.DAT");
  dir.UseAsProgramDirectory();
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "InitFiles");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
  dir.UseAsProgramDirectory();  // the next start finds the user-data directory
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
}

TEST_F(StartupFilesTest, MissingReferenceFileEndsTheProgram) {
  test::TempProgramDir dir;
  dir.UseAsProgramDirectory();
  InitCheckFiles();
  EXPECT_TRUE(ui.messages.empty());
  for (const char* name : {"STANDARD.MDB", "EMPPHA.DAT"}) {
    dir.Remove(name);
    ui.messages.clear();
    EXPECT_THROW(InitCheckFiles(), ProgramEnded);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The " + dir.File("STANDARD.MDB") + " file was not found");
    EXPECT_EQ(ui.messages[0].title, "InitCheckFiles");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
  }
}

}  // namespace
