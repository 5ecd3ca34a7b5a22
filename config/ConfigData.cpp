#include "config/Paths.h"
#include "config/Settings.h"

namespace tavrin {

IniSettings& Ini() {
  static IniSettings settings;
  return settings;
}

ProgramPaths& Paths() {
  static ProgramPaths paths;
  return paths;
}

ProgramLocation& Location() {
  static ProgramLocation location;
  return location;
}

}  // namespace tavrin
