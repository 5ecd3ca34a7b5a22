// The TANGO interface against the simulated TANGO motor server, in simulated time: moves and
// their timing, a stop's braking, faults in mid-move (switch, ALARM, a device that stops
// answering, the server killed) each ending with the cup in and one message, a server that comes
// back, velocity mode and its time-out, redefining a position, and how the interface is chosen.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/Demo.h"
#include "realtime/Instrument.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TangoSimulation.h"
#include "support/TempProgramDir.h"
#include "tango/Tango.h"

namespace tavrin::test {
namespace {

// Notes, for every message, whether the server's cup was in when it appeared (false when the
// server could not be asked).
class CupWatchingUi : public ScriptedUi {
 public:
  TangoSimulation* sim = nullptr;
  std::vector<bool> cupInAtMessage;
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    bool in = false;
    try {
      in = sim && sim->CupIn();
    } catch (const std::exception&) {
    }
    cupInAtMessage.push_back(in);
    return ScriptedUi::MsgBox(text, style, title);
  }
};

class TangoTest : public ::testing::Test {
 protected:
  static constexpr short kX = 6, kY = 7, kZ = 8;

  void SetUp() override {
    ResetProgramState();
    ui.sim = &sim;
    SetMiscClock([this] { return nowMs; });
    Paths().ProgramPath = dir.Path().string() + "/";
    Paths().ErrorLogFile = dir.File("KALVORAN.ERR");
    Paths().ProcessFlagsFile = dir.File("PROCESS.DAT");
    IniSettings& ini = Ini();
    ini.NumberOfFixedSpecs = 0;
    ini.NumberOfTunableSpecs = 5;
    ini.NumberOfStageMotors = 3;
    ini.XMotor = kX;
    ini.YMotor = kY;
    ini.ZMotor = kZ;
    ini.FaradayCupPresent = true;
    ini.FaradayWaitInTime = 0;
    ini.FaradayWaitOutTime = 0;
    ini.CounterTimerbeamChannel = 0;
    ini.RealTimeInterval = 0.1;
    for (short m = 1; m <= 5; ++m) SetMotor(m, 17000, 83000, 5, 50000, 100000);
    // X: 5000 units/s, 20000 units/s², following-error limit 400 units, switches at 4300 and
    // 75700.
    SetMotor(kX, 5000, 75000, 10, 50000, 200000);
    SetMotor(kY, 5000, 75000, 10, 50000, 200000);
    SetMotor(kZ, 100, 900, 20, 4000, 20000);
    for (short s = 1; s <= 5; ++s) {
      ScalerEntry& e = Tables().ScalerTable[s];
      e.ScalerNumberOfCrystals = 2;
      e.ScalerCrystalName[1] = "TAP";
      e.ScalerCrystalName[2] = "PET";
    }
  }

  void TearDown() override {
    (void)TangoCloseInterface();
    SetMiscClock(nullptr);
  }

  static void SetMotor(short m, float low, float high, float steps, double velocity,
                       double acceleration) {
    MotorEntry& e = Tables().MotorTable[m];
    e.MotorName = "M" + std::to_string(m);
    e.MotorLowLimit = low;
    e.MotorHighLimit = high;
    e.MotorStepsPerUnit = steps;
    e.MotorDeadbandSteps = 2;
    e.MotorFollowingErrorLimit = 4000;
    e.MotorVelocity = velocity;
    e.MotorMotionValue3 = acceleration;
    e.MotorPosition = 40000;
  }

  // Options changed from the defaults by change.
  template <class Change>
  static TangoSimulationOptions With(Change change) {
    TangoSimulationOptions o;
    change(o);
    return o;
  }

  bool Start(const TangoSimulationOptions& options = {}) {
    if (!sim.Start(dir.Path().string(), options)) {
      ADD_FAILURE() << sim.error;
      return false;
    }
    return TangoInitInterface();
  }

  // Simulated time passes for the program and the server alike.
  void Pass(double seconds) {
    nowMs += static_cast<long long>(std::llround(seconds * 1000));
    sim.AdvanceMs(seconds * 1000);
  }

