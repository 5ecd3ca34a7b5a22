#include "config/Paths.h"
#include "config/Settings.h"
#include "config/Tables.h"

namespace tavrin {

IniSettings& Ini() {
  static IniSettings settings;
  return settings;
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
