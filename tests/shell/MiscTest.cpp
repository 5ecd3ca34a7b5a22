/*
 * Google Test cases for the shell's helpers: fixed-width number formatting, tolerance comparison,
 * text and file-name parsing, reserved-name checks, Like patterns, window search, delays, handler
 * errors and the state-reset registry. The MiscTest fixture clears program state before each test,
 * and its ScriptedUi member records the messages shown and the event rounds and waits that run, so
 * a test can read them back. The last test registers resets while a reset pass runs and counts how
 * often each one runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <stdexcept>
#include <utility>
#include "shell/Misc.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ScriptedUi;

class MiscTest : public ::testing::Test {
 protected:
  // Clearing state first keeps flags such as ErrorFlag, UserAbort and DebugMode, which several
  // tests set, from carrying over into the next test.
  void SetUp() override { test::ResetProgramState(); }
  ScriptedUi ui;
};

TEST_F(MiscTest, AutoFormatColumns) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " .000000"},      {0.5f, " .500000"},         {-0.05f, " -.05000"},
      {1.5f, " 1.50000"},      {-1.5f, " -1.5000"},        {12.345f, " 12.3450"},
      {123.4567f, " 123.457"}, {-999.5f, " -999.50"},      {5000.25f, " 5000.25"},
      {-5000.25f, " -5000.3"}, {12345.6f, " 12345.6"},     {123456.0f, " 123456."},
      {-12345.6f, " -12346."}, {12345678.0f, "12345678."},
  };
  // Each expected text is eight characters with a leading space, and it keeps fewer decimals as
  // the integer part grows; eight integer digits drop the space and give nine characters.
  for (const auto& c : cases) EXPECT_EQ(MiscAutoFormat(c.value), c.text) << c.value;
  // The M form is ten characters wide, so it holds more digits: 0.005 fills all ten with no
  // leading space.
  EXPECT_EQ(MiscAutoFormatM(0.005f), ".005000000");
  EXPECT_EQ(MiscAutoFormatM(-0.5f), " -.5000000");
  EXPECT_EQ(MiscAutoFormatM(12.5f), "  12.50000");
  EXPECT_EQ(MiscAutoFormatM(1234567.0f), "  1234567.");
}

TEST_F(MiscTest, DifferenceIsSmall) {
  EXPECT_TRUE(MiscDifferenceIsSmall(0, 0, 0));
  EXPECT_TRUE(MiscDifferenceIsSmall(0, 0, -1));
  EXPECT_TRUE(MiscDifferenceIsSmall(100.0f, 100.1f, 0.001f));
  EXPECT_FALSE(MiscDifferenceIsSmall(0, 2, 0.5f));  // relative to b when a is 0: 1
  // The tolerance is taken relative to a: |4 - 5| / 4 = 0.25, so a tolerance of exactly 0.25 fails
  // and one of 0.25025 passes.
  float a = 4, b = 5;
  float relative = std::fabs((a - b) / a);
  EXPECT_FALSE(MiscDifferenceIsSmall(a, b, relative));  // strictly greater is required
  EXPECT_TRUE(MiscDifferenceIsSmall(a, b, relative * 1.001f));
}

TEST_F(MiscTest, TextHelpers) {
  std::vector<std::string> lines{"", "Ka", "Kb", "La"};
  // Entries 1 to count are searched, ignoring case and surrounding spaces; 0 means no match, so
  // "LA" at entry 3 is missed with a count of 2.
  EXPECT_EQ(IPOS1(3, "  ka ", lines), 1);
  EXPECT_EQ(IPOS1(3, "LA", lines), 3);
  EXPECT_EQ(IPOS1(2, "LA", lines), 0);  // beyond count
  EXPECT_EQ(IPOS1(0, "Ka", lines), 0);
  EXPECT_TRUE(MiscStringsAreSame(" UserData ", "userdata"));

  std::string text = "a,b,c";
  EXPECT_TRUE(MiscReplaceString(text, ",", ";"));
  EXPECT_EQ(text, "a;b;c");
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  std::string again = "aab";
  EXPECT_TRUE(MiscReplaceString(again, "ab", "ba"));  // searched again from the start each time
  EXPECT_EQ(again, "baa");
  // A replacement of another length than the text it replaces is refused and reported in a message
  // box.
  EXPECT_FALSE(MiscReplaceString(text, ";", "--"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Strings are different length");
  EXPECT_EQ(ui.messages[0].title, "MiscReplaceString");
}

TEST_F(MiscTest, FileNameHelpers) {
  EXPECT_EQ(MiscGetFileNameOnly("/data/run/A.OUT"), "A.OUT");
  EXPECT_EQ(MiscGetFileNameOnly("C:\\data\\A.OUT"), "A.OUT");
  EXPECT_EQ(MiscGetFileNameOnly("plain"), "plain");
  EXPECT_EQ(MiscGetPathOnly("/data/run/A.OUT"), "/data/run/");
  EXPECT_EQ(MiscGetPathOnly(""), "");
  EXPECT_EQ(MiscGetPathOnly("plain"), "");
  // The last component may also occur earlier in the path: the last separator decides.
  EXPECT_EQ(MiscGetPathOnly("/A/A"), "/A/");
  EXPECT_EQ(MiscGetPathOnly("/tmp/x/microprobe/probe"), "/tmp/x/microprobe/");
  EXPECT_EQ(MiscGetPathOnly("C:\\kalvoran-data\\data"), "C:\\kalvoran-data\\");
  // The first form keeps the trailing separator and the second drops it; both give an empty path
  // for an empty name.
  EXPECT_EQ(MiscGetPathOnly2("/data/run/A.OUT"), "/data/run");
  EXPECT_EQ(MiscGetPathOnly2(""), "");
  // The name is cut at its first dot, so "run.1.out" loses both suffixes, but a leading dot is not
  // treated as an extension.
  EXPECT_EQ(MiscGetFileNameNoExtension("run.1.out"), "run");
  EXPECT_EQ(MiscGetFileNameNoExtension(".profile"), ".profile");
  EXPECT_EQ(MiscGetFileNameNoExtension("TAVRIN"), "TAVRIN");
}

TEST_F(MiscTest, ReservedNames) {
  struct Case {
    int allow;
    const char* path;
    bool refused;
  } cases[] = {
      {1, "/d/STANDARD.MDB", false},    {0, "/d/STANDARD.MDB", true}, {0, "/d/standard.mdb", false},
      {2, "/d/USER.MDB", false},        {1, "/d/USER.MDB", true},     {0, "/d/KALVORAN.OUT", true},
      {0, "/d/TAVRIN.OUT", true},       {0, "/d/KALVACQ1.DAT", true}, {0, "/d/run1.out", false},
      {0, "/POSITION.MDB/x.out", true},
  };
  // A higher allow level admits more database names: level 1 admits STANDARD.MDB, and only level 2
  // admits USER.MDB. The match is case-sensitive, and a reserved name anywhere in the path is
  // refused; messages are cleared per case so that each refusal counts exactly one box.
  for (const auto& c : cases) {
    ui.messages.clear();
    EXPECT_EQ(MiscCheckName(c.allow, c.path), !c.refused) << c.path;
    if (c.refused) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, std::string("Filename ") + c.path +
                                         " is a reserved filename, please select another filename");
    }
  }
}

TEST_F(MiscTest, LikePatterns) {
  EXPECT_TRUE(MiscLikeMatch("Kalvoran Acquisition", "Kalvoran*"));
  EXPECT_FALSE(MiscLikeMatch("kalvoran", "Kalvoran*"));  // case matters
  EXPECT_TRUE(MiscLikeMatch("Run7", "Run#"));
  EXPECT_FALSE(MiscLikeMatch("RunX", "Run#"));
  EXPECT_TRUE(MiscLikeMatch("Bx", "[ABC]?"));
  EXPECT_FALSE(MiscLikeMatch("Dx", "[ABC]?"));
  EXPECT_TRUE(MiscLikeMatch("", "*"));
}

std::vector<TopLevelWindow> SomeWindows() {
  return {{"Terminal", "XTerm"}, {"Kalvmap - mount 3", "Kalvmap"}, {"Editor", "Gedit"}};
}

TEST_F(MiscTest, FindWindowLikeReportsTheMatchOrTheLastWindow) {
  SetWindowLister(SomeWindows);
  std::string caption, className;
  // The match is reported as a 1-based position in the lister's order; with no match the result is
  // 0, but caption and class still hold the last window looked at.
  EXPECT_EQ(FindWindowLike(0, "Kalvmap*", "*", caption, className), 2);
  EXPECT_EQ(caption, "Kalvmap - mount 3");
  EXPECT_EQ(FindWindowLike(0, "Kalvacq*", "*", caption, className), 0);
  EXPECT_EQ(caption, "Editor");
  EXPECT_EQ(className, "Gedit");
  SetWindowLister(nullptr);
}

TEST_F(MiscTest, DelaysEndOnTimeOrOnUserAbort) {
  // A zero delay returns at once without running any event rounds.
  EXPECT_TRUE(MiscDelay(0, MiscNow()));
  EXPECT_EQ(ui.eventRounds, 0);

  EXPECT_TRUE(MiscDelay(0.05, MiscNow()));
  EXPECT_GE(ui.waitedMs, 40);
  EXPECT_FALSE(ui.busy);  // pointer restored

  int rounds = 0;
  ui.onEvents = [&] {
    if (++rounds == 3) tavrin::Run().UserAbort = true;
  };
  // The abort set in the third event round ends the wait early with false.
  EXPECT_FALSE(MiscDelay(600, MiscNow()));  // would take ten minutes without the abort
  EXPECT_EQ(rounds, 3);
  EXPECT_FALSE(ui.busy);

  tavrin::Run().UserAbort = false;
  rounds = 0;
  ui.onEvents = [&] { ++rounds; };
  // MiscDelay2 runs one event round per count; with UserAbort already set it returns false.
  EXPECT_TRUE(MiscDelay2(5));
  EXPECT_EQ(rounds, 5);
  tavrin::Run().UserAbort = true;
  EXPECT_FALSE(MiscDelay2(5));
}

TEST_F(MiscTest, HandlerErrorsAreIgnoredUnlessDebugging) {
  bool after = false;
  // A thrown error stops the rest of the handler. Without DebugMode nothing is shown; with it, a
  // critical box reads "handler name: error text" and the program ends.
  RunHandler("FormMAIN.CommandMove_Click", [&] {
    throw std::runtime_error("Object variable not set");
    after = true;
  });
  EXPECT_FALSE(after);  // the rest of the handler is skipped, silently
  EXPECT_TRUE(ui.messages.empty());

  tavrin::Run().DebugMode = true;
  EXPECT_THROW(RunHandler("FormMAIN.CommandMove_Click",
                          [] { throw std::runtime_error("Object variable not set"); }),
               test::ProgramEnded);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.MessageLines()[0], "FormMAIN.CommandMove_Click: Object variable not set");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
}

// A reset that uses another library's state for the first time registers that library's reset
// while the resets run; the registrations that follow move the list.
namespace state_reset {
// runs[0] counts RegistersOthers and runs[N] counts Reset<N>, for N from 1 to 39.
int runs[40];
template <int N>
void Reset() {
  ++runs[N];
}
template <int... N>
void RegisterAll(std::integer_sequence<int, N...>) {
  (tavrin::RegisterStateReset(&Reset<N + 1>), ...);
}
void RegistersOthers() {
  ++runs[0];
  RegisterAll(std::make_integer_sequence<int, 39>{});
}
}  // namespace state_reset

TEST(StateReset, ResetsRegisteredWhileResettingRunToo) {
  tavrin::RegisterStateReset(&state_reset::RegistersOthers);
  // This first pass calls RegistersOthers, which adds 39 resets to the list being walked; every
  // one of them must still run in that same pass.
  tavrin::ResetProgramState();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(state_reset::runs[i], 1) << i;
  // The second pass registers the same 39 again, yet each reset runs exactly once more, so a
  // repeated registration adds no extra run.
  tavrin::ResetProgramState();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(state_reset::runs[i], 2) << i;
}
