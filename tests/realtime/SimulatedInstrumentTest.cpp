// The simulated instrument as the rest of the program sees it through the real-time layer.

#include "RealTimeFixture.h"

namespace tavrin::test {
namespace {

using Simulation = RealTimeTest;

// Positions are set in the motor table before start-up. For motors 1 to 6, the first status read
// must report in position, leave the position unchanged and set RealTime().MotorStatus.
TEST_F(Simulation, AfterStartUpEveryMotorIsInPosition) {
  Tables().MotorTable[kSpec2].MotorPosition = 140;
  Tables().MotorTable[kX].MotorPosition = 12.5f;
  StartSimulation(true);
  EXPECT_TRUE(Logged("Initializing Demonstration Interface"));
  EXPECT_TRUE(Logged("Demonstration Interface Initialized"));
  for (short m = 1; m <= 6; ++m) {
    const float before = Position(m);
    bool status = false;
    EXPECT_TRUE(RealTimeGetMotorStatus(m, status));
    EXPECT_TRUE(status) << m;
    EXPECT_EQ(Position(m), before) << m;
    EXPECT_TRUE(RealTime().MotorStatus[m]);
  }
}

// Spectrometer 1 steps 1 per read, so a move from 0 to 10 reports 1, 2, … 10 over ten position
// reads.
TEST_F(Simulation, ZeroToTenOnA125RangeTakesTenReads) {
  StartSimulation();
  float target = 10;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, target));
  // The move clears the motor's status at once, before any read.
  EXPECT_FALSE(RealTime().MotorStatus[kSpec1]);
  std::vector<float> seen;
  for (int read = 0; read < 10; ++read) {
    float p = 0;
    EXPECT_TRUE(RealTimeGetMotorPosition(kSpec1, p));
    seen.push_back(p);
  }
  EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  bool status = false;
  EXPECT_TRUE(
      RealTimeGetMotorStatus(kSpec1, status));  // the read that landed is followed by a true status
  EXPECT_TRUE(status);
  EXPECT_EQ(Position(kSpec1), 10.0f);
}

// With noise on, the target sent to the simulation may differ from the request by up to 5e-5 of
// it; for 29 that is 0.00145. The motor ends exactly on the sent target.
TEST_F(Simulation, NoisyTargetsStayWithinFiveHundredthsOfAPercent) {
  StartSimulation(true);
  for (int run = 0; run < 20; ++run) {
    float target = 10 + run;
    EXPECT_TRUE(RealTimeMoveMotor(kSpec1, target));
    // DemoTarget holds the target actually sent, noise included.
    const float sent = Demo().DemoTarget[kSpec1];
    EXPECT_LE(std::fabs(sent - target), target * 0.00005f) << target;
    const int reads = ReadStatusUntilInPosition(kSpec1);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(Position(kSpec1), sent);
  }
  // Noise draws differ from one move to the next.
  float a = 50, b = 50;
  // Two moves to the same 50 must draw different noise.
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, a));
  const float first = Demo().DemoTarget[kSpec1];
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, b));
  EXPECT_NE(Demo().DemoTarget[kSpec1], first);
}

// Each status read first compares the current position with the target and only then steps. A move
// to where the motor stands reads true at once; a one-step move reads false once, then true.
TEST_F(Simulation, StatusReflectsThePositionBeforeTheStep) {
  StartSimulation();
  Place(kSpec1, 50);
  float target = 50;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, target));  // to where it stands
  bool status = false;
  EXPECT_TRUE(RealTimeGetMotorStatus(kSpec1, status));
  EXPECT_TRUE(status);
  EXPECT_EQ(Position(kSpec1), 50.0f);

  target = 51;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, target));
  EXPECT_TRUE(RealTimeGetMotorStatus(kSpec1, status));
  EXPECT_FALSE(status);                // it stood at 50 when asked
  EXPECT_EQ(Position(kSpec1), 51.0f);  // and took its one step
  EXPECT_TRUE(RealTimeGetMotorStatus(kSpec1, status));
  EXPECT_TRUE(status);
}

