// The real program on the boards variant of the demo instrument: a fault injected through
// DCXSIM.INI, and the column link to the column simulator on a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

void CopyBoardsVariant(const TempProgramDir& dir) {
  const fs::path variant = fs::path(TAVRIN_DEMO_DIR).parent_path() / "demo-variants" / "boards";
  for (const auto& file : fs::directory_iterator(variant))
    fs::copy_file(file.path(), dir.Path() / file.path().filename(),
                  fs::copy_options::overwrite_existing);
}

// Replaces the first "key=..." line of KALVORAN.INI.
void SetKey(const TempProgramDir& dir, const std::string& key, const std::string& value) {
  std::string ini = dir.Read("KALVORAN.INI");
  const std::size_t at = ini.find("\n" + key + "=");
  ASSERT_NE(at, std::string::npos) << key;
  const std::size_t end = ini.find_first_of("\r\n", at + 1);
  ini.replace(at + 1, end - at - 1, key + "=" + value);
  dir.Write("KALVORAN.INI", ini);
}

std::vector<std::string> Unattended(const TempProgramDir& dir) {
  return {"TAVRIN_UNATTENDED=1", "QT_QPA_PLATFORM=offscreen",
          "TAVRIN_LOCK_FILE=" + dir.File("instance.lock"), "DISPLAY="};
}

TEST(BoardsProgram, ABoardErrorFromTheDescriptionFileEndsStartUpWithItsMessage) {
  TempProgramDir dir;
  CopyBoardsVariant(dir);
  dir.Write("DCXSIM.INI", "[Board1]\r\nErrorCode=21\r\n");
  ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, Unattended(dir));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("exclamation\tBrevikDCXErrorMessage (from BrevikDCXInitController)\t"
                       "Controller failed to reply\n"),
            std::string::npos)
      << r.err;
  // The error log has it too.
  EXPECT_NE(dir.Read("KALVORAN.ERR").find("Controller failed to reply"), std::string::npos);
}

// The configuration check reads the description file as start-up does, with the same message:
// a malformed value, a misspelt key, a fault on a motor that does not exist (the variant has 9).
TEST(BoardsProgram, AMalformedDescriptionValueFailsTheCheckAsItFailsStartUp) {
  TempProgramDir dir;
  CopyBoardsVariant(dir);
  struct Case {
    const char* file;
    const char* message;  // before " in FILE"
    const char* why;      // after it
  } cases[] = {
      {"[Faults]\r\nBlockedMotors=6,x\r\n",
       "Bad value \"6,x\" of key BlockedMotors in section [Faults]", ""},
      {"[Board0]\r\nControllerType=8\r\nAxis=8\r\n", "Unknown key Axis in section [Board0]", ""},
      {"[Faults]\r\nMotorErrorMotors=12\r\n",
       "Bad value \"12\" of key MotorErrorMotors in section [Faults]",
       ": there is no motor 12 (the motor table has 9)"},
      {"[Faults]\r\nHighLimitSwitches=6:60000,6:1\r\n",
       "Bad value \"6:60000,6:1\" of key HighLimitSwitches in section [Faults]",
       ": motor 6 is named twice"},
      {"[Pha]\r\nOpenFail=1\r\n", "Unknown key OpenFail in section [Pha]", ""},
  };
  for (const Case& c : cases) {
    dir.Write("DCXSIM.INI", c.file);
    const std::string message = std::string("exclamation\tDcxSimLoad\t") + c.message + " in " +
                                dir.File("DCXSIM.INI") + c.why + "\n";
    ProcessResult check = RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
    EXPECT_EQ(check.exitCode, 1) << c.file;
    EXPECT_NE(check.out.find(message), std::string::npos) << check.out;
    ProcessResult start = RunTavrin({"--program-dir", dir.Path().string()}, Unattended(dir));
    EXPECT_EQ(start.exitCode, 1) << c.file;
    EXPECT_NE(start.err.find(message), std::string::npos) << start.err;
  }

  dir.Remove("DCXSIM.INI");  // healthy boards
  ProcessResult check = RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

// The first line of the process flags: 1 while the cup is in.
std::string CupFlag(const TempProgramDir& dir) {
  const std::string flags = dir.Read("PROCESS.DAT");
  return flags.substr(0, flags.find_first_of("\r\n"));
}

// The device faults of the description file that strike without an operator: each ends
// start-up with its one message, the cup in, and the program does not hang.
TEST(BoardsProgram, EachDeviceFaultKeyEndsStartUpWithItsMessageAndTheCupIn) {
  struct Case {
    const char* file;
    const char* message;  // icon, title and text as the unattended run writes them
  } cases[] = {
      {"[Pha]\r\nOpenFails=1\r\n",
       "exclamation\tPHAInitHardware\tInvalid handle returned from PHA device driver\n"},
      {"[Pha]\r\nErrorCode=5\r\n",
       "exclamation\tPHASetPHAHardware\tError  5 returned from PHA device driver\n"},
      {"[CounterTimer]\r\nOpenFails=1\r\n",
       "exclamation\tTCOpenTimerCounter\tInvalid handle returned from DCC20AX_Open\n"},
      {"[CounterTimer]\r\nErrorCode=3\r\n",
       "exclamation\tTCOpenTimerCounter\tError returned from DCC20AX_MasterReset (error code =  "
       "3). "
       "Counter-timer hardware may be missing or not properly installed.\n"},
      // Due at once: the first error check, after the reset of the W axis on board 1.
      {"[Board1]\r\nErrorCodeAfter=27:0\r\n",
       "exclamation\tBrevikDCXErrorMessage (from BrevikDCXResetController)\tCommunications port "
       "error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempProgramDir dir;
    CopyBoardsVariant(dir);
    dir.Write("DCXSIM.INI", c.file);
    ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()}, Unattended(dir), 60);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::size_t at = r.err.find(c.message);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("exclamation\t", at + 1), std::string::npos) << "a second message";
    EXPECT_EQ(CupFlag(dir), "1");
  }
}

