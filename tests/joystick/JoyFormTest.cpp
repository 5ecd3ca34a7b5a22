// The joystick logic on the simulated instrument: deflection, scaling, the outputs to the
// motors, the buttons and the end of joystick motion.

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "joystick/JoyForm.h"
#include "joystick/JoystickDevice.h"
#include "joystick/JoystickPort.h"
#include "realtime/RealTimeFixture.h"

using namespace tavrin;

namespace {

// A relative move seen on the simulated instrument: the motor's new target less its position.
struct Increment {
  short motor;
  float value;
  bool operator==(const Increment& o) const {
    return motor == o.motor && std::fabs(value - o.value) < 1e-5f;
  }
};
std::ostream& operator<<(std::ostream& out, const Increment& i) {
  return out << "{" << i.motor << ", " << i.value << "}";
}

class JoyFormTest : public test::RealTimeTest {
 protected:
  void SetUp() override {
    RealTimeTest::SetUp();
    StartSimulation();
    for (short m : {kX, kY, kZ}) {
      Tables().MotorTable[m].MotorJoystickScale = 1.0f;
      Tables().MotorTable[m].MotorJoystickPower = 1.0f;
      Tables().MotorTable[m].MotorVelocity = 100.0;
    }
    SetMotor(kX, "X", -25000, 25000, 10);
    Place(kX, 0);
    controls().Mode = {JoyModeKind::XYStage, 0};
  }
  static JoystickControlsStandIn& controls() { return JoystickControlsDefault(); }
  // One Move event of the stick (the first of which takes the centre at 0), with every motor
  // at rest on its target before; returns the relative moves it commanded.
  static std::vector<Increment> Event(int x, int y = 0, int z = 0) {
    if (!Joy().JoyOffsetsSet) JoyFormJoystickMove(0, 0, 0);
    std::array<float, 7> before{};
    for (short m = 1; m <= kW; ++m) before[m] = Demo().DemoTarget[m];
    JoyFormJoystickMove(x, y, z);
    std::vector<Increment> sent;
    for (short m = 1; m <= kW; ++m) {
      if (Demo().DemoTarget[m] != before[m])
        sent.push_back({m, Demo().DemoTarget[m] - Position(m)});
      Place(m, Position(m));
    }
    return sent;
  }
};

TEST_F(JoyFormTest, DeflectionIsCentredReversedDeadBandedAndShifted) {
  struct Case {
    int x, y;
    bool polarity;
    int outX, outY;
  } cases[] = {{1999, 0, false, 0, 0},    {2000, 0, false, 0, 0},      {2500, 0, false, 500, 0},
               {2500, 0, true, -500, 0},  {-2500, 0, false, -500, 0},  {-2500, 0, true, 500, 0},
               {0, 2500, false, 0, -500}, {0, -32768, false, 0, 30768}};
  for (const Case& c : cases) {
    Ini().JoyStickXPolarity = c.polarity;
    int x = 1000 + c.x, y = -300 + c.y, z = 7;
    JoyFormInitOffsets(1000, -300, 7);
    Joy().JoyOffsetsSet = true;
    EXPECT_TRUE(JoyFormMove(0, x, y, z));
    EXPECT_EQ(x, c.outX) << c.x << " polarity " << c.polarity;
    EXPECT_EQ(y, c.outY) << c.y;
    EXPECT_EQ(z, 0);
  }
  EXPECT_EQ(controls().Readouts["LabelX"], " 0");
  EXPECT_EQ(controls().Readouts["LabelY"], " 30768");
}

TEST_F(JoyFormTest, FirstEventAfterStartOrResetIsTheCentre) {
  int x = 9000, y = -7000, z = 5000;
  EXPECT_TRUE(JoyFormMove(0, x, y, z));
  EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({0, 0, 0}));
  x = 12000, y = -7000, z = 5000;
  EXPECT_TRUE(JoyFormMove(0, x, y, z));
  EXPECT_EQ(x, 1000);

