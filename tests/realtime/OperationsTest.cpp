// The motor, spectrometer, Faraday-cup and beam operations on the simulated instrument.

#include <functional>

#include "RealTimeFixture.h"
#include "realtime/Instrument.h"
#include "shell/NumberText.h"

namespace tavrin::test {
namespace {

using Ops = RealTimeTest;

// Each of the four motor operations is tried with motors 0, 7 and -1. Before every try the cup is
// recorded as out (process flag 1 set to 2) and BeamOn is set. Afterwards, flag 1 reading 1 and a
// false BeamOn at the moment of the message show that the operation put the cup in before telling
// the operator.
TEST_F(Ops, BadMotorNumbersInsertTheFaradayCupBeforeTheMessage) {
  StartSimulation();
  struct Case {
    const char* title;
    // Each call takes the motor number and keeps its own out-parameter, so one loop can drive all
    // four operations, told apart by title.
    std::function<void(short)> call;
  } cases[] = {
      {"RealTimeMoveMotor",
       [](short m) {
         float t = 10;
         EXPECT_FALSE(RealTimeMoveMotor(m, t));
       }},
      {"RealTimeGetMotorPosition",
       [](short m) {
         float p = 0;
         EXPECT_FALSE(RealTimeGetMotorPosition(m, p));
       }},
      {"RealTimeGetMotorStatus",
       [](short m) {
         bool s = false;
         EXPECT_FALSE(RealTimeGetMotorStatus(m, s));
       }},
      {"RealTimeSetMotor", [](short m) { EXPECT_FALSE(RealTimeSetMotor(m, 10)); }},
  };
  for (const Case& c : cases) {
    for (short motor : {short{0}, short{7}, short{-1}}) {
      // This must succeed, or the later reading of flag 1 would say nothing about the cup having
      // been inserted.
      EXPECT_TRUE(RealtimeProcessFlagsSet(1, 2));
      tavrin::Run().BeamOn = true;
      ui.messages.clear();
      // Both captures are cleared on each try, so index 0 always holds this call's message and the
      // beam state recorded with it.
      ui.beamOnAtMessage.clear();
      c.call(motor);
      // ErrorFlag is set as well as the false return; the title and motor number in the failure
      // text tell which case broke.
      EXPECT_TRUE(tavrin::Run().ErrorFlag) << c.title << motor;
      ASSERT_EQ(ui.MessageLines(),
                std::vector<std::string>{std::string(c.title) + ": Bad motor number"})
          << motor;
      EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
      EXPECT_FALSE(ui.beamOnAtMessage[0]) << "the cup must be in before the message";
      EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
    }
  }
  // The message also reaches the error log.
  EXPECT_NE(dir.Read("KALVORAN.ERR").find("Error: Bad motor number, Procedure: RealTimeSetMotor"),
            std::string::npos);
}

// Motor 0 passes the bounds check for any position, even -1e9, with no error. Motor 7 also returns
// true but sets ErrorFlag and shows a message, so a caller must look at ErrorFlag, not the return
// value, to spot an unknown motor.
TEST_F(Ops, MotorZeroIsInBoundsAndAnUnknownMotorIsReported) {
  EXPECT_TRUE(MiscMotorInBounds(0, -1e9f));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(MiscMotorInBounds(7, 0));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"MiscMotorInBounds: Invalid motor number"});
}

// In this fixture Spec2's limits are 20 and 260; both ends and a middle value are accepted and
// sent to the simulated motor.
TEST_F(Ops, LimitsIncludeBothEnds) {
  StartSimulation();
  for (float target : {20.0f, 260.0f, 140.0f}) {
    float t = target;
    EXPECT_TRUE(RealTimeMoveMotor(kSpec2, t));
    EXPECT_FALSE(tavrin::Run().ErrorFlag) << target;
    EXPECT_EQ(Demo().DemoTarget[kSpec2], target);
  }
  EXPECT_TRUE(ui.messages.empty());
  // A hundredth past either end is refused. The numbers in the messages carry a leading blank,
  // which gives the doubled spaces.
  for (float target : {19.99f, 260.01f}) {
    float t = target;
    EXPECT_FALSE(RealTimeMoveMotor(kSpec2, t));
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
  }
  EXPECT_EQ(ui.MessageLines(),
            (std::vector<std::string>{
                "RealTimeMoveMotor: Motor position  19.99 to move to is out of limits for motor "
                "Spec2 (must be between  20 and  260)",
                "RealTimeMoveMotor: Motor position  260.01 to move to is out of limits for motor "
                "Spec2 (must be between  20 and  260)"}));
  // The refused targets never reach the simulation, which still aims at 140 from the last accepted
  // move.
  EXPECT_EQ(Demo().DemoTarget[kSpec2], 140.0f);  // nothing sent

  // A motor whose limit check is off accepts any target.
  RealTime().MotorNoLimitCheck[kSpec2] = true;
  // With the check off, 5000 is accepted although it lies far above Spec2's high limit of 260.
  EXPECT_TRUE(MiscMotorInBounds(kSpec2, 5000));
  // Stopping all motors resets every MotorNoLimitCheck entry, so the same 5000 is refused again
  // afterwards.
  EXPECT_TRUE(RealTimeStopAllMotors());
  for (bool off : RealTime().MotorNoLimitCheck) EXPECT_FALSE(off);
  EXPECT_FALSE(MiscMotorInBounds(kSpec2, 5000));
}

