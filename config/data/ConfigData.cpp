#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"

namespace tavrin {

IniSettings& Ini() {
  static IniSettings settings;
  return settings;
}

bool IsWMotor(int motor) {
  const IniSettings& ini = Ini();
  return ini.NumberOfStageMotors == 4 && motor == ini.WMotor;
}

ProgramPaths& Paths() {
  static ProgramPaths paths;
  return paths;
}

void ConfigDataResetState() {
  Ini() = IniSettings{};
  Paths() = ProgramPaths{};
  Tables() = InstrumentTables{};
}

ProgramLocation& Location() {
  static ProgramLocation location;
  return location;
}

}  // namespace tavrin