  int r = 0;
  EXPECT_TRUE(JoyFormMove(1, r, r, r));  // Reset: the next event is the new centre, nothing moves
  const float target = Demo().DemoTarget[kX];
  JoyFormJoystickMove(12000, -7000, 5000);
  EXPECT_EQ(Demo().DemoTarget[kX], target);
  EXPECT_FALSE(Joy().JoyMotionStarted);
}

TEST_F(JoyFormTest, ScalingGivesIncrementsAndClampedVelocities) {
  struct Case {
    short velocityMode;
    int x;
    float scale, power;
    short speed;
    double velocityLimit;
    float expected;
  } cases[] = {
      {0, 500, 1, 1, 0, 100, 0.025f},
      {0, 500, 1, 1, 1, 100, 0.0025f},
      {0, 500, 1, 1, 2, 100, 0.00025f},
      {0, -500, 1, 1, 0, 100, -0.025f},
      {0, 500, 1, 2, 0, 100, 12.5f},
      {0, 25, 1, 1, 1, 100, 0.0001f},  // 2.5 rounds to 2
      {0, 35, 1, 1, 1, 100, 0.0002f},  // 3.5 rounds to 4
      {1, 500, 2, 1, 0, 100, 10.0f},
      {1, 500, 2, 1, 0, 4, 4.0f},
      {1, -500, 2, 1, 0, 4, -4.0f},
      {1, 0, 2, 1, 0, 4, 0.0f},
      {1, 2000000000, 9, 3, 0, 1e12, 21474836.47f},  // held at the 32-bit end
  };
  for (const Case& c : cases) {
    MotorEntry& x = Tables().MotorTable[kX];
    x.MotorJoystickScale = c.scale;
    x.MotorJoystickPower = c.power;
    x.MotorVelocity = c.velocityLimit;
    controls().Speed = c.speed;
    float outX = 0, outY = 0, outZ = 0;
    EXPECT_TRUE(JoyFormMove2(c.velocityMode, c.x, 0, 0, outX, outY, outZ));
    EXPECT_FLOAT_EQ(outX, c.expected)
        << "mode " << c.velocityMode << " x " << c.x << " speed " << c.speed;
  }
  Tables().MotorTable[kX].MotorJoystickScale = 1.0f;
  Tables().MotorTable[kX].MotorJoystickPower = 1.0f;
  float outX = 0, outY = 0, outZ = 0;
  EXPECT_TRUE(JoyFormMove2(1, 500, -500, 0, outX, outY, outZ));
  EXPECT_EQ(controls().Readouts["LabelXPos"], " 5");
  EXPECT_EQ(controls().Readouts["LabelYPos"], "-5");
}

TEST_F(JoyFormTest, PositionModeMovesTheStageAndThrottlesOnTheLag) {
  // X +500, Y reversed: +500.
  EXPECT_EQ(Event(2500, -2500), (std::vector<Increment>{{kX, 0.025f}, {kY, 0.0005f}}));
  EXPECT_TRUE(Joy().JoyMotionStarted);

  // X lags its target by more than its buffer (1000): that event is dropped for X only.
  struct Case {
    float lag;
    bool moved;
  } cases[] = {{1001, false}, {1000, true}, {-1001, false}};
  for (const Case& c : cases) {
    Demo().DemoTarget[kX] = Position(kX) + c.lag;
    EXPECT_EQ(Event(2500).size(), c.moved ? 1u : 0u) << c.lag;
  }
}

TEST_F(JoyFormTest, TheWMotorTurnsOneWayOnly) {
  controls().Mode = {JoyModeKind::Stage, 4};
  Place(kW, 3);  // a whole index step either way (increments of 1.4 index positions)
  struct Case {
    short direction;
    int x;
    bool moved;
  } cases[] = {{0, 30000, true}, {0, -30000, false}, {1, 30000, false}, {1, -30000, true}};
  for (const Case& c : cases) {
    Ini().RotationMotorDirectionType = c.direction;
    const std::vector<Increment> sent = Event(c.x);
    EXPECT_EQ(sent.size(), c.moved ? 1u : 0u) << c.direction << " " << c.x;
    if (c.moved) {
      EXPECT_EQ(sent[0].motor, kW);
    }
    Place(kW, 3);
  }
}