  // Asks the motor's status every step seconds until it is in position; the seconds taken, or
  // -1 after a fault.
  double PollUntilArrived(short m, double step = 0.05, double limit = 60) {
    for (double t = 0; t <= limit; t += step) {
      const bool status = TangoGetMotorStatus(m);
      if (tavrin::Run().ErrorFlag) return -1;
      if (status) return t;
      Pass(step);
    }
    return -1;
  }

  TempProgramDir dir{false};
  CupWatchingUi ui;
  TangoSimulation sim;
  long long nowMs = 1'000'000;
};

TEST_F(TangoTest, AMoveTakesTheTrapezoidOfTheMotorTableAndEndsAtItsTarget) {
  ASSERT_TRUE(Start());
  EXPECT_FLOAT_EQ(TangoGetMotorPosition(kX), 40000.0f);
  // 10000 units at 5000 units/s with 20000 units/s²: 0.25 s up, 0.25 s down (625 units each),
  // 8750 units at full speed in 1.75 s: 2.25 s, and the servo's lag.
  ASSERT_TRUE(TangoMoveMotor(kX, 50000.0f));
  const double took = PollUntilArrived(kX, 0.05);
  EXPECT_GE(took, 2.2);
  EXPECT_LE(took, 2.4);
  EXPECT_NEAR(TangoGetMotorPosition(kX), 50000.0f, 0.01);
  EXPECT_NEAR(sim.Position(kX), 50000.0, 0.01);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TangoTest, AStopBrakesWithinTheBrakingDistanceThenStaysPut) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(TangoMoveMotor(kX, 70000.0f));
  Pass(1.0);  // at full speed, 5000 units/s
  const float at = TangoGetMotorPosition(kX);
  ASSERT_TRUE(TangoStopAllMotors());
  Pass(1.0);
  const float stopped = TangoGetMotorPosition(kX);
  // v²/2a = 5000² / 40000 = 625 units, and up to 0.01 s of servo lag (50 units) still to make up.
  EXPECT_GT(stopped - at, 600.0f);
  EXPECT_LT(stopped - at, 625.0f + 51.0f);
  Pass(1.0);
  EXPECT_FLOAT_EQ(TangoGetMotorPosition(kX), stopped);
  EXPECT_TRUE(TangoGetMotorStatus(kX));
}

TEST_F(TangoTest, AFaultInMidMoveEndsItWithTheCupInAndOneMessage) {
  struct Case {
    const char* kind;
    const char* message;
  } cases[] = {
      {"switch", "Motor limit switch tripped on motor  6 (upper switch of device sim/motor/6)"},
      {"alarm", "The TANGO device of motor 6 (M6, device sim/motor/6) reports ALARM"},
      {"silent", "The TANGO device of motor 6 (M6, device sim/motor/6) does not answer: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ui.messages.clear();
    ui.cupInAtMessage.clear();
    ASSERT_TRUE(Start(With([](auto& o) { o.timeoutMs = 100; })));
    ASSERT_TRUE(TangoFaraday(FaradayMode::Remove));
    sim.InjectFault(kX, c.kind);
    ASSERT_TRUE(TangoMoveMotor(kX, 70000.0f));
    EXPECT_EQ(PollUntilArrived(kX), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind(c.message, 0), 0u) << ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].title, "TangoGetMotorStatus");
    EXPECT_TRUE(ui.cupInAtMessage[0]);
    // The stop that follows, and the ticks after it, add no message.
    (void)TangoStopAllMotors();
    (void)TangoGetMotorPosition(kX);
    EXPECT_EQ(ui.messages.size(), 1u);
    (void)TangoCloseInterface();
    sim.Stop();
  }
}

