// Motor operations on the simulated boards: counts and deadband, the index axis, settling,
// limit switches, following errors, velocity mode and stopping.

#include <cmath>
#include <limits>

#include "BoardsFixture.h"
#include "realtime/RealTimeState.h"
#include "shell/NumberText.h"

namespace tavrin::test {
namespace {

// Counts a move of the motor asks of its axis (0 when nothing was sent).
double SentCounts(SimulatedMotionLibrary& b, short m) {
  const SimAxis& axis = b.Axis(m);
  return axis.Moving ? axis.Target - axis.Optimal : 0.0;
}

TEST_F(BoardsTest, RelativeMovesRoundHalfCountsUpAndDropMovesBelowTheDeadband) {
  MotorEntry& motor = Tables().MotorTable[1];
  motor.MotorDeadbandSteps = 1;
  motor.MotorStepsPerUnit = 4;  // half a count is a whole binary fraction of a unit
  motor.MotorPosition = 20000;
  ASSERT_TRUE(Start());
  const float start = Position(1);
  const std::vector<std::pair<float, double>> cases = {
      {0.4f, 0}, {0.5f, 1}, {-0.5f, 0}, {-0.6f, -1}, {2.6f, 3}};
  for (const auto& [counts, steps] : cases) {
    EXPECT_TRUE(BrevikMoveMotor(1, start + counts / 4.0f));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(SentCounts(*boards, 1), steps) << counts;
    EXPECT_TRUE(BrevikStopAllMotors());
    clock->Advance(1);
    EXPECT_TRUE(BrevikSetMotor(1, start));
  }
}

TEST_F(BoardsTest, TheIndexAxisTurnsOneWayOnly) {
  Stage(4);
  Ini().RotationMotorIndexNumber = 4;
  Tables().MotorTable[kW].MotorPosition = 3;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(BrevikMoveMotor(kW, 2));
  EXPECT_EQ(SentCounts(*boards, kW), 3 * 4000);

  EXPECT_TRUE(BrevikStopAllMotors());
  Ini().RotationMotorDirectionType = 1;
  clock->Advance(5);
  EXPECT_TRUE(BrevikSetMotor(kW, 3));
  EXPECT_TRUE(BrevikMoveMotor(kW, 4));
  EXPECT_EQ(SentCounts(*boards, kW), -3 * 4000);
  // At the end the position is redefined as the nearest whole index, after one interval.
  const double waitedBefore = clock->waited;
  EXPECT_GT(PollUntilArrived(kW), 0);
  EXPECT_GE(clock->waited - waitedBefore, Ini().RealTimeInterval - 1e-9);
  EXPECT_FLOAT_EQ(Position(kW), 4);  // 0 folded back into 1..4
}

TEST_F(BoardsTest, AStageMoveEndsWithTheAxisOffUnlessStageMotorsStayOn) {
  for (bool alwaysOn : {false, true}) {
    ResetProgramState();
    SetUp();
    Ini().StageMotorsAlwaysOn = alwaysOn;
    ASSERT_TRUE(Start());
    const double waitedBefore = clock->waited;
    float target = Position(kX) + 1000;  // 10000 counts
    EXPECT_TRUE(RealTimeMoveMotor(kX, target));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    // Switched on without (always on) or with the 0.05-second settle wait.
    EXPECT_NEAR(clock->waited - waitedBefore, alwaysOn ? 0.0 : 0.05, 1e-9) << alwaysOn;
    const double seconds = PollUntilArrived(kX);
    // A trapezoid: 0.25 s to full speed, 0.2 s cruising, 0.25 s braking.
    EXPECT_NEAR(seconds, 0.45, 0.1);
    EXPECT_NEAR(Position(kX), target, 0.2f);
    EXPECT_EQ(boards->Axis(kX).On, alwaysOn);
  }
}

TEST_F(BoardsTest, AnAxisThatDoesNotSettleTimesOutAfterTwoSeconds) {
  ASSERT_TRUE(Start());
  boards->Axis(2).Filter.FollowingErrorLimit = 1e9;  // the lag never counts as an error
  boards->Axis(2).Blocked = true;
  EXPECT_TRUE(BrevikMoveMotor(2, Position(2) + 20));  // 100 counts
  clock->Advance(0.5);                                // trajectory over, axis where it was
  bool status = true;
  EXPECT_TRUE(RealTimeGetMotorStatus(2, status));  // the settle clock starts
  EXPECT_FALSE(status);
  clock->Advance(1.9);
  EXPECT_TRUE(RealTimeGetMotorStatus(2, status));
  EXPECT_FALSE(status);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
  clock->Advance(0.2);
  EXPECT_FALSE(RealTimeGetMotorStatus(2, status));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"BrevikGetMotorStatus: Time out error on motor  2"});
  EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true});
  EXPECT_FALSE(boards->Axis(2).On);
}