TEST_F(JoyFormTest, SpectrometerModeMovesItsMotorWithTheXStageData) {
  controls().Mode = {JoyModeKind::Spectrometer, 2};
  EXPECT_EQ(Event(2500, 9000), (std::vector<Increment>{{kSpec2, 0.025f}}));
}

TEST_F(JoyFormTest, ButtonOneHeldDrivesZWithTheXAxisOnlyWithThreeStageMotors) {
  for (short stageMotors : {short(2), short(3)}) {
    Ini().NumberOfStageMotors = stageMotors;
    JoyFormJoystickButtonDown(1);
    const short driven = stageMotors == 2 ? kX : kZ;
    EXPECT_EQ(Event(2500), (std::vector<Increment>{{driven, 0.025f}})) << stageMotors;
    JoyFormJoystickButtonUp(1);
    EXPECT_FALSE(Joy().JoyZMode);
  }
}

TEST_F(JoyFormTest, ButtonFourStepsTheSpeedWhateverTheMouseChose) {
  std::vector<short> speeds;
  for (int press = 0; press < 4; ++press) {
    controls().Speed = 2;  // the operator's own choice plays no part
    JoyFormJoystickButtonDown(4);
    speeds.push_back(controls().Speed);
  }
  EXPECT_EQ(speeds, (std::vector<short>{1, 2, 0, 1}));
}

TEST_F(JoyFormTest, ButtonThreeTogglesTheCupWithoutAsking) {
  tavrin::Run().BeamOn = true;
  JoyFormJoystickButtonDown(3);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));
  EXPECT_FALSE(tavrin::Run().BeamOn);
  JoyFormJoystickButtonDown(3);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 2));
  EXPECT_TRUE(tavrin::Run().BeamOn);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(JoyFormTest, VelocityModeSendsChangesOnlyAndStopsWhenTheStickGoes) {
  Ini().JoyStickType = 1;
  Event(0);
  Event(0);
  EXPECT_EQ(RealTimeGetOperatingMode(kX), OperatingMode::Position) << "repeated zeros send nothing";
  EXPECT_FALSE(Joy().JoyMotionStarted);

  Place(kY, 500);  // clear of its limits (0..1000)
  Event(2500, 2500);
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kX), 5.0f);
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kY), -5.0f);
  const float before = Position(kX);
  float after = 0;
  EXPECT_TRUE(RealTimeGetMotorPosition(kX, after));
  EXPECT_GT(after, before);
  EXPECT_TRUE(JoyFormGetStatus());
  EXPECT_TRUE(Joy().JoyMotionStarted);

  // Disable: every motor the stick was driving stops, and no event gets through any more.
  JoyFormDisableClick(true);
  EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f);
  EXPECT_EQ(RealTimeGetVelocity(kY), 0.0f);
  EXPECT_TRUE(JoyFormGetStatus());
  EXPECT_FALSE(Joy().JoyMotionStarted);
  EXPECT_FALSE(Joystick().Enabled());
}