TEST_F(TangoTest, AKilledServerEndsTheMoveSayingTheBeamCouldNotBeBlankedAndComesBack) {
  ASSERT_TRUE(Start(With([](auto& o) { o.timeoutMs = 200; })));
  ASSERT_TRUE(TangoMoveMotor(kX, 70000.0f));
  Pass(0.5);
  sim.Kill();
  EXPECT_FALSE(TangoGetMotorStatus(kX));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& text = ui.messages[0].text;
  EXPECT_EQ(text.rfind("The TANGO device of motor 6 (M6, device sim/motor/6) does not answer: ", 0),
            0u)
      << text;
  EXPECT_NE(text.find("The beam could not be blanked: the Faraday cup's device sim/digital/1 "
                      "does not answer"),
            std::string::npos)
      << text;
  // The stop after it and the polling go on without another message.
  EXPECT_FALSE(TangoStopAllMotors());
  for (short m = 1; m <= 8; ++m) (void)TangoGetMotorPosition(m);
  EXPECT_EQ(ui.messages.size(), 1u) << ::testing::PrintToString(ui.MessageLines());

  // The server comes back (its motors where its file puts them); the library connects again
  // within a second or two of real time.
  ASSERT_TRUE(sim.Restart()) << sim.error;
  bool back = false;
  for (int i = 0; i < 100 && !back; ++i) {
    (void)TangoGetMotorPosition(kX);
    back = !tavrin::Run().ErrorFlag;
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(back);
  ASSERT_TRUE(TangoMoveMotor(kX, 41000.0f));
  EXPECT_GT(PollUntilArrived(kX), 0);
  EXPECT_NEAR(sim.Position(kX), 41000.0, 0.01);
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(TangoTest, AStopReachesEveryMotorWhenOneDeviceDoesNotAnswer) {
  ASSERT_TRUE(Start(With([](auto& o) {
    o.timeoutMs = 100;
    o.silentSeconds = 0.3;
  })));
  sim.InjectFault(1, "silent");
  ASSERT_TRUE(TangoMoveMotor(1, 60000.0f));  // motor 1 falls silent as it starts
  ASSERT_TRUE(TangoMoveMotor(kX, 70000.0f));
  ASSERT_TRUE(TangoMoveMotor(kY, 70000.0f));
  Pass(1.0);
  EXPECT_FALSE(TangoStopAllMotors());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("motor 1 (M1, device sim/motor/1) did not take the stop"),
            std::string::npos)
      << ui.messages[0].text;
  // X and Y, after the silent device in the order of the stop, both brake: 1 s into the move
  // they stand at 40000 + 625 + 0.75 s x 5000 = 44375, and braking adds 625 (and up to 50 of
  // servo lag); without the stop they would go on to 70000.
  sim.AdvanceMs(1000);
  for (short m : {kX, kY}) {
    EXPECT_FALSE(sim.AxisNow(m).moving) << m;
    EXPECT_LT(sim.Position(m), 44375.0 + 625 + 51) << m;
  }
}

TEST_F(TangoTest, AVelocityStopsByItselfUnlessTheTickSendsItAgain) {
  Ini().JoyStickType = 1;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(TangoSetOperatingMode(kX, OperatingMode::Velocity));
  // 20000 steps/s of 10 steps a unit: 2000 units/s.
  ASSERT_TRUE(TangoSetVelocity(kX, 20000.0f));
  // Ticks every 0.1 s send it again: after 2 s it still runs at full speed.
  for (int i = 0; i < 20; ++i) {
    Pass(0.1);
    (void)TangoGetMotorPosition(kX);
  }
  const float running = TangoGetMotorPosition(kX);
  Pass(0.1);
  (void)TangoGetMotorPosition(kX);
  EXPECT_NEAR(TangoGetMotorPosition(kX) - running, 200.0f, 1.0f);
  // No tick for a second (the program hangs): the device stops within its 0.5 s time-out and
  // its braking (2000²/40000 = 100 units).
  const float hung = TangoGetMotorPosition(kX);
  nowMs += 1000;
  sim.AdvanceMs(1000);
  EXPECT_LT(sim.Position(kX) - hung, 0.5 * 2000 + 100 + 21);
  const double stopped = sim.Position(kX);
  sim.AdvanceMs(1000);
  EXPECT_EQ(sim.Position(kX), stopped);
}

TEST_F(TangoTest, APositionIsRedefinedOnlyWhereTheDeviceHasACommandForIt) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(TangoSetMotor(kY, 12345.0f));
  EXPECT_NEAR(sim.Position(kY), 12345.0, 1e-6);
  (void)TangoCloseInterface();
  ASSERT_TRUE(Start(With([](auto& o) { o.setPosition = false; })));
  EXPECT_FALSE(TangoSetMotor(kY, 20000.0f));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "The TANGO device of motor 7 (M7, device sim/motor/7) has no command to set its "
            "position (key SetPosition in section [Motor7] of TANGO.INI); its position was not "
            "changed.");
  EXPECT_NEAR(sim.Position(kY), 40000.0, 1e-6);
}

