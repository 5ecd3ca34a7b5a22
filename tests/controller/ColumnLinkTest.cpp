// The column-control link on a pseudo-terminal: the test plays the column on the master side,
// answering from a script while the reply wait lets events run.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "controller/ColumnLink.h"
#include "realtime/Demo.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

class ColumnLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ResetColumnLink();
    Paths().ProgramPath = dir.Path().string() + "/";
    Paths().ProcessFlagsFile = dir.File("PROCESS.DAT");
    Paths().ErrorLogFile = dir.File("KALVORAN.ERR");
    Ini().InterfaceType = 0;
    Ini().FaradayWaitInTime = 0;
    Ini().OperatingVoltagePresent = true;
    Ini().OperatingVoltageType = 1;
    Ini().ReplyTimeout = 0;  // a wrong test hangs into the test time-out instead of passing
    // The simulated instrument takes the Faraday cup in when the link fails.
    EXPECT_TRUE(DemoInitInterface());
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    Log().LogBuffer.clear();

    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    Ini().PortDevice = name;
    device = name;

    ui.onEvents = [this] { PlayColumn(); };
    tavrin::Run().BeamOn = true;
  }

  void TearDown() override {
    ResetColumnLink();
    if (master >= 0) ::close(master);
    ::close(slave);
  }

  // Reads what the program sent; at each carriage return, answers from the script.
  void PlayColumn() {
    if (master < 0) return;
    char c = 0;
    while (::read(master, &c, 1) == 1) {
      received += c;
      if (c != '\r') continue;
      if (!replies.empty()) {
        Send(replies.front());
        replies.erase(replies.begin());
      }
    }
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Characters waiting on the program's side of the line.
  int PendingInput() const {
    int n = -1;
    ::ioctl(slave, FIONREAD, &n);
    return n;
  }
  bool Logged(const std::string& line) const {
    return Log().LogBuffer.find(line + "\r\n") != std::string::npos;
  }

  void OpenLinkWithoutQuery() {
    Ini().OperatingVoltageType = 0;
    Ini().BeamCurrentPresent = true;
    Ini().BeamCurrentType = 1;
    EXPECT_TRUE(BrevikJEOLOpen());
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  }

  ScriptedUi ui;
  TempProgramDir dir{false};
  int master = -1, slave = -1;
  std::string device;
  std::vector<std::string> replies;  // one per command, in order
  std::string received;
};

TEST_F(ColumnLinkTest, OpeningAsksForTheAcceleratingVoltageAndClosingIsLogged) {
  replies = {"!0 15.0 \r"};
  EXPECT_TRUE(BrevikJEOLOpen());
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(received, "\nACCS\r");
  EXPECT_EQ(Log().LogBuffer,
            "Initializing Serial Port for Brevik JEOL Column Control...\r\n"
            "Brevik JEOL column control Serial Interface Initialized\r\n"
            "JEOL Accelerating Voltage Status: 15.0\r\n");
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_TRUE(BrevikJEOLClose());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(Logged("Closing Serial Port for Brevik JEOL Column Control..."));
  EXPECT_EQ(ColumnLink().Port, nullptr);
}

