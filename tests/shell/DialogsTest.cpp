/*
 * Tests the shell's file dialogs, the name check behind them and the help-context lookup against a
 * scripted UI. Each dialog call records a FileDialogRequest in ui.fileDialogs and takes the next
 * FileDialogResult from ui.fileDialogAnswers; with no answer queued the call behaves as a cancel.
 * The fixture resets program state and makes UserData the user data directory, so every test
 * starts from the same start folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/Dialogs.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ScriptedUi;

namespace {

class DialogsTest : public ::testing::Test {
 protected:
  // UserData is created before it becomes the user data directory, because the first dialog of a
  // test is expected to open there.
  void SetUp() override {
    test::ResetProgramState();
    std::filesystem::create_directory(dir.File("UserData"));
    dir.SetPaths();
    Ini().UserDataDirectory = dir.File("UserData");
  }
  // Builds an accepted answer; flags lets a test return OFN_EXTENSIONDIFFERENT as if the dialog
  // had set it.
  FileDialogResult Chosen(const std::string& path, int flags = 0) {
    FileDialogResult r;
    r.cancelled = false;
    r.path = path;
    r.flags = flags;
    return r;
  }
  ScriptedUi ui;
  test::TempProgramDir dir{false};
};

TEST_F(DialogsTest, DiskLogFileName) {
  std::string name;
  // Nothing is queued, so the dialog is cancelled: the call fails without any message, yet the
  // request is still recorded.
  EXPECT_FALSE(IOGetFileName(0, "OUT", name));  // cancelled
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  const FileDialogRequest& r = ui.fileDialogs[0];
  EXPECT_EQ(r.title, "Open File To Output Probe Data To");
  EXPECT_EQ(r.filter, "Probe Output Files (*.OUT)|*.OUT|All Files (*.*)|*.*|");
  EXPECT_EQ(r.flags, 34820);
  EXPECT_EQ(r.fileName, "untitled.out");
  EXPECT_EQ(r.initialDir, dir.File("UserData"));
  EXPECT_EQ(r.defaultExt, "OUT");
  EXPECT_TRUE(r.save);

  // An answer flagged with a different extension is refused with a message naming the expected
  // .OUT extension.
  ui.fileDialogAnswers = {Chosen(dir.File("run.TXT"), OFN_EXTENSIONDIFFERENT)};
  EXPECT_FALSE(IOGetFileName(0, "OUT", name));
  EXPECT_EQ(ui.MessageLines().back(),
            "IOGetFileName: Missing or wrong .OUT extension in data file name");

  ui.fileDialogAnswers = {Chosen(dir.File("KALVORAN.OUT"))};
  // A name with the right extension can still fail the name check, whose message carries the title
  // MiscCheckName.
  EXPECT_FALSE(IOGetFileName(0, "OUT", name));
  EXPECT_EQ(ui.messages.back().title, "MiscCheckName");

  dir.Write("old.OUT", "x");
  ui.fileDialogAnswers = {Chosen(dir.File("old.OUT"))};
  // Mode 1 asks with different flags, and an existing file that is chosen is deleted, so the
  // returned name no longer exists on disk.
  EXPECT_TRUE(IOGetFileName(1, "OUT", name));  // save and replace deletes the old file
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(name, dir.File("old.OUT"));
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(ui.fileDialogs.back().flags, 34822);

  ui.fileDialogAnswers = {Chosen(dir.File("in.OUT"))};
  // Mode 2 reads input: an open dialog with its own title and flags, where modes 0 and 1 show a
  // save dialog.
  EXPECT_TRUE(IOGetFileName(2, "OUT", name));
  EXPECT_EQ(ui.fileDialogs.back().title, "Open File To Input Probe Data From");
  EXPECT_EQ(ui.fileDialogs.back().flags, 4100);
  EXPECT_FALSE(ui.fileDialogs.back().save);
}

// With the save flags only a missing directory, or a file used as a directory, is refused; with
// the open flags the file itself must exist; with flags 0 any name passes.
TEST_F(DialogsTest, NamesInMissingDirectoriesAreRefusedAsTheDialogWould) {
  dir.Write("UserData/old.OUT", "x");
  const int save = 34820, open = 4100;
  struct Case {
    std::string name;
    int flags;
    bool refused;
  } cases[] = {
      {"UserData/new.OUT", save, false},
      {"UserData/old.OUT", save, false},
      {"NoSuchDir/new.OUT", save, true},
      {"UserData/old.OUT/new.OUT", save, true},  // a file is no directory
      {"NoSuchDir/new.OUT", 0, false},           // without the flag the dialog takes any name
      {"UserData/old.OUT", open, false},
      {"UserData/new.OUT", open, true},
      {"NoSuchDir/old.OUT", open, true},
  };
  for (const Case& c : cases) {
    const std::string refusal = FileDialogRefusal(dir.File(c.name), c.flags);
    EXPECT_EQ(!refusal.empty(), c.refused) << c.name << " " << c.flags << ": " << refusal;
    if (c.refused) {
      // rfind with position 0 only matches at the start, so this checks that the refusal text
      // begins with the full path.
      EXPECT_EQ(refusal.rfind(dir.File(c.name), 0), 0u) << refusal;
    }
  }
}

// An accepted database name moves Ini().UserDataDirectory to its folder, and the next database
// dialog starts there.
TEST_F(DialogsTest, DatabaseFileNameMovesTheStartDirectory) {
  std::filesystem::create_directories(dir.File("runs/2026"));
  std::string name;
  ui.fileDialogAnswers = {Chosen(dir.File("runs/2026/quartz.MDB"))};
  EXPECT_TRUE(IOGetMDBFileName(2, name));
  EXPECT_EQ(ui.fileDialogs[0].title, "Open Old Probe Database File");
  EXPECT_EQ(ui.fileDialogs[0].flags, 36868);
  EXPECT_EQ(ui.fileDialogs[0].fileName, "*.mdb");
  EXPECT_EQ(Ini().UserDataDirectory, dir.File("runs/2026"));

  ui.fileDialogAnswers = {Chosen(dir.File("runs/x.DAT"), OFN_EXTENSIONDIFFERENT)};
  EXPECT_FALSE(IOGetMDBFileName(2, name));
  EXPECT_EQ(ui.fileDialogs[1].initialDir, dir.File("runs/2026"));
  EXPECT_EQ(ui.MessageLines().back(),
            "IOGetMDBFileName: Missing or wrong .MDB extension on database file name");

  ui.fileDialogAnswers = {Chosen(dir.File("STANDARD.MDB"))};
  // Mode 3 starts in the program folder rather than the user data folder, and the name
  // STANDARD.MDB is accepted there.
  EXPECT_TRUE(IOGetMDBFileName(3, name));  // a new standard database may be called STANDARD.MDB
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.fileDialogs.back().initialDir, Paths().ProgramPath);
}

// Without the help file the context is 1. The [tavrin] section matches whatever its case, other
// sections are ignored, and an unknown or empty form name gets FormMAIN's context. A value such as
// 70000 is refused with an error, and the FormMAIN context is returned in its place.
TEST_F(DialogsTest, HelpContexts) {
  EXPECT_EQ(IOGetHelpContextID("FormMOVE"), 1);  // no KALVOHLP.INI
  dir.Write("KALVOHLP.INI", "[Kalvacq]\nFormMAIN=9\n[tavrin]\nFormMAIN=100\n");
  EXPECT_EQ(IOGetHelpContextID("FormMOVE"), 100);  // the main window's context
  EXPECT_EQ(IOGetHelpContextID(""), 100);
  dir.Write("KALVOHLP.INI", "[TAVRIN]\nFormMAIN=100\nFormMOVE=200\nFormABOUT=70000\n");
  EXPECT_EQ(IOGetHelpContextID("FormMOVE"), 200);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(IOGetHelpContextID("FormABOUT"), 100);  // too big: the main window's context stays
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.messages.back().title, "IOGetHelpContextID");
}

}  // namespace
