// Runs the real program, offscreen and unattended (message boxes written to standard error and
// answered with their default button), on temporary copies of the demo directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempProgramDir.h"

using namespace tavrin::test;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// Starts a process in the background with extra environment; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp, argv;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// True once some process holds the lock file (bounded wait).
bool LockIsHeld(const std::string& path) {
  for (int i = 0; i < 1500; ++i) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
      if (held) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  TempProgramDir dir;
  std::string lock = dir.File("instance.lock");
  std::vector<std::string> Env() const {
    return {"TAVRIN_UNATTENDED=1", "QT_QPA_PLATFORM=offscreen", "TAVRIN_LOCK_FILE=" + lock,
            "DISPLAY="};
  }
};

TEST_F(ProgramTest, VersionAndHelp) {
  ProcessResult version = RunTavrin({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "Tavrin 6.09\n");
  ProcessResult help = RunTavrin({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--program-dir DIR"), std::string::npos);
  EXPECT_EQ(RunTavrin({"--frobnicate"}).exitCode, 2);
}

TEST_F(ProgramTest, MissingReferenceFileEndsStartup) {
  dir.Remove("STANDARD.MDB");
  ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("exclamation\tInitCheckFiles\tThe " + dir.File("STANDARD.MDB") +
                       " file was not found\n"),
            std::string::npos)
      << r.err;
  // The program directory also comes from the environment.
  ProcessResult viaEnv =
      RunTavrin({}, {"TAVRIN_PROGRAM_DIR=" + dir.Path().string(), "TAVRIN_UNATTENDED=1",
                     "QT_QPA_PLATFORM=offscreen", "TAVRIN_LOCK_FILE=" + lock, "DISPLAY="});
  EXPECT_EQ(viaEnv.exitCode, 1);
  EXPECT_NE(viaEnv.err.find(dir.File("STANDARD.MDB")), std::string::npos);
}

TEST_F(ProgramTest, SecondCopyIsRefusedAndACrashedCopyDoesNotBlock) {
  pid_t first = Spawn({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Env());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(LockIsHeld(lock));

  ProcessResult second = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("exclamation\tTAVRIN\tTavrin is already running, click OK, then type "
                            "<ctrl> <esc> for the Task Manager and select TAVRIN.EXE from the "
                            "Task List"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // the first copy keeps running

  ::kill(first, SIGKILL);  // a crash: the lock goes with the process
  ::waitpid(first, nullptr, 0);
  dir.Remove("STANDARD.MDB");
  ProcessResult third = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(third.err.find("already running"), std::string::npos) << third.err;
  EXPECT_NE(third.err.find("InitCheckFiles"), std::string::npos) << third.err;
}

TEST_F(ProgramTest, RefusesToStartAfterAnotherProgramOfTheSuite) {
  // A program of the suite, as the process list shows it (there is no display here).
  fs::create_symlink("/bin/sleep", dir.File("kalvacq"));
  pid_t other = Spawn({dir.File("kalvacq"), "60"}, {});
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

TEST_F(ProgramTest, AFreshStartDeletesTheProcessFlags) {
  dir.Write("PROCESS.DAT", "1 1 0 0 0 0 0 0 0 0 0 0\r\n");
  dir.Remove("STANDARD.MDB");  // ends start-up right after the suite check
  ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir.File("PROCESS.DAT")));
}

}  // namespace
