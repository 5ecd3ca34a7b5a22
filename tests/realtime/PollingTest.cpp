// Position polling, the read-out rows, the position timer and the process flags.

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "RealTimeFixture.h"
#include "realtime/Instrument.h"
#include "realtime/PositionDisplay.h"
#include "realtime/PositionTimer.h"
#include "shell/StatusPort.h"

namespace tavrin::test {
namespace {

using Polling = RealTimeTest;

// Stands in for the position display and keeps a copy of every read-out it is shown, so a test can
// count the rows and inspect them; each test detaches it with SetPositionDisplay(nullptr) before
// it is destroyed.
class RecordingDisplay : public PositionDisplayPort {
 public:
  std::vector<PositionReadout> shown;
  void ShowPositionReadout(const PositionReadout& r) override { shown.push_back(r); }
};

// --- Read-out rows -------------------------------------------------------------------------

TEST_F(Polling, ReadoutRowsAreEightCharacterColumns) {
  Ini().NumberOfStageMotors = 3;  // five motors: Spec1, Spec2, X, Y, Z
  Tables().MotorTable[kSpec1].MotorPosition = 10;
  Tables().MotorTable[kSpec2].MotorPosition = 20;
  Tables().MotorTable[kX].MotorPosition = 0;
  Tables().MotorTable[kY].MotorPosition = -2.5f;
  Tables().MotorTable[kZ].MotorPosition = 1234.5f;
  RecordingDisplay display;
  SetPositionDisplay(&display);
  EXPECT_TRUE(RealTimeLoadPositionCount());
  SetPositionDisplay(nullptr);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(display.shown.size(), 1u);
  const PositionReadout& r = display.shown[0];
  // Each label is right-aligned in an eight-character column, so the five motors give a
  // 40-character row; for example, "Spec1" gets three leading spaces.
  EXPECT_EQ(r.LabelCurrentPositionLabels, "   Spec1   Spec2       X       Y       Z");
  EXPECT_EQ(r.LabelCurrentPositionLabels.size(), 40u);
  // Each position fills one eight-character column. For example, 10 shows as " 10.0000", 0 shows
  // as " .000000" with no leading zero, -2.5 shows as " -2.5000" and 1234.5 shows as " 1234.50".
  EXPECT_EQ(r.LabelRealTimePositions, " 10.0000 20.0000 .000000 -2.5000 1234.50");
  // Without a Faraday cup the first count column is labelled Beam, followed by one column per
  // scaler label from the fixture.
  EXPECT_EQ(r.LabelCurrentCountLabels, "   Beam     Fix1     Sp1     Sp2");
  EXPECT_EQ(r.LabelRealTimeCountTimes, "     .00     .00     .00     .00");
  // The beam column shows a fraction, while scaler counts are whole numbers with a trailing point;
  // an empty count is a lone ".".
  EXPECT_EQ(r.LabelRealTimeCounts, " .000000       .       .       .");
  // LastPositionReadout keeps the latest row even when no display is attached, which is how the
  // second load below is checked.
  EXPECT_EQ(LastPositionReadout().LabelRealTimePositions, r.LabelRealTimePositions);

  Ini().FaradayCupPresent = true;
  Tables().MotorTable[kSpec1].MotorName = "Spectro1";
  Tables().MotorTable[kSpec2].MotorName = "LongerName";  // kept whole
  RealTimeState& s = RealTime();
  s.FaradayCountSeconds = 2.5f;
  s.SpecCounts[2] = 1234;
  EXPECT_TRUE(RealTimeLoadPositionCount());
  const PositionReadout& again = LastPositionReadout();
  // Names longer than eight characters are not cut, so the row grows and later columns shift:
  // "Spectro1" fills its column exactly and "LongerName" takes ten characters.
  EXPECT_EQ(again.LabelCurrentPositionLabels, "Spectro1LongerName       X       Y       Z");
  EXPECT_EQ(again.LabelCurrentCountLabels.substr(0, 8), " Faraday");
  EXPECT_EQ(again.LabelRealTimeCountTimes.substr(0, 8), "    2.50");
  // Columns start every eight characters, so offset 16 is the third column (Faraday, Fix1, Sp1),
  // which shows SpecCounts[2] as "   1234.".
  EXPECT_EQ(again.LabelRealTimeCounts.substr(16, 8), "   1234.");

  // The start-up reset puts the count read-outs back to 0.
  EXPECT_TRUE(InitRealTime());
  EXPECT_EQ(s.FaradayCountSeconds, 0.0f);
  EXPECT_EQ(s.SpecCounts[2], 0.0f);
  // Index 9 lies beyond the three configured scalers, yet the reset still marks it done.
  EXPECT_TRUE(s.SpecCountDone[9]);
}

TEST_F(Polling, RowsFollowTheSimulatedMotorsTickByTick) {
  StartSimulation();
  tavrin::Run().RealTimeMode = true;
  RecordingDisplay display;
  SetPositionDisplay(&display);
  float target = 3;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, target));
  for (int tick = 0; tick < 4; ++tick) RealTimeTimerPositionCount();
  SetPositionDisplay(nullptr);
  ASSERT_EQ(display.shown.size(), 4u);
  // Spec1 starts at its low limit of 0 and each tick moves it one unit toward 3, so the fourth
  // tick repeats the settled position; Spec2 stays at its low limit of 20 throughout.
  const char* expected[] = {" 1.00000", " 2.00000", " 3.00000", " 3.00000"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(display.shown[static_cast<std::size_t>(i)].LabelRealTimePositions.substr(0, 16),
              std::string(expected[i]) + " 20.0000")
        << i;
}

// --- Polling -------------------------------------------------------------------------------

TEST_F(Polling, OneBellPerPollWhileMotorsOutsideTheirLimitsMove) {
  StartSimulation();
  // Between a limit and its switch, 1 % of the travel outside; steps of 1 and 1.92.
  Place(kSpec1, 125.1f);  // limits 0 .. 125, switch at 126.25
  // 125.1 is above the high limit of 125, and the target 126.2 stays short of the switch, so the
  // motor keeps moving outside its limits.
  Demo().DemoTarget[kSpec1] = 126.2f;
  Place(kSpec2, 19.9f);  // limits 20 .. 260, switch at 17.6
  Demo().DemoTarget[kSpec2] = 17.7f;
  EXPECT_TRUE(RealTimeGetAllPositions());
  // Two motors are out of limits, yet each RealTimeGetAllPositions call raises the bell count by
  // exactly one.
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_TRUE(RealTimeGetAllPositions());
  EXPECT_EQ(ui.beeps, 2);

  // Standing still outside the limits: silent.
  Demo().DemoTarget[kSpec1] = Position(kSpec1);
  Demo().DemoTarget[kSpec2] = Position(kSpec2);
  EXPECT_TRUE(RealTimeGetAllPositions());
  EXPECT_TRUE(RealTimeGetAllPositions());
  EXPECT_EQ(ui.beeps, 2);

  // A motor without limit check never rings.
  RealTime().MotorNoLimitCheck[kSpec1] = true;
  Demo().DemoTarget[kSpec1] = 125.5f;
  EXPECT_TRUE(RealTimeGetAllPositions());
  EXPECT_EQ(ui.beeps, 2);
  // Turning off the limit check also suppresses any message, not just the bell.
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Polling, PollRefreshesTheCrystalOfEverySpectrometer) {
  StartSimulation();
  Tables().MotorTable[kSpec2].MotorCrystal = "PET";
  EXPECT_TRUE(RealTimeGetAllPositions());
  // After the poll, Spec1 still reads LIF and Spec2 keeps the PET set just before it, instead of
  // reverting to the fixture's TAP.
  EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "LIF");
  EXPECT_EQ(Tables().MotorTable[kSpec2].MotorCrystal, "PET");
}