// The keys of mid-run faults and limit switches are taken by start-up; nothing strikes while
// nothing moves, and the program ends normally.
TEST(BoardsProgram, MidRunFaultKeysAndLimitSwitchesStartHealthy) {
  TempProgramDir dir;
  CopyBoardsVariant(dir);
  dir.Write("DCXSIM.INI",
            "[Board0]\r\nErrorCodeAfter=21:3600\r\n[Faults]\r\nMotorErrorAfter=6:0\r\n"
            "FollowingErrorAfter=3:0,7:1\r\nLowLimitSwitches=6:1000\r\n"
            "HighLimitSwitches=6:80000,1:90000\r\n");
  ProcessResult check = RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(check.exitCode, 0) << check.out;

  pid_t pid =
      SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Unattended(dir));
  ASSERT_GT(pid, 0);
  const bool started = WaitForFile(dir.File("KALVORAN.COR"), 60);
  // The position timer polls meanwhile; the motor faults are due but nothing moves.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int status = 0;
  const pid_t ended = SignalAndWait(pid, SIGTERM, status, 60);
  ASSERT_TRUE(started);
  ASSERT_EQ(ended, pid) << "still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(dir.File("KALVORAN.ERR"))) << dir.Read("KALVORAN.ERR");
}

// The column simulator, started with a pipe on its standard output to learn its device.
class ColumnSimulator {
 public:
  explicit ColumnSimulator(const std::string& kilovolts) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = TAVRIN_COLUMN_SIM, kv = "--kv";
    std::string value = kilovolts;
    char* argv[] = {program.data(), kv.data(), value.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Its first line is the device; bounded, so that a simulator that says nothing fails the
    // test instead of hanging it.
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&p, 1, 30000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
      device_ += c;
    ::close(out[0]);
  }
  ~ColumnSimulator() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ColumnSimulator(const ColumnSimulator&) = delete;
  ColumnSimulator& operator=(const ColumnSimulator&) = delete;
  const std::string& Device() const { return device_; }

 private:
  pid_t pid_ = -1;
  std::string device_;
};

// Start-up opens the serial link to the column, logs the accelerating voltage the column
// reports, and shut-down closes the link again.
TEST(BoardsProgram, StartUpReadsTheAcceleratingVoltageFromTheColumnSimulator) {
  ColumnSimulator column("20");
  ASSERT_EQ(column.Device().rfind("/dev/", 0), 0u) << column.Device();
  TempProgramDir dir;
  CopyBoardsVariant(dir);
  SetKey(dir, "DebugMode", "1");  // every log line in TAVRIN.OUT
  SetKey(dir, "OperatingVoltagePresent", "-1");
  SetKey(dir, "OperatingVoltageType", "1");
  dir.Write("KALVORAN.INI", dir.Read("KALVORAN.INI") + "PortDevice=\"" + column.Device() +
                                "\"\r\nReplyTimeout=20\r\n");

  pid_t pid =
      SpawnProcess({TAVRIN_EXECUTABLE, "--program-dir", dir.Path().string()}, Unattended(dir));
  ASSERT_GT(pid, 0);
  const bool started = WaitForFile(dir.File("KALVORAN.COR"), 60);
  // the normal shut-down without questions
  int status = 0;
  const pid_t ended = SignalAndWait(pid, SIGTERM, status, 60);
  ASSERT_TRUE(started);
  ASSERT_EQ(ended, pid) << "still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string log = dir.Read("TAVRIN.OUT");
  std::size_t previous = 0;
  for (const char* line : {"Initializing Serial Port for Brevik JEOL Column Control...",
                           "Brevik JEOL column control Serial Interface Initialized",
                           "JEOL Accelerating Voltage Status: 20\r\n",
                           "Closing Serial Port for Brevik JEOL Column Control..."}) {
    const std::size_t found = log.find(line, previous);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    previous = found;
  }
}

}  // namespace
}  // namespace tavrin::test
