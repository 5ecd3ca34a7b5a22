// Runs the real program, offscreen and unattended (message boxes written to standard error and
// answered with their default button), on temporary copies of the demo directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "support/TempProgramDir.h"

using namespace tavrin::test;
namespace fs = std::filesystem;

namespace {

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
  EXPECT_NE(help.out.find("TAVRIN_LOCK_FILE"), std::string::npos);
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
  pid_t first = SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Env());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(LockIsHeld(lock));

  ProcessResult second = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("exclamation\tTAVRIN\tTavrin is already running, click OK, then type "
                            "<ctrl> <esc> for the Task Manager and select TAVRIN.EXE from the "
                            "Task List"),
            std::string::npos)
      << second.err;
  // ... and, after the suite's words, which process holds the lock and how to end it.
  EXPECT_NE(second.err.find("The running copy is process " + std::to_string(first)),
            std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find("\\nkill " + std::to_string(first) + "\\n"), std::string::npos)
      << second.err;
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // the first copy keeps running

  ::kill(first, SIGKILL);  // a crash: the lock goes with the process
  ::waitpid(first, nullptr, 0);
  dir.Remove("STANDARD.MDB");
  ProcessResult third = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(third.err.find("already running"), std::string::npos) << third.err;
  EXPECT_NE(third.err.find("InitCheckFiles"), std::string::npos) << third.err;
}

TEST_F(ProgramTest, StartupRunsItsStepsInOrderOnTheDemoInstrument) {
  // Debug mode copies every log line to TAVRIN.OUT, which shows the order of the steps.
  std::string ini = dir.Read("KALVORAN.INI");
  std::size_t at = ini.find("DebugMode=0");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 11, "DebugMode=1");
  dir.Write("KALVORAN.INI", ini);
  pid_t pid = SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Env());
  ASSERT_GT(pid, 0);
  const std::string last = "Inserting faraday or blanking beam";
  std::string log;
  for (int i = 0;
       i < 1500 && !(log.find(last) != std::string::npos && fs::exists(dir.File("KALVORAN.COR")));
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = dir.Read("TAVRIN.OUT");
  }
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);  // still running
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  std::size_t previous = 0;
  for (const char* line :
       {"Motors Configuration Information:", "Welcome to TAVRIN", "Initializing Demonstration",
        "Demonstration Interface Initialized", "Reading current motor positions...",
        "Turning off filament standby...", last.c_str()}) {
    std::size_t found = log.find(line);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    EXPECT_GT(found, previous) << line;
    previous = found;
  }
  EXPECT_TRUE(fs::is_directory(dir.File("UserData")));  // first run in this directory
  EXPECT_TRUE(fs::exists(dir.File("KALVORAN.COR")));    // positions saved after start-up
}

// Logging out or stopping the machine: the normal shut-down steps run without questions and the
// program ends; the positions are saved again and the Faraday cup moved as at a normal exit.
TEST_F(ProgramTest, TerminationSignalsRunTheShutDown) {
  std::string ini = dir.Read("KALVORAN.INI");
  ini.replace(ini.find("DebugMode=0"), 11, "DebugMode=1");
  dir.Write("KALVORAN.INI", ini);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    dir.Remove("KALVORAN.COR");
    dir.Remove("TAVRIN.OUT");
    pid_t pid = SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Env());
    ASSERT_GT(pid, 0);
    WaitForFile(dir.File("KALVORAN.COR"), 30);
    ASSERT_TRUE(fs::exists(dir.File("KALVORAN.COR")));  // start-up is over
    dir.Remove("KALVORAN.COR");

    int status = 0;
    if (SignalAndWait(pid, signal, status, 30) != pid) FAIL() << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(dir.File("KALVORAN.COR")));
    const std::string log = dir.Read("TAVRIN.OUT");
    const std::size_t started = log.find("Inserting faraday or blanking beam");
    ASSERT_NE(started, std::string::npos) << log;
    EXPECT_NE(log.find("faraday or", started + 1), std::string::npos) << log;  // exit position
  }
}