// No park may start while the stick drives motors: the window is told so, naming them, from
// the first deflection until the stick is let go and the position timer has seen them stand.
// The scripting interface refuses by the same answer.
TEST_F(JoyFormTest, TheWindowIsToldWhileTheStickDrivesMotors) {
  const std::string letGo = ". Let the stick go; parking is possible once they stand.";
  struct Case {
    short type;  // 0 increments, 1 velocities
    JoyMode mode;
    std::string driving;
  } cases[] = {
      {0, {JoyModeKind::XYStage, 0}, "The joystick is driving X, Y, Z" + letGo},
      {1, {JoyModeKind::XYStage, 0}, "The joystick is driving X, Y, Z" + letGo},
      {0, {JoyModeKind::Spectrometer, 2}, "The joystick is driving Spec2" + letGo},
      {1, {JoyModeKind::Stage, 3}, "The joystick is driving Z" + letGo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driving + " type " + std::to_string(c.type));
    Ini().JoyStickType = c.type;
    controls().Mode = c.mode;
    // Clear of every limit either way.
    Place(kX, 500);
    Place(kY, 500);
    Place(kZ, 50);
    Place(kSpec2, 100);
    Event(0);
    EXPECT_TRUE(JoyFormGetStatus());
    EXPECT_EQ(controls().StickDriving, "");
    EXPECT_FALSE(JoyFormStickDriving());

    Event(2500, 2500);
    EXPECT_EQ(controls().StickDriving, c.driving);
    EXPECT_TRUE(JoyFormStickDriving());
    EXPECT_TRUE(JoyFormGetStatus());  // held deflected, also while its motors stand
    EXPECT_EQ(controls().StickDriving, c.driving);

    // Let go: what the stick sent is under way until the timer sees every motor stand.
    Event(2500, 2500);
    Event(0);
    EXPECT_EQ(controls().StickDriving, c.driving);
    EXPECT_TRUE(JoyFormGetStatus());
    EXPECT_EQ(controls().StickDriving, "");
    EXPECT_FALSE(JoyFormStickDriving());
  }
  // Disabled while deflected: the stick no longer drives once its motors stand.
  Ini().JoyStickType = 1;
  controls().Mode = {JoyModeKind::XYStage, 0};
  Event(2500);
  EXPECT_NE(controls().StickDriving, "");
  JoyFormDisableClick(true);
  EXPECT_TRUE(JoyFormGetStatus());
  EXPECT_EQ(controls().StickDriving, "");
}

// The stick sends its deflection at every poll (18 a second). At rest it must read nothing,
// or the debug log grows by a line per motor and poll.
TEST_F(JoyFormTest, AStickAtRestReadsNothing) {
  for (short type : {short(0), short(1)}) {
    Ini().JoyStickType = type;
    Event(0);
    tavrin::Run().DebugMode = true;
    Log().LogBuffer.clear();
    for (int poll = 0; poll < 3; ++poll) Event(0, 0, 0);
    EXPECT_EQ(LogText(), "") << "joystick type " << type;
    tavrin::Run().DebugMode = false;
  }
}

// In velocity mode the stick asks for its velocity at every poll. While a position move (a
// stage-map click) runs, the refusal is said once per move, not at every poll; a new move or
// a velocity taken in between makes it worth saying again.
TEST_F(JoyFormTest, AVelocityRefusedDuringAPositionMoveIsSaidOnce) {
  Ini().JoyStickType = 1;
  Event(0);
  const auto warnings = [this] {
    const std::string line = "Warning in RealTimeSetVelocity: cannot set velocity for motor  3 ";
    int n = 0;
    for (std::size_t at = LogText().find(line); at != std::string::npos;
         at = LogText().find(line, at + 1))
      ++n;
    return n;
  };
  const auto polls = [](int x) {
    for (int poll = 0; poll < 4; ++poll) JoyFormJoystickMove(x + poll, 0, 0);
    JoyFormJoystickMove(0, 0, 0);  // let go: the stop is refused too
  };
  struct Step {
    const char* what;
    float moveTo;      // a position move started first (NaN: none)
    bool arriveFirst;  // the motor reaches its target before the stick moves
    int warnings;      // warnings logged so far
  } steps[] = {
      {"first move", 300, false, 1},
      {"same move, stick again", NAN, false, 1},
      {"another target", 400, false, 2},
      {"velocity taken, then the same target again", 400, true, 3},
  };
  for (const Step& step : steps) {
    if (step.arriveFirst) {
      ReadStatusUntilInPosition(kX);
      JoyFormJoystickMove(2500, 0, 0);
      ASSERT_NE(RealTimeGetVelocity(kX), 0.0f) << step.what;
      JoyFormJoystickMove(0, 0, 0);
      Place(kX, 0);  // away from the target again
    }
    if (!std::isnan(step.moveTo)) {
      float target = step.moveTo;
      ASSERT_TRUE(RealTimeMoveMotor(kX, target)) << step.what;
    }
    polls(2500);
    EXPECT_EQ(warnings(), step.warnings) << step.what;
    EXPECT_EQ(ui.beeps, 2 * step.warnings) << step.what;
  }
}

