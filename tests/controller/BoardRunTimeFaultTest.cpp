// Faults of the description file that strike in mid-run, from the start of a move after their
// time, and the PHA and counter-timer faults, through the real-time layer with the cup watched.

#include "BoardsFixture.h"
#include "controller/PhaCounter.h"

namespace tavrin::test {
namespace {

TEST_F(BoardsTest, AFaultDueInMidRunStrikesAtTheFirstMoveAfterItsTimeWithTheCupIn) {
  struct Case {
    const char* name;
    short motor;
    float distance;  // motor units
    void (*fault)(SimDescription&);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"motor error", kX, 1000,
       [](SimDescription& d) {
         d.MotorErrorAfter = {{kX, 30}};
       },
       "BrevikGetMotorStatus: Motor error on motor  6"},
      {"following error", 3, 5000,
       [](SimDescription& d) {
         d.FollowingErrorAfter = {{3, 30}};
       },
       "BrevikGetMotorStatus: Following error on motor  3"},
      {"library error", kY, 1000,
       [](SimDescription& d) {
         d.Board[0].ErrorCodeAfter = 21;
         d.Board[0].ErrorCodeAfterSeconds = 30;
       },
       "BrevikDCXErrorMessage (from BrevikGetMotorStatus): Controller failed to reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    SetUp();
    c.fault(description);
    ASSERT_TRUE(Start());
    // Before the time: a healthy move there and back.
    const float start = Position(c.motor);
    EXPECT_TRUE(BrevikMoveMotor(c.motor, start + c.distance));
    EXPECT_GT(PollUntilArrived(c.motor), 0);
    EXPECT_TRUE(BrevikMoveMotor(c.motor, start));
    EXPECT_GT(PollUntilArrived(c.motor), 0);
    ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();

    clock->Advance(30);
    EXPECT_TRUE(BrevikMoveMotor(c.motor, start + c.distance));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(PollUntilArrived(c.motor, 0.02), -1);
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{c.message});
    EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true});
  }
}

// A motor error that struck stays: the next move fails again; the library error is reported
// by one call only.
TEST_F(BoardsTest, AMidRunMotorErrorStaysAndALibraryErrorIsReportedOnce) {
  description.MotorErrorAfter = {{kX, 0}};
  description.Board[0].ErrorCodeAfter = 27;
  description.Board[0].ErrorCodeAfterSeconds = 0;
  MakeBoards();
  EXPECT_FALSE(
      BrevikDCXResetController());  // its check after the first position reset gets the code
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"BrevikDCXErrorMessage (from BrevikDCXResetController): "
                                     "Communications port error"});
  ui.messages.clear();
  EXPECT_TRUE(BrevikDCXResetController());
  EXPECT_TRUE(BrevikInitInterface());
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_TRUE(BrevikMoveMotor(kX, Position(kX) + 100));
    EXPECT_EQ(PollUntilArrived(kX), -1);
  }
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>(2, "BrevikGetMotorStatus: Motor error on motor  6"));
  EXPECT_EQ(boards->Axis(kY).Faulty, false);
}

TEST_F(BoardsTest, PhaAndCounterTimerFaultsFromTheDescriptionGiveTheirMessagesWithTheCupIn) {
  struct Case {
    const char* name;
    void (*fault)(SimDescription&);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"PHA open", [](SimDescription& d) { d.PhaOpenFails = true; },
       "PHAInitHardware: Invalid handle returned from PHA device driver"},
      {"PHA output", [](SimDescription& d) { d.PhaErrorCode = 5; },
       "PHASetPHAHardware: Error  5 returned from PHA device driver"},
      {"counter-timer open", [](SimDescription& d) { d.CounterTimerOpenFails = true; },
       "TCOpenTimerCounter: Invalid handle returned from DCC20AX_Open"},
      {"counter-timer reset", [](SimDescription& d) { d.CounterTimerErrorCode = -4; },
       "TCOpenTimerCounter: Error returned from DCC20AX_MasterReset (error code = -4). "
       "Counter-timer hardware may be missing or not properly installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    SetUp();
    IniSettings& ini = Ini();
    ini.CounterTimerbeamChannel = 1;
    ini.CounterTimerType = 0;
    ini.CounterTimerDeviceName[1] = "IOMapper0";
    ini.PHAHardwarePresent = true;
    ini.PHAHardwareDeviceName = "IOMapper1";
    c.fault(description);
    const bool started = Start();
    if (started) {
      EXPECT_TRUE(
          BrevikFaraday(FaradayMode::Remove));  // the beam on, as the default state may leave it
      EXPECT_FALSE(PHASetPHAHardware(1, 1.5f, 7.0f));
    }
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{c.message});
    EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true});
  }
}

}  // namespace
}  // namespace tavrin::test
