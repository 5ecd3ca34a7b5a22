// The log window as the log queue fills it: what it shows after many lines, trimming and font
// changes, whatever the operator did with the caret.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <string>

#include "config/data/Settings.h"
#include "shell/IO.h"
#include "shell/windows/LogTextEdit.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;

namespace {

class LogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    Log().View = &view;
  }
  void TearDown() override { Log().View = nullptr; }

  // Queues lines first..last-1 and dumps the queue as the log timer does.
  std::string Write(int first, int last) {
    std::string written;
    for (int i = first; i < last; ++i) {
      const std::string line = "Motor " + std::to_string(i % 9 + 1) + " line " + std::to_string(i);
      IOWriteLog(line);
      written += line + "\n";
    }
    EXPECT_TRUE(IODumpLog());
    return written;
  }
  QTextCharFormat FormatAt(int position) const {
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    return cursor.charFormat();
  }

  test::ScriptedUi ui;
  LogTextEdit view;
};

TEST_F(LogWindowTest, ShowsTheLatestTextWithinItsBufferSize) {
  Ini().LogWindowBufferSize = 10000;
  std::string all;
  for (int i = 0; i < 40; ++i) {
    all += Write(i * 100, (i + 1) * 100);
    const std::string shown = view.toPlainText().toStdString();
    ASSERT_LE(shown.size(), 10000u + 600u);  // one queue's worth above the size at most
    // In order, nothing lost between the cut and the end.
    ASSERT_EQ(all.substr(all.size() - shown.size()), shown);
  }
  EXPECT_GT(view.toPlainText().size(), 10000 - 4000);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LogWindowTest, TrimsWholeLines) {
  Ini().LogWindowBufferSize = 10000;
  std::string all;
  for (int i = 0; i < 40; ++i) {
    all += Write(i * 100, (i + 1) * 100);
    const std::string shown = view.toPlainText().toStdString();
    ASSERT_EQ(all.substr(all.size() - shown.size()), shown);
    // What is left begins a line: the first line shown is never laid out again, cut.
    const std::size_t cut = all.size() - shown.size();
    ASSERT_TRUE(cut == 0 || all[cut - 1] == '\n') << "dump " << i << ": " << shown.substr(0, 40);
  }
}

TEST_F(LogWindowTest, KeepsNoUndoHistory) {
  Ini().LogWindowBufferSize = 10000;
  for (int i = 0; i < 10; ++i) Write(i * 100, (i + 1) * 100);
  // Every append and trim would be kept for undo otherwise, however little is shown.
  EXPECT_EQ(view.document()->availableUndoSteps(), 0);
  EXPECT_FALSE(view.document()->isUndoAvailable());
}

TEST_F(LogWindowTest, ShowsALongLineCutAtACharacterWithAnEllipsis) {
  // 5000 two-byte characters: a cut by bytes would halve one.
  std::string longLine;
  for (int i = 0; i < 5000; ++i) longLine += "\xC3\xA9";
  IOWriteLog("before");
  IOWriteLog(longLine);
  IOWriteLog("after");
  ASSERT_TRUE(IODumpLog());
  const QString expected = "before\n" + QString(4000, QChar(0xE9)) + QChar(0x2026) + "\nafter\n";
  EXPECT_EQ(view.toPlainText().toStdString(), expected.toStdString());
}

TEST_F(LogWindowTest, NewTextGoesToTheEndInTheLogFontWhereverTheCaretIs) {
  Ini().LogWindowFontSize = 9;
  Ini().LogWindowFontBold = false;
  const std::string first = Write(0, 3);

  // The operator selects the start of the log, then the font changes.
  QTextCursor cursor(view.document());
  cursor.setPosition(0);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  view.setTextCursor(cursor);
  Ini().LogWindowFontSize = 14;
  Ini().LogWindowFontBold = true;
  const std::string second = Write(3, 6);

  EXPECT_EQ(view.toPlainText().toStdString(), first + second);
  const int boundary = static_cast<int>(first.size());
  for (int position : {1, boundary - 1}) {
    EXPECT_EQ(FormatAt(position).font().pointSize(), 9) << position;
    EXPECT_FALSE(FormatAt(position).font().bold()) << position;
  }
  for (int position : {boundary + 1, static_cast<int>(view.toPlainText().size()) - 1}) {
    EXPECT_EQ(FormatAt(position).font().pointSize(), 14) << position;
    EXPECT_TRUE(FormatAt(position).font().bold()) << position;
  }
  EXPECT_TRUE(view.textCursor().atEnd());
  EXPECT_FALSE(view.textCursor().hasSelection());
}

}  // namespace
