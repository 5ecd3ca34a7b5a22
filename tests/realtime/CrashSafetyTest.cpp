// Files that other programs read, or that start-up creates, are never left torn: a child process
// rewrites each one over and over with the program's own procedures and is killed (SIGKILL) at
// many moments; afterwards the file is absent, the old content or the complete new content.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

#include "config/Init.h"
#include "config/InitData.h"
#include "config/data/Paths.h"
#include "realtime/RealTime.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace fs = std::filesystem;

namespace tavrin {
namespace {

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    dir.UseAsProgramDirectory();
    InitINI();
    InitData();
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  }
  void TearDown() override { test::ResetProgramState(); }

  // Forks a child running write over and over (after telling the parent it has begun), kills it
  // after delay microseconds and returns the file's content then ("<absent>" when there is none).
  std::string KillWhileWriting(const std::string& path, const std::function<void()>& write,
                               long delayMicroseconds) {
    int ready[2];
    if (::pipe(ready) != 0) return "<pipe failed>";
    pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      try {
        write();
        const char started = 1;
        if (::write(ready[1], &started, 1) != 1) ::_exit(2);
        for (;;) write();
      } catch (...) {
        ::_exit(3);
      }
    }
    ::close(ready[1]);
    char started = 0;
    const bool began = ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);
    const timespec pause{0, delayMicroseconds * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!began) return "<the child ended before writing>";
    if (!WIFSIGNALED(status)) return "<the child ended by itself>";
    return fs::exists(path) ? dir.Read(fs::path(path).filename().string()) : "<absent>";
  }

  // Kills writers at 60 moments spread over a few milliseconds; every content seen must be one
  // of the complete ones.
  void Check(const std::string& path, const std::function<void()>& write,
             const std::set<std::string>& complete) {
    for (long delay = 0; delay < 6000; delay += 100) {
      const std::string seen = KillWhileWriting(path, write, delay);
      ASSERT_TRUE(complete.count(seen)) << path << " after " << delay << " us:\n" << seen;
    }
  }

  test::TempProgramDir dir;
  test::ScriptedUi ui;
};

TEST_F(CrashSafety, ProcessFlags) {
  const std::string path = Paths().ProcessFlagsFile;
  std::string zeros, first;
  for (int i = 1; i <= 12; ++i) {
    zeros += "0\r\n";
    first += (i == 1 ? "1" : "0") + std::string("\r\n");
  }
  short value = 0;
  // Runs in a child that is killed mid-write; what counts is the file left behind.
  Check(path, [&] { (void)RealtimeProcessFlagsSet(1, value ^= 1); }, {"<absent>", zeros, first});
}

TEST_F(CrashSafety, DefaultChargesAndDetectorsWrittenAtStartUp) {
  for (const std::string& path : {Paths().ChargesFile, Paths().DetectorsFile}) {
    SCOPED_TRACE(path);
    std::string created;
    (path == Paths().ChargesFile ? InitChargesCreate : InitDetectorsCreate)(created);
    ASSERT_FALSE(created.empty());
    // Start-up writes the default file when it is missing.
    Check(path,
          [&] {
            fs::remove(path);
            InitData();
            if (tavrin::Run().ErrorFlag) throw std::runtime_error("start-up failed");
          },
          {"<absent>", created});
  }
}

}  // namespace
}  // namespace tavrin
