// Board start-up, reset, error texts and shut-down on the simulated boards.

#include <functional>

#include "BoardsFixture.h"

namespace tavrin::test {
namespace {

// The default eight motors open only board 0, twice: once for the reset and once for the
// interface. Stage(4) adds motor 9 on board 1, which must then open twice in the same way.
TEST_F(BoardsTest, EightMotorsUseBoardZeroAndNineOpenBoardOneWithMotorNineOnItsFirstAxis) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(boards->Board(0).OpenCount, 2);  // the reset, then the interface
  EXPECT_EQ(boards->Board(1).OpenCount, 0);
  EXPECT_TRUE(Logged("DCX initialization completed"));
  EXPECT_TRUE(Logged("Brevik Interface Initialized"));

  ResetProgramState();
  SetUp();
  Stage(4);
  ASSERT_TRUE(Start());
  EXPECT_EQ(boards->Board(1).OpenCount, 2);
  ASSERT_EQ(boards->Board(1).Axes.size(), 2u);  // one axis, for motor 9
  float target = 3;
  EXPECT_TRUE(RealTimeMoveMotor(kW, target));
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(boards->Board(1).Axes[1].Moving);
  // The index axis moves 4000 counts per index past 2.5, so a target of 3 gives 4000 × 0.5 = 2000
  // counts.
  EXPECT_EQ(boards->Board(1).Axes[1].Target, 4000 * (3.0 - 2.5));
  EXPECT_GT(PollUntilArrived(kW), 0);
  EXPECT_FLOAT_EQ(Position(kW), 3);

  // All outputs off, boards closed at the end.
  EXPECT_TRUE(BrevikCloseInterface());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  // The close zeroes each board handle it closed, including board 1's.
  EXPECT_EQ(Brevik().BoardHandle[0], 0);
  EXPECT_EQ(Brevik().BoardHandle[1], 0);
  EXPECT_TRUE(Logged("Closing motor controller driver for board  1"));
}

// Nine axes where eight are needed only logs a warning and shows no message. Seven axes make Start
// fail with a message.
TEST_F(BoardsTest, AnExtraAxisIsAWarningAndAMissingOneARefusal) {
  description.Board[0].Axes = 9;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Logged("Warning from BrevikDCXInitController: extra DCX modules found"));
  EXPECT_TRUE(ui.messages.empty());

  ResetProgramState();
  SetUp();
  description.Board[0].Axes = 7;
  EXPECT_FALSE(Start());
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"BrevikDCXInitController: Insufficient motor modules on DCX "
                                     "board(s)"});
}

TEST_F(BoardsTest, EachStartupRefusalShowsItsMessageWithTheCupIn) {
  const std::string init = "BrevikDCXInitController: ";
  struct Case {
    std::function<void(SimDescription&)> fault;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[](SimDescription& d) { d.Board[0].ControllerType = 0; },
       init + "No DCX motor controller setup configured for DCX board  0"},
      {[](SimDescription& d) { d.Board[0].ControllerType = 3; },
       init + "PC-100 or PCI-100 DCX motor controller type not found for DCX board  0"},
      {[](SimDescription& d) {
         d.Board[0].ModuleTypes = {4, 5, 3};
       },
       init + "Incorrect module type on board  0 module number  3"},
      {[](SimDescription& d) { d.Board[0].FailingRoutine = "MCGetFilterConfig"; },
       init + "Bad get filter returned from motor  0"},
      {[](SimDescription& d) { d.Board[0].FailingRoutine = "MCSetFilterConfig"; },
       init + "Bad set filter returned from motor  0"},
      {[](SimDescription& d) { d.Board[0].FailingRoutine = "MCGetMotionConfig"; },
       init + "Bad get motion returned from motor  0"},
      {[](SimDescription& d) { d.Board[0].FailingRoutine = "MCSetMotionConfig"; },
       init + "Bad set motion returned from motor  0"},
      {[](SimDescription& d) { d.MotorErrorMotors = {4}; },
       init + "Motor error returned from motor  4"},
      {[](SimDescription& d) {
         d.Board[0].FailingRoutine = "MCConfigureDigitalIO";
         d.Board[0].FailingIndex = 12;
       },
       "BrevikDCXInitDigitalPCI: Bad set digital I/O on channel  12"},
      {[](SimDescription& d) {
         d.Board[0].ControllerType = 1;
         d.Board[0].FailingRoutine = "MCConfigureDigitalIO";
         d.Board[0].FailingIndex = 5;
       },
       "BrevikDCXInitDigitalPC: Bad set digital I/O on channel  5"},
      {[](SimDescription& d) { d.Board[0].ErrorCode = 7; },
       "BrevikDCXErrorMessage (from BrevikDCXInitController): Controller hardware not present"},
      {[](SimDescription& d) { d.Board[0].LibraryMinor = 9, d.Board[0].LibraryMajor = 1; },
       "BrevikDCXGetVersion: DCX DLL version number  1.9 is installed. Please contact Brevik "
       "immediately to upgrade to v. 2.0 or later of the MCAPI driver."},
  };
  for (const Case& c : cases) {
    ResetProgramState();
    SetUp();
    // The description is replaced with a default one before each fault is applied, so that only
    // that case's fault is present.
    description = SimDescription{};
    c.fault(description);
    // The failing routine's index is the axis of motor 2 unless a channel is named.
    if (description.Board[0].FailingIndex == 0) description.Board[0].FailingIndex = 2;
    std::string expected = c.message;
    // A message written ending in "motor  0" is rewritten to end in "2" to match that index. For
    // example, "Bad get filter returned from motor  0" becomes "...motor  2", while "motor  4" is
    // left as it is.
    if (expected.ends_with("motor  0")) expected.replace(expected.size() - 1, 1, "2");
    EXPECT_FALSE(Start()) << expected;
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{expected});
    EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true}) << expected;
  }

  ResetProgramState();
  SetUp();
  // With the driver failing to open, only the reset is run, straight after MakeBoards, and it must
  // name board 0.
  description.Board[0].OpenFails = true;
  MakeBoards();
  EXPECT_FALSE(BrevikDCXResetController());
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{
                                   "BrevikDCXResetController: Unable to load DCX motor controller "
                                   "device driver for board  0"});
}