// The simulated instrument, counting its position reads.
std::array<int, 14> singleReads{};
// These counters live at file level so the capture-free lambdas below can reach them;
// CountingInstrument resets them each time it builds a table.
int combinedReads = 0;
// Copies the simulated interface's table and replaces only the single-motor and combined stage
// reads with wrappers that count each call and then forward to the simulated functions.
InstrumentInterface CountingInstrument() {
  singleReads = {};
  combinedReads = 0;
  InstrumentInterface table = DemoInstrument();
  // The motor number indexes a 14-entry array, so m must lie in 0..13.
  table.GetMotorPosition = [](short m) {
    ++singleReads[static_cast<std::size_t>(m)];
    return DemoGetMotorPosition(m);
  };
  table.GetStageMotorPositions = [](float& x, float& y, float& z, float& w) {
    ++combinedReads;
    return DemoGetStageMotorPositions(x, y, z, w);
  };
  return table;
}

TEST_F(Polling, CombinedStageReadReplacesTheSingleReads) {
  StartSimulation();
  Ini().MoveAllStageMotorsHardwarePresent = true;
  // The table is kept alive until ReplaceInstrument(nullptr) below, because the real-time layer
  // calls through it for every read until then.
  const InstrumentInterface counting = CountingInstrument();
  ReplaceInstrument(&counting);
  float x = 100, y = 200, z = 30, w = 3;
  EXPECT_TRUE(RealTimeMoveStageMotors(0, x, y, z, w));
  EXPECT_TRUE(RealTimeGetAllPositions());
  EXPECT_TRUE(RealTimeGetAllPositions());
  ReplaceInstrument(nullptr);
  // With the combined-move hardware present, each poll makes one combined read for the stage
  // motors, while the spectrometers are still read one by one.
  EXPECT_EQ(combinedReads, 2);
  EXPECT_EQ(singleReads[kSpec1], 2);
  EXPECT_EQ(singleReads[kSpec2], 2);
  for (short m : {kX, kY, kZ, kW}) EXPECT_EQ(singleReads[m], 0) << m;
  EXPECT_EQ(Position(kX), 16.0f);  // two steps of 8 each
  EXPECT_EQ(Position(kY), 16.0f);
}