// Even with W's table limits widened to 0 and 8, targets become whole indexes from 1 to 4. Halves
// go to the even neighbour (2.5 to 2, 3.5 to 4), 3.4 goes to 3, 7 comes down to 4 and 0.3 goes up
// to 1.
TEST_F(Ops, WTargetsAreWholeIndexesInRangeAndTheCallerSeesThem) {
  Tables().MotorTable[kW].MotorLowLimit = 0;
  Tables().MotorTable[kW].MotorHighLimit = 8;
  StartSimulation(true);  // W never gets noise
  struct Case {
    float given, sent;
  } cases[] = {{2.5f, 2}, {3.5f, 4}, {7, 4}, {0.3f, 1}, {3.4f, 3}};
  for (const Case& c : cases) {
    float target = c.given;
    EXPECT_TRUE(RealTimeMoveMotor(kW, target));
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    // The target is taken by reference and overwritten with the index sent, so the caller learns
    // what W actually moves to.
    EXPECT_EQ(target, c.sent) << c.given;
    EXPECT_EQ(Demo().DemoTarget[kW], c.sent) << c.given;
  }
  float w = 2.5f;
  // The combined stage move rounds its W argument by the same rule and writes 2 back into w.
  EXPECT_TRUE(RealTimeMoveStageMotors(0, 10, 10, 10, w));
  EXPECT_EQ(w, 2.0f);
}

TEST_F(Ops, WPositionPastTheLimitIsFoldedBackWithItsOffset) {
  StartSimulation();
  // W sits at 4.5 with an offset of 0.25, above the high limit of 4, so one turn of 4 is taken off
  // both. The position reads 0.5 and the offset becomes 0.25 - 4 = -3.75, in the returned value
  // and in the motor table alike.
  Tables().MotorTable[kW].MotorOffset = 0.25f;
  Place(kW, 4.5f);  // the high limit is 4
  float p = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kW, p));
  EXPECT_EQ(p, 0.5f);
  EXPECT_EQ(Position(kW), 0.5f);
  EXPECT_EQ(Tables().MotorTable[kW].MotorOffset, -3.75f);

  Ini().RotationMotorDirectionType = 1;  // turning down: a position below the low limit
  Place(kW, 0.5f);
  // Here 0.5 lies below W's low limit, so the fold goes the other way: the position reads 0.5 + 4
  // = 4.5 and the offset returns from -3.75 to 0.25.
  EXPECT_TRUE(RealTimeGetMotorPosition(kW, p));
  EXPECT_EQ(p, 4.5f);
  EXPECT_EQ(Tables().MotorTable[kW].MotorOffset, 0.25f);

  // The combined read of all stage motors folds W back the same way.
  Ini().RotationMotorDirectionType = 0;
  Place(kX, 300);
  Place(kW, 4.5f);
  // The combined read folds W by the same numbers and leaves X at 300.
  EXPECT_TRUE(RealTimeGetStageMotorPositions());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(Position(kX), 300.0f);
  EXPECT_EQ(Position(kW), 0.5f);
  EXPECT_EQ(Tables().MotorTable[kW].MotorOffset, -3.75f);
}

