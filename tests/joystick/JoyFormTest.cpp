// The joystick logic on the simulated instrument: deflection, scaling, the outputs to the
// motors, the buttons and the end of joystick motion.

#include <array>
#include <cmath>
#include <ostream>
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
    JoyFormMove(0, x, y, z);
    EXPECT_EQ(x, c.outX) << c.x << " polarity " << c.polarity;
    EXPECT_EQ(y, c.outY) << c.y;
    EXPECT_EQ(z, 0);
  }
  EXPECT_EQ(controls().Readouts["LabelX"], " 0");
  EXPECT_EQ(controls().Readouts["LabelY"], " 30768");
}

TEST_F(JoyFormTest, FirstEventAfterStartOrResetIsTheCentre) {
  int x = 9000, y = -7000, z = 5000;
  JoyFormMove(0, x, y, z);
  EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({0, 0, 0}));
  x = 12000, y = -7000, z = 5000;
  JoyFormMove(0, x, y, z);
  EXPECT_EQ(x, 1000);

  int r = 0;
  JoyFormMove(1, r, r, r);  // Reset: the next event is the new centre, nothing moves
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
    JoyFormMove2(c.velocityMode, c.x, 0, 0, outX, outY, outZ);
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_FLOAT_EQ(outX, c.expected)
        << "mode " << c.velocityMode << " x " << c.x << " speed " << c.speed;
  }
  Tables().MotorTable[kX].MotorJoystickScale = 1.0f;
  Tables().MotorTable[kX].MotorJoystickPower = 1.0f;
  float outX = 0, outY = 0, outZ = 0;
  JoyFormMove2(1, 500, -500, 0, outX, outY, outZ);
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
  EXPECT_EQ(RealTimeGetOperatingMode(kX), 0) << "repeated zeros send nothing";
  EXPECT_FALSE(Joy().JoyMotionStarted);

  Event(2500, 2500);
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kX), 5.0f);
  EXPECT_FLOAT_EQ(RealTimeGetVelocity(kY), -5.0f);
  const float before = Position(kX);
  float after = 0;
  RealTimeGetMotorPosition(kX, after);
  EXPECT_GT(after, before);
  JoyFormGetStatus();
  EXPECT_TRUE(Joy().JoyMotionStarted);

  // Disable: every motor the stick was driving stops, and no event gets through any more.
  JoyFormDisableClick(true);
  EXPECT_EQ(RealTimeGetVelocity(kX), 0.0f);
  EXPECT_EQ(RealTimeGetVelocity(kY), 0.0f);
  JoyFormGetStatus();
  EXPECT_FALSE(Joy().JoyMotionStarted);
  EXPECT_FALSE(Joystick().Enabled());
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