// With the stick centred after the motors it drives have changed, nothing runs on: neither the
// next stick event nor the next position-timer tick may leave a velocity behind.
TEST_F(JoyFormTest, VelocityModeStopsWhatTheStickDroveWhenTheDrivenMotorsChange) {
  enum class Change { Mode, Button1Down, Button1Up };
  enum class Then { CentredStick, TimerTick };
  struct Case {
    const char* name;
    JoyMode from;
    bool button1Held;  // while the stick is deflected
    Change change;
    JoyMode to;
    Then then;
  } cases[] = {
      {"X and Y to Spectrometer 1, stick",
       {JoyModeKind::XYStage, 0},
       false,
       Change::Mode,
       {JoyModeKind::Spectrometer, 1},
       Then::CentredStick},
      {"X and Y to Spectrometer 1, tick",
       {JoyModeKind::XYStage, 0},
       false,
       Change::Mode,
       {JoyModeKind::Spectrometer, 1},
       Then::TimerTick},
      {"Spectrometer 2 to Z only",
       {JoyModeKind::Spectrometer, 2},
       false,
       Change::Mode,
       {JoyModeKind::Stage, 3},
       Then::CentredStick},
      {"button 1 pressed",
       {JoyModeKind::XYStage, 0},
       false,
       Change::Button1Down,
       {},
       Then::CentredStick},
      {"button 1 pressed, tick",
       {JoyModeKind::XYStage, 0},
       false,
       Change::Button1Down,
       {},
       Then::TimerTick},
      {"button 1 released",
       {JoyModeKind::XYStage, 0},
       true,
       Change::Button1Up,
       {},
       Then::CentredStick},
  };
  for (const Case& c : cases) {
    SetUp();  // each case from a fresh start
    Ini().JoyStickType = 1;
    controls().Mode = c.from;
    if (c.button1Held) JoyFormJoystickButtonDown(1);
    Event(2500, -2500, 2500);
    float running = 0;
    for (short m = 1; m <= kW; ++m) running += std::fabs(RealTimeGetVelocity(m));
    ASSERT_GT(running, 0.0f) << c.name;

    switch (c.change) {
      case Change::Mode:
        controls().Mode = c.to;
        break;
      case Change::Button1Down:
        JoyFormJoystickButtonDown(1);
        break;
      case Change::Button1Up:
        JoyFormJoystickButtonUp(1);
        break;
    }
    if (c.then == Then::CentredStick)
      Event(0);
    else
      EXPECT_TRUE(JoyFormGetStatus()) << c.name;
    for (short m = 1; m <= kW; ++m)
      EXPECT_EQ(RealTimeGetVelocity(m), 0.0f) << c.name << ": motor " << m;
    EXPECT_TRUE(ui.messages.empty()) << c.name;
  }
}