// Told to end while it starts: before the main window exists the program stops at once with
// nothing written; from the window's loading on, through the normal shut-down. The test hook
// sends SIGTERM before the named step, where a real signal would come only by luck.
TEST_F(ProgramTest, ASignalDuringStartUpEndsTheProgramCleanly) {
  // Every file of the program directory but the lock, with its contents.
  const auto files = [this] {
    std::map<std::string, std::string> all;
    for (const auto& f : fs::recursive_directory_iterator(dir.Path()))
      if (f.is_regular_file() && f.path() != fs::path(lock))
        all[fs::relative(f.path(), dir.Path()).string()] = dir.Read(f.path().string());
    return all;
  };
  const auto names = [](const std::map<std::string, std::string>& m) {
    std::string text;
    for (const auto& [name, content] : m) text += name + " ";
    return text;
  };
  struct Case {
    const char* step;
    bool nothingWritten;
  } cases[] = {{"application", true}, {"lock", true}, {"window", true}, {"load", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const auto before = files();
    std::vector<std::string> env = Env();
    env.push_back(std::string("TAVRIN_TEST_SIGNAL_AT=") + c.step);
    ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto after = files();
    if (c.nothingWritten) {
      EXPECT_EQ(names(after), names(before));
      EXPECT_TRUE(after == before) << "a file was changed";
    }
    // Whatever was written is whole: no temporary file (hidden, beside its file) is left.
    for (const auto& [name, content] : after) {
      const std::string file = fs::path(name).filename().string();
      EXPECT_FALSE(file.front() == '.' || file.ends_with(".partial")) << name;
    }
  }
}

// With nobody to answer, the out-of-range question at shut-down would take its default, No, and
// the file would keep a position the stage has left; the next start would trust it. Here the
// stage's own positions are not set by the program (ReadOnlyStagePositions), so X, confirmed at
// its limit of 75000, goes back to the 75000.03 the interface holds once the timer reads it.
TEST_F(ProgramTest, AShutDownOnASignalSavesAPositionPastItsLimit) {
  std::string ini = dir.Read("KALVORAN.INI");
  ini.replace(ini.find("DebugMode=0"), 11, "DebugMode=1");
  dir.Write("KALVORAN.INI", ini);
  auto startAndWaitForTheSave = [&] {
    dir.Remove("KALVORAN.COR");
    pid_t pid = SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Env());
    for (int i = 0; pid > 0 && i < 1500 && !fs::exists(dir.File("KALVORAN.COR")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid;
  };
  // A first run writes a file that fits the demo: 5 spectrometers, then X, Y and Z.
  pid_t first = startAndWaitForTheSave();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  std::string cor = dir.Read("KALVORAN.COR");
  std::size_t x = 0;
  for (int line = 1; line < 6; ++line) x = cor.find('\n', x) + 1;
  cor.replace(x, cor.find('\r', x) - x, " 75000.03");
  ini.replace(ini.find("ReadOnlyStagePositions=0"), 24, "ReadOnlyStagePositions=1");
  dir.Write("KALVORAN.INI", ini);

  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    dir.Write("KALVORAN.COR.START", cor);
    fs::rename(dir.File("KALVORAN.COR.START"), dir.File("KALVORAN.COR"));
    dir.Remove("TAVRIN.OUT");
    pid_t pid = SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Env());
    ASSERT_GT(pid, 0);
    // The confirmation rewrites the file with X at 75000 ("75000.0" in its box).
    std::string confirmed;
    for (int i = 0; i < 1500 && confirmed.find(" 75000\r\n") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fs::exists(dir.File("KALVORAN.COR"))) confirmed = dir.Read("KALVORAN.COR");
    }
    ASSERT_NE(confirmed.find(" 75000\r\n"), std::string::npos) << confirmed;
    // The second save of start-up follows at once; then a few timer ticks, so that even without
    // the read at shut-down the program has seen X where the interface holds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    dir.Remove("KALVORAN.COR");

    int status = 0;
    if (SignalAndWait(pid, signal, status, 30) != pid) FAIL() << "still running";
    ASSERT_TRUE(fs::exists(dir.File("KALVORAN.COR"))) << dir.Read("TAVRIN.OUT");
    const std::string saved = dir.Read("KALVORAN.COR");
    std::size_t at = 0;
    for (int line = 1; line < 6; ++line) at = saved.find('\n', at) + 1;
    EXPECT_EQ(saved.substr(at, saved.find('\r', at) - at), " 75000.03") << saved;
    EXPECT_NE(dir.Read("TAVRIN.OUT").find("Motor  6 position:  75000.03 is out of range; saved"),
              std::string::npos);
  }
}

TEST_F(ProgramTest, AFreshStartDeletesTheProcessFlags) {
  dir.Write("PROCESS.DAT", "1 1 0 0 0 0 0 0 0 0 0 0\r\n");
  dir.Remove("STANDARD.MDB");  // ends start-up right after the suite check
  ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, Env());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir.File("PROCESS.DAT")));
}

}  // namespace