TEST_F(Ops, VelocityGuardRefusesAMoveOnlyAbove1000) {
  StartSimulation();
  EXPECT_TRUE(RealTimeSetVelocity(kX, 1000));
  ASSERT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Velocity);
  float target = 500;
  EXPECT_TRUE(RealTimeMoveMotor(kX, target));  // exactly 1000 still moves
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  // The accepted move also puts X back into position mode and sends 500 to the simulation, without
  // a beep.
  EXPECT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Position);
  EXPECT_EQ(Demo().DemoTarget[kX], 500.0f);
  EXPECT_EQ(ui.beeps, 0);

  // The previous move is still under way in position mode, and a velocity would then be refused.
  // Placing X where it is and aiming the simulation at that spot settles it first.
  Place(kX, Position(kX));
  Demo().DemoTarget[kX] = Position(kX);
  // Here the guard fires on a negative velocity whose size is 1000.5.
  EXPECT_TRUE(RealTimeSetVelocity(kX, -1000.5f));
  ASSERT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Velocity);
  const float before = Demo().DemoTarget[kX];
  target = 200;
  EXPECT_TRUE(RealTimeMoveMotor(kX, target));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);  // a refusal, not an error
  // Two beeps and a logged warning are the whole response. The target and velocity mode stay as
  // they were, and no message box appears.
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_EQ(Demo().DemoTarget[kX], before);
  EXPECT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Velocity);
  EXPECT_TRUE(Logged(
      "Warning in RealTimeMoveMotor: cannot move motor  3 to a new position because it is still "
      "moving in velocity mode (Velocity=-1000.5)"));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Ops, VelocityIsRefusedWhileAPositionMoveRuns) {
  StartSimulation();
  float target = 300;
  EXPECT_TRUE(RealTimeMoveMotor(kY, target));
  // While the move to 300 runs, the velocity request is refused with two beeps and a warning,
  // leaving position mode and velocity 0. The warning shows Actual 0 because Y has not yet left 0.
  EXPECT_TRUE(RealTimeSetVelocity(kY, 50));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_EQ(Demo().DemoOperatingMode[kY], OperatingMode::Position);
  EXPECT_EQ(Demo().DemoVelocity[kY], 0.0f);
  EXPECT_TRUE(
      Logged("Warning in RealTimeSetVelocity: cannot set velocity for motor  4 because it is still "
             "moving in position mode (Target= 300, Actual= 0)"));

  // Once the motor has arrived, the velocity is taken.
  ReadStatusUntilInPosition(kY);
  // Once status reads show Y in position, the same request is taken; the beep count staying at 2
  // shows no new refusal.
  EXPECT_TRUE(RealTimeSetVelocity(kY, 50));
  EXPECT_EQ(Demo().DemoOperatingMode[kY], OperatingMode::Velocity);
  EXPECT_EQ(Demo().DemoVelocity[kY], 50.0f);
  EXPECT_EQ(ui.beeps, 2);
}

// Watches RealTimeBusy from inside the interface calls.
std::vector<std::pair<std::string, bool>> seen;
// Records the name of each interface call together with the value RealTimeBusy had at that moment.
void See(const char* operation) {
  seen.emplace_back(operation, tavrin::Run().RealTimeBusy);
}
// Copies the demo table and replaces six entries with wrappers that record the call through See
// and then forward to the demo function of the same name. The list seen is emptied first, so each
// watcher starts from a clean record.
InstrumentInterface BusyWatcher() {
  seen.clear();
  InstrumentInterface table = DemoInstrument();
  table.GetOperatingMode = [](short m) {
    See("GetOperatingMode");
    return DemoGetOperatingMode(m);
  };
  table.SetOperatingMode = [](short m, OperatingMode mode) {
    See("SetOperatingMode");
    return DemoSetOperatingMode(m, mode);
  };
  table.GetVelocity = [](short m) {
    See("GetVelocity");
    return DemoGetVelocity(m);
  };
  table.SetVelocity = [](short m, float v) {
    See("SetVelocity");
    return DemoSetVelocity(m, v);
  };
  table.GetTrajectoryComplete = [](short m) {
    See("GetTrajectoryComplete");
    return DemoGetTrajectoryComplete(m);
  };
  table.MoveMotor = [](short m, float t) {
    See("MoveMotor");
    return DemoMoveMotor(m, t);
  };
  return table;
}

TEST_F(Ops, InterfaceCallsOfTheVelocityOperationsRunWithRealTimeBusy) {
  StartSimulation();
  const InstrumentInterface watcher = BusyWatcher();
  // The watcher table is a local, so the replacement is undone with nullptr before the table goes
  // out of scope.
  ReplaceInstrument(&watcher);
  EXPECT_TRUE(RealTimeSetVelocity(kX, 20));
  float target = 10;
  EXPECT_TRUE(RealTimeMoveMotor(kZ, target));
  ReplaceInstrument(nullptr);
  // Setting a velocity on X queries the mode, asks whether the trajectory is complete, then sets
  // the mode and the velocity, all while RealTimeBusy is true. Moving Z queries and sets the mode
  // while busy, but the move command itself runs with the flag clear.
  std::vector<std::pair<std::string, bool>> expected{
      {"GetOperatingMode", true}, {"GetTrajectoryComplete", true}, {"SetOperatingMode", true},
      {"SetVelocity", true},      {"GetOperatingMode", true},      {"SetOperatingMode", true},
      {"MoveMotor", false}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(tavrin::Run().RealTimeBusy);
}

TEST_F(Ops, ReadOnlyPositionsChangeTheTableButNotTheInstrument) {
  StartSimulation();
  Ini().ReadOnlyStagePositions = true;
  // With ReadOnlyStagePositions set, setting X only writes 123 into the motor table; the
  // simulation's target for X stays 0.
  EXPECT_TRUE(RealTimeSetMotor(kX, 123));
  EXPECT_EQ(Position(kX), 123.0f);
  EXPECT_EQ(Demo().DemoTarget[kX], 0.0f);
  EXPECT_TRUE(RealTimeSetMotor(kSpec1, 50));  // spectrometers are not read-only here
  EXPECT_EQ(Demo().DemoTarget[kSpec1], 50.0f);
  // Limits still apply to read-only motors: 1000.5 is above X's high limit of 1000 and is refused
  // with a message.
  EXPECT_FALSE(RealTimeSetMotor(kX, 1000.5f));
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"RealTimeSetMotor: Motor position  1000.5 to set is out of "
                                     "limits for motor X (must be between  0 and  1000)"});
}