TEST_F(BoardsTest, LimitSwitchesAndFollowingErrorsStopTheAxisWithTheCupIn) {
  struct Case {
    const char* name;
    short motor;
    float distance;    // motor units
    double pollEvery;  // seconds
    void (*fault)(SimAxis&);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"limit switch tripped", kY, 500, 0.05, [](SimAxis& a) { a.LimitForced = true; },
       "Motor limit switch tripped on motor  7"},
      {"limit reached", kY, 500, 0.05, [](SimAxis& a) { a.HighLimit = a.Actual + 2000; },
       "Motor limit switch tripped on motor  7"},
      {"blocked, seen lagging", 3, 5000, 0.02, [](SimAxis& a) { a.Blocked = true; },
       "Following error on motor  3"},
      // Polled too slowly to see the lag: the board gave up and latched its motor error.
      {"blocked, board gave up", 3, 5000, 1.0, [](SimAxis& a) { a.Blocked = true; },
       "Following error on motor  3"},
      {"blocked in reverse", 3, -5000, 1.0, [](SimAxis& a) { a.Blocked = true; },
       "Following error on motor  3"},
      // The board's status word says motor error without its following-error bit: a drive
      // fault, not a lag, whether the poll is quick or slow and on a spectrometer or the stage.
      {"motor error that stays", 3, 5000, 0.02, [](SimAxis& a) { a.Faulty = true; },
       "Motor error on motor  3"},
      {"motor error that stays, slow poll", 3, 5000, 1.0, [](SimAxis& a) { a.Faulty = true; },
       "Motor error on motor  3"},
      {"motor error on the stage", kY, 500, 0.05, [](SimAxis& a) { a.Faulty = true; },
       "Motor error on motor  7"},
  };
  for (const Case& c : cases) {
    ResetProgramState();
    SetUp();
    ASSERT_TRUE(Start());
    c.fault(boards->Axis(c.motor));
    EXPECT_TRUE(BrevikMoveMotor(c.motor, Position(c.motor) + c.distance));
    ASSERT_FALSE(tavrin::Run().ErrorFlag) << c.name;
    EXPECT_EQ(PollUntilArrived(c.motor, c.pollEvery), -1) << c.name;
    EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikGetMotorStatus: " + c.message})
        << c.name;
    EXPECT_EQ(ui.cupInAtMessage, std::vector<bool>{true}) << c.name;
    EXPECT_FALSE(boards->Axis(c.motor).On) << c.name;
  }
}

TEST_F(BoardsTest, APositionReadClearsALatchedMotorError) {
  ASSERT_TRUE(Start());
  for (short m : {short(1), kX}) {
    boards->Axis(m).MotorError = true;
    float position = 0;
    EXPECT_TRUE(RealTimeGetMotorPosition(m, position));
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_FALSE(boards->Axis(m).MotorError) << m;
    EXPECT_EQ(boards->Axis(m).On, m == 1) << m;  // spectrometers stay on, stage axes rest off
  }
}

// A board that no longer answers must not keep the other board's motors running: every motor is
// told to stop, and the lost board is reported once, not once for each of its motors.
TEST_F(BoardsTest, AStopReachesTheOtherBoardWhenOneFails) {
  Stage(4);  // W is axis 1 of board 1
  Ini().JoyStickType = 1;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(RealTimeSetOperatingMode(kW, OperatingMode::Velocity));
  ASSERT_TRUE(RealTimeSetVelocity(kW, 10000));
  clock->Advance(1);
  ASSERT_TRUE(boards->Axis(kW).Moving);
  ui.messages.clear();

  Brevik().BoardHandle[0] = 0;  // board 0 lost
  EXPECT_FALSE(BrevikStopAllMotors());
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikGetTrajectoryComplete: DCX handle "
                                                        "is not initialized for board  0"});
  clock->Advance(1);
  EXPECT_FALSE(boards->Axis(kW).Moving) << "board 1 was never told to stop";
}