// --- The position timer ----------------------------------------------------------------------

TEST_F(Polling, TickDoesNothingBeforeStartUpWhileBusyOrWhilePaused) {
  StartSimulation();
  Demo().DemoTarget[kSpec1] = 50;
  RecordingDisplay display;
  SetPositionDisplay(&display);
  RealTimeTimerPositionCount();  // RealTimeMode still off
  tavrin::Run().RealTimeMode = true;
  tavrin::Run().RealTimeBusy = true;
  RealTimeTimerPositionCount();
  tavrin::Run().RealTimeBusy = false;
  tavrin::Run().MovePaused = true;
  RealTimeTimerPositionCount();
  // Ticks before real-time mode starts, while busy, or while paused neither show a row nor read a
  // position.
  EXPECT_TRUE(display.shown.empty());
  EXPECT_EQ(Position(kSpec1), 0.0f);

  tavrin::Run().MovePaused = false;
  RealTimeTimerPositionCount();
  SetPositionDisplay(nullptr);
  EXPECT_EQ(display.shown.size(), 1u);
  // Once every flag is clear, one tick shows one row and moves Spec1 a single step toward 50.
  EXPECT_EQ(Position(kSpec1), 1.0f);
}

TEST_F(Polling, TickDuringAMoveLeavesThePositionsToTheMove) {
  StartSimulation();
  tavrin::Run().RealTimeMode = true;
  tavrin::Run().MoveRunning = true;
  Demo().DemoTarget[kSpec1] = 50;
  RealTimeTimerPositionCount();
  EXPECT_EQ(Position(kSpec1), 0.0f);  // not read by the timer
  // The tick still builds a row, from the table's positions as the move left them.
  EXPECT_FALSE(LastPositionReadout().LabelRealTimePositions.empty());
}