TEST_F(Ops, StageMoveLeavesWOutWhenAskedAndLogsThreePairs) {
  StartSimulation();
  tavrin::Run().DebugMode = true;
  float w = 99;  // out of limits, but left out
  // A first argument of 1 leaves W out. The 99 is neither checked nor sent, W's simulated target
  // is 1, and the debug line names only the X, Y and Z pairs.
  EXPECT_TRUE(RealTimeMoveStageMotors(1, 10, 20, 30, w));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(Logged("Moving stage motors from  0 to  10,  0 to  20,  0 to  30"));
  EXPECT_EQ(Demo().DemoTarget[kW], 1.0f);
  // The stage move marks X as not yet in position.
  EXPECT_FALSE(RealTime().MotorStatus[kX]);

  w = 99;
  // With a first argument of 0, the same 99 is checked against W's limits of 1 and 4 and refused.
  EXPECT_FALSE(RealTimeMoveStageMotors(0, 10, 20, 30, w));
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"RealTimeMoveStageMotors: W motor position  99 to move to is "
                                     "out of limits (must be between  1 and  4)"});
  float ok = 3;
  // A valid W of 3 does not save the move when Z's 1000.25 is past its high limit of 100.
  EXPECT_FALSE(RealTimeMoveStageMotors(0, 10, 20, 1000.25f, ok));
  EXPECT_EQ(ui.MessageLines().back(),
            "RealTimeMoveStageMotors: Z motor position  1000.25 to move to is out of limits "
            "(must be between  0 and  100)");
}

