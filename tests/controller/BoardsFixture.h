#pragma once
// Five spectrometers and an X, Y, Z stage (8 motors, board 0 only) or an X, Y, Z, W stage
// (9 motors: W is axis 1 of board 1), on simulated boards that run on a manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "controller/Brevik.h"
#include "controller/SimulatedBoards.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {

// Notes, for every message, whether the Faraday output of board 0 was on when it appeared.
class CupWatchingUi : public ScriptedUi {
 public:
  SimulatedMotionLibrary* boards = nullptr;
  std::vector<bool> cupInAtMessage;
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    cupInAtMessage.push_back(boards && boards->Board(0).Output[BrevikFaradayChannel()]);
    return ScriptedUi::MsgBox(text, style, title);
  }
};

class BoardsTest : public ::testing::Test {
 protected:
  static constexpr short kX = 6, kY = 7, kZ = 8, kW = 9;

  void SetUp() override {
    ResetProgramState();
    ui.messages.clear();
    ui.cupInAtMessage.clear();
    description = SimDescription{};
    clock = std::make_shared<ManualClock>();
    Paths().ProgramPath = dir.Path().string() + "/";
    Paths().ErrorLogFile = dir.File("KALVORAN.ERR");
    Paths().ProcessFlagsFile = dir.File("PROCESS.DAT");
    IniSettings& ini = Ini();
    ini.InterfaceType = 1;
    ini.NumberOfFixedSpecs = 0;
    ini.NumberOfTunableSpecs = 5;
    ini.FaradayCupPresent = true;
    ini.FaradayWaitInTime = 0;
    ini.FaradayWaitOutTime = 0;
    ini.CounterTimerbeamChannel = 0;  // no counter-timer unless a test wants one
    for (short m = 1; m <= 5; ++m) SetMotor(m, 17000, 83000, 5, 50000, 100000);
    SetMotor(kX, 5000, 75000, 10, 50000, 200000);
    SetMotor(kY, 5000, 75000, 10, 50000, 200000);
    SetMotor(kZ, 100, 900, 20, 4000, 20000);
    SetMotor(kW, 1, 4, 4000, 20000, 40000);
    for (short s = 1; s <= 5; ++s) {
      ScalerEntry& e = Tables().ScalerTable[s];
      e.ScalerNumberOfCrystals = 3;
      e.ScalerCrystalName[1] = "TAP";
      e.ScalerCrystalName[2] = "PET";
      e.ScalerCrystalName[3] = "LIF";
      e.ScalerCrystalFlipDelay = -1;
    }
    Stage(3);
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
    e.MotorMotionMode = 7;
    e.MotorPosition = (low + high) / 2;
  }

  static void Stage(short motors) {
    IniSettings& ini = Ini();
    ini.NumberOfStageMotors = motors;
    ini.XMotor = kX;
    ini.YMotor = kY;
    ini.ZMotor = kZ;
    ini.WMotor = kW;
  }

  // Boards as described, on the manual clock; nothing opened yet.
  void MakeBoards() {
    const int motors = Ini().NumberOfTunableSpecs + Ini().NumberOfStageMotors;
    DeviceSet set = MakeSimulatedDevices(description, motors, clock);
    boards = static_cast<SimulatedMotionLibrary*>(set.Motion.get());
    pha = static_cast<SimulatedPha*>(set.Pha.get());
    counters = static_cast<SimulatedCounterTimer*>(set.CounterTimer.get());
    ReplaceDevices(set);
    ui.boards = boards;
  }

  // The start-up of the main window: reset, then the interface. False when either failed.
  bool Start() {
    MakeBoards();
    EXPECT_TRUE(BrevikDCXResetController());
    if (tavrin::Run().ErrorFlag) return false;
    return BrevikInitInterface();
  }

  // Polls the motor's status every step seconds until it answers true; the seconds taken, or
  // -1 when a fault stopped the polling or the motor never arrived.
  double PollUntilArrived(short m, double step = 0.05, double limit = 60) {
    for (double t = 0; t <= limit; t += step) {
      bool status = false;
      if (!RealTimeGetMotorStatus(m, status)) return -1;
      if (status) return t;
      clock->Advance(step);
    }
    return -1;
  }

  static float Position(short m) { return Tables().MotorTable[m].MotorPosition; }
  bool Logged(const std::string& line) const {
    return Log().LogBuffer.find(line + "\r\n") != std::string::npos;
  }
  bool CupIn() const { return boards->Board(0).Output[BrevikFaradayChannel()]; }

  CupWatchingUi ui;
  TempProgramDir dir{false};
  SimDescription description;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  SimulatedMotionLibrary* boards = nullptr;
  SimulatedPha* pha = nullptr;
  SimulatedCounterTimer* counters = nullptr;
};

}  // namespace tavrin::test