TEST_F(Polling, TickArrivingInsideATicksEventsDoesNothing) {
  StartSimulation();
  tavrin::Run().RealTimeMode = true;
  Ini().CommandPacingInterval = 1;  // every interface command lets events run
  int nestedTicks = 0;
  // Each event pump starts a tick from inside the running tick, which is how a timer event
  // arriving during a tick's own event processing is reproduced.
  ui.onEvents = [&nestedTicks] {
    ++nestedTicks;
    RealTimeTimerPositionCount();
  };
  Demo().DemoTarget[kSpec1] = 50;
  RealTimeTimerPositionCount();
  ui.onEvents = nullptr;
  EXPECT_GT(nestedTicks, 0);
  EXPECT_EQ(Position(kSpec1), 1.0f);  // one step: the nested ticks read nothing
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
}

// What the position timer called above the real-time layer, in order; each call succeeds.
std::vector<std::string> timerCalls;
// A registered call that succeeds, as the real ones answer.
bool RecordTimerCall(const char* procedure) {
  // Clearing ErrorFlag means that after a recorded call, the flag reflects only that call's
  // success.
  tavrin::Run().ErrorFlag = false;
  timerCalls.push_back(procedure);
  return true;
}

// The move machinery and the joystick register what the timer calls; a tick that needs one that
// nobody registered says which and fails there, rather than calling through nothing, and the
// tick goes on as it does after any failure of that call.
TEST_F(Polling, TickNeedingAnUnregisteredClientSaysWhich) {
  // Saves the registered clients and restores them on destruction, so later tests get the real
  // clients back even if an ASSERT ends this test early.
  struct Restore {
    PositionTimerClients saved = PositionTimer();
    ~Restore() { PositionTimer() = saved; }
  } restore;
  struct Case {
    const char* missing;
    bool moveRunning, userAbort;
    std::vector<std::string> called;  // the registered ones, after the missing one failed
    // The expected ErrorFlag after the tick; it ends false whenever a recorded call runs after the
    // failure, because RecordTimerCall clears it.
    bool errorAfter;
  };
  const Case cases[] = {
      // Idle: the joystick's poll fails, so the positions are not read.
      {"JoyFormGetStatus", false, false, {}, true},
      // Escape while idle: the stop fails, the joystick still gets its poll.
      {"MoveStop", false, true, {"JoyFormGetStatus"}, false},
      // A running move's step fails, so the move is stopped.
      {"MoveDoMove", true, false, {"MoveStop"}, false},
  };
  StartSimulation();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // Every client is registered afresh for each case, and then exactly the one named in the case
    // is removed.
    PositionTimer() = {
        .MoveDoMove = [] { return RecordTimerCall("MoveDoMove"); },
        .MoveStop = [] { return RecordTimerCall("MoveStop"); },
        .JoyFormGetStatus = [] { return RecordTimerCall("JoyFormGetStatus"); },
    };
    const std::string missing = c.missing;
    if (missing == "MoveDoMove") PositionTimer().MoveDoMove = nullptr;
    if (missing == "MoveStop") PositionTimer().MoveStop = nullptr;
    if (missing == "JoyFormGetStatus") PositionTimer().JoyFormGetStatus = nullptr;
    timerCalls.clear();
    ui.messages.clear();
    tavrin::Run().RealTimeMode = true;
    tavrin::Run().MoveRunning = c.moveRunning;
    tavrin::Run().UserAbort = c.userAbort;
    tavrin::Run().ErrorFlag = false;
    // The target is five units ahead, so a tick that reads positions visibly changes Spec1.
    Demo().DemoTarget[kSpec1] = Position(kSpec1) + 5;
    const float before = Position(kSpec1);
    RealTimeTimerPositionCount();
    // Exactly one message appears, naming the tick and the client that was missing.
    EXPECT_EQ(ui.MessageLines(),
              std::vector<std::string>{"RealTimeTimerPositionCount: " + missing +
                                       " is not registered with the position timer"});
    EXPECT_EQ(timerCalls, c.called);
    EXPECT_EQ(tavrin::Run().ErrorFlag, c.errorAfter);
    // Only an idle tick whose calls succeeded reads the positions.
    EXPECT_EQ(Position(kSpec1) != before, !c.moveRunning && !c.errorAfter);
  }
}

