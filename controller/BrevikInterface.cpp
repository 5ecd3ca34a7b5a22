#include "controller/BrevikInterface.h"

#include "controller/Brevik.h"
#include "shell/IO.h"
#include "shell/UiServices.h"

namespace tavrin {

namespace {

// Stands in for the motion-controller boards until their interface is built: every operation
// says so and fails, so start-up with InterfaceType 1 ends at the interface start-up.
class ControllerInterfaceUnavailable : public InstrumentInterface {
 public:
  std::string Name() const override { return "Brevik (DLL)"; }
  void InitInterface() override { Fail("BrevikInitInterface"); }
  void CloseInterface() override { Fail("BrevikCloseInterface"); }
  void MoveMotor(short, float) override { Fail("BrevikMoveMotor"); }
  // The controller has no combined stage operations: nothing is sent, nothing is read.
  void MoveStageMotors(short, float, float, float, float) override { Run().ErrorFlag = false; }
  float GetMotorPosition(short) override { return Fail("BrevikGetMotorPosition"), 0.0f; }
  void GetStageMotorPositions(float&, float&, float&, float&) override { Run().ErrorFlag = false; }
  bool GetMotorStatus(short) override { return Fail("BrevikGetMotorStatus"), false; }
  void SetMotor(short, float) override { Fail("BrevikSetMotor"); }
  void StopAllMotors() override { Fail("BrevikStopAllMotors"); }
  void SetOperatingMode(short, short) override { Fail("BrevikSetOperatingMode"); }
  short GetOperatingMode(short) override { return Fail("BrevikGetOperatingMode"), 0; }
  void SetVelocity(short, float) override { Fail("BrevikSetVelocity"); }
  float GetVelocity(short) override { return Fail("BrevikGetVelocity"), 0.0f; }
  bool GetTrajectoryComplete(short) override { return Fail("BrevikGetTrajectoryComplete"), false; }
  void GetTargetActualDifference(short, double&, double&) override {
    Fail("BrevikGetTargetActualDifference");
  }
  void ChangeCrystal(short, const std::string&) override { Fail("BrevikChangeCrystal"); }
  bool GetCrystalStatus(short) override { return Fail("BrevikGetCrystalStatus"), false; }
  void GetCrystalPosition(short, std::string&) override { Fail("BrevikGetCrystalPosition"); }
  void UpdateConversion(short, const std::string&) override { Run().ErrorFlag = false; }
  void SetDetector(short, short, short, short, short) override { Run().ErrorFlag = false; }
  void Faraday(short) override { Fail("BrevikFaraday"); }
  void SetMotorOff(short) override { Fail("BrevikSetMotorOff"); }
  void FreeAllMotors() override { Fail("BrevikFreeAllMotors"); }
  void CheckMotor(short) override { Fail("BrevikCheckMotor"); }
  void SetPHAParameters(short, float, float, float, float, short, float) override {
    Fail("BrevikSetPHAParameters");
  }
  void FilamentStandby(short) override { Fail("BrevikFilamentStandby"); }
  void ResetController() override { BrevikDCXResetController(); }

 private:
  static void Fail(const char* procedure) {
    IOMsgBox("The Brevik motion-controller interface is not available in this version",
             MB_EXCLAMATION, procedure);
    Run().ErrorFlag = true;
  }
};

}  // namespace

InstrumentInterface& BrevikInstrument() {
  static ControllerInterfaceUnavailable controller;
  return controller;
}

}  // namespace tavrin
