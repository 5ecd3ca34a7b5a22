/*
 * Tests the log path: IOWriteLog queues each line plus CR LF in Log().LogBuffer, and IODumpLog
 * moves the queue into Log().View and, while a disk log is open, into that file. The tests also
 * cover trimming the window, opening and closing the disk log, the external viewer, the error log
 * that IOMsgBox writes and the log font dialog. TextView keeps the window as one string, so each
 * test can compare exactly what the window holds.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ScriptedUi;

namespace {

// The log window as plain text.
class TextView : public LogView {
 public:
  // Holds the whole window content; the log trims it from the start and appends at the end.
  std::string text;
  // Counts SetInsertFont calls; no test here checks it.
  int fontChanges = 0;
  std::size_t TextLength() const override { return text.size(); }
  void DeleteFromStart(std::size_t n) override { text.erase(0, n); }
  void SetInsertFont(const FontChoice&) override { ++fontChanges; }
  void InsertAtEnd(const std::string& t) override { text += t; }
};

class IOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    Log().View = &view;
    std::filesystem::create_directory(dir.File("UserData"));
    dir.SetPaths();
    Ini().UserDataDirectory = dir.File("UserData");
  }
  // Closes any disk log a failed test left open, and detaches the view, which is destroyed with
  // the fixture, so no later test writes into it.
  void TearDown() override {
    IOCloseOUTFile();
    Log().View = nullptr;
  }
  // Takes a name relative to the temporary directory and returns it as an accepted answer.
  FileDialogResult Chosen(const std::string& name) {
    FileDialogResult r;
    r.cancelled = false;
    r.path = dir.File(name);
    return r;
  }
  ScriptedUi ui;
  TextView view;
  test::TempProgramDir dir{false};
};

TEST_F(IOTest, QueueFlushesPastFiveHundredCharacters) {
  // 498 characters plus CR LF make 500, which is not above the limit, so the text stays queued.
  IOWriteLog(std::string(498, 'a'));  // 500 with CR LF: waits for the timer
  EXPECT_EQ(view.text, "");
  EXPECT_EQ(Log().LogBuffer.size(), 500u);
  // The empty line adds another CR LF, bringing the queue to 502, and the whole queue is flushed
  // at once.
  IOWriteLog("");  // 502: flushed at once
  EXPECT_EQ(view.text.size(), 502u);
  EXPECT_TRUE(Log().LogBuffer.empty());
  EXPECT_TRUE(IODumpLog());  // nothing queued: nothing happens
  EXPECT_EQ(view.text.size(), 502u);
}

// Trimming removes at most 4000 characters from the top. 1001 characters over a limit of 1000 are
// removed entirely. With 5014 characters exactly 4000 go, which leaves 1000 'y' plus the tail, and
// the new line is added after it.
TEST_F(IOTest, FlushTrimsAtMostFourThousandCharactersFromTheTop) {
  Ini().LogWindowBufferSize = 1000;
  view.text = std::string(1001, 'x');
  IOWriteLog("new");
  EXPECT_TRUE(IODumpLog());
  EXPECT_EQ(view.text, "new\r\n");  // the whole old text went, it was shorter than 4000

  view.text = std::string(5000, 'y') + "tail of a line";
  IOWriteLog("next");
  EXPECT_TRUE(IODumpLog());
  EXPECT_EQ(view.text, std::string(1000, 'y') + "tail of a line" + "next\r\n");
}

TEST_F(IOTest, DiskLogOverwriteAppendAndCancel) {
  dir.Write("run.out", "old\r\n");
  ui.fileDialogAnswers = {Chosen("run.out")};
  // Answering No to the overwrite question appends to the existing file.
  ui.answers = {IDNO};  // append
  ASSERT_TRUE(IOOpenOUTFile());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Output File: \r\n" + dir.File("run.out") +
                                     "\r\n already exists, are you sure you want to overwrite it "
                                     "(click No to append)?");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | MB_YESNOCANCEL | MB_DEFBUTTON2);
  EXPECT_TRUE(Log().SaveToDiskLog);
  // A line that holds its own CR LF gets only one more CR LF, at its end.
  IOWriteLog("line one\r\nwith its own break");
  EXPECT_TRUE(IODumpLog());
  // IOSendLog writes single characters; character 13 shows in the file as the CR LF after k.
  EXPECT_TRUE(IOSendLog('k'));
  EXPECT_TRUE(IOSendLog(13));
  IOCloseOUTFile();
  EXPECT_FALSE(Log().SaveToDiskLog);
  EXPECT_EQ(Log().DiskLogFile, dir.File("run.out"));
  EXPECT_EQ(dir.Read("run.out"), "old\r\nline one\r\nwith its own break\r\nk\r\n");
  // With the disk log closed, IOSendLog still succeeds but writes nothing.
  EXPECT_TRUE(IOSendLog('z'));  // no disk log open: nothing written
  EXPECT_EQ(dir.Read("run.out"), "old\r\nline one\r\nwith its own break\r\nk\r\n");

  ui.fileDialogAnswers = {Chosen("run.out")};
  // Cancel leaves no disk log open and makes the open fail.
  ui.answers = {IDCANCEL};
  EXPECT_FALSE(IOOpenOUTFile());
  EXPECT_FALSE(Log().SaveToDiskLog);

  ui.fileDialogAnswers = {Chosen("run.out")};
  ui.answers = {IDYES};  // overwrite
  EXPECT_TRUE(IOOpenOUTFile());
  IOWriteLog("fresh");
  EXPECT_TRUE(IODumpLog());
  EXPECT_EQ(dir.Read("run.out"), "fresh\r\n");
}

// Without a disk log the viewer refuses with an error. Otherwise the log is copied to
// UserData/temp.out and the viewer starts from an argument list: the quoted program path is one
// element with its space kept, then the options, then the copy's path.
TEST_F(IOTest, ViewDiskLogCopiesAndStartsTheViewerWithoutAShell) {
  IOViewLog();
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines().back(), "IOViewLog: There is no current disk log file");

  ui.fileDialogAnswers = {Chosen("view me; rm -rf x.out")};
  EXPECT_TRUE(IOOpenOUTFile());
  IOWriteLog("shown");
  EXPECT_TRUE(IODumpLog());
  Ini().FileViewer = "\"/usr/bin/my viewer\" --readonly";
  EXPECT_EQ(IOViewLog(), 4242);
  ASSERT_EQ(ui.processesStarted.size(), 1u);
  std::vector<std::string> expected{"/usr/bin/my viewer", "--readonly",
                                    dir.File("UserData") + "/temp.out"};
  EXPECT_EQ(ui.processesStarted[0], expected);
  EXPECT_EQ(dir.Read("UserData/temp.out"), "shown\r\n");
  // The disk log stays open after viewing, so the original receives later text while the copy
  // keeps only what was there when it was made.
  IOWriteLog("after");  // the disk log keeps receiving text
  EXPECT_TRUE(IODumpLog());
  EXPECT_EQ(dir.Read("view me; rm -rf x.out"), "shown\r\nafter\r\n");

  // When the start fails, the message begins with the system's error text, names the configured
  // viewer and uses MB_CRITICAL.
  ui.startProcessError = "No such file or directory";
  Ini().FileViewer = "missing-viewer";
  IOViewLog();
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.messages.back().text,
            "No such file or directory\r\nMake sure that the file viewer executable "
            "missing-viewer, is correctly specified.");
  EXPECT_EQ(ui.messages.back().style, MB_CRITICAL);
}

// IOMsgBox appends a line to KALVORAN.ERR before showing the message; the line begins with a
// 19-character timestamp followed by program, error text and procedure.
TEST_F(IOTest, MessageBoxWritesTheErrorLogFirst) {
  IOMsgBox("Bad motor number", MB_EXCLAMATION, "RealTimeGetMotorPosition");
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 1u);
  std::string line = dir.Read("KALVORAN.ERR");
  EXPECT_NE(line.find(", Program: TAVRIN, Error: Bad motor number, Procedure: "
                      "RealTimeGetMotorPosition\r\n"),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find(", Program:"), 19u);  // "YYYY-MM-DD HH:MM:SS"

  // An error log that cannot be written: its own error is shown instead.
  Paths().ErrorLogFile = dir.File("no/such/dir/KALVORAN.ERR");
  ui.messages.clear();
  IOMsgBox("Lost", MB_EXCLAMATION, "Caller");
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "IOWriteError");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
}

// Cancel returns false without a message; an accepted font has its name, size, italic and
// strikethrough copied into Ini().
TEST_F(IOTest, LogFontDialog) {
  ui.fontDialogAnswers = {false};
  EXPECT_FALSE(IOLogFont());
  EXPECT_TRUE(ui.messages.empty());  // cancel is silent
  ui.fontDialogAnswers = {true};
  ui.fontToChoose = {"DejaVu Sans Mono", 12, false, true, false, true};
  EXPECT_TRUE(IOLogFont());
  EXPECT_EQ(Ini().LogWindowFontName, "DejaVu Sans Mono");
  EXPECT_EQ(Ini().LogWindowFontSize, 12);
  EXPECT_TRUE(Ini().LogWindowFontItalic);
  EXPECT_TRUE(Ini().LogWindowFontStrikethru);
}

}  // namespace