TEST_F(BoardsTest, VelocityModeRunsAndAStopBrakesAtTheAxissAcceleration) {
  Ini().JoyStickType = 1;
  ASSERT_TRUE(Start());
  EXPECT_EQ(BrevikGetOperatingMode(kX), OperatingMode::Position);
  EXPECT_TRUE(RealTimeSetOperatingMode(kX, OperatingMode::Velocity));
  EXPECT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Velocity);
  EXPECT_TRUE(RealTimeSetVelocity(kX, -20000));
  clock->Advance(1);
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kX), -20000);
  EXPECT_FALSE(RealTimeGetTrajectoryComplete(kX));
  bool status = false;
  EXPECT_TRUE(RealTimeGetMotorStatus(kX, status));  // velocity mode: no arrival to wait for
  EXPECT_TRUE(status);

  float atStop = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, atStop));
  EXPECT_TRUE(RealTimeStopAllMotors());
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  // From 20000 counts/s at 200000 counts/s^2 the axis brakes for 0.1 s over
  // 20000^2 / (2 x 200000) = 1000 counts, 100 micrometres at 10 counts each, and reports
  // moving until it stands.
  clock->Advance(0.05);
  EXPECT_FALSE(RealTimeGetTrajectoryComplete(kX));
  EXPECT_NEAR(RealTimeGetVelocity(kX), -10000, 300);
  clock->Advance(0.5);
  EXPECT_TRUE(RealTimeGetTrajectoryComplete(kX));
  EXPECT_EQ(RealTimeGetVelocity(kX), 0);
  float stood = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, stood));
  EXPECT_NEAR(atStop - stood, 100, 2);
  EXPECT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Position);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);

  // With JoyStickType 0 the mode is always position mode and is never changed.
  Ini().JoyStickType = 0;
  EXPECT_TRUE(BrevikSetOperatingMode(kY, OperatingMode::Velocity));
  EXPECT_EQ(boards->Axis(kY).Mode, kModePosition);
  EXPECT_EQ(BrevikGetOperatingMode(kY), OperatingMode::Position);
}