TEST_F(TangoTest, AStartWithoutTheServerNamesTheCupsDeviceFirst) {
  ASSERT_TRUE(sim.Start(dir.Path().string())) << sim.error;
  sim.Stop();
  EXPECT_FALSE(TangoInitInterface());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind(
                "The Faraday cup's TANGO device sim/digital/1 cannot be reached: ", 0),
            0u)
      << ui.messages[0].text;
  EXPECT_NE(ui.messages[0].text.find("The beam could not be blanked."), std::string::npos);
}

TEST_F(TangoTest, AVelocityJoystickWithoutAVelocityCommandIsRefusedAtTheCheck) {
  ASSERT_TRUE(sim.Start(dir.Path().string(), With([](auto& o) { o.jog = false; }))) << sim.error;
  Ini().JoyStickType = 0;
  EXPECT_TRUE(TangoCheckConfiguration());
  Ini().JoyStickType = 1;
  EXPECT_FALSE(TangoCheckConfiguration());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind(
                "JoyStickType 1 (a velocity joystick) needs a velocity command for motor 6: key "
                "Jog in section [Motor6] in ",
                0),
            0u)
      << ui.messages[0].text;
}

// What the model-based test of the move machinery uses: the axis as it runs, faults placed near
// it, and a reset between sequences instead of a restart.
TEST_F(TangoTest, TheServerShowsItsAxesTakesFaultsAndIsResetBetweenRuns) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(TangoMoveMotor(kX, 50000.0f));
  Pass(0.1);  // accelerating at 20000 units/s²: 2000 units/s after 0.1 s
  const TangoSimulation::Axis running = sim.AxisNow(kX);
  EXPECT_TRUE(running.moving);
  EXPECT_NEAR(running.velocity, 2000.0, 1.0);
  EXPECT_EQ(running.acceleration, 20000.0);
  EXPECT_NEAR(running.optimal, 40000.0 + 0.5 * 20000 * 0.1 * 0.1, 1.0);

  sim.Reset();
  ASSERT_TRUE(TangoInitInterface());
  const TangoSimulation::Axis reset = sim.AxisNow(kX);
  EXPECT_FALSE(reset.moving);
  EXPECT_EQ(reset.actual, 40000.0);
  EXPECT_FALSE(sim.CupIn());

  // Switches 300 units either side: a move of 1000 ends on the upper one, reported.
  sim.InjectFault(kX, "near", 300);
  ASSERT_TRUE(TangoMoveMotor(kX, 41000.0f));
  EXPECT_EQ(PollUntilArrived(kX), -1);
  EXPECT_NEAR(sim.Position(kX), 40300.0, 1e-6);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind("Motor limit switch tripped on motor  6 (upper", 0), 0u);
  EXPECT_TRUE(sim.CupIn());

  // A switch that reads tripped wherever the axis stands fails the next status at once.
  sim.Reset();
  ASSERT_TRUE(TangoInitInterface());
  sim.InjectFault(kY, "tripped");
  EXPECT_FALSE(TangoGetMotorStatus(kY));
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(TangoTest, TheMotorMapInTheProgramDirectoryChoosesTheInterface) {
  Ini().InterfaceType = 0;
  EXPECT_STREQ(Instrument().Name, DemoInstrument().Name);
  dir.Write("TANGO.INI", "[Motor1]\r\nDevice=a/b/c\r\n");
  ResetProgramState();
  Paths().ProgramPath = dir.Path().string() + "/";
  for (short type : {0, 1}) {
    Ini().InterfaceType = type;
    EXPECT_STREQ(Instrument().Name, "TANGO control system") << type;
  }
  dir.Remove("TANGO.INI");
  ResetProgramState();
  Paths().ProgramPath = dir.Path().string() + "/";
  EXPECT_STREQ(Instrument().Name, DemoInstrument().Name);
}

}  // namespace
}  // namespace tavrin::test