TEST_F(Ops, DebugLinesFollowTheNumberRule) {
  StartSimulation();
  tavrin::Run().DebugMode = true;
  float t = 12.5f;
  EXPECT_TRUE(RealTimeMoveMotor(kSpec1, t));
  EXPECT_TRUE(RealTimeSetMotor(kSpec2, 30));
  EXPECT_TRUE(RealTimeStopAllMotors());
  EXPECT_TRUE(RealTimeFreeAllMotors());
  EXPECT_TRUE(RealTimeSetMotorOff(kX));
  EXPECT_TRUE(RealTimeStringClear());
  // Each operation writes its own debug line, with numbers again carrying a leading blank. The two
  // operating-mode lines come from the move of motor 1, which queries and sets its mode.
  for (const char* line :
       {"Moving motor  1 from  0 to  12.5", "Motor  2 position set to  30", "All motors stopped",
        "All motors free", "Setting motor  3 off", "Serial buffers clear",
        "Getting motor  1, operating mode:  0 (position=0, velocity=1)",
        "Setting motor  1, operating mode:  0 (position=0, velocity=1)"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << LogText();
}

// --- Backlash ------------------------------------------------------------------------------

TEST_F(Ops, BacklashRuleInBothDirections) {
  // Spec2: limits 20 and 260, backlash distance 24.
  struct Case {
    // factor is Spec2's backlash factor; from and to are the table position and the requested
    // target; before and after are the MotorBacklashDone flag.
    float factor, from, to;
    bool before, after;
  } cases[] = {
      {10, 200, 150, false, true},     // down by 50
      {10, 150, 200, true, false},     // up
      {10, 200, 190, true, false},     // down, too short
      {10, 200, 176, false, true},     // down by exactly 24
      {-10, 150, 200, false, true},    // up by 50 with a negative factor
      {-10, 200, 150, true, false},    // down with a negative factor
      {10, 200, 200.02f, true, true},  // practically where it is: unchanged
      {10, 200, 200.02f, false, false},
  };
  // With a factor of 10, a move down by at least the backlash distance of 24 sets the flag: 200 to
  // 176 sets it. Any other real move clears it: 200 to 190 clears it. A negative factor swaps the
  // directions, and a move of 0.02 leaves the flag as it was.
  for (const Case& c : cases) {
    Tables().MotorTable[kSpec2].MotorBacklashFactor = c.factor;
    Tables().MotorTable[kSpec2].MotorPosition = c.from;
    RealTime().MotorBacklashDone[kSpec2] = c.before;
    // The check returns true in every case; only the flag differs.
    EXPECT_TRUE(RealTimeCheckBacklash(kSpec2, c.to));
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(RealTime().MotorBacklashDone[kSpec2], c.after)
        << c.factor << ": " << c.from << " -> " << c.to;
  }
}

TEST_F(Ops, BacklashMoveGoesToTheClampedOvershootAndBack) {
  StartSimulation();
  tavrin::Run().DebugMode = true;
  Place(kSpec2, 250);
  Ini().RealTimeInterval = 0.02f;
  Demo().DemoTravelTime[kSpec2] = 0.1f;  // big steps: few reads
  // Backlash overshoots the target and then returns to it. The log shows both legs, and the motor
  // ends in position at 250.
  EXPECT_TRUE(RealTimeBacklash(kSpec2, 250));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(Logged("Performing backlash on motor  2 at  250"));
  EXPECT_TRUE(Logged("Moving motor  2 from  250 to  260"));  // 274 kept at the high limit
  EXPECT_TRUE(Logged("Moving motor  2 from  260 to  250"));
  EXPECT_EQ(Position(kSpec2), 250.0f);
  EXPECT_TRUE(RealTime().MotorStatus[kSpec2]);

  // Nothing for W, nothing when switched off, nothing when already taken up.
  Log().LogBuffer.clear();
  EXPECT_TRUE(RealTimeBacklash(kW, 2));
  Ini().SpecBacklashType = 2;
  EXPECT_TRUE(RealTimeBacklash(kSpec1, 50));
  Ini().SpecBacklashType = 1;
  RealTime().MotorBacklashDone[kSpec1] = true;
  EXPECT_TRUE(RealTimeBacklash(kSpec1, 50));
  // None of the three calls logs a backlash, and none raises an error.
  EXPECT_EQ(LogText().find("Performing backlash"), std::string::npos);
  EXPECT_FALSE(tavrin::Run().ErrorFlag);

  // Motor 9 is refused with a message, not silently skipped.
  EXPECT_FALSE(RealTimeBacklash(9, 50));
  EXPECT_EQ(ui.MessageLines().back(), "RealTimeBacklash: Invalid motor number");
}

TEST_F(Ops, StageJogMovesXYAndZOnlyAndComesBack) {
  StartSimulation();
  tavrin::Run().DebugMode = true;
  Ini().RealTimeInterval = 0.02f;
  for (short m : {kX, kY, kZ, kW}) Demo().DemoTravelTime[m] = 0.1f;  // steps of a fifth
  Place(kX, 500);
  Place(kY, 950);
  Place(kZ, 40);
  Place(kW, 2);
  // The jog moves X, Y and Z out and back one after another: X from 500 to 600, Y only up to 1000,
  // Z from 40 to 50. Each then returns to where it began, and W at 2 is never moved.
  EXPECT_TRUE(RealTimeBacklashSpecStage(2));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  for (const char* line : {"Performing stage jog...", "Moving motor  3 from  500 to  600",
                           "Moving motor  4 from  950 to  1000", "Moving motor  5 from  40 to  50",
                           "Moving motor  3 from  600 to  500",
                           "Moving motor  4 from  1000 to  950", "Moving motor  5 from  50 to  40"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << LogText();
  EXPECT_EQ(LogText().find("Moving motor  6"), std::string::npos);
  EXPECT_EQ(Position(kX), 500.0f);
  EXPECT_EQ(Position(kY), 950.0f);
  EXPECT_EQ(Position(kZ), 40.0f);

  // With one combined stage command the motors go together, W left out.
  Log().LogBuffer.clear();
  // With the combined stage command present, each leg becomes one stage move of all three motors.
  Ini().MoveAllStageMotorsHardwarePresent = true;
  EXPECT_TRUE(RealTimeBacklashSpecStage(2));
  EXPECT_TRUE(Logged("Moving stage motors from  500 to  600,  950 to  1000,  40 to  50"));
  EXPECT_TRUE(Logged("Moving stage motors from  600 to  500,  1000 to  950,  50 to  40"));

  Log().LogBuffer.clear();
  // StageBacklashType 2 turns the jog off, so nothing at all is logged.
  Ini().StageBacklashType = 2;
  EXPECT_TRUE(RealTimeBacklashSpecStage(2));
  EXPECT_TRUE(LogText().empty());
}

// --- Crystals, Rowland circle, detectors -----------------------------------------------------

TEST_F(Ops, CrystalFlipPositions) {
  StartSimulation();
  ScalerEntry& sp1 = Tables().ScalerTable[2];  // spectrometer 1 behind one fixed spectrometer
  sp1.ScalerCrystalFlipFlag = 2;
  sp1.ScalerCrystalFlipPosition = 100;
  // kind is the scaler's flip flag and at is Spec1's table position, measured against a flip
  // position of 100.
  struct Case {
    short kind;
    float at;
    bool allowed;
  } cases[] = {{2, 100.15f, true}, {2, 100.25f, false}, {2, 99.85f, true},  {3, 99.85f, true},
               {3, 99.75f, false}, {3, 120, true},      {4, 100.15f, true}, {4, 100.25f, false},
               {4, 10, true},      {1, 3, true},        {0, 3, true}};
  // Flags 2 and 4 take 100.15 but refuse 100.25. Flag 2 also takes 99.85, and flag 4 takes 10, far
  // below. Flag 3 takes 99.85 and 120 but refuses 99.75, and flags 0 and 1 allow any position. So
  // the margin around 100 lies between 0.15 and 0.25.
  for (const Case& c : cases) {
    sp1.ScalerCrystalFlipFlag = c.kind;
    Tables().MotorTable[kSpec1].MotorPosition = c.at;
    ui.messages.clear();
    EXPECT_EQ(RealTimeChangeCrystal(kSpec1, "PET"), c.allowed) << c.kind << " at " << c.at;
    // ErrorFlag is set exactly when the change is refused.
    EXPECT_EQ(!tavrin::Run().ErrorFlag, c.allowed) << c.kind << " at " << c.at;
    if (!c.allowed) {
      EXPECT_EQ(ui.MessageLines(),
                std::vector<std::string>{
                    "RealTimeChangeCrystal: Spectrometer  1 is not in a valid crystal flip "
                    "position"});
    }
  }
}

TEST_F(Ops, CrystalChangeIsCheckedOrderedAndTakenOverWhenComplete) {
  StartSimulation();
  Ini().RealTimeInterval = 0.01f;
  tavrin::Run().DebugMode = true;
  // TAP is not among Spec1's crystals, a name of blanks only is refused as blank, and motor 3 is
  // refused as an invalid motor.
  EXPECT_FALSE(RealTimeChangeCrystal(kSpec1, "TAP"));
  EXPECT_FALSE(RealTimeChangeCrystal(kSpec1, "  "));
  EXPECT_FALSE(RealTimeChangeCrystal(3, "PET"));
  EXPECT_EQ(ui.MessageLines(),
            (std::vector<std::string>{
                "RealTimeChangeCrystal: Crystal TAP is not a valid crystal for spectrometer  1",
                "RealTimeChangeCrystal: Crystal name on spectrometer  1 is blank",
                "RealTimeChangeCrystal: Invalid motor number"}));

  EXPECT_TRUE(RealTimeChangeCrystal(kSpec1, " pet "));  // case and blanks do not matter
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  // The log, and later the motor table, keep the name as given, with its blanks and lower case.
  EXPECT_TRUE(Logged("Changing crystal on spectrometer  1 to  pet "));
  EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "LIF");  // not until complete
  bool done = false;
  // The status read that reports the change done is what copies the requested crystal into the
  // motor table.
  EXPECT_TRUE(RealTimeGetCrystalStatus(kSpec1, done));
  EXPECT_TRUE(done);
  EXPECT_GT(ui.waitedMs, 0);  // the simulated change takes RealTimeInterval
  EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, " pet ");

  EXPECT_TRUE(
      RealTimeChangeCrystal(kSpec2, "TAP"));  // the crystal already in place is ordered again
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  // The request is stored in RequestedCrystal even though TAP is already in place.
  EXPECT_EQ(RealTime().RequestedCrystal[kSpec2], "TAP");

  std::string crystal;
  EXPECT_TRUE(RealtimeGetCrystalPosition(kSpec2, crystal));
  EXPECT_EQ(crystal, "TAP");
  // Motor 4 is Y, which has no crystal, so the read fails with a message.
  EXPECT_FALSE(RealtimeGetCrystalPosition(4, crystal));
  EXPECT_EQ(ui.MessageLines().back(), "RealTimeGetCrystalPosition: Bad motor number");
}

TEST_F(Ops, RowlandCircleIsBookkeeping) {
  StartSimulation();
  EXPECT_EQ(RealTimeGetRowlandPosition(kSpec1), 160.0f);  // the scaler's default, kept
  EXPECT_EQ(RealTime().RowlandPosition[kSpec1], 160.0f);
  // A Rowland move marks the status as not done until the next status read reports it done; the
  // position then reads 150.
  EXPECT_TRUE(RealTimeMoveRowland(kSpec1, 150));
  EXPECT_FALSE(RealTime().RowlandStatus[kSpec1]);
  bool status = false;
  EXPECT_TRUE(RealTimeGetRowlandStatus(kSpec1, status));
  EXPECT_TRUE(status);
  EXPECT_EQ(RealTimeGetRowlandPosition(kSpec1), 150.0f);
  (void)RealTimeGetRowlandPosition(3);
  EXPECT_EQ(ui.MessageLines().back(), "RealTimeGetRowlandPosition: Bad motor number");
}

TEST_F(Ops, DetectorSettingsWithAnExchangeAtPosition) {
  StartSimulation();
  Ini().DetectorSlitSizePresent = true;
  Ini().DetectorModePresent = true;
  DetectorEntry& d = Tables().DetectorTable[3];  // spectrometer 2
  d.DetectorSlitSizeCount = 2;
  d.DetectorSlitSizeName[1] = "Wide";
  d.DetectorSlitSizeName[2] = "Narrow";
  d.DetectorModeCount = 1;
  d.DetectorModeName[1] = "Integral";
  d.DetectorSlitPositionCount = 1;  // the instrument has no slit positions to set
  d.DetectorSlitPositionName[1] = "Fixed";
  // Exchange flag 2, with position 100.5 and Rowland 170, sends the spectrometer and its Rowland
  // circle there before the detector is set.
  d.DetectorSlitSizeExchangeFlag = 2;
  d.DetectorSlitSizeExchangePosition = 100.5f;
  d.DetectorSlitSizeExchangeRowland = 170;
  Place(kSpec2, 100);
  Demo().DemoTravelTime[kSpec2] = 1;
  tavrin::Run().DebugMode = true;

  // Names match regardless of case and leading blanks: " narrow" picks index 2 and "INTEGRAL"
  // index 1. The empty slit position leaves Fixed, the only one.
  EXPECT_TRUE(RealTimeSetDetector(3, " narrow", "", "INTEGRAL"));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(d.DetectorSlitSizeIndex, 2);
  EXPECT_EQ(d.DetectorModeIndex, 1);
  // Out to the exchange position and back to where it stood.
  EXPECT_TRUE(Logged("Moving motor  2 from  100 to  100.5"));
  EXPECT_TRUE(Logged("Moving Rowland  2 from  160 to  170"));
  EXPECT_TRUE(Logged("Moving motor  2 from  100.5 to  100"));
  EXPECT_TRUE(Logged("Moving Rowland  2 from  170 to  160"));
  // All three settings of the scaler, the one the instrument cannot set included.
  EXPECT_TRUE(Logged("Detector set (SPM): Narrow, Fixed, Integral"));
  // Spec2 ends back at 100.
  EXPECT_EQ(Position(kSpec2), 100.0f);

  // Medium is not a slit size of scaler 3 and Pulse is not one of its modes; scaler 4 is refused
  // as a bad scaler number.
  EXPECT_FALSE(RealTimeSetDetector(3, "Medium", "", "Integral"));
  EXPECT_FALSE(RealTimeSetDetector(3, "Wide", "", "Pulse"));
  EXPECT_FALSE(RealTimeSetDetector(4, "Wide", "", "Integral"));
  EXPECT_EQ(ui.MessageLines(),
            (std::vector<std::string>{"RealTimeSetDetector: Bad slit size on scaler  3, Medium",
                                      "RealTimeSetDetector: Bad detector mode on scaler  3, Pulse",
                                      "RealTimeSetDetector: Bad scaler number"}));
  // The failed calls leave the slit size index at 2.
  EXPECT_EQ(d.DetectorSlitSizeIndex, 2);
  // Scaler 0 gets index 0 and a message.
  EXPECT_EQ(MiscGetSlitSizeIndex(0, "Wide"), 0);
  EXPECT_EQ(ui.MessageLines().back(), "MiscGetSlitSizeIndex: Invalid scaler number");
}

// --- PHA -----------------------------------------------------------------------------------

TEST_F(Ops, PhaRangeQuestionsAndTheBiasDelay) {
  StartSimulation();
  Tables().PHASettingEnabled = true;
  Tables().PHAMaximumVoltage = 10;
  Ini().BiasChangeDelay = 0.05f;

  // A window of 15.5 is refused outright as out of range, with no question asked.
  EXPECT_FALSE(RealTimeSetPHAParameters(2, 1, 15.5f, 100, 1700, 0, 0.000002f));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines().back(), "RealTimeSetPHAParameters: PHA parameter out of range");
  EXPECT_FALSE(RealTimeSetPHAParameters(2, 1, 1, 100, 1700, 1, 0.000002f));  // mode must be -1 or 0
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(RealTimeSetPHAParameters(10, 1, 1, 100, 1700, 0, 0));
  EXPECT_EQ(ui.MessageLines().back(), "RealTimeSetPHAParameters: Scaler number out of range");

  // Baseline + window above the maximum: asked; No stops, Yes ignores for the rest of the run.
  ui.messages.clear();
  // No leaves the call failed with ErrorFlag set, and no bias is recorded for scaler 2.
  ui.answers = {IDNO};
  EXPECT_FALSE(RealTimeSetPHAParameters(2, 6, 5, 100, 1700, 0, 0.000002f));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Warning- PHA baseline of  6 + window of  5 is greater than  10. Do you want to "
            "ignore this invalid PHA condition for this run?");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | MB_YESNO);
  EXPECT_EQ(ui.messages[0].title, "RealtimeSetPHAParameters");
  EXPECT_EQ(RealTime().PHALastBias[2], 0.0f);
  ui.answers = {IDYES};
  // Yes makes the call succeed and stops the question for the rest of the run, so 9 + 9 passes
  // with no second message.
  EXPECT_TRUE(RealTimeSetPHAParameters(2, 6, 5, 100, 1700, 0, 0.000002f));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(RealTimeSetPHAParameters(2, 9, 9, 100, 1700, 0, 0.000002f));
  EXPECT_EQ(ui.messages.size(), 2u);

  // The first bias of a scaler does not wait; a changed one does; the same one does not.
  ui.waitedMs = 0;
  // Scaler 3 has no last bias, so 1700 is set at once. 1650 differs and waits, and a repeated 1650
  // adds no wait; PHALastBias then holds 1650.
  EXPECT_TRUE(RealTimeSetPHAParameters(3, 1, 1, 100, 1700, 0, 0));
  EXPECT_EQ(ui.waitedMs, 0);
  EXPECT_TRUE(RealTimeSetPHAParameters(3, 1, 1, 100, 1650, 0, 0));
  EXPECT_GT(ui.waitedMs, 0);
  const long long waited = ui.waitedMs;
  EXPECT_TRUE(RealTimeSetPHAParameters(3, 1, 1, 100, 1650, 0, 0));
  EXPECT_EQ(ui.waitedMs, waited);
  EXPECT_EQ(RealTime().PHALastBias[3], 1650.0f);

  tavrin::Run().DebugMode = true;
  // The debug line lists the six values after the scaler in call order, the last in exponent form.
  EXPECT_TRUE(RealTimeSetPHAParameters(3, 1.5f, 2, 100, 1650, -1, 0.000002f));
  EXPECT_TRUE(Logged("Setting scaler  3 PHA (BWGBMD):  1.5 2 100 1650 -1 2E-06"));
}