// --- Interface start-up and the default state --------------------------------------------------

class RecordingStatus : public StatusPort {
 public:
  std::vector<std::string> events;
  void ShowStatus() override { events.push_back("show"); }
  void HideStatus() override { events.push_back("hide"); }
  // Records each status-window call in order, prefixing text changes with "text:".
  void SetStatusText(const std::string& text) override { events.push_back("text:" + text); }
};

TEST_F(Polling, InterfaceStartUpShowsTheStatusWindowForASecond) {
  RecordingStatus status;
  SetStatusPort(&status);
  EXPECT_TRUE(RealTimeInitInterface());
  SetStatusPort(nullptr);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(Demo().DemoInitialized);
  // The text is cleared before the window is shown, the waiting text is set next, and the window
  // is hidden when start-up ends.
  EXPECT_EQ(
      status.events,
      (std::vector<std::string>{
          "text:", "show",
          "text:Please wait while Demonstration (Internal) interface is initialized...", "hide"}));
  EXPECT_GT(ui.waitedMs, 0);
  // Starting the interface also resets the count state, marking scaler 1's count done.
  EXPECT_TRUE(RealTime().SpecCountDone[1]);
}

TEST_F(Polling, CancelDuringTheInterfaceStartUpWaitEndsStartUp) {
  RecordingStatus status;
  SetStatusPort(&status);
  // Every event pump during the wait sets UserAbort, as pressing Cancel in the status window
  // would.
  ui.onEvents = [] { tavrin::Run().UserAbort = true; };  // the status window's Cancel
  EXPECT_FALSE(RealTimeInitInterface());
  SetStatusPort(nullptr);
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(Demo().DemoInitialized);
  EXPECT_EQ(status.events.back(), "hide");
  // The abort ends the wait before a full second has passed, and the window is still hidden at the
  // end.
  EXPECT_LT(ui.waitedMs, 1000);
}

TEST_F(Polling, AnInterfaceThatCannotStartEndsTheProgram) {
  Ini().InterfaceType = 1;
  dir.Write("DCXSIM.INI", "[Board0]\r\nOpenFails=1\r\n");  // the board driver does not load
  // A board interface that cannot start ends the program with a ProgramEnded exception rather than
  // returning false.
  EXPECT_THROW((void)RealTimeInitInterface(), ProgramEnded);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().title, "BrevikDCXInitController");
}

TEST_F(Polling, DefaultStateReadsPositionsSetsDefaultsAndTheCup) {
  StartSimulation();
  tavrin::Run().DebugMode = true;
  Tables().PHASettingEnabled = true;
  Tables().PHAMaximumVoltage = 10;
  for (short s = 1; s <= 3; ++s) {
    ScalerEntry& e = Tables().ScalerTable[s];
    e.ScalerBaseline = 1;
    e.ScalerWindow = 4;
    e.ScalerGain = 100;
    e.ScalerBias = 1650;
    e.ScalerDeadtime = 0.000003f;
  }
  Ini().DetectorModePresent = true;
  DetectorEntry& d = Tables().DetectorTable[2];
  d.DetectorModeCount = 2;
  d.DetectorModeName[1] = "Integral";
  d.DetectorModeName[2] = "Differential";
  d.DetectorDefaultMode = 2;
  for (short s : {short{1}, short{3}}) {
    Tables().DetectorTable[s].DetectorModeCount = 1;
    Tables().DetectorTable[s].DetectorModeName[1] = "Integral";
    Tables().DetectorTable[s].DetectorDefaultMode = 1;
  }
  Ini().FilamentStandbyPresent = true;
  Demo().DemoTarget[kX] = 40;
  RecordingStatus status;
  SetStatusPort(&status);
  EXPECT_TRUE(RealTimeSetDefaultState());
  SetStatusPort(nullptr);
  // If this fails, the first message line is printed to show the reason.
  EXPECT_FALSE(tavrin::Run().ErrorFlag) << ui.MessageLines().front();
  EXPECT_EQ(status.events,
            (std::vector<std::string>{"text:", "show", "text:Setting default instrument state...",
                                      "hide"}));
  // X moves one step of 8 toward its target of 40, which shows that the positions were read.
  EXPECT_EQ(Position(kX), 8.0f);  // positions were read
  for (const char* line :
       {"Reading current motor positions...", "Setting PHA defaults...",
        "Setting scaler  2 PHA (BWGBMD):  1 4 100 1650  0 3E-06", "Setting Detector defaults...",
        "Detector set (SPM): , , Differential", "Turning off filament standby...",
        "Setting default faraday cup or beam blank state...", "Inserting faraday or blanking beam"})
    EXPECT_TRUE(Logged(line)) << line;
  // Detector 2 is switched to its default mode, the second of its two modes.
  EXPECT_EQ(d.DetectorModeIndex, 2);
  EXPECT_EQ(RealTime().PHALastBias[3], 1650.0f);
  // With the fixture's blank-beam default, flag 1 is set to 1 when the cup is inserted or the beam
  // is blanked.
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));

  Ini().DefaultBlankBeamFlag = false;
  EXPECT_TRUE(RealTimeSetDefaultState());
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 2));
  // With DefaultBlankBeamFlag false, flag 1 becomes 2 and the beam is left on.
  EXPECT_TRUE(tavrin::Run().BeamOn);
}