// Any mix of deflections, mode changes and buttons: once the stick is centred, nothing runs.
TEST_F(JoyFormTest, AfterAnySequenceACentredStickLeavesNothingRunning) {
  const JoyMode modes[] = {{JoyModeKind::XYStage, 0},      {JoyModeKind::Stage, 1},
                           {JoyModeKind::Stage, 2},        {JoyModeKind::Stage, 3},
                           {JoyModeKind::Spectrometer, 1}, {JoyModeKind::Spectrometer, 2}};
  const int deflections[] = {-16000, 0, 16000};
  std::mt19937 random(20261213u);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int sequence = 0; sequence < 200; ++sequence) {
    SetUp();
    Ini().JoyStickType = 1;
    for (short m = kSpec1; m <= kZ; ++m) {
      const MotorEntry& e = Tables().MotorTable[m];
      Place(m, (e.MotorLowLimit + e.MotorHighLimit) / 2);
    }
    JoyFormJoystickMove(0, 0, 0);
    std::string actions;
    for (int step = 0; step < 12; ++step) {
      switch (pick(5)) {
        case 0:
        case 1:
          JoyFormJoystickMove(deflections[pick(3)], deflections[pick(3)], deflections[pick(3)]);
          actions += "move ";
          break;
        case 2:
          controls().Mode = modes[pick(6)];
          actions += ModeCaption(controls().Mode) + " ";
          break;
        case 3:
          if (pick(2) == 0) {
            JoyFormJoystickButtonDown(1);
            actions += "down ";
          } else {
            JoyFormJoystickButtonUp(1);
            actions += "up ";
          }
          break;
        case 4:
          (void)JoyFormGetStatus();  // the checks after each action tell
          actions += "tick ";
          break;
      }
    }
    JoyFormJoystickMove(0, 0, 0);
    for (short m = 1; m <= kW; ++m)
      ASSERT_EQ(RealTimeGetVelocity(m), 0.0f) << "motor " << m << " after " << actions;
  }
}

// A stop that the instrument refused is sent again; a motor that refuses does not keep the
// stick's other motors running.
short failingMotor = 0;
InstrumentInterface FailingVelocity() {
  failingMotor = 0;
  InstrumentInterface table = DemoInstrument();
  table.SetVelocity = [](short motor, float velocity) {
    if (motor == failingMotor) {
      tavrin::Run().ErrorFlag = true;
      return false;
    }
    return DemoSetVelocity(motor, velocity);
  };
  return table;
}

TEST_F(JoyFormTest, AFailedVelocityStopIsRetriedAndDoesNotHoldUpTheOthers) {
  const InstrumentInterface instrument = FailingVelocity();
  ReplaceInstrument(&instrument);
  struct Restore {
    ~Restore() { ReplaceInstrument(nullptr); }
  } restore;
  Ini().JoyStickType = 1;
  Event(2500, -2500, 2500);
  ASSERT_NE(RealTimeGetVelocity(kX), 0.0f);
  ASSERT_NE(RealTimeGetVelocity(kY), 0.0f);

  failingMotor = kX;
  Event(0);
  EXPECT_EQ(RealTimeGetVelocity(kY), 0.0f) << "X refused, Y must still stop";
  EXPECT_EQ(RealTimeGetVelocity(kZ), 0.0f);

  failingMotor = 0;
  Event(0);
  EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f) << "the refused stop is sent again";
}

