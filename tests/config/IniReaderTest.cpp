// The configuration reader: value kinds, checks, messages and their order, the rules that
// depend on other keys, the list settings, and the demo configurations.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "IniTestSupport.h"
#include "config/Init.h"
#include "config/InitINI.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/ConsoleUi.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace fs = std::filesystem;

namespace tavrin::test {
namespace {

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Outcome {
  bool ended = false;
  bool errorFlag = false;
  std::vector<std::string> messages;  // "icon title: text"
  std::string log;                    // the log queue after reading
};

class IniReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    InitMode() = InitOptions{};
    fs::create_directory(dir.Path() / "UserData");
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
    InitFiles();
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  }
  void TearDown() override {
    Log().View = nullptr;
    InitDesktop() = IniDesktop{};
    InitMode() = InitOptions{};
    ResetProgramState();
  }

  // Reads ini as KALVORAN.INI into fresh settings.
  Outcome Read(const std::string& ini) {
    dir.Write("KALVORAN.INI", ini);
    return ReadWritten();
  }

  Outcome ReadWritten() {
    Ini() = IniSettings{};
    Log().LogBuffer.clear();
    tavrin::Run().ErrorFlag = false;
    ui.messages.clear();
    Outcome o;
    try {
      InitINI();
    } catch (const ProgramEnded& e) {
      o.ended = true;
      EXPECT_EQ(e.exitCode, 1);
    }
    o.errorFlag = tavrin::Run().ErrorFlag;
    for (const ShownMessage& m : ui.messages)
      o.messages.push_back(std::string(MsgIconWord(m.style)) + " " + m.title + ": " + m.text);
    o.log = Log().LogBuffer;
    return o;
  }

  // The message of a failed check: the key's text followed by the configuration file's path.
  std::string Bad(const std::string& text) const {
    return "exclamation InitINI: " + text + Paths().MainIniFile;
  }
  std::string Box(const std::string& text) const { return "exclamation InitINI: " + text; }

  ScriptedUi ui;
  TempProgramDir dir{false};
};

// One configuration, what it must show, whether it ends the program, and what it leaves.
struct RuleCase {
  RuleCase(std::string caseName, std::string iniText, std::vector<std::string> shown,
           bool endsProgram = false, std::function<void(const IniSettings&)> leaves = {})
      : name(std::move(caseName)),
        ini(std::move(iniText)),
        messages(std::move(shown)),
        ends(endsProgram),
        check(std::move(leaves)) {}
  std::string name;
  std::string ini;
  std::vector<std::string> messages;
  bool ends = false;
  std::function<void(const IniSettings&)> check;
};

void RunCases(const std::vector<RuleCase>& cases,
              const std::function<Outcome(const std::string&)>& read) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = read(c.ini);
    EXPECT_EQ(o.messages, c.messages);
    EXPECT_EQ(o.ended, c.ends);
    if (c.check && !o.ended) c.check(Ini());
  }
}

