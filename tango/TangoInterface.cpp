/*
 * Builds one static table that binds each operation of the instrument interface to its TANGO
 * implementation, checks it at compile time with IsComplete, and passes its address to
 * SetTangoInterface when the interface is registered.
 */
#include "realtime/Instrument.h"
#include "tango/Tango.h"

namespace tavrin {

const InstrumentInterface& TangoInstrument() {
  // The table is a function-local static constexpr, so it is built once and the reference returned
  // here, and the address taken below, stay valid for the whole run.
  static constexpr InstrumentInterface table{
      .Name = "TANGO control system",
      .InitInterface = TangoInitInterface,
      .CloseInterface = TangoCloseInterface,
      .MoveMotor = TangoMoveMotor,
      .MoveStageMotors = TangoMoveStageMotors,
      .GetMotorPosition = TangoGetMotorPosition,
      .GetStageMotorPositions = TangoGetStageMotorPositions,
      .GetMotorStatus = TangoGetMotorStatus,
      .SetMotor = TangoSetMotor,
      .StopAllMotors = TangoStopAllMotors,
      .SetOperatingMode = TangoSetOperatingMode,
      .GetOperatingMode = TangoGetOperatingMode,
      .SetVelocity = TangoSetVelocity,
      .GetVelocity = TangoGetVelocity,
      .GetTrajectoryComplete = TangoGetTrajectoryComplete,
      .GetTargetActualDifference = TangoGetTargetActualDifference,
      .ChangeCrystal = TangoChangeCrystal,
      .GetCrystalStatus = TangoGetCrystalStatus,
      .GetCrystalPosition = TangoGetCrystalPosition,
      .Faraday = TangoFaraday,
      .CheckMotor = TangoCheckMotor,
      .Wait = TangoWait,
      .FilamentStandby = TangoFilamentStandby,
      .CheckConfiguration = TangoCheckConfiguration,
  };
  static_assert(IsComplete(table));
  return table;
}

void RegisterTangoInterface() {
  SetTangoInterface(&TangoInstrument());
}

}  // namespace tavrin