TEST_F(ColumnLinkTest, NeverOpenedWhenNoColumnQuantityUsesTheSerialLink) {
  struct Case {
    bool voltage, current, size;
    short type;
  };
  for (const Case c : {Case{false, false, false, 1}, Case{true, true, true, 0}}) {
    Ini().OperatingVoltagePresent = c.voltage;
    Ini().BeamCurrentPresent = c.current;
    Ini().BeamSizePresent = c.size;
    Ini().OperatingVoltageType = Ini().BeamCurrentType = Ini().BeamSizeType = c.type;
    Ini().PortDevice = "/nonexistent/tty";
    EXPECT_FALSE(ColumnLinkConfigured());
    EXPECT_TRUE(BrevikJEOLOpen());
    EXPECT_TRUE(BrevikJEOLClose());
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
  }
  EXPECT_EQ(ColumnLink().Port, nullptr);
  EXPECT_EQ(Log().LogBuffer, "");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ColumnLinkTest, TheLineTakesTheConfiguredSettings) {
  struct Case {
    short baud;
    std::string parity;
    short dataBits, stopBits, handShaking;
    std::string text;
    speed_t speed;
    tcflag_t size, parityFlags;
  };
  const Case cases[] = {
      {9600, "N", 8, 1, 0, "9600,N,8,1", B9600, CS8, 0},
      {19200, "E", 7, 2, 2, "19200,E,7,2", B19200, CS7, PARENB},
      {300, "O", 5, 1, 1, "300,O,5,1", B300, CS5, PARENB | PARODD},
      {1200, "M", 6, 1, 3, "1200,M,6,1", B1200, CS6, PARENB | PARODD | CMSPAR},
      {110, "S", 8, 1, 0, "110,S,8,1", B110, CS8, PARENB | CMSPAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ini().Baud = c.baud;
    Ini().Parity = c.parity;
    Ini().DataBits = c.dataBits;
    Ini().StopBits = c.stopBits;
    Ini().HandShaking = c.handShaking;
    EXPECT_EQ(ColumnLinkSettingsText(), c.text);
    termios modes{};
    std::string error;
    ASSERT_TRUE(SerialLineModes(c.text, c.handShaking, modes, error)) << error;
    EXPECT_EQ(::cfgetospeed(&modes), c.speed);
    EXPECT_EQ(modes.c_cflag & CSIZE, c.size);
    EXPECT_EQ(modes.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
    EXPECT_EQ((modes.c_cflag & CSTOPB) != 0, c.stopBits == 2);
    EXPECT_EQ((modes.c_iflag & IXON) != 0, c.handShaking == 1 || c.handShaking == 3);
    EXPECT_EQ((modes.c_cflag & CRTSCTS) != 0, c.handShaking >= 2);

    // What a pseudo-terminal keeps of them (it is always 8 bits without parity) is on the line.
    OpenLinkWithoutQuery();
    termios line{};
    ASSERT_EQ(::tcgetattr(slave, &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), c.speed);
    EXPECT_EQ(line.c_cflag & CSTOPB, modes.c_cflag & CSTOPB);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), modes.c_iflag & (IXON | IXOFF));
    EXPECT_TRUE(BrevikJEOLClose());
  }
}

TEST_F(ColumnLinkTest, SettingsTheSystemCannotHaveAreRefused) {
  const std::string cases[] = {"14400,N,8,1", "9600,N,4,1", "9600,X,8,1", "9600,N,8", "a,N,8,1"};
  for (const std::string& text : cases) {
    termios modes{};
    std::string error;
    EXPECT_FALSE(SerialLineModes(text, 0, modes, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  Ini().Baud = 14400;
  EXPECT_FALSE(BrevikJEOLOpen());
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikJEOLOpen: " + device +
                                                        ": Baud rate 14400 is not supported"});
}

TEST_F(ColumnLinkTest, DeviceFromPortUnlessADevicePathIsGiven) {
  Ini().PortDevice = "  ";
  Ini().Port = 3;
  EXPECT_EQ(ColumnLinkDevice(), "/dev/ttyS2");
  Ini().PortDevice = "/dev/ttyUSB0";
  EXPECT_EQ(ColumnLinkDevice(), "/dev/ttyUSB0");
}

TEST_F(ColumnLinkTest, ALineThatCannotBeOpenedIsARunTimeFailureWithTheSystemText) {
  Ini().PortDevice = dir.File("no-such-tty");
  EXPECT_FALSE(BrevikJEOLOpen());
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(tavrin::Run().BeamOn);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "BrevikJEOLOpen");
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
  EXPECT_EQ(ui.messages[0].text, dir.File("no-such-tty") + ": No such file or directory");
  EXPECT_EQ(ColumnLink().Port, nullptr);
}