// X and Y travel 5000..75000 and spectrometer 1 17000..83000; without switches in the file
// each has one 1 % of its travel outside each software limit: X at 4300 and 75700,
// spectrometer 1 at 16340 and 83660. The W axis turns through its limits and has none.
TEST_F(BoardsTest, LimitSwitchesStandAtPositionsAndLetTheAxisBackOff) {
  struct Case {
    const char* name;
    short motor;
    float start;
    float speed;              // velocity mode towards the switch (counts/s); 0: a move to target
    float target;             // motor units
    float switchAt;           // where the axis stops, motor units
    float backTo;             // the move away
    SimMotorValue low, high;  // in the file; motor 0: none
  };
  const std::vector<Case> cases = {
      {"stick towards the default high switch", kX, 74000, 50000, 0, 75700, 70000, {}, {}},
      {"stick towards the default low switch", kY, 6000, -50000, 0, 4300, 10000, {}, {}},
      {"spectrometer past its low limit", 1, 18000, -40000, 0, 16340, 20000, {}, {}},
      {"a move onto a switch inside the travel",
       kX,
       40000,
       0,
       65000,
       60000,
       50000,
       {},
       {kX, 60000}},
      {"a low switch from the file", 2, 50000, 0, 20000, 30000.5f, 40000, {2, 30000.5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    SetUp();
    Ini().JoyStickType = 1;
    Ini().NoMotorPositionLimitsChecking = true;  // the software limits do not hold the axis
    Tables().MotorTable[c.motor].MotorPosition = c.start;
    if (c.low.Motor) description.LowLimitSwitches = {c.low};
    if (c.high.Motor) description.HighLimitSwitches = {c.high};
    ASSERT_TRUE(Start());
    if (c.speed != 0) {
      EXPECT_TRUE(RealTimeSetOperatingMode(c.motor, OperatingMode::Velocity));
      EXPECT_TRUE(RealTimeSetVelocity(c.motor, c.speed));
      clock->Advance(5);
      EXPECT_EQ(RealTimeGetVelocity(c.motor), 0);
      EXPECT_TRUE(RealTimeGetTrajectoryComplete(c.motor));
    } else {
      EXPECT_TRUE(BrevikMoveMotor(c.motor, c.target));
      ASSERT_FALSE(tavrin::Run().ErrorFlag);
      EXPECT_EQ(PollUntilArrived(c.motor), -1);  // the switch ends the move
    }
    float position = 0;
    EXPECT_TRUE(RealTimeGetMotorPosition(c.motor, position));
    const float count = 1.0f / Tables().MotorTable[c.motor].MotorStepsPerUnit;
    EXPECT_NEAR(position, c.switchAt, 2 * count);
    bool status = true;
    EXPECT_FALSE(RealTimeGetMotorStatus(c.motor, status));
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.MessageLines().back(),
              "BrevikGetMotorStatus: Motor limit switch tripped on "
              "motor " +
                  NumText(c.motor));
    EXPECT_EQ(ui.cupInAtMessage.back(), true);

    // Away from the switch in position mode: the axis leaves it and arrives.
    ui.messages.clear();
    EXPECT_TRUE(RealTimeSetOperatingMode(c.motor, OperatingMode::Position));
    EXPECT_TRUE(BrevikMoveMotor(c.motor, c.backTo));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    clock->Advance(0.01);
    EXPECT_GT(PollUntilArrived(c.motor), 0);
    EXPECT_NEAR(Position(c.motor), c.backTo, 2 * count);
    EXPECT_FALSE(BrevikGetMotorLimit(c.motor));
    EXPECT_TRUE(ui.messages.empty());
  }
}

// An axis that stands beyond its switch (X beyond 75700) goes no further out, and in.
TEST_F(BoardsTest, AnAxisBeyondItsSwitchGoesNoFurtherOut) {
  Ini().JoyStickType = 1;
  Tables().MotorTable[kX].MotorPosition = 76000;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(RealTimeSetOperatingMode(kX, OperatingMode::Velocity));
  EXPECT_TRUE(RealTimeSetVelocity(kX, 20000));
  clock->Advance(1);
  float position = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, position));
  EXPECT_FLOAT_EQ(position, 76000);
  EXPECT_TRUE(BrevikGetMotorLimit(kX));
  EXPECT_TRUE(RealTimeSetVelocity(kX, -20000));
  clock->Advance(1);
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, position));
  EXPECT_LT(position, 75000);
  EXPECT_FALSE(BrevikGetMotorLimit(kX));
}

// The index axis has no switches: it turns up through its high limit.
TEST_F(BoardsTest, TheIndexAxisHasNoLimitSwitches) {
  Stage(4);
  ASSERT_TRUE(Start());
  EXPECT_EQ(boards->Axis(kW).HighLimit, std::numeric_limits<double>::infinity());
  EXPECT_EQ(boards->Axis(kW).LowLimit, -std::numeric_limits<double>::infinity());
  // X, from its position 40000 at power-up: 10 counts per micrometre to 75700 and 4300.
  EXPECT_DOUBLE_EQ(boards->Axis(kX).HighLimit, 357000);
  EXPECT_DOUBLE_EQ(boards->Axis(kX).LowLimit, -357000);
}

// What the close does to the cup output: BoardBeamStateTest.
TEST_F(BoardsTest, ShutDownFreesTheMotorsAndSwitchesTheOutputsOff) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(BrevikFilamentStandby(FilamentStandbyMode::On));
  EXPECT_TRUE(BrevikMoveMotor(1, Position(1) + 100));
  EXPECT_TRUE(BrevikCloseInterface());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(boards->Axis(1).On);
  EXPECT_FALSE(boards->Board(0).Output[8]);
  EXPECT_FALSE(boards->Board(0).Output[9]);
  EXPECT_FALSE(BrevikDCXCloseController());  // closing twice
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"BrevikGetMotorOn: DCX handle is not "
                                                        "initialized for board  0"});
}

}  // namespace
}  // namespace tavrin::test
