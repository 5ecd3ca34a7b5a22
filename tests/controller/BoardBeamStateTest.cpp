// The beam state on the simulated boards: whatever the board interface does to the cup output,
// BeamOn and process flag 1 say the same, and nothing but the operator takes out a cup that is in.

#include <functional>

#include "BoardsFixture.h"

namespace tavrin::test {
namespace {

// The beam on, everywhere the program and the suite's other programs look.
void BeamOnEverywhere() {
  // Removing the cup is what turns the beam on. The checks after it require the removal to raise
  // no error, BeamOn to be set, process flag 1 to match through RealtimeProcessFlagsGet(1, 2) and
  // the simulated cup output to be off, so each fault below starts from a known beam-on state.
  EXPECT_TRUE(RealTimeFaraday(FaradayMode::Remove));
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  ASSERT_TRUE(tavrin::Run().BeamOn);
  ASSERT_TRUE(RealtimeProcessFlagsGet(1, 2));
  ASSERT_FALSE(SimulatedCupOutputOn());
}

// Each case starts a fresh program with the beam on and then triggers one fault. Every fault must
// set ErrorFlag and show exactly its one message. The cup must already be in when that message
// appears, and BeamOn and process flag 1 must both agree that the beam is off.
TEST_F(BoardsTest, EveryBoardFaultRecordsTheCupItInsertedWhereTheProgramLooks) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string message;
  };
  // A motor whose move is under way and which the boards will not let move.
  auto blocked = [this] {
    // The move onto the blocked axis must itself succeed without error, so the fault only shows
    // once a poll or a check looks later. Three cases reuse this through a by-reference capture.
    boards->Axis(3).Blocked = true;
    EXPECT_TRUE(BrevikMoveMotor(3, Position(3) + 5000));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  };
  const std::vector<Case> cases = {
      {"following error seen by the poll",
       [&] {
         blocked();
         // A poll every 0.02 s sees the lag while it grows. The 1.0 s poll in the next case comes
         // too late and finds the motor error the board latched instead, yet both must give the
         // same message.
         PollUntilArrived(3, 0.02);
       },
       "BrevikGetMotorStatus: Following error on motor  3"},
      {"motor error latched by the board",
       [&] {
         blocked();
         PollUntilArrived(3, 1.0);
       },
       "BrevikGetMotorStatus: Following error on motor  3"},
      {"limit switch",
       [this] {
         // The forced switch ends the move on kY, which the expected message names as motor 7.
         boards->Axis(kY).LimitForced = true;
         EXPECT_TRUE(BrevikMoveMotor(kY, Position(kY) + 500));
         PollUntilArrived(kY);
       },
       "BrevikGetMotorStatus: Motor limit switch tripped on motor  7"},
      {"blocked motor that never settles",
       [this] {
         // The following-error limit is set so high that the lag never counts as an error. The
         // blocked axis then never settles, and the poll ends in the time-out message instead.
         boards->Axis(2).Filter.FollowingErrorLimit = 1e9;
         boards->Axis(2).Blocked = true;
         EXPECT_TRUE(BrevikMoveMotor(2, Position(2) + 20));
         clock->Advance(0.5);
         PollUntilArrived(2, 1.0);
       },
       "BrevikGetMotorStatus: Time out error on motor  2"},
      {"following error found by the motor check",
       [&] {
         blocked();
         // A lag of about 3,100 counts: past half the 4,000 allowed, before the board gives up.
         clock->Advance(0.25);
         EXPECT_FALSE(RealTimeCheckMotor(3));
       },
       "BrevikCheckMotor: Following error on motor  3"},
      {"library error code",
       [this] {
         // Error code 21 is reported through BrevikDCXErrorMessage, with BrevikCheckMotor named as
         // the caller in the text.
         boards->Board(0).Description.ErrorCode = 21;
         EXPECT_FALSE(RealTimeCheckMotor(1));
       },
       "BrevikDCXErrorMessage (from BrevikCheckMotor): Controller failed to reply"},
      {"crystal the spectrometer does not carry", [] { (void)BrevikChangeCrystal(3, "MOB200"); },
       "BrevikChangeCrystal: Crystal MOB200 is not valid for spectrometer  3"},
  };
  // SCOPED_TRACE names the failing case. ResetProgramState and SetUp run for every case, so
  // messages, flags and board state from the previous fault cannot leak into the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    SetUp();
    ASSERT_TRUE(Start());
    BeamOnEverywhere();
    c.fault();
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{c.message});
    // One entry per message, recording whether the cup was in at the moment it was shown; true
    // means the cup went in before the operator saw the fault.
    EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true});
    EXPECT_TRUE(SimulatedCupOutputOn());
    EXPECT_FALSE(tavrin::Run().BeamOn);
    EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
  }
}