TEST_F(ColumnLinkTest, RepliesAreCheckedAndFailuresClearTheBuffers) {
  struct Case {
    std::string reply;
    std::string data;     // when it succeeds
    std::string message;  // when it fails
    bool leftOver;        // characters beyond the failure that must have been thrown away
  };
  const std::string tooLong = "!0 " + std::string(30, '1') + "23456789\r";
  const Case cases[] = {
      {"!0 120\r", "120", "", false},
      {"!0\r", "", "", false},
      {"!3\r", "", "Format error (a nonexistent command was specified)", false},
      {"!4 x\r", "", "Argument error (an uninterpretable argument was specified)", false},
      {"!5\r", "", "Command execution impossible (busy for other command execution)", false},
      {"!6\r", "",
       "Command execution impossible (mismatch in interpretation of the entered command)", false},
      {"!9\r", "", "Unknown error from Brevik serial port (error code was 9)", false},
      {"!\r", "", "Unknown error from Brevik serial port (error code was )", false},
      {"\r", "", "Input string is zero length", false},
      {"0 120\r", "", "Bang (!) was not returned as first character in input string", false},
      {tooLong, "", "Input string is too long", true},
  };
  OpenLinkWithoutQuery();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ui.messages.clear();
    tavrin::Run().BeamOn = true;
    replies = {c.reply};
    std::string text = "  ACCS  ";
    EXPECT_EQ(BrevikJEOLString(1, text), c.message.empty());
    const bool failed = !c.message.empty();
    EXPECT_EQ(tavrin::Run().ErrorFlag, failed);
    EXPECT_EQ(tavrin::Run().BeamOn, !failed);
    if (failed) {
      ASSERT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikJEOLStringInput: " + c.message});
      EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
    } else {
      EXPECT_EQ(text, c.data);
      EXPECT_TRUE(ui.messages.empty());
    }
    if (c.leftOver) {
      EXPECT_EQ(PendingInput(), 0);
    }
  }
  EXPECT_EQ(received.substr(0, 5), "ACCS\r");
}

TEST_F(ColumnLinkTest, DebugModeLogsTheLinesBothWays) {
  OpenLinkWithoutQuery();
  tavrin::Run().DebugMode = true;
  replies = {"!0 7\r"};
  std::string text = " X ";
  EXPECT_TRUE(BrevikJEOLString(1, text));
  EXPECT_TRUE(Logged("Brevik (JEOL column control) string output:  X "));
  EXPECT_TRUE(Logged("Brevik (JEOL column control) string input: !0 7"));
  EXPECT_EQ(text, "7");

  // Mode 0 only sends.
  text = "Y";
  EXPECT_TRUE(BrevikJEOLString(0, text));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(text, "Y\r");
  pollfd sent{master, POLLIN, 0};
  ASSERT_EQ(::poll(&sent, 1, 10000), 1);
  PlayColumn();
  EXPECT_EQ(received, "X\rY\r");
}

TEST_F(ColumnLinkTest, ASilentColumnEndsTheWaitAfterTheReplyTimeOut) {
  OpenLinkWithoutQuery();
  static double now = 0;
  now = 0;
  ColumnLink().Clock = [] { return now += 0.5 / 86400.0; };
  Ini().ReplyTimeout = 3;
  std::string text = "ACCS";
  EXPECT_FALSE(BrevikJEOLString(1, text));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(tavrin::Run().BeamOn);
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikJEOLStringInput: No reply from the "
                                                        "column control within 3 seconds"});
  // The wait slept instead of spinning: a handful of short sleeps for three seconds.
  EXPECT_GT(ui.waitedMs, 0);
  EXPECT_LT(ui.eventRounds, 40);
}

