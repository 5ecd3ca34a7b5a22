#pragma once
// A small instrument for the real-time tests: one fixed and two tunable spectrometers and four
// stage motors, run by the simulated interface, with the process flags in a temporary directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {

// Also notes, for every message, whether the beam was blanked when it appeared.
class RecordingUi : public ScriptedUi {
 public:
  std::vector<bool> beamOnAtMessage;
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    beamOnAtMessage.push_back(tavrin::Run().BeamOn);
    return ScriptedUi::MsgBox(text, style, title);
  }
};

class RealTimeTest : public ::testing::Test {
 protected:
  // Motor numbers of this instrument.
  static constexpr short kSpec1 = 1, kSpec2 = 2, kX = 3, kY = 4, kZ = 5, kW = 6;

  void SetUp() override {
    ResetProgramState();
    ProgramPaths& p = Paths();
    p.ProgramPath = dir.Path().string() + "/";
    p.ProcessFlagsFile = dir.File("PROCESS.DAT");
    p.ErrorLogFile = dir.File("KALVORAN.ERR");
    p.ExeName = "TAVRIN";

    IniSettings& ini = Ini();
    ini.InterfaceType = 0;
    ini.NumberOfFixedSpecs = 1;
    ini.NumberOfTunableSpecs = 2;
    ini.NumberOfStageMotors = 4;
    ini.XMotor = 3;
    ini.YMotor = 4;
    ini.ZMotor = 5;
    ini.WMotor = 6;
    ini.RealTimeInterval = 0.2f;
    ini.FaradayWaitInTime = 0.0f;
    ini.FaradayWaitOutTime = 0.0f;

    SetMotor(kSpec1, "Spec1", 0, 125, 10);
    SetMotor(kSpec2, "Spec2", 20, 260, 10);
    SetMotor(kX, "X", 0, 1000, 10);
    SetMotor(kY, "Y", 0, 1000, 10);
    SetMotor(kZ, "Z", 0, 100, 10);
    SetMotor(kW, "W", 1, 4, 0);
    Tables().MotorTable[kW].MotorPosition = 1;

    SetScaler(1, "Fix1", {});
    SetScaler(2, "Sp1", {"LIF", "PET"});
    SetScaler(3, "Sp2", {"TAP", "PET"});
    Tables().MotorTable[kSpec1].MotorCrystal = "LIF";
    Tables().MotorTable[kSpec2].MotorCrystal = "TAP";

    Demo().SeedForTesting = 20261213u;
  }

  static void SetMotor(short m, const std::string& name, float low, float high, float factor) {
    MotorEntry& e = Tables().MotorTable[m];
    e.MotorName = name;
    e.MotorLowLimit = low;
    e.MotorHighLimit = high;
    e.MotorBacklashFactor = factor;
    e.MotorTolerance = 0.002f;
    e.MotorPosition = low;
  }

  static void SetScaler(short s, const std::string& label, const std::vector<std::string>& xtals) {
    ScalerEntry& e = Tables().ScalerTable[s];
    e.ScalerLabel = label;
    e.ScalerNumberOfCrystals = static_cast<short>(xtals.size());
    for (std::size_t i = 0; i < xtals.size(); ++i) e.ScalerCrystalName[i + 1] = xtals[i];
    e.ScalerRowlandPosition = 160.0f;
  }

  // Starts the simulated interface; exact targets unless noise is wanted.
  void StartSimulation(bool noise = false) {
    EXPECT_TRUE(DemoInitInterface());
    ASSERT_FALSE(tavrin::Run().ErrorFlag);
    Demo().DemoNoise = noise;
  }

  static float Position(short m) { return Tables().MotorTable[m].MotorPosition; }
  static void Place(short m, float position) {
    Tables().MotorTable[m].MotorPosition = position;
    Demo().DemoTarget[m] = position;
  }
  // Reads the status until it is true; returns the number of reads.
  static int ReadStatusUntilInPosition(short m, int limit = 10000) {
    for (int reads = 1; reads <= limit; ++reads) {
      bool status = false;
      EXPECT_TRUE(RealTimeGetMotorStatus(m, status));
      EXPECT_FALSE(tavrin::Run().ErrorFlag);
      if (status || tavrin::Run().ErrorFlag) return reads;
    }
    return -1;
  }

  std::string LogText() const { return Log().LogBuffer; }
  bool Logged(const std::string& line) const {
    return Log().LogBuffer.find(line + "\r\n") != std::string::npos;
  }

  RecordingUi ui;
  TempProgramDir dir{false};
};

}  // namespace tavrin::test