// Standby on and then off, for each controller type and cup-or-blanker fitting, with the cup in or
// out. Standby off must never change the cup or the beam state, and must show no message.
TEST_F(BoardsTest, StandbyOffNeverTakesOutACupThatIsIn) {
  struct Case {
    int type;
    bool cupPresent;
    int standby;  // its output channel; 9 is shared with the cup
  };
  for (const Case& c : std::vector<Case>{{8, true, 9}, {1, true, 2}, {1, false, 2}}) {
    for (bool cupIn : {true, false}) {
      SCOPED_TRACE("type " + std::to_string(c.type) + (c.cupPresent ? ", cup" : ", blanker") +
                   (cupIn ? ", in" : ", out"));
      ResetProgramState();
      SetUp();
      // The controller type and whether a cup, rather than a blanker, is fitted are set between
      // SetUp and Start so that the start-up sees them.
      description.Board[0].ControllerType = c.type;
      Ini().FaradayCupPresent = c.cupPresent;
      ASSERT_TRUE(Start());
      EXPECT_TRUE(RealTimeFaraday(cupIn ? FaradayMode::Insert : FaradayMode::Remove));
      EXPECT_TRUE(RealTimeFilamentStandby(FilamentStandbyMode::On));
      // Standby on must drive its own channel. For type 8 that is channel 9, the one the cup also
      // uses.
      EXPECT_TRUE(boards->Board(0).Output[static_cast<std::size_t>(c.standby)]);
      EXPECT_TRUE(RealTimeFilamentStandby(FilamentStandbyMode::Off));
      EXPECT_FALSE(tavrin::Run().ErrorFlag);
      EXPECT_EQ(SimulatedCupOutputOn(), cupIn);
      // The cup state is the one the first RealTimeFaraday call set, so the beam is on exactly
      // when the cup is out.
      EXPECT_EQ(tavrin::Run().BeamOn, !cupIn);
      // A channel of its own goes off; the shared one stays on for the cup.
      EXPECT_EQ(boards->Board(0).Output[static_cast<std::size_t>(c.standby)],
                c.standby == 9 && cupIn);
      EXPECT_TRUE(ui.messages.empty());
    }
  }
}

// The close must leave the cup channel as the exit step set it, with the cases listing its channel
// per board type. Type 8 has the cup on 9 and switches 8 off, type 1 with a cup uses 3 and
// switches 1 and 2 off, and type 1 with a blanker uses 1 and switches 2 and 3 off.
TEST_F(BoardsTest, ShutDownLeavesTheCupWhereTheExitStepPutIt) {
  struct Case {
    int type;
    bool cupPresent;
    int cup;                      // the cup's output channel
    std::vector<int> offAtClose;  // the other outputs the close switches off
  };
  const std::vector<Case> cases = {{8, true, 9, {8}}, {1, true, 3, {1, 2}}, {1, false, 1, {2, 3}}};
  for (const Case& c : cases) {
    for (bool blank : {true, false}) {
      SCOPED_TRACE("type " + std::to_string(c.type) + (c.cupPresent ? ", cup" : ", blanker") +
                   (blank ? ", blanked at exit" : ", unblanked at exit"));
      ResetProgramState();
      SetUp();
      description.Board[0].ControllerType = c.type;
      Ini().FaradayCupPresent = c.cupPresent;
      ASSERT_TRUE(Start());
      SimBoard& board = boards->Board(0);
      EXPECT_TRUE(RealTimeFilamentStandby(FilamentStandbyMode::On));
      // The exit step, as DefaultBlankBeamFlag decides it, then the boards are closed.
      EXPECT_TRUE(RealTimeFaraday(blank ? FaradayMode::Insert : FaradayMode::Remove));
      EXPECT_TRUE(RealTimeCloseInterface());
      EXPECT_FALSE(tavrin::Run().ErrorFlag);
      // The cup channel must survive the close: on when blanked at exit, off when not.
      EXPECT_EQ(board.Output[static_cast<std::size_t>(c.cup)], blank);
      EXPECT_EQ(SimulatedCupOutputOn(), blank);
      for (int channel : c.offAtClose)
        EXPECT_FALSE(board.Output[static_cast<std::size_t>(channel)]) << channel;
      EXPECT_EQ(tavrin::Run().BeamOn, !blank);
      EXPECT_TRUE(ui.messages.empty());
    }
  }
}

// In debug mode a following error shows two messages, the following-error data first and then the
// usual error. The axis must still be switched off.
TEST_F(BoardsTest, DebugModeShowsTheFollowingErrorDataAndStillStopsTheAxis) {
  struct Case {
    const char* name;
    std::function<void()> check;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"status poll", [this] { PollUntilArrived(3, 0.02); },
       "BrevikGetMotorStatus: Following error on motor  3"},
      {"motor check",
       [this] {
         clock->Advance(0.25);  // lag about 3,100 counts, as above
         EXPECT_FALSE(RealTimeCheckMotor(3));
       },
       "BrevikCheckMotor: Following error on motor  3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    SetUp();
    ASSERT_TRUE(Start());
    // DebugMode is set after Start, so the start-up itself runs without it.
    tavrin::Run().DebugMode = true;
    boards->Axis(3).Blocked = true;
    EXPECT_TRUE(BrevikMoveMotor(3, Position(3) + 5000));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    c.check();
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    EXPECT_FALSE(boards->Axis(3).On);
    EXPECT_EQ(ui.messages.size(), 2u);
    // This guard skips the indexed checks when the count is wrong, so messages[1] is never read
    // out of range.
    if (ui.messages.size() != 2) continue;
    EXPECT_EQ(ui.messages[0].title, "BrevikGetMotorFollowingError");
    // An rfind at position 0 that returns 0 means the text starts with this line.
    EXPECT_EQ(ui.messages[0].text.rfind("Following error data on motor:  3\r\n", 0), 0u)
        << ui.messages[0].text;
    EXPECT_EQ(ui.MessageLines()[1], c.message);
    // The cup is in at both messages, including the first, the debug data.
    EXPECT_EQ(ui.cupInAtMessage, (std::vector<bool>{true, true}));
  }
}

}  // namespace
}  // namespace tavrin::test