// W from 3 to target 2 goes up to the high limit near 4, folds back by one index count (offset -4)
// to below 1, and rises again to 2.
TEST_F(Simulation, WTurnsUpThroughTheHighLimitToALowerIndex) {
  Tables().MotorTable[kW].MotorPosition = 3;
  StartSimulation();
  float target = 2;
  EXPECT_TRUE(RealTimeMoveMotor(kW, target));
  std::vector<float> seen;
  bool status = false;
  // The 1000-read cap keeps the loop finite, and the assertion stops at the first error.
  for (int reads = 0; reads < 1000 && !status; ++reads) {
    // The position is recorded before each status read, so the last sample is where the status
    // turned true.
    seen.push_back(Position(kW));
    EXPECT_TRUE(RealTimeGetMotorStatus(kW, status));
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
  }
  ASSERT_TRUE(status);
  EXPECT_EQ(Position(kW), 2.0f);
  // The status stayed false until W stood at 2 (within the simulation's tolerance).
  EXPECT_NEAR(seen.back(), 2.0f, 2e-5f);
  // Every earlier sample stood more than 0.001 from 2, so the status did not turn true too early.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i)
    EXPECT_GT(std::fabs(seen[i] - 2.0f), 0.001f) << i;
  // Upwards from 3 to the high limit, folded back one index count, upwards again to 2.
  float highest = 0, lowest = 10;
  for (float p : seen) {
    highest = std::max(highest, p);
    lowest = std::min(lowest, p);
  }
  EXPECT_GT(highest, 3.9f);
  EXPECT_LE(highest, 4.0f);
  EXPECT_LT(lowest, 1.0f);
  EXPECT_EQ(Tables().MotorTable[kW].MotorOffset, -4.0f);
  int turnsDown = 0;
  // A drop between consecutive samples is counted; the fold must be the only one.
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i] < seen[i - 1]) ++turnsDown;
  EXPECT_EQ(turnsDown, 1);  // only the fold
}

// Only the first W definition sets the simulation target to 3; the second leaves it there, though
// the position reads 2.
TEST_F(Simulation, OnlyTheFirstWDefinitionCounts) {
  StartSimulation();
  EXPECT_TRUE(RealTimeSetMotor(kW, 3));
  EXPECT_EQ(Demo().DemoTarget[kW], 3.0f);
  EXPECT_TRUE(RealTimeSetMotor(kW, 2));
  EXPECT_EQ(Demo().DemoTarget[kW], 3.0f);
  EXPECT_EQ(Position(kW), 2.0f);  // the table takes it all the same
}

// In velocity mode each position read moves by 1000 × velocity / 10^7. At 500 with velocity 20000
// the position becomes 502; at -10000 it goes back to 501. Velocity 0 leaves the position
// unchanged and the trajectory complete.
TEST_F(Simulation, VelocityModeRunsAtTheVelocityAndStopsAtZero) {
  StartSimulation();
  Place(kX, 500);
  EXPECT_TRUE(RealTimeSetVelocity(kX, 0));
  EXPECT_TRUE(RealTimeGetTrajectoryComplete(kX));
  float p = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, p));
  EXPECT_EQ(p, 500.0f);
  EXPECT_TRUE(RealTimeSetVelocity(kX, 20000));  // 1000 x 20000 / 10^7 = 2 per read
  EXPECT_FALSE(RealTimeGetTrajectoryComplete(kX));
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, p));
  EXPECT_FLOAT_EQ(p, 502.0f);
  EXPECT_TRUE(RealTimeSetVelocity(kX, -10000));
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, p));
  EXPECT_FLOAT_EQ(p, 501.0f);
  EXPECT_EQ(RealTimeGetVelocity(kX), -10000.0f);
  // In velocity mode the target and actual values both equal the current position.
  double target = 0, actual = 0;
  EXPECT_TRUE(RealTimeGetTargetActualDifference(kX, target, actual));
  EXPECT_EQ(target, actual);
  EXPECT_FLOAT_EQ(static_cast<float>(actual), 501.0f);
}

