#pragma once
// File paths and character constants set once by InitFiles.

#include <array>
#include <string>

namespace tavrin {

struct ProgramPaths {
  std::string ProgramName;  // "Tavrin"
  std::string ExeName;      // executable name without extension, as written in logs ("TAVRIN")
  std::string ProgramPath;  // program directory with a trailing separator
  std::string HelpFile;     // application help file
  char QuoteChar = '"';
  char ListSeparator = ',';
  char TabChar = '\t';
  std::string MainIniFile;
  std::string ErrorLogFile;
  std::string ProcessFlagsFile;
  std::string PositionDatabaseFile;
  std::string UserDatabaseFile;
  // The user-data directory of the program directory: the one that exists, in whatever letter
  // case it was made (copied from Windows it may be USERDATA), else where the first run makes it.
  std::string UserDataPath;
  std::array<std::string, 6> CalibrationFiles;
  std::string XLineFile, XEdgeFile, XFlurFile, AbsorbFile, EmpMacFile, EmpApfFile, EmpFacFile,
      EmpPhaFile, ElementsFile, CrystalsFile, MotorsFile, ScalersFile, ChargesFile, DetectorsFile;
};

ProgramPaths& Paths();

// Where the program runs from: the executable's directory unless the command line or the
// TAVRIN_PROGRAM_DIR environment variable chose another one. Set by main before InitFiles.
struct ProgramLocation {
  std::string ExecutableDir;  // no trailing separator
  std::string ExecutableName = "TAVRIN";
};
ProgramLocation& Location();

}  // namespace tavrin
