// The suite check at start-up sees the whole machine's programs, so these tests run alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempProgramDir.h"

using namespace tavrin::test;
namespace fs = std::filesystem;

namespace {

class SuiteCheckTest : public ::testing::Test {
 protected:
  TempProgramDir dir;
  std::vector<std::string> Env() const {
    return {"TAVRIN_UNATTENDED=1", "QT_QPA_PLATFORM=offscreen",
            "TAVRIN_LOCK_FILE=" + dir.File("instance.lock"), "DISPLAY="};
  }
};

TEST_F(SuiteCheckTest, RefusesToStartAfterAnotherProgramOfTheSuite) {
  // A program of the suite, as the process list shows it (there is no display here).
  fs::create_symlink("/bin/sleep", dir.File("kalvacq"));
  pid_t other = SpawnProcess({dir.File("kalvacq"), "60"}, {});
  ASSERT_GT(other, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  dir.Write("PROCESS.DAT", "0 0 0 0 0 0 0 0 0 0 0 0\r\n");
  ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("information\tJoyFormStart\tThe Kalvacq application is already running. "
                       "Tavrin must be started before all other Kalvoran applications. Please "
                       "terminate Kalvacq and any other Kalvoran applications before re-starting "
                       "Tavrin."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(dir.File("PROCESS.DAT")));  // left alone when refused
}

}  // namespace