TEST_F(Ops, PhaQuestionOfTheOtherHardwareAndNothingWhenDisabled) {
  StartSimulation();
  Tables().PHASettingEnabled = true;
  Tables().PHAMaximumVoltage = 20;
  Ini().PHAHardwareType = 1;
  // With PHAHardwareType 1, baseline and window are each compared with the maximum. 12 + 12
  // exceeds 20 but neither alone does, so no question is asked.
  EXPECT_TRUE(RealTimeSetPHAParameters(2, 12, 12, 100, 1700, 0, 0));  // each within 20: no question
  EXPECT_TRUE(ui.messages.empty());
  Tables().PHAMaximumVoltage = 10;
  // 12 alone is above 10, so the question is asked; its text says "or" instead of "+".
  EXPECT_TRUE(RealTimeSetPHAParameters(2, 12, 1, 100, 1700, 0, 0));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Warning- PHA baseline of  12 or window of  1 is greater than  10. Do you want to "
            "ignore this invalid PHA condition for this run?");

  Tables().PHASettingEnabled = false;
  // With PHA setting disabled, the call succeeds without any check, even for scaler 99, and asks
  // nothing.
  EXPECT_TRUE(RealTimeSetPHAParameters(99, 99, 99, 99, 99, 9, 9));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.messages.size(), 1u);
}