// --- Process flags ---------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Splitting on '\n' keeps any '\r' at the end of a line, and a final newline adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Polling, MissingProcessFlagsFileIsCreatedWithZeros) {
  EXPECT_TRUE(RealtimeProcessFlagsGet(2, 0));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  // A missing file is created with twelve zeros on a single line.
  EXPECT_EQ(dir.Read("PROCESS.DAT"), "0 0 0 0 0 0 0 0 0 0 0 0\r\n");
  dir.Remove("PROCESS.DAT");
  EXPECT_TRUE(RealtimeProcessFlagsSet(2, 1));
  EXPECT_TRUE(RealtimeProcessFlagsGet(2, 1));
  // Setting flag 2 on a freshly created file leaves the other flags at 0.
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 0));
}

// FAT media and many network shares refuse hard links: the file is still created whole, and a
// file another program created first is kept.
TEST_F(Polling, ProcessFlagsFileIsCreatedWhereHardLinksAreRefused) {
  const auto link = ProcessFlagsLink();
  // Every hard-link attempt fails with EPERM, as it would on a file system that refuses links.
  ProcessFlagsLink() = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  EXPECT_TRUE(RealtimeProcessFlagsGet(2, 0));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(dir.Read("PROCESS.DAT"), "0 0 0 0 0 0 0 0 0 0 0 0\r\n");
  // A file that another program has already written is kept: flag 2 reads back as the 1 written
  // here, not as a fresh zero.
  dir.Write("PROCESS.DAT", "1 1 0 0 0 0 0 0 0 0 0 0\r\n");
  EXPECT_TRUE(RealtimeProcessFlagsGet(2, 1));
  ProcessFlagsLink() = link;
  // rfind with start 0 tests for a prefix, so any leftover temporary ".PROCESS.DAT.<something>"
  // file fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().filename().string().rfind(".PROCESS.DAT.", 0), 0u)
        << "temporary file left: " << entry.path();
}

TEST_F(Polling, SettingAFlagKeepsTheOthersAndWritesTwelveLines) {
  // Commas, spaces, LF and CRLF all separate values, and "+7", "9.0" and "1D1" are accepted; the
  // expected file shows them read as 7, 9 and 10, and values past the twelfth are dropped.
  dir.Write("PROCESS.DAT", "1,0\n3 4 5\r\n6,+7,8 9.0\n1D1 -11 12 13 14\n");
  EXPECT_TRUE(RealtimeProcessFlagsSet(1, 2));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(dir.Read("PROCESS.DAT"),
            "2\r\n0\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n-11\r\n12\r\n");
  EXPECT_TRUE(RealtimeProcessFlagsGet(11, -11));
  EXPECT_FALSE(RealtimeProcessFlagsGet(2, 1));
  // No temporary files are left next to it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++files;
  }
  // Only PROCESS.DAT remains in the directory.
  EXPECT_EQ(files, 1);
}

