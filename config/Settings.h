#pragma once
// Program-wide configuration settings, one member per key of KALVORAN.INI, named like the key.
// Filled once at start-up by InitINI; a few members are changed later at run time
// (the log font through the font dialog, UserDataDirectory through the database dialog,
// DebugMode/ExtendedFormat through the Output menu).

#include <string>

namespace tavrin {

struct IniSettings {
  // [General] / [Software]: the members the shell reads. The configuration reader adds the rest.
  std::string FileViewer = "NOTEPAD.EXE";
  std::string UserDataDirectory;
  std::string LogWindowFontName = "Courier New";
  short LogWindowFontSize = 10;
  bool LogWindowFontBold = true;
  bool LogWindowFontItalic = false;
  bool LogWindowFontUnderline = false;
  bool LogWindowFontStrikethru = false;
  short AcquirePositionFontSize = 12;
  float LogWindowInterval = 0.5f;
  float RealTimeInterval = 0.2f;
  int LogWindowBufferSize = 512000;
  bool StatusAlwaysOnTop = false;
  bool DebugMode = false;
  bool ExtendedFormat = false;

  // [Hardware]
  short InterfaceType = 0;
  bool DefaultBlankBeamFlag = true;
};

// The one place the settings live.
IniSettings& Ini();

}  // namespace tavrin
