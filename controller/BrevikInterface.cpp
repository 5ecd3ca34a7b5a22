/*
 * Builds the real-time layer's operation table for the motion boards and adds the stage operations
 * made from single-motor calls. The stage move and the stage read step through the X, Y, Z and W
 * motors up to NumberOfStageMotors (at most four) and stop at the first failure. The configuration
 * check only reports whether the simulated boards' description loads.
 */
#include "controller/BrevikInterface.h"

#include "config/data/Settings.h"
#include "controller/Brevik.h"
#include "controller/DcxSim.h"
#include "realtime/RealTimeCommon.h"

namespace tavrin {

// For example, with three stage motors X, Y and Z are moved in order and w is ignored. With four
// motors, skipW 1 leaves W where it is.
bool BrevikMoveStageMotors(short skipW, float x, float y, float z, float w) {
  // ErrorFlag is cleared so that a failure seen here belongs to this call. StopCount is taken
  // before any motor is commanded.
  Run().ErrorFlag = false;
  const unsigned stops = Run().StopCount;
  const IniSettings& ini = Ini();
  const int stage = ini.NumberOfStageMotors;
  const short motors[] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
  const float targets[] = {x, y, z, w};
  for (int i = 0; i < stage && i < 4; ++i) {
    if (i == 3 && skipW == 1) break;
    // One axis's command lets events run: a stop meanwhile keeps the others where they are.
    if (rt::CommandStopped(stops) || !BrevikMoveMotor(motors[i], targets[i])) return false;
  }
  return true;
}

// Outputs beyond NumberOfStageMotors are left untouched.
bool BrevikGetStageMotorPositions(float& x, float& y, float& z, float& w) {
  Run().ErrorFlag = false;
  const IniSettings& ini = Ini();
  const short motors[] = {ini.XMotor, ini.YMotor, ini.ZMotor, ini.WMotor};
  float* values[] = {&x, &y, &z, &w};
  for (int i = 0; i < ini.NumberOfStageMotors && i < 4; ++i) {
    *values[i] = BrevikGetMotorPosition(motors[i]);
    // A failed read returns 0, so it is ErrorFlag that marks the failure. The outputs not yet read
    // keep their previous values.
    if (Run().ErrorFlag) return false;
  }
  return true;
}

bool BrevikCheckConfiguration() {
  // The loaded description is discarded; only whether it loaded counts.
  SimDescription description;
  return DcxSimLoad(description);
}

const InstrumentInterface& BrevikInstrument() {
  // Built once, as a static constant. The Wait entry narrows the layer's double seconds to the
  // float that BrevikWait takes.
  static constexpr InstrumentInterface table{
      .Name = "Brevik (DLL)",
      .InitInterface = BrevikInitInterface,
      .CloseInterface = BrevikCloseInterface,
      .MoveMotor = BrevikMoveMotor,
      .MoveStageMotors = BrevikMoveStageMotors,
      .GetMotorPosition = BrevikGetMotorPosition,
      .GetStageMotorPositions = BrevikGetStageMotorPositions,
      .GetMotorStatus = BrevikGetMotorStatus,
      .SetMotor = BrevikSetMotor,
      .StopAllMotors = BrevikStopAllMotors,
      .SetOperatingMode = BrevikSetOperatingMode,
      .GetOperatingMode = BrevikGetOperatingMode,
      .SetVelocity = BrevikSetVelocity,
      .GetVelocity = BrevikGetVelocity,
      .GetTrajectoryComplete = BrevikGetTrajectoryComplete,
      .GetTargetActualDifference = BrevikGetTargetActualDifference,
      .ChangeCrystal = BrevikChangeCrystal,
      .GetCrystalStatus = BrevikGetCrystalStatus,
      .GetCrystalPosition = BrevikGetCrystalPosition,
      .Faraday = BrevikFaraday,
      .SetMotorOff = BrevikSetMotorOff,
      .FreeAllMotors = BrevikFreeAllMotors,
      .CheckMotor = BrevikCheckMotor,
      .Wait = [](double seconds) { return BrevikWait(static_cast<float>(seconds)); },
      .SetPHAParameters = BrevikSetPHAParameters,
      .FilamentStandby = BrevikFilamentStandby,
      .CheckConfiguration = BrevikCheckConfiguration,
      .ResetController = BrevikDCXResetController,
  };
  // The table must pass IsComplete at compile time, or the program does not build.
  static_assert(IsComplete(table));
  return table;
}

}  // namespace tavrin
