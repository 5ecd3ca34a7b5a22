// A program killed (SIGKILL) at any moment while it creates POSITION.MDB leaves no file or a
// whole one, and what a killed creation leaves beside it never stops the next creation.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "PositionFixture.h"
#include "positions/PositionFile.h"
#include "shell/RunState.h"

using namespace tavrin;
using namespace tavrin::test;

namespace fs = std::filesystem;

namespace {

class PositionCrashTest : public PositionTest {
 protected:
  // The program takes the file, and it holds every table, the index and the File row.
  void ExpectWhole() {
    ui.messages.clear();
    EXPECT_EQ(FileInfoGetVersion(DbPath(), "POSITION"), ProgramVersion);
    EXPECT_FALSE(tavrin::Run().ErrorFlag) << ui.MessageLines().back();
    RawDb db(DbPath());
    EXPECT_EQ(db.One("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                     "type = 'table' ORDER BY name)"),
              "Digitize,Fiducial,File,Multiple,Position,Sample");
    EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE name = 'Sample Rows'"), "1");
    EXPECT_EQ(db.One("SELECT count(*) FROM File"), "1");
  }
  // Creates the file when it is missing, as the position window's load does.
  void CreateIfMissing() {
    if (fs::exists(DbPath())) return;
    ui.messages.clear();
    ASSERT_TRUE(PositionOpenNewFile()) << ui.MessageLines().back();
  }
  // Nothing of a creation is left beside the file once one has finished.
  void ExpectNothingBeside() {
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "POSITION.MDB" || name.find("POSITION.MDB") == std::string::npos) << name;
    }
  }
};

TEST_F(PositionCrashTest, AKillWhileCreatingLeavesNoFileOrAWholeOne) {
  auto create = [&] {
    fs::remove(DbPath());
    EXPECT_TRUE(PositionOpenNewFile());
  };
  // One creation's time here, to spread the kills over the whole of it.
  const auto start = std::chrono::steady_clock::now();
  create();
  ASSERT_FALSE(tavrin::Run().ErrorFlag) << ui.MessageLines().back();
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  const int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      for (long i = 0;; ++i) {
        create();
        if (tavrin::Run().ErrorFlag) ::_exit(3);
        if (i == 0 && ::write(ready[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(ready[1]);
    char started;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);  // the child is creating
    ::close(ready[0]);
    const long delay = static_cast<long>(span * 3 / 2 * round / rounds);
    const timespec pause{delay / 1000000, (delay % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    CreateIfMissing();
    ExpectWhole();
    ExpectNothingBeside();
  }
}

// The leftovers of a creation killed half-way: an unfinished file and its journal.
TEST_F(PositionCrashTest, TheLeftoversOfAKilledCreationDoNotStopTheNext) {
  dir.Remove("POSITION.MDB");
  {
    RawDb left(dir.File(".POSITION.MDB.new"), true);
    left.Exec("CREATE TABLE Sample (RowOrder INTEGER)");
  }
  dir.Write(".POSITION.MDB.new-journal", std::string(4096, '\x5a'));
  dir.Write("POSITION.MDB-journal", std::string(4096, '\x5a'));
  CreateIfMissing();
  ExpectWhole();
  ExpectNothingBeside();
}

}  // namespace