TEST_F(ColumnLinkTest, TheWaitEndsOnALineErrorAUserAbortOrALostLine) {
  struct Case {
    std::string name;
    std::function<void()> during;
    std::vector<std::string> messages;
    bool beamBlanked;
  };
  const std::vector<Case> cases = {
      {"parity error",
       [] { CommSerialPortOnComm(comEventRxParity); },
       {"CommSerialPort: Parity Error"},
       false},
      {"event without a text", [] { CommSerialPortOnComm(1005); }, {}, false},
      {"user abort", [] { tavrin::Run().UserAbort = true; }, {}, false},
      {"far end gone",
       [this] {
         ::close(master);
         master = -1;
       },
       {"CommSerialPort: The serial port " + device +
        " of the column control is no longer available (Input/output error)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenLinkWithoutQuery();
    ui.messages.clear();
    tavrin::Run().UserAbort = false;
    tavrin::Run().BeamOn = true;
    int rounds = 0;
    // The event arrives on the third round of the wait; one without a text is ignored, so
    // the column's late answer ends that wait.
    ui.onEvents = [&] {
      if (++rounds == 3) c.during();
      if (rounds == 6) Send("!0 1\r");
    };
    std::string text = "ACCS";
    const bool ignored = c.name == "event without a text";
    EXPECT_EQ(BrevikJEOLString(1, text), ignored);
    EXPECT_EQ(tavrin::Run().ErrorFlag, !ignored);
    EXPECT_EQ(ui.MessageLines(), c.messages);
    EXPECT_EQ(tavrin::Run().BeamOn, !c.beamBlanked);
    EXPECT_TRUE(BrevikJEOLClose());
  }
}

// The column simulator, started as the demo starts it, answering the link over its
// pseudo-terminal; each option makes it misbehave in one way.
class ColumnSimulator {
 public:
  explicit ColumnSimulator(const std::vector<std::string>& options) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> args{TAVRIN_COLUMN_SIM};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The first line is the device path.
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') device += c;
    ::close(out[0]);
  }
  ~ColumnSimulator() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string device;

 private:
  pid_t pid_ = -1;
};

TEST_F(ColumnLinkTest, TheColumnSimulatorAnswersAndMisbehavesOnRequest) {
  struct Case {
    std::vector<std::string> options;
    std::string command;
    float timeout;
    std::string data;     // when it succeeds
    std::string message;  // when it fails
  };
  const std::string input = "BrevikJEOLStringInput: ";
  const Case cases[] = {
      {{"--kv", "20"}, "\nACCS", 0, "20", ""},
      {{}, "HVON", 0, "", input + "Format error (a nonexistent command was specified)"},
      {{"--no-bang"},
       "ACCS",
       0,
       "",
       input + "Bang (!) was not returned as first character in input string"},
      {{"--long"}, "ACCS", 0, "", input + "Input string is too long"},
      {{"--delay", "0.2"}, "ACCS", 0, "15", ""},
      // The answer comes long after the time-out, however slow the machine.
      {{"--delay", "30"},
       "ACCS",
       0.3f,
       "",
       input + "No reply from the column control within .3 seconds"},
      {{"--no-reply"},
       "ACCS",
       0.3f,
       "",
       input + "No reply from the column control within .3 seconds"},
  };
  ui.onEvents = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? c.command : c.options[0]);
    ColumnSimulator column(c.options);
    ASSERT_FALSE(column.device.empty());
    Ini().PortDevice = column.device;
    Ini().ReplyTimeout = c.timeout;
    ui.messages.clear();
    OpenLinkWithoutQuery();
    std::string text = c.command;
    EXPECT_EQ(BrevikJEOLString(1, text), c.message.empty());
    EXPECT_EQ(tavrin::Run().ErrorFlag, !c.message.empty());
    if (c.message.empty()) {
      EXPECT_EQ(text, c.data);
    } else {
      EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(BrevikJEOLClose());
  }
}

}  // namespace
}  // namespace tavrin::test
