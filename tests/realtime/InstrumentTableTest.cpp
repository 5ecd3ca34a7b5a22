// The interfaces' tables of operations: the operations an interface has no hardware for.

#include <functional>
#include <string>
#include <vector>

#include "RealTimeFixture.h"
#include "controller/BrevikInterface.h"
#include "realtime/Instrument.h"

namespace tavrin::test {
namespace {

using InstrumentTable = RealTimeTest;

// An operation that an interface leaves to the shared default succeeds, clears ErrorFlag and
// does nothing: no message, no log line, no motor told anything.
TEST_F(InstrumentTable, OperationsWithoutHardwareClearTheFlagAndDoNothing) {
  using Call = std::function<bool(const InstrumentInterface&)>;
  struct Case {
    const char* interface;
    const InstrumentInterface& (*table)();
    const char* operation;
    Call call;
  };
  const Case cases[] = {
      {"simulated", DemoInstrument, "SetMotorOff", [](auto& i) { return i.SetMotorOff(kX); }},
      {"simulated", DemoInstrument, "FreeAllMotors", [](auto& i) { return i.FreeAllMotors(); }},
      {"simulated", DemoInstrument, "CheckMotor", [](auto& i) { return i.CheckMotor(kSpec1); }},
      {"simulated", DemoInstrument, "Wait", [](auto& i) { return i.Wait(5.0); }},
      {"simulated", DemoInstrument, "SetPHAParameters",
       [](auto& i) { return i.SetPHAParameters(2, 1.0f, 2.0f, 10.0f, 1650.0f, 0, 0.000002f); }},
      {"simulated", DemoInstrument, "FilamentStandby",
       [](auto& i) { return i.FilamentStandby(FilamentStandbyMode::On); }},
      {"simulated", DemoInstrument, "CheckConfiguration",
       [](auto& i) { return i.CheckConfiguration(); }},
      {"simulated", DemoInstrument, "ResetController", [](auto& i) { return i.ResetController(); }},
      {"boards", BrevikInstrument, "UpdateConversion",
       [](auto& i) { return i.UpdateConversion(kSpec1, "PET"); }},
      {"boards", BrevikInstrument, "SetDetector",
       [](auto& i) { return i.SetDetector(DetectorSetting::Mode, 2, 1, 1, 2); }},
  };
  StartSimulation();
  Place(kX, 300);
  Place(kSpec1, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interface) + " " + c.operation);
    const std::string logBefore = LogText();
    const DemoState demoBefore = Demo();
    tavrin::Run().ErrorFlag = true;
    EXPECT_TRUE(c.call(c.table()));
    EXPECT_FALSE(tavrin::Run().ErrorFlag);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(LogText(), logBefore);
    EXPECT_EQ(Position(kX), 300.0f);
    EXPECT_EQ(Position(kSpec1), 40.0f);
    EXPECT_EQ(Demo().DemoTarget, demoBefore.DemoTarget);
    EXPECT_EQ(Demo().DemoVelocity, demoBefore.DemoVelocity);
    EXPECT_EQ(Demo().DemoOperatingMode, demoBefore.DemoOperatingMode);
    EXPECT_EQ(Tables().MotorTable[kSpec1].MotorCrystal, "LIF");
  }
}

// InterfaceType 1 chooses the table the boards' driver registered; in a program that never
// registered it, every operation fails with one message saying so instead of calling through
// nothing, and start-up's configuration check is the first to fail.
TEST_F(InstrumentTable, BoardsChosenOnlyOnceRegisteredAndOtherwiseRefused) {
  struct Reregister {
    ~Reregister() { RegisterBoardInterface(); }
  } reregister;
  Ini().InterfaceType = 1;
  EXPECT_EQ(&Instrument(), &BrevikInstrument());

  SetBoardInterface(nullptr);
  using Call = std::function<void(const InstrumentInterface&)>;
  struct Case {
    const char* operation;
    Call call;
  };
  const Case cases[] = {
      {"CheckConfiguration", [](auto& i) { i.CheckConfiguration(); }},
      {"InitInterface", [](auto& i) { i.InitInterface(); }},
      {"MoveMotor", [](auto& i) { i.MoveMotor(kX, 10.0f); }},
      {"GetMotorPosition", [](auto& i) { EXPECT_EQ(i.GetMotorPosition(kX), 0.0f); }},
      {"GetMotorStatus", [](auto& i) { EXPECT_FALSE(i.GetMotorStatus(kX)); }},
      {"GetCrystalPosition",
       [](auto& i) {
         std::string crystal = "LIF";
         i.GetCrystalPosition(kSpec1, crystal);
         EXPECT_EQ(crystal, "LIF");
       }},
      {"StopAllMotors", [](auto& i) { i.StopAllMotors(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    ui.messages.clear();
    tavrin::Run().ErrorFlag = false;
    c.call(Instrument());
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    EXPECT_EQ(ui.MessageLines(),
              std::vector<std::string>{
                  "Instrument: The motion-controller boards (InterfaceType 1) are not registered"});
  }

  Ini().InterfaceType = 0;
  EXPECT_EQ(&Instrument(), &DemoInstrument());
}

// A detector exchange asks the boards at the position timer's pace, the simulation every 2 s.
TEST_F(InstrumentTable, DetectorExchangePollsAtTheInterfacesPace) {
  Ini().RealTimeInterval = 0.25f;
  EXPECT_EQ(BrevikInstrument().DetectorExchangePollSeconds(), 0.25);
  EXPECT_EQ(DemoInstrument().DetectorExchangePollSeconds(), 2.0);
}

}  // namespace
}  // namespace tavrin::test