// X travels 0..1000 and spectrometer 1 0..125: their switches stand 1 % of that outside, at
// -10 and 1010, and at -1.25 and 126.25. The stage stops there whatever drives it, and moves
// back when asked.
TEST_F(Simulation, TheStageStopsAtLimitSwitchesJustOutsideItsLimits) {
  StartSimulation();
  Place(kX, 1005);
  // From 1005 at 2 per read the positions are 1007, then 1009, then 1011, which is held at the
  // switch at 1010, and the position stays there.
  EXPECT_TRUE(RealTimeSetVelocity(kX, 20000));  // 2 per read
  std::vector<float> seen;
  for (int read = 0; read < 4; ++read) {
    float p = 0;
    EXPECT_TRUE(RealTimeGetMotorPosition(kX, p));
    seen.push_back(p);
  }
  EXPECT_EQ(seen, (std::vector<float>{1007, 1009, 1010, 1010}));
  // Reversing leaves the switch: 1010 - 2 = 1008.
  EXPECT_TRUE(RealTimeSetVelocity(kX, -20000));
  float p = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, p));
  EXPECT_FLOAT_EQ(p, 1008);

  // A move beyond the switch ends on it: the status then reads in position.
  EXPECT_TRUE(RealTimeSetOperatingMode(kSpec1, OperatingMode::Position));
  Place(kSpec1, 2);
  // From 2 the reads see 2, 1, 0 and -1, then -1.25, which is held at the switch although the
  // target is -50. The fifth read finds the motor on the switch and reports in position.
  EXPECT_TRUE(DemoMoveMotor(kSpec1, -50));  // one step is 125 x 0.2 / 25 = 1
  EXPECT_EQ(ReadStatusUntilInPosition(kSpec1), 5);
  EXPECT_FLOAT_EQ(Position(kSpec1), -1.25f);
  float back = 3;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, back));
  EXPECT_GT(ReadStatusUntilInPosition(kSpec1), 0);
  EXPECT_FLOAT_EQ(Position(kSpec1), 3);
}

TEST_F(Simulation, StopHoldsEveryMotorWhereItIs) {
  StartSimulation();
  float t1 = 100, t2 = 200;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, t1));
  EXPECT_TRUE(RealTimeMoveMotor(kSpec2, t2));
  EXPECT_TRUE(RealTimeGetAllPositions());
  // Stop sets each simulation target to the current position, so the status then reads true.
  EXPECT_TRUE(RealTimeStopAllMotors());
  EXPECT_EQ(Demo().DemoTarget[kSpec1], Position(kSpec1));
  EXPECT_EQ(Demo().DemoTarget[kSpec2], Position(kSpec2));
  bool status = false;
  EXPECT_TRUE(RealTimeGetMotorStatus(kSpec1, status));
  EXPECT_TRUE(status);
}

TEST_F(Simulation, SaysSoWhenNotStarted) {
  // Before start-up each refusing call logs its own wording, so the texts are compared exactly.
  // DemoGetVelocity and DemoGetTrajectoryComplete add no message, and the operating mode still
  // reads Position.
  EXPECT_FALSE(DemoMoveMotor(kSpec1, 5));
  EXPECT_FALSE(DemoSetDetector(DetectorSetting::SlitSize, 2, 1, 1, 1));
  (void)DemoGetMotorPosition1(kSpec1);
  EXPECT_EQ(DemoGetOperatingMode(kSpec1), OperatingMode::Position);
  (void)DemoGetVelocity(kSpec1);  // no check for these
  (void)DemoGetTrajectoryComplete(kSpec1);
  EXPECT_EQ(
      ui.MessageLines(),
      (std::vector<std::string>{"DemoMoveMotor: Demonstration interface not initialized",
                                "DemoSetDetector: Demonstration interface is not initialized",
                                "DemoGetMotorPosition1: Demo interface is not initialized yet",
                                "DemoGetOperatingMode: Demonstration interface not initialized"}));

  StartSimulation();
  EXPECT_TRUE(DemoCloseInterface());
  EXPECT_TRUE(Logged("Demonstration Interface Closed"));
  // The messages are cleared so that back() is the refusal from the move after close.
  ui.messages.clear();
  float target = 5;
  // After close, a real-time move fails, sets ErrorFlag and reports that the interface is not
  // initialized.
  EXPECT_FALSE(RealTimeMoveMotor(kSpec1, target));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().text, "Demonstration interface not initialized");
}

TEST_F(Simulation, CrystalStatusWaitsAndACancelledWaitIsNotComplete) {
  StartSimulation();
  // With a 0.02 s interval the crystal-status call waits through the UI. When the event hook sets
  // UserAbort, the wait ends in failure with ErrorFlag set.
  Ini().RealTimeInterval = 0.02f;
  EXPECT_TRUE(DemoGetCrystalStatus(kSpec1));
  EXPECT_GT(ui.waitedMs, 0);
  ui.onEvents = [] { tavrin::Run().UserAbort = true; };
  EXPECT_FALSE(DemoGetCrystalStatus(kSpec1));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
}

}  // namespace
}  // namespace tavrin::test