// Library 3.1 starts and logs both version numbers. The same library with JoyStickType 1 is
// refused, with one message naming velocity mode.
TEST_F(BoardsTest, LibraryVersionThreePointOneServesPositionModeButNotVelocityMode) {
  description.Board[0].LibraryMajor = 3;
  description.Board[0].LibraryMinor = 1;
  description.Board[0].DriverMajor = 2;
  description.Board[0].DriverMinor = 7;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Logged("DCX Driver version number  2.7"));
  EXPECT_TRUE(Logged("DCX DLL version number  3.1"));

  ResetProgramState();
  SetUp();
  description.Board[0].LibraryMajor = 3;
  description.Board[0].LibraryMinor = 1;
  Ini().JoyStickType = 1;
  EXPECT_FALSE(Start());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "DCX DLL version number  3.1 of the MCAPI driver does not support some functions "
            "required by the JoyStickType=1 (velocity mode). Contact Brevik for the necessary "
            "hardware and software upgrades.");
}

// Error codes 11 and 16 raised during start-up still let Start succeed without a message.
TEST_F(BoardsTest, ErrorCodesElevenAndSixteenPassSilentlyAndOthersAreNamed) {
  description.Board[0].ErrorCode = 11;
  ASSERT_TRUE(Start());
  description.Board[0].ErrorCode = 16;
  ResetProgramState();
  SetUp();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui.messages.empty());

  const std::vector<std::pair<int, std::string>> cases = {{0, ""},
                                                          {11, ""},
                                                          {16, ""},
                                                          {27, "Communications port error"},
                                                          {99, "Unknown MCAPI error (number= 99)"}};
  for (const auto& [code, text] : cases) {
    ui.messages.clear();
    // BrevikDCXErrorMessage returns true only for codes that need no message (0, 11, 16). Any
    // other code sets ErrorFlag and is shown; an unknown code such as 99 is shown with its number.
    EXPECT_EQ(BrevikDCXErrorMessage(code, "Caller"), text.empty()) << code;
    EXPECT_EQ(tavrin::Run().ErrorFlag, !text.empty()) << code;
    if (text.empty()) {
      EXPECT_TRUE(ui.messages.empty()) << code;
    } else {
      EXPECT_EQ(ui.MessageLines(),
                std::vector<std::string>{"BrevikDCXErrorMessage (from Caller): " + text});
    }
  }
}

TEST_F(BoardsTest, TheResetKeepsEveryDisplayedPositionWhileTheCountsStartAtZero) {
  Stage(4);
  Tables().MotorTable[kW].MotorPosition = 3;
  std::vector<float> before;
  for (short m = 1; m <= 9; ++m) before.push_back(Position(m));
  MakeBoards();
  // The counts are set after MakeBoards and before Start, so only the reset inside Start can bring
  // them back to zero.
  boards->Axis(2).Actual = 123456;  // where the counts stood before the reset
  ASSERT_TRUE(Start());
  for (short m = 1; m <= 9; ++m) {
    float position = 0;
    EXPECT_TRUE(RealTimeGetMotorPosition(m, position));
    EXPECT_FLOAT_EQ(position, before[m - 1]) << m;
    // Every axis reads zero counts, yet the position read above matches the one recorded before
    // the boards were made.
    EXPECT_EQ(boards->Axis(m).Actual, 0) << m;
  }
  EXPECT_TRUE(Logged("DCX motor controller reset and positions zeroed"));
}

TEST_F(BoardsTest, BoardOperationsBeforeStartUpReportTheClosedBoard) {
  MakeBoards();
  float position = 0;
  // Without Start, board 0 has no handle, so the first board operation reports it and sets
  // ErrorFlag.
  EXPECT_FALSE(RealTimeGetMotorPosition(1, position));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikGetMotorPosition: DCX handle is not "
                                                        "initialized for board  0"});
  ui.messages.clear();
  int board = 0, axis = 0;
  // Motor 9 is out of range because this program has the default eight motors.
  EXPECT_FALSE(BrevikGetBoardMotorNumber(9, board, axis));
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"BrevikGetBoardMotorNumber: Motor number out of range"});
}

}  // namespace
}  // namespace tavrin::test