TEST_F(IniReader, ValueKindsAndSingleKeyChecks) {
  auto read = [this](const std::string& ini) { return Read(ini); };
  const std::vector<RuleCase> cases = {
      {"an empty file gives every default without a message",
       "",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_FLOAT_EQ(s.RealTimeInterval, 0.2f);
         EXPECT_EQ(s.LogWindowFontSize, 10);
         EXPECT_TRUE(s.LogWindowFontBold);
         EXPECT_EQ(s.LogWindowBufferSize, 512000);
         EXPECT_EQ(s.MaxMenuFileArray, 5);
         EXPECT_EQ(s.UserName, "User Name");
         EXPECT_EQ(s.RotationMotorIndexNumber, 4);
         EXPECT_EQ(s.CounterTimerDeviceName[1], "IOMapper0");
         EXPECT_EQ(s.Parity, "N");
         EXPECT_FLOAT_EQ(s.MinimumKLMDisplay, 0.5f);
         EXPECT_TRUE(s.DefaultBlankBeamFlag);
         EXPECT_TRUE(s.WriteOnlyPHAHardware);
       }},
      {"out of range with default: message, then the default",
       "[Software]\r\nRealTimeInterval=0.05\r\n",
       {Bad("Real Time Timer Interval out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_FLOAT_EQ(s.RealTimeInterval, 0.2f); }},
      {"out of range with end: message, then the program ends",
       "[Software]\r\nLogWindowInterval=0.05\r\n",
       {Bad("Log Window Timer Interval out of range in ")},
       true},
      {"the bound 0.1 is the single-precision 0.1 and passes",
       "[Software]\r\nRealTimeInterval=0.1\r\nLogWindowInterval=10\r\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.RealTimeInterval, 0.1f);
         EXPECT_EQ(s.LogWindowInterval, 10.0f);
       }},
      {"a real present without a value is 0 and fails its check",
       "[Software]\r\nRealTimeInterval=\r\n",
       {Bad("Real Time Timer Interval out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_FLOAT_EQ(s.RealTimeInterval, 0.2f); }},
      {"a decimal comma ends the number: 0,5 reads as 0",
       "[Software]\r\nRealTimeInterval=0,5\r\n",
       {Bad("Real Time Timer Interval out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_FLOAT_EQ(s.RealTimeInterval, 0.2f); }},
      {"blanks and tabs inside a real are ignored, E and D exponents are read",
       "[General]\nKiloVolts=1 5\nTakeoff=4\t0.5\nBeamCurrent=2.5E1\nMagnification=1.2D3\n"
       "BeamSize=1.5kV\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_FLOAT_EQ(s.KiloVolts, 15.0f);
         EXPECT_FLOAT_EQ(s.Takeoff, 40.5f);
         EXPECT_FLOAT_EQ(s.BeamCurrent, 25.0f);
         EXPECT_FLOAT_EQ(s.Magnification, 1200.0f);
         EXPECT_FLOAT_EQ(s.BeamSize, 1.5f);
       }},
      {"integers stop at the first non-digit; none at all reads as 0",
       "[Software]\nLogWindowFontSize=12pt\nAcquirePositionFontSize=big\n",
       {Bad("AcquirePositionFontSize out of range in ")},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.LogWindowFontSize, 12);
         EXPECT_EQ(s.AcquirePositionFontSize, 12);
       }},
      {"an integer out of range but within 16 bits takes its default",
       "[Software]\nLogWindowFontSize=33\n",
       {Bad("Default LogWindowFontSize out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.LogWindowFontSize, 10); }},
      {"booleans: any value but 0 is true",
       "[Hardware]\nJoyStickXPolarity=-1\nJoyStickYPolarity=5\nJoyStickZPolarity=0\n"
       "[Faraday]\nDefaultBlankBeamFlag=0\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_TRUE(s.JoyStickXPolarity);
         EXPECT_TRUE(s.JoyStickYPolarity);
         EXPECT_FALSE(s.JoyStickZPolarity);
         EXPECT_FALSE(s.DefaultBlankBeamFlag);
       }},
      {"texts: absent gives the default, present without a value gives empty, quotes go",
       "[General]\nTitle=\nDescription=\"  Two words  \"\nCustomText1=Lab 4\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.UserName, "User Name");
         EXPECT_EQ(s.Title, "");
         EXPECT_EQ(s.Description, "  Two words  ");
         EXPECT_EQ(s.CustomText1, "Lab 4");
       }},
      {"texts are cut to 254 characters",
       "[General]\nCustomText2=" + std::string(300, 'x') + "\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.CustomText2.size(), 254u); }},
      {"section and key names ignore letter case",
       "[hardware]\nnumberoftunablespecs=3\n[SERIAL]\nBAUD=4800\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.NumberOfTunableSpecs, 3);
         EXPECT_EQ(s.Baud, 4800);
       }},
      {"absolute-value ranges accept -100 and refuse -101",
       "[Standards]\nIncrementXForAdditionalPoints=-100\nIncrementYForReStandardizations=-101\n",
       {Bad("Increment Y For Re-Standardizations is out of range in ")},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.IncrementXForAdditionalPoints, -100);
         EXPECT_EQ(s.IncrementYForReStandardizations, 0);
       }},
      {"MaxMenuFileArray is stored plus one, also after its default",
       "[Software]\nMaxMenuFileArray=13\n",
       {Bad("MaxMenuFileArray out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.MaxMenuFileArray, 5); }},
      {"MaxMenuFileArray 12 is the largest and becomes 13",
       "[Software]\nMaxMenuFileArray=12\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.MaxMenuFileArray, 13); }},
      {"LogWindowBufferSize is a long and takes 512000 when out of range",
       "[Software]\nLogWindowBufferSize=999\n",
       {Bad("Log Window Buffer Size out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.LogWindowBufferSize, 512000); }},
      {"LogWindowBufferSize beyond 16 bits is fine",
       "[Software]\nLogWindowBufferSize=10000000\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.LogWindowBufferSize, 10000000); }},
      {"RotationMotorIndexNumber 0 or less is kept as 0 without a message",
       "[Hardware]\nRotationMotorIndexNumber=-3\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.RotationMotorIndexNumber, 0); }},
      {"Parity is exact and upper case",
       "[Serial]\nParity=n\n",
       {Bad("Serial Parity out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.Parity, "N"); }},
      {"the column reply time-out is in seconds, 0 meaning no limit; the device path is free text",
       "[Serial]\nReplyTimeout=0\nPortDevice=/dev/ttyUSB0\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.ReplyTimeout, 0.0f);
         EXPECT_EQ(s.PortDevice, "/dev/ttyUSB0");
       }},
      {"a negative column reply time-out takes the default",
       "[Serial]\nReplyTimeout=-1\n",
       {Bad("Serial Reply Timeout is out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.ReplyTimeout, 10.0f); }},
      {"ImageInterfaceADRange is stored in lower case without surrounding blanks",
       "[Image]\nImageInterfaceADRange=\"  Bipolar5 \"\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.ImageInterfaceADRange, "bipolar5"); }},
      {"ImageInterfaceADRange other than the two ends the program",
       "[Image]\nImageInterfaceADRange=bipolar10\n",
       {Bad("Image Interface A/D Range String is not unipolar5 or bipolar5 in ")},
       true},
      {"programmable gains are 1, 2, 4 or 8",
       "[Image]\nImageInterfaceProgrammableGain1=8\nImageInterfaceProgrammableGain2=3\n",
       {Bad("Image Interface Programmable Gain2 is out of range in ")},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.ImageInterfaceProgrammableGain1, 8);
         EXPECT_EQ(s.ImageInterfaceProgrammableGain2, 1);
       }},
      {"the Faraday stage positions fill entries 1 to 6; T is checked",
       "[Faraday]\nFaradayStagePositionsX=-12000.5\nFaradayStagePositionsW=2\n"
       "FaradayStagePositionsR=360\nFaradayStagePositionsT=91\n",
       {Bad("Faraday Cup T (tilt) Stage Position out of range in ")},
       true},
      {"the Faraday stage positions land in their entries",
       "[Faraday]\nFaradayStagePositionsX=-12000.5\nFaradayStagePositionsW=2\n"
       "FaradayStagePositionsR=360\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_FLOAT_EQ(s.FaradayStagePositions[1], -12000.5f);
         EXPECT_FLOAT_EQ(s.FaradayStagePositions[4], 2.0f);
         EXPECT_FLOAT_EQ(s.FaradayStagePositions[6], 360.0f);
       }},
      {"the standard positions fill entries 1 to 99; key 100 does not exist",
       "[Standards]\n1STDPOS=Fe metal\n99stdpos=Diopside\n100STDPOS=never\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.StandardPositions[1], "Fe metal");
         EXPECT_EQ(s.StandardPositions[2], "");
         EXPECT_EQ(s.StandardPositions[99], "Diopside");
       }},
  };
  RunCases(cases, read);
}

// Values beyond 16 bits are a run-time error of the reader, not a failed check: a critical box
// with the error's text, ErrorFlag set, and the reader returns (start-up then ends).
TEST_F(IniReader, SixteenBitOverflowIsARunTimeError) {
  for (const char* value : {"70000", "32768", "-32769", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    Outcome o = Read(std::string("[Software]\nLogWindowFontSize=") + value +
                     "\n[Hardware]\nNumberOfTunableSpecs=3\n");
    EXPECT_EQ(o.messages, std::vector<std::string>{"critical InitINI: Overflow"});
    EXPECT_FALSE(o.ended);
    EXPECT_TRUE(o.errorFlag);
    EXPECT_EQ(Ini().NumberOfTunableSpecs, 0) << "reading stops at the overflow";
  }
  Outcome edge = Read("[Software]\nLogWindowFontSize=32767\n");
  EXPECT_EQ(edge.messages,
            std::vector<std::string>{Bad("Default LogWindowFontSize out of range in ")});
  EXPECT_FALSE(edge.errorFlag);
  // Booleans are not stored in 16 bits.
  Outcome boolean = Read("[Hardware]\nJoyStickPresent=70000\n");
  EXPECT_TRUE(boolean.messages.empty());
  EXPECT_TRUE(Ini().JoyStickPresent);

  // Reals are single precision: a number beyond it is the same run-time error, whether or not
  // the key has a check.
  for (const char* key :
       {"[General]\nKiloVolts=1E39\n", "[Faraday]\nFaradayStagePositionsX=-4E38\n"}) {
    SCOPED_TRACE(key);
    Outcome real = Read(std::string(key) + "[Serial]\nBaud=4800\n");
    EXPECT_EQ(real.messages, std::vector<std::string>{"critical InitINI: Overflow"});
    EXPECT_TRUE(real.errorFlag);
    EXPECT_EQ(Ini().Baud, 9600) << "reading stops at the overflow";
  }
  Outcome largest = Read("[Faraday]\nFaradayStagePositionsX=3.4E38\n");
  EXPECT_TRUE(largest.messages.empty());
  EXPECT_FALSE(largest.errorFlag);
}

TEST_F(IniReader, MissingFileEndsTheProgram) {
  fs::remove(dir.Path() / "KALVORAN.INI");
  Outcome o = ReadWritten();
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.messages,
            std::vector<std::string>{Box("Unable to open file " + Paths().MainIniFile)});
}

TEST_F(IniReader, MessagesComeInSectionOrderAndTheFirstEndStopsReading) {
  // The file lists the keys in the reverse order of reading.
  Outcome o = Read(
      "[Serial]\nStopBits=9\n[Image]\nImageInterfaceType=9\n[Hardware]\nInterfaceType=12\n"
      "[Software]\nRealTimeInterval=99\n[General]\nKiloVolts=500\n");
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.messages, (std::vector<std::string>{Bad("Default kilovolts out of range in "),
                                                  Bad("Real Time Timer Interval out of range in "),
                                                  Bad("Interface Type out of range in ")}));

  Outcome later = Read("[Serial]\nStopBits=9\n[Image]\nImageInterfaceType=9\n");
  EXPECT_FALSE(later.ended);
  EXPECT_EQ(later.messages,
            (std::vector<std::string>{Bad("Image Interface Type is out of range in "),
                                      Bad("Serial StopBits is out of range in ")}));
}

TEST_F(IniReader, MotorCountsAndDerivedMotorNumbers) {
  auto read = [this](const std::string& ini) { return Read(ini); };
  const std::vector<RuleCase> cases = {
      {"motor numbers follow the tunable spectrometers",
       "[Hardware]\nNumberOfTunableSpecs=4\nNumberOfStageMotors=4\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.XMotor, 5);
         EXPECT_EQ(s.YMotor, 6);
         EXPECT_EQ(s.ZMotor, 7);
         EXPECT_EQ(s.WMotor, 8);
       }},
      {"one stage motor is not a configuration",
       "[Hardware]\nNumberOfTunableSpecs=4\nNumberOfStageMotors=1\n",
       {Bad("Number Of Stage Motors out of range in ")},
       true},
      {"five stage motors neither",
       "[Hardware]\nNumberOfStageMotors=5\n",
       {Bad("Number Of Stage Motors out of range in ")},
       true},
      {"each count valid but more than nine spectrometers in all",
       "[Hardware]\nNumberOfFixedSpecs=5\nNumberOfTunableSpecs=5\nNumberOfStageMotors=2\n",
       {Bad("Too many total spectrometers defined in ")},
       true},
      {"nine spectrometers in all is fine",
       "[Hardware]\nNumberOfFixedSpecs=3\nNumberOfTunableSpecs=6\nNumberOfStageMotors=2\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.XMotor, 7); }},
      {"seven tunable spectrometers are too many",
       "[Hardware]\nNumberOfTunableSpecs=7\n",
       {Bad("Number Of Tunable Spectrometers out of range in ")},
       true},
  };
  RunCases(cases, read);
}

TEST_F(IniReader, MissingSpectrometersAndStageMotorsAreLogWarningsOnly) {
  const std::string ini = Paths().MainIniFile;
  Outcome none = Read("[Hardware]\nNumberOfStageMotors=0\n");
  EXPECT_TRUE(none.messages.empty());
  EXPECT_FALSE(none.ended);
  EXPECT_EQ(none.log, "Warning- No spectrometers defined in " + ini +
                          "\r\nWarning- No stage motors defined in " + ini + "\r\n");

  Outcome fixedOnly = Read("[Hardware]\nNumberOfFixedSpecs=1\nNumberOfStageMotors=2\n");
  EXPECT_EQ(fixedOnly.log, "");
}

TEST_F(IniReader, InterfaceDependentKeys) {
  auto read = [this](const std::string& ini) { return Read(ini); };
  const std::vector<RuleCase> cases = {
      {"Faraday defaults of the Brevik interface with type 0 timers",
       "[Hardware]\nInterfaceType=1\nCounterTimerType=0\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_FLOAT_EQ(s.FaradayCountsToCurrentFactor, 100.0f);
         EXPECT_FLOAT_EQ(s.FaradayCountTime, 5.0f);
         EXPECT_FLOAT_EQ(s.MinimumFaradayCounts, 1.0f);
       }},
      {"Faraday defaults of the Brevik interface with other timers",
       "[Hardware]\nInterfaceType=1\nCounterTimerType=-1\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_FLOAT_EQ(s.FaradayCountsToCurrentFactor, 1.0f); }},
      {"Faraday defaults of the simulated interface",
       "[Hardware]\nInterfaceType=0\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_FLOAT_EQ(s.FaradayCountsToCurrentFactor, 1.0f);
         EXPECT_FLOAT_EQ(s.FaradayCountTime, 1.0f);
         EXPECT_FLOAT_EQ(s.MinimumFaradayCounts, 0.1f);
       }},
      {"a bad Faraday count time takes the interface's default",
       "[Hardware]\nInterfaceType=1\n[Faraday]\nFaradayCountTime=0\n",
       {Bad("Faraday Count Time out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_FLOAT_EQ(s.FaradayCountTime, 5.0f); }},
      {"the TCP interface needs its WDS address before the refusal can be shown",
       "[Hardware]\nInterfaceType=2\nWDS_IPAddress=\"   \"\nWDS_ServicePort=5025\n",
       {Bad("WDS IP address (TCP/IP interface) is blank in ")},
       true},
      {"with its network keys the TCP interface passes the reader",
       "[Hardware]\nInterfaceType=2\nWDS_IPAddress=10.0.0.2\nWDS_ServicePort=5025\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.InterfaceType, 2);
         EXPECT_EQ(s.WDS_IPAddress, "10.0.0.2");
       }},
      {"network keys of other interfaces are not read",
       "[Hardware]\nInterfaceType=0\nWDS_IPAddress=10.0.0.2\nRlogin_Login=x\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.WDS_IPAddress, "");
         EXPECT_EQ(s.Rlogin_Login, "");
       }},
      {"the EDS network keys follow the EDS interface type",
       "[Hardware]\nEDSInterfaceType=2\nEDS_IPAddress=10.0.0.3\n",
       {Bad("EDS IP service port (TCP/IP interface) is blank in ")},
       true},
      {"the Rlogin interface: login required, password not, and its acquire strings",
       "[Hardware]\nInterfaceType=7\nRlogin_IPAddress=h\nRlogin_Login=op\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.Rlogin_Password, "");
         EXPECT_EQ(s.Jeol8900PreAcquireString, "eos_cmd pb off");
         EXPECT_EQ(s.Jeol8900PostAcquireString, "eos_cmd pb on");
       }},
      {"SX50 pacing is checked only for its own interface",
       "[Hardware]\nSX50nPacing=0\nSX50InterfaceBoardType=7\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.SX50nPacing, 0); }},
      {"SX50 pacing with its own interface",
       "[Hardware]\nInterfaceType=6\nSX50nPacing=0\n",
       {Bad("SX50 nPacing is out of range in ")},
       true},
      {"column condition keys only when present; its string defaults to hv15 for SX50",
       "[Hardware]\nInterfaceType=6\nColumnConditionPresent=1\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.ColumnConditionString, "hv15"); }},
      {"column condition type is ignored when not present",
       "[Hardware]\nColumnConditionType=5\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.ColumnConditionType, 0); }},
      {"column condition type is checked when present",
       "[Hardware]\nColumnConditionPresent=1\nColumnConditionType=5\n",
       {Bad("Column Condition Type out of range in ")},
       true},
      {"detector slit type: only 0, and only when present",
       "[Hardware]\nDetectorModeType=1\nDetectorSlitSizePresent=1\nDetectorSlitSizeType=1\n",
       {Bad("Detector Slit Size Type out of range in ")},
       true},
      {"PHA boards are read only with the Brevik interface",
       "[PHA]\nPHAHardwarePresent=1\nPHAHardwareNumberofBoards=99\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.PHAHardwareNumberofBoards, 0); }},
      {"a present PHA board needs its board count",
       "[Hardware]\nInterfaceType=1\n[PHA]\nPHAHardwarePresent=1\n",
       {Bad("PHA Hardware Number of Boards is out of range in ")},
       true},
      {"a present PHA board needs 8 or 16 channels",
       "[Hardware]\nInterfaceType=1\n[PHA]\nPHAGainBiasPresent=1\nPHAGainBiasNumberofBoards=2\n"
       "PHAGainBiasNumberofChannels=12\n",
       {Bad("PHA Gain/Bias Number of Channels is out of range (must be 8 or 16) in ")},
       true},
      {"an absent PHA board's counts are not checked",
       "[Hardware]\nInterfaceType=1\n[PHA]\nPHADeadtimeNumberofBoards=99\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.PHADeadtimeNumberofBoards, 99); }},
      {"TRACOR needs no handshaking",
       "[Hardware]\nInterfaceType=4\n[Serial]\nHandShaking=2\n",
       {Bad("TRACOR interface requires no serial port handshaking in ")},
       true},
      {"a bad handshaking takes its default first, which TRACOR then refuses",
       "[Hardware]\nInterfaceType=4\n[Serial]\nHandShaking=9\n",
       {Bad("Serial HandShaking is out of range in "),
        Bad("TRACOR interface requires no serial port handshaking in ")},
       true},
      {"TRACOR without handshaking",
       "[Hardware]\nInterfaceType=4\n[Serial]\nHandShaking=0\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.HandShaking, 0); }},
  };
  RunCases(cases, read);
}

TEST_F(IniReader, RomPeakingLowersThePeakCenterMethod) {
  Outcome without = Read("[General]\nPeakCenterMethod=2\n");
  EXPECT_EQ(without.messages,
            std::vector<std::string>{
                Bad("ROM Peaking was specified as the default peak center method, however ROM "
                    "Peaking is not available in ")});
  EXPECT_EQ(Ini().PeakCenterMethod, 1);

  Outcome with = Read("[General]\nPeakCenterMethod=2\n[Hardware]\nROMPeakingPresent=1\n");
  EXPECT_TRUE(with.messages.empty());
  EXPECT_EQ(Ini().PeakCenterMethod, 2);
}

TEST_F(IniReader, CounterTimerDeviceNames) {
  auto read = [this](const std::string& ini) { return Read(ini); };
  const std::vector<RuleCase> cases = {
      {"names are split at commas, blanks kept, missing ones keep their value",
       "[Hardware]\nCounterTimerDeviceName=IOMapper0, IOMapper7,,X\n",
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.CounterTimerDeviceName[1], "IOMapper0");
         EXPECT_EQ(s.CounterTimerDeviceName[2], " IOMapper7");
         EXPECT_EQ(s.CounterTimerDeviceName[3], "");
         EXPECT_EQ(s.CounterTimerDeviceName[4], "X");
         EXPECT_EQ(s.CounterTimerDeviceName[5], "");
       }},
      {"more than five names: the rest is ignored",
       "[Hardware]\nCounterTimerDeviceName=a,b,c,d,e,f\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.CounterTimerDeviceName[5], "e"); }},
      {"an empty name list ends the program",
       "[Hardware]\nCounterTimerDeviceName=\n",
       {Bad("Counter-Timer device name is empty or too long in ")},
       true},
      {"a name list over 128 characters ends the program",
       "[Hardware]\nCounterTimerDeviceName=" + std::string(129, 'n') + "\n",
       {Bad("Counter-Timer device name is empty or too long in ")},
       true},
  };
  RunCases(cases, read);
}

// Length limits count characters: a column condition string of 40 Greek letters (80 bytes) was
// refused as too long.
TEST_F(IniReader, TextLimitsCountCharacters) {
  auto read = [this](const std::string& ini) { return Read(ini); };
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string beta = "\xCE\xB2";          // U+03B2, 2 bytes
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes
  const std::string condition = "[Hardware]\nColumnConditionPresent=1\nColumnConditionString=";
  const std::vector<RuleCase> cases = {
      {"40 Greek letters",
       condition + times(beta, 40) + "\n",
       {},
       false,
       [&](const IniSettings& s) { EXPECT_EQ(s.ColumnConditionString, times(beta, 40)); }},
      {"64 emoji",
       condition + times(grin, 64) + "\n",
       {},
       false,
       [&](const IniSettings& s) { EXPECT_EQ(s.ColumnConditionString, times(grin, 64)); }},
      {"65 Greek letters",
       condition + times(beta, 65) + "\n",
       {Bad("Column Condition String is too long in ")},
       true},
      {"a device name list of 128 emoji",
       "[Hardware]\nCounterTimerDeviceName=" + times(grin, 128) + "\n",
       {},
       false,
       [&](const IniSettings& s) { EXPECT_EQ(s.CounterTimerDeviceName[1], times(grin, 128)); }},
      {"a device name list of 129 Greek letters",
       "[Hardware]\nCounterTimerDeviceName=" + times(beta, 129) + "\n",
       {Bad("Counter-Timer device name is empty or too long in ")},
       true},
  };
  RunCases(cases, read);
}

TEST_F(IniReader, UserDataDirectory) {
  const std::string created = Paths().ProgramPath + "UserData";
  Outcome absent = Read("");
  EXPECT_TRUE(absent.messages.empty());
  EXPECT_EQ(Ini().UserDataDirectory, created);

  Outcome blank = Read("[Software]\nUserDataDirectory=\"  \"\n");
  EXPECT_TRUE(blank.messages.empty());
  EXPECT_EQ(Ini().UserDataDirectory, created);

  fs::create_directory(dir.Path() / "Other");
  for (const char* sep : {"/", "\\"}) {
    Outcome trailing = Read("[Software]\nUserDataDirectory=" + dir.File("Other") + sep + "\n");
    EXPECT_TRUE(trailing.messages.empty()) << sep;
    EXPECT_EQ(Ini().UserDataDirectory, dir.File("Other"));
  }

  const std::string missing = dir.File("Nowhere");
  Outcome bad = Read("[Software]\nUserDataDirectory=" + missing + "\n");
  EXPECT_TRUE(bad.ended);
  EXPECT_EQ(bad.messages, std::vector<std::string>{Box("User Data Directory " + missing +
                                                       " is invalid in " + Paths().MainIniFile)});

  // Without the user-data directory: start-up would have created it, so only a configuration
  // check may count it as there.
  fs::remove(dir.Path() / "UserData");
  Outcome startup = Read("");
  EXPECT_TRUE(startup.ended);
  InitMode().CheckOnly = true;
  Outcome check = Read("");
  EXPECT_FALSE(check.ended);
  EXPECT_TRUE(check.messages.empty());
  Outcome checkElsewhere = Read("[Software]\nUserDataDirectory=" + missing + "\n");
  EXPECT_TRUE(checkElsewhere.ended);
}

// The log view as the reader sees it: records the fonts it is given.
class FontRecorder : public LogView {
 public:
  std::size_t TextLength() const override { return 0; }
  void DeleteFromStart(std::size_t) override {}
  void SetInsertFont(const FontChoice& font) override { fonts.push_back(font); }
  void InsertAtEnd(const std::string&) override {}
  std::vector<FontChoice> fonts;
};

TEST_F(IniReader, LogFontIsAppliedOnceWithTheNameOnlyWhenInstalled) {
  FontRecorder view;
  Log().View = &view;
  const std::string ini =
      "[Software]\nLogWindowFontName=DejaVu Sans Mono\nLogWindowFontSize=14\n"
      "LogWindowFontBold=0\n";

  Read(ini);  // no desktop: no font is known
  ASSERT_EQ(view.fonts.size(), 1u);
  EXPECT_EQ(view.fonts[0].name, "");
  EXPECT_EQ(view.fonts[0].size, 14);
  EXPECT_FALSE(view.fonts[0].bold);

  InitDesktop().IsScreenFont = [](const std::string& name) { return name == "DejaVu Sans Mono"; };
  view.fonts.clear();
  Read(ini);
  ASSERT_EQ(view.fonts.size(), 1u);
  EXPECT_EQ(view.fonts[0].name, "DejaVu Sans Mono");

  view.fonts.clear();
  Read("[Software]\nLogWindowFontName=dejavu sans mono\n");  // letter case counts
  ASSERT_EQ(view.fonts.size(), 1u);
  EXPECT_EQ(view.fonts[0].name, "");
  EXPECT_EQ(view.fonts[0].size, 10);
  EXPECT_TRUE(view.fonts[0].bold);
  EXPECT_EQ(Ini().LogWindowFontName, "dejavu sans mono");

  // A font size that fails its check is applied as its default; the font is applied only after
  // AcquireCountFontSize, so a fatal key before it leaves the view untouched.
  view.fonts.clear();
  Read("[Software]\nLogWindowFontSize=40\n");
  ASSERT_EQ(view.fonts.size(), 1u);
  EXPECT_EQ(view.fonts[0].size, 10);
  view.fonts.clear();
  Read("[Software]\nAcquireCountFontSize=70000\n");
  EXPECT_TRUE(view.fonts.empty());
}

TEST_F(IniReader, StageBitMaps) {
  dir.Write("MAP1.WMF", "picture");
  dir.Write("MAP2.WMF", "picture");
  const std::string ini = Paths().MainIniFile;
  const std::string two =
      "[Standards]\nStageBitMapCount=2\nStageBitMapFile=MAP1.WMF,MAP2.WMF\n"
      "StageBitMapXmin=-25000,-12000\nStageBitMapXmax=25000,12000.5\n"
      "StageBitMapYmin=-25000,-9000\nStageBitMapYmax=25000,9000\n";
  auto read = [this](const std::string& text) { return Read(text); };
  const std::vector<RuleCase> cases = {
      {"two maps with their coordinates",
       two,
       {},
       false,
       [](const IniSettings& s) {
         EXPECT_EQ(s.StageBitMapFile[2], "MAP2.WMF");
         EXPECT_FLOAT_EQ(s.StageBitMapXmin[1], -25000.0f);
         EXPECT_FLOAT_EQ(s.StageBitMapXmax[2], 12000.5f);
         EXPECT_FLOAT_EQ(s.StageBitMapYmin[2], -9000.0f);
       }},
      {"no maps: the map keys are not read",
       "[Standards]\nStageBitMapCount=0\nStageBitMapFile=C:\\maps\\x.bmp\n",
       {},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.StageBitMapFile[1], ""); }},
      {"a bad map count takes its default 0 and no map is read",
       "[Standards]\nStageBitMapCount=13\nStageBitMapFile=nothing\n",
       {Bad("Stage Bit Map Count is out of range in ")},
       false,
       [](const IniSettings& s) { EXPECT_EQ(s.StageBitMapCount, 0); }},
      {"a blank file list",
       "[Standards]\nStageBitMapCount=1\nStageBitMapFile=\"   \"\n",
       {Bad("Stage Bit Map File string is empty in ")},
       true},
      {"a file that is not a metafile",
       "[Standards]\nStageBitMapCount=1\nStageBitMapFile=MAP1.BMP\n",
       {Box("Stage Bit Map File MAP1.BMP in " + ini + " is not a Windows MetaFile (.WMF)")},
       true},
      {"a file given with a Windows path",
       "[Standards]\nStageBitMapCount=1\nStageBitMapFile=C:\\Maps\\MAP1.wmf\n",
       {Box("Stage Bit Map File string C:\\Maps\\MAP1.wmf in " + ini +
            ", specifies a full path. Please move the file to the " + Paths().ProgramPath +
            " directory and edit the INI entry so that only the actual file name is specified.")},
       true},
      {"a file given with a path",
       "[Standards]\nStageBitMapCount=1\nStageBitMapFile=maps/MAP1.WMF\n",
       {Box("Stage Bit Map File string maps/MAP1.WMF in " + ini +
            ", specifies a full path. Please move the file to the " + Paths().ProgramPath +
            " directory and edit the INI entry so that only the actual file name is specified.")},
       true},
      {"a blank after the comma stays part of the next name",
       "[Standards]\nStageBitMapCount=2\nStageBitMapFile=MAP1.WMF, MAP2.WMF\n",
       {Box("Stage Bit Map File  MAP2.WMF in " + ini + " was not found")},
       true},
      {"fewer names than maps: the missing name is empty and no metafile",
       "[Standards]\nStageBitMapCount=2\nStageBitMapFile=MAP1.WMF\n",
       {Box("Stage Bit Map File  in " + ini + " is not a Windows MetaFile (.WMF)")},
       true},
      {"absent coordinates are all 0.0, so min equals max",
       "[Standards]\nStageBitMapCount=1\nStageBitMapFile=MAP1.WMF\n",
       {Box("Stage Bit Map  1 X or Y min and max values are equal for MAP1.WMF in " + ini)},
       true},
      {"a one-entry list leaves the second map's value at 0",
       "[Standards]\nStageBitMapCount=2\nStageBitMapFile=MAP1.WMF,MAP2.WMF\n"
       "StageBitMapXmin=0.0\nStageBitMapXmax=10,0\nStageBitMapYmin=0,0\nStageBitMapYmax=5,5\n",
       {Box("Stage Bit Map  2 X or Y min and max values are equal for MAP2.WMF in " + ini)},
       true},
      {"a coordinate list present without a value cannot be split",
       "[Standards]\nStageBitMapCount=1\nStageBitMapFile=MAP1.WMF\nStageBitMapYmax=\n",
       {"exclamation InitParseStringToReal: Empty string"},
       true},
  };
  RunCases(cases, read);
}

TEST(IniListParsing, SplitsAtCommasIntoEntriesFromOne) {
  ScriptedUi ui;
  std::array<float, 6> reals{9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(InitParseStringToReal("1.5,2,,3", 4, reals));
  EXPECT_EQ(reals, (std::array<float, 6>{9, 1.5f, 2, 0, 3, 9}));

  reals.fill(9);
  EXPECT_TRUE(InitParseStringToReal("1.5,2,,3", 2, reals));
  EXPECT_EQ(reals, (std::array<float, 6>{9, 1.5f, 2, 9, 9, 9}));

  reals.fill(9);
  EXPECT_TRUE(
      InitParseStringToReal(" -1 0.5 , 2E2,x", 5, reals));  // blanks inside numbers are ignored
  EXPECT_EQ(reals, (std::array<float, 6>{9, -10.5f, 200, 0, 9, 9}));

  std::array<std::string, 4> texts{"-", "-", "-", "-"};
  EXPECT_TRUE(InitParseStringToString("a, b,", 3, texts));
  EXPECT_EQ(texts, (std::array<std::string, 4>{"-", "a", " b", ""}));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(IniListParsing, EmptyTextAndBadCountAreReported) {
  ScriptedUi ui;
  std::array<std::string, 4> texts{};
  std::array<float, 4> reals{};
  EXPECT_FALSE(InitParseStringToString("", 2, texts));
  EXPECT_FALSE(InitParseStringToReal("1", 0, reals));
  EXPECT_FALSE(InitParseStringToString("a", 0, texts));
  EXPECT_FALSE(InitParseStringToReal("1,1E39", 2, reals));  // beyond single precision
  EXPECT_EQ(ui.MessageLines(),
            (std::vector<std::string>{"InitParseStringToString: Empty string",
                                      "InitParseStringToReal: Array count is less than one",
                                      "InitParseStringToString: Array count is less than one",
                                      "InitParseStringToReal: Overflow"}));
  tavrin::Run().ErrorFlag = false;
}

TEST_F(IniReader, DemoConfigurationsReadWithoutAMessage) {
  const fs::path demo = TAVRIN_DEMO_DIR;
  const std::string main = ReadWhole(demo / "KALVORAN.INI");
  ASSERT_NE(main.find("\r\n"), std::string::npos) << "the demo file is a Windows-made file";
  for (const char* map : {"HOLDER9.WMF", "STDBLOCK.WMF", "THINSECT.WMF"})
    fs::copy_file(demo / map, dir.Path() / map);
  Outcome o = Read(main);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_FALSE(o.ended);
  EXPECT_EQ(o.log, "");
  const IniSettings& s = Ini();
  EXPECT_EQ(s.InterfaceType, 0);
  EXPECT_EQ(s.NumberOfFixedSpecs, 0);
  EXPECT_EQ(s.NumberOfTunableSpecs, 5);
  EXPECT_EQ(s.NumberOfStageMotors, 3);
  EXPECT_EQ(s.XMotor, 6);
  EXPECT_EQ(s.ZMotor, 8);
  EXPECT_TRUE(s.JoyStickPresent);
  EXPECT_EQ(s.StageBitMapCount, 3);
  EXPECT_EQ(s.StageBitMapFile[3], "THINSECT.WMF");
  EXPECT_FLOAT_EQ(s.StageBitMapYmax[3], 69190.0f);
  EXPECT_EQ(s.UserDataDirectory, Paths().ProgramPath + "UserData");

  Outcome w = Read(ReadWhole(demo.parent_path() / "demo-variants" / "stage-w" / "KALVORAN.INI"));
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(Ini().NumberOfStageMotors, 4);
  EXPECT_EQ(Ini().WMotor, 9);
  EXPECT_EQ(Ini().NumberOfTunableSpecs, 5);
}

TEST(IniTestSupport, EditsKeepLineEndsAndSections) {
  const std::string ini = "[A]\r\nx=1\r\n[B]\r\ny=2\r\n";
  EXPECT_EQ(WithKey(ini, "b", "Y", "3"), "[A]\r\nx=1\r\n[B]\r\nY=3\r\n");
  EXPECT_EQ(WithKey(ini, "A", "z", "4"), "[A]\r\nz=4\r\nx=1\r\n[B]\r\ny=2\r\n");
  EXPECT_EQ(WithKey(ini, "C", "k", ""), ini + "[C]\r\nk=\r\n");
  EXPECT_EQ(WithoutKey(ini, "A", "X"), "[A]\r\n[B]\r\ny=2\r\n");
}

}  // namespace
}  // namespace tavrin::test