TEST_F(Polling, DamagedProcessFlagsFileIsDeletedAndReported) {
  struct Case {
    const char* content;
    const char* finding;
  } cases[] = {{"0 0 0 0 0 0 0 0 0 0 0\r\n", "Input past end of file in "},
               {"0 0 0 x 0 0 0 0 0 0 0 0\r\n", "Type mismatch in "},
               {"0 0 0 1.5. 0 0 0 0 0 0 0 0\r\n", "Type mismatch in "},
               {"0 0 0 0x10 0 0 0 0 0 0 0 0\r\n", "Type mismatch in "},
               {"0 0 0 99999 0 0 0 0 0 0 0 0\r\n", "Overflow in "},
               {"", "Input past end of file in "}};
  for (const Case& c : cases) {
    // Get and Set handle damage alike: a critical message titled with the function's name,
    // ErrorFlag set, and the file deleted.
    for (const char* title : {"RealtimeProcessFlagsGet", "RealtimeProcessFlagsSet"}) {
      dir.Write("PROCESS.DAT", c.content);
      ui.messages.clear();
      if (std::string(title) == "RealtimeProcessFlagsGet") {
        EXPECT_FALSE(RealtimeProcessFlagsGet(1, 0));
      } else {
        EXPECT_FALSE(RealtimeProcessFlagsSet(1, 1));
      }
      EXPECT_TRUE(tavrin::Run().ErrorFlag);
      ASSERT_EQ(ui.messages.size(), 1u) << c.content;
      EXPECT_EQ(ui.messages[0].title, title);
      EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
      EXPECT_EQ(ui.messages[0].text, c.finding + dir.File("PROCESS.DAT"));
      EXPECT_FALSE(std::filesystem::exists(dir.File("PROCESS.DAT"))) << c.content;
    }
  }
  // The next access starts again from zeros.
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 0));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
}

TEST_F(Polling, ConcurrentWritersNeverLeaveATornFile) {
  // Setting a flag first gives the file its twelve-line form before the writer starts.
  EXPECT_TRUE(RealtimeProcessFlagsSet(1, 1));
  const pid_t writer = ::fork();
  ASSERT_NE(writer, -1);
  // The child rewrites flags 1..12 with values 0..2 up to 400 times, and stops at the first
  // ErrorFlag.
  if (writer == 0) {
    // Another program of the suite, changing flags as fast as it can.
    bool failed = false;
    for (int i = 0; i < 400 && !failed; ++i) {
      EXPECT_TRUE(
          RealtimeProcessFlagsSet(static_cast<short>(1 + i % 12), static_cast<short>(i % 3)));
      failed = tavrin::Run().ErrorFlag;
    }
    ::_exit(failed ? 1 : 0);
  }
  int reads = 0, torn = 0, errors = 0;
  int status = 0;
  // Each pass reads the raw file and counts it as torn if it has other than twelve lines, apart
  // from the one-line all-zero form; it also counts Get errors, and stops once the child is
  // reaped.
  for (int i = 0; i < 200000; ++i) {
    std::ifstream in(dir.File("PROCESS.DAT"), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    ++reads;
    if (Lines(text).size() != 12 && text != "0 0 0 0 0 0 0 0 0 0 0 0\r\n") ++torn;
    (void)RealtimeProcessFlagsGet(2, 0);
    if (tavrin::Run().ErrorFlag) ++errors;
    if (::waitpid(writer, &status, WNOHANG) == writer) break;
  }
  // A child still running after 200000 reads is killed and reaped, so the exit check below fails
  // rather than the test hanging.
  if (::waitpid(writer, &status, WNOHANG) == 0) {
    ::kill(writer, SIGKILL);
    ::waitpid(writer, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(reads, 1);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Lines(dir.Read("PROCESS.DAT")).size(), 12u);
}

}  // namespace
}  // namespace tavrin::test