// Position mode: each increment is cut so that the target (the position when the move starts
// plus the increment) stays inside the limits; one that would be cut to nothing is dropped.
TEST_F(JoyFormTest, PositionModeIncrementsStopAtTheLimits) {
  constexpr float kNone = -1e30f;  // nothing commanded
  struct Case {
    const char* name;
    JoyMode mode;
    short motor;
    float position;
    float lag;  // target ahead of the position before the event (a move under way)
    int x;      // raw deflection: 12000 gives +5000 (X scale 1, power 2, range 50000), 2100 +0.5
    bool noLimitChecking;
    float target;
  } cases[] = {
      {"inside", {JoyModeKind::XYStage, 0}, kX, 0, 0, 12000, false, 5000},
      {"cut at the high limit", {JoyModeKind::XYStage, 0}, kX, 22000, 0, 12000, false, 25000},
      {"cut at the low limit", {JoyModeKind::XYStage, 0}, kX, -22000, 0, -12000, false, -25000},
      {"at the high limit", {JoyModeKind::XYStage, 0}, kX, 25000, 0, 12000, false, kNone},
      {"away from the high limit", {JoyModeKind::XYStage, 0}, kX, 25000, 0, -12000, false, 20000},
      {"past the limit, pushed further",
       {JoyModeKind::XYStage, 0},
       kX,
       26000,
       0,
       12000,
       false,
       kNone},
      {"past the limit, back inside",
       {JoyModeKind::XYStage, 0},
       kX,
       25003,
       0,
       -12000,
       false,
       20003},
      {"past the limit, too little to get back",
       {JoyModeKind::XYStage, 0},
       kX,
       25003,
       0,
       -2100,
       false,
       kNone},
      // The demo motor creeps 400 a read; the move machinery reads once more before it adds.
      {"still moving towards the limit",
       {JoyModeKind::XYStage, 0},
       kX,
       20000,
       800,
       12000,
       false,
       25000},
      {"limits not checked", {JoyModeKind::XYStage, 0}, kX, 22000, 0, 12000, true, 27000},
      {"spectrometer", {JoyModeKind::Spectrometer, 1}, kSpec1, 120, 0, 12000, false, 125},
      {"Z only", {JoyModeKind::Stage, 3}, kZ, 90, 0, 12000, false, 100},
  };
  for (const Case& c : cases) {
    Tables().MotorTable[kX].MotorJoystickPower = 2.0f;
    controls().Mode = c.mode;
    Ini().NoMotorPositionLimitsChecking = c.noLimitChecking;
    if (!Joy().JoyOffsetsSet) JoyFormJoystickMove(0, 0, 0);
    Place(c.motor, c.position);
    Demo().DemoTarget[c.motor] = c.position + c.lag;
    const float before = Demo().DemoTarget[c.motor];
    JoyFormJoystickMove(c.x, 0, 0);
    if (c.target == kNone)
      EXPECT_EQ(Demo().DemoTarget[c.motor], before) << c.name;
    else
      EXPECT_EQ(Demo().DemoTarget[c.motor], c.target) << c.name;
    EXPECT_FALSE(tavrin::Run().ErrorFlag) << c.name;
    Place(c.motor, c.position);
  }
  EXPECT_TRUE(ui.messages.empty());
}

// The stick held hard towards a limit while the motor moves (as the keyboard stick does): the
// motor arrives at the limit and is never sent past it, in either joystick type.
TEST_F(JoyFormTest, AStickHeldTowardsALimitEndsThere) {
  for (short type : {short(0), short(1)}) {
    SetUp();  // each type from a fresh start
    Ini().JoyStickType = type;
    Tables().MotorTable[kX].MotorJoystickPower = 2.0f;  // 9800 an event at full deflection
    Place(kX, type == 0 ? 20003.0f : 24903.0f);         // velocity 100 creeps 0.5 a read
    JoyFormJoystickMove(0, 0, 0);
    float highestTarget = Demo().DemoTarget[kX];
    for (int event = 0; event < 400; ++event) {
      JoyFormJoystickMove(16000, 0, 0);
      highestTarget = std::max(highestTarget, Demo().DemoTarget[kX]);
      float position = 0;
      EXPECT_TRUE(RealTimeGetMotorPosition(kX, position));  // the position timer's read
      EXPECT_TRUE(JoyFormGetStatus()) << "type " << type;
    }
    EXPECT_LE(highestTarget, 25000.0f) << "type " << type;
    EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f) << "type " << type;
    EXPECT_GE(Position(kX), type == 0 ? 25000.0f : 24999.0f) << "type " << type;
    EXPECT_LE(Position(kX), type == 0 ? 25000.0f : 25001.0f) << "type " << type;
    EXPECT_TRUE(ui.messages.empty()) << "type " << type;
  }
}

