// Who holds the single-copy lock: the process id that the holder wrote, or the flock owner that
// /proc/locks names when the file's number is stale.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "shell/SingleInstance.h"
#include "support/TempProgramDir.h"

using namespace tavrin;

namespace {

// A child process that holds the lock until it is killed: through AcquireSingleInstanceLock
// (which writes its pid) or with a bare flock on a read-only descriptor (which writes nothing).
pid_t StartHolder(const std::string& path, bool viaProgram) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    bool held = false;
    if (viaProgram) {
      ::setenv("TAVRIN_LOCK_FILE", path.c_str(), 1);
      held = AcquireSingleInstanceLock();
    } else {
      int fd = ::open(path.c_str(), O_RDONLY);
      held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    char c = held ? '1' : '0';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = '0';
  [[maybe_unused]] ssize_t n = ::read(ready[0], &c, 1);
  ::close(ready[0]);
  return c == '1' ? pid : -1;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::string CurrentUser() {
  passwd* entry = ::getpwuid(::getuid());
  return entry ? entry->pw_name : std::to_string(::getuid());
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TAVRIN_LOCK_FILE", lock.c_str(), 1); }
  void TearDown() override { ::unsetenv("TAVRIN_LOCK_FILE"); }
  test::TempProgramDir dir{false};
  std::string lock = dir.File("instance.lock");
};

TEST_F(SingleInstanceTest, ARefusedStartNamesTheHolderAndHowToEndIt) {
  pid_t holder = StartHolder(lock, true);
  ASSERT_GT(holder, 0);
  EXPECT_FALSE(AcquireSingleInstanceLock());
  EXPECT_EQ(dir.Read("instance.lock"), std::to_string(holder) + "\n");
  auto found = FindLockHolder(lock);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Pid, holder);
  EXPECT_EQ(found->User, CurrentUser());
  EXPECT_TRUE(std::regex_match(found->Started, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << found->Started;
  std::string text = LockHolderText(lock);
  EXPECT_NE(text.find("process " + std::to_string(holder) + " of user " + CurrentUser()),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nkill " + std::to_string(holder) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(lock), std::string::npos) << text;
  Stop(holder);
  // The lock went with the process.
  EXPECT_TRUE(AcquireSingleInstanceLock());
}

TEST_F(SingleInstanceTest, AStaleNumberInTheFileGivesWayToTheFlockOwner) {
  // Process 1 is alive, so only /proc/locks can tell that it is not the holder.
  dir.Write("instance.lock", "1\n");
  pid_t holder = StartHolder(lock, false);
  ASSERT_GT(holder, 0);
  auto found = FindLockHolder(lock);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Pid, holder);
  Stop(holder);
}

TEST_F(SingleInstanceTest, NoHolderWhenTheNamedProcessHasEnded) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  dir.Write("instance.lock", std::to_string(gone) + "\n");
  EXPECT_FALSE(FindLockHolder(lock).has_value());
  EXPECT_EQ(LockHolderText(lock), "");
}

}  // namespace