// --- Faraday cup, beam, filament ------------------------------------------------------------

TEST_F(Ops, FaradayWaitsAndRecordsTheCupInProcessFlagOne) {
  StartSimulation();
  Ini().FaradayWaitInTime = 0.05f;
  Ini().FaradayWaitOutTime = 0.05f;
  tavrin::Run().BeamOn = true;
  // Inserting the cup clears BeamOn, records 1 in process flag 1 and waits. Removing it sets
  // BeamOn and records 2.
  EXPECT_TRUE(RealTimeFaraday(FaradayMode::Insert));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(tavrin::Run().BeamOn);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
  EXPECT_GT(ui.waitedMs, 0);
  EXPECT_TRUE(RealTimeFaraday(FaradayMode::Remove));
  EXPECT_TRUE(tavrin::Run().BeamOn);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 2));

  // A cancelled wait ends the operation as failed, without a message; the cup output was set
  // all the same, and BeamOn and the flag say so.
  ui.onEvents = [] { tavrin::Run().UserAbort = true; };
  // The event handler sets UserAbort while the call waits.
  EXPECT_FALSE(RealTimeFaraday(FaradayMode::Insert));
  ui.onEvents = nullptr;
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(tavrin::Run().BeamOn);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Ops, RemovingTheCupAsksFromTheSafeThresholdOn) {
  Ini().FaradayBeamCurrentSafeThreshold = 500;
  Ini().BeamCurrent = 499.9f;
  // 499.9 is below the threshold of 500, so no question is asked.
  EXPECT_TRUE(RealTimeConfirmFaraday());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(ui.messages.empty());

  Ini().BeamCurrent = 500;
  // At exactly 500 the question appears. OK lets the removal go ahead, and Cancel makes the call
  // fail with ErrorFlag set.
  ui.answers = {IDOK, IDCANCEL};
  EXPECT_TRUE(RealTimeConfirmFaraday());
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_FALSE(RealTimeConfirmFaraday());
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text,
            "Beam current may be greater than  500 nA, are you sure it is OK to remove the "
            "faraday cup?");
  EXPECT_EQ(ui.messages[0].style, MB_QUESTION | 1);  // OK and Cancel
  EXPECT_EQ(ui.messages[0].title, "RealTimeConfirmFaraday");
}

TEST_F(Ops, FilamentStandbyTakesOnlyOnOrOff) {
  StartSimulation();
  EXPECT_TRUE(RealTimeFilamentStandby(FilamentStandbyMode::On));
  EXPECT_TRUE(RealTimeFilamentStandby(FilamentStandbyMode::Off));
  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  // The value 3 is neither On nor Off and is refused with a message.
  EXPECT_FALSE(RealTimeFilamentStandby(static_cast<FilamentStandbyMode>(3)));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{
                "RealTimeFilamentStandby: Bad mode parameter, must be 1 for on or 2 for off"});
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));  // the cup went in first
}

}  // namespace
}  // namespace tavrin::test