// Velocity mode: a motor at or past a limit is not driven further that way (by the stick, and by
// the position timer once the motor gets there); driving away still works.
TEST_F(JoyFormTest, VelocityModeStopsAtTheLimits) {
  struct Case {
    const char* name;
    JoyMode mode;
    short motor;
    float position;
    int x;  // 2500 gives +5
    bool noLimitChecking;
    float velocity;
  } cases[] = {
      {"inside", {JoyModeKind::XYStage, 0}, kX, 24999, 2500, false, 5},
      {"at the high limit", {JoyModeKind::XYStage, 0}, kX, 25000, 2500, false, 0},
      {"past the high limit", {JoyModeKind::XYStage, 0}, kX, 25010, 2500, false, 0},
      {"away from the high limit", {JoyModeKind::XYStage, 0}, kX, 25000, -2500, false, -5},
      {"at the low limit", {JoyModeKind::XYStage, 0}, kX, -25000, -2500, false, 0},
      {"limits not checked", {JoyModeKind::XYStage, 0}, kX, 25000, 2500, true, 5},
      {"spectrometer", {JoyModeKind::Spectrometer, 1}, kSpec1, 125, 2500, false, 0},
  };
  Ini().JoyStickType = 1;
  for (const Case& c : cases) {
    controls().Mode = c.mode;
    Ini().NoMotorPositionLimitsChecking = c.noLimitChecking;
    Place(c.motor, c.position);
    Event(c.x);
    EXPECT_EQ(RealTimeGetVelocity(c.motor), c.velocity) << c.name;
    Event(0);
  }
  Ini().NoMotorPositionLimitsChecking = false;
  controls().Mode = {JoyModeKind::XYStage, 0};

  // Running into the limit: the timer's status call stops the motor when it gets there, and the
  // stick still held that way sends nothing more.
  Place(kX, 24990);
  Event(2500);
  ASSERT_EQ(RealTimeGetVelocity(kX), 5.0f);
  Place(kX, 25000.5f);
  EXPECT_TRUE(JoyFormGetStatus());
  EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f);
  Event(2500);
  EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f);
  Event(-2500);
  EXPECT_EQ(RealTimeGetVelocity(kX), -5.0f);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(JoyFormTest, ModeControlsFollowTheMotorCounts) {
  struct Case {
    short specs, stage;
    bool standbyPresent;
    JoyMode selected;
    std::vector<std::string> enabled, disabled;
  } cases[] = {
      {2,
       4,
       true,
       {JoyModeKind::XYStage, 0},
       {"X and Y Stage", "Z Stage Only", "Spectrometer 2", "CommandStandby", "CommandMove"},
       {"W Stage Only", "Spectrometer 3"}},
      {3,
       1,
       true,
       {JoyModeKind::Spectrometer, 1},
       {"X Stage Only", "Spectrometer 3", "CommandReset", "CommandParkStage"},
       {"X and Y Stage", "Y Stage Only"}},
      {0,
       0,
       true,
       {},
       {},
       {"X Stage Only", "Spectrometer 1", "CommandStandby", "CommandReset", "CommandMove",
        "CommandParkSpectrometers", "CommandParkStage"}},
      {1, 2, false, {JoyModeKind::XYStage, 0}, {"CommandParkStage"}, {"CommandStandby"}},
  };
  for (const Case& c : cases) {
    JoystickControlsReset();
    controls().Speed = 2;
    controls().DisableChecked = true;
    Ini().NumberOfTunableSpecs = c.specs;
    Ini().NumberOfStageMotors = c.stage;
    Ini().FilamentStandbyPresent = c.standbyPresent;
    JoyFormUpdate();
    EXPECT_EQ(controls().Mode, c.selected) << c.specs << "/" << c.stage;
    EXPECT_EQ(controls().Speed, 0);
    EXPECT_FALSE(controls().DisableChecked);
    for (const auto& name : c.enabled) EXPECT_TRUE(controls().Enabled[name]) << name;
    for (const auto& name : c.disabled) EXPECT_FALSE(controls().Enabled[name]) << name;
  }
}

TEST_F(JoyFormTest, WithoutAConfiguredJoystickStartUpStops) {
  Ini().JoyStickPresent = false;
  JoyFormInitJoyStick();
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(), std::vector<std::string>{"JoyFormInitJoyStick: Joystick is not "
                                                        "defined in KALVORAN.INI"});
  EXPECT_FALSE(Joystick().Enabled());
}

}  // namespace
