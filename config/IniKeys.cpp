// The keys of KALVORAN.INI, section by section in reading order, and the rules that are more
// than a check of one key.

#include "config/IniKeys.h"

#include <filesystem>
#include <system_error>

#include "config/Init.h"
#include "config/InitINI.h"
#include "config/data/Paths.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/RunState.h"

namespace fs = std::filesystem;

namespace tavrin::ini {

namespace {

constexpr Action Default = Action::Default;
constexpr Action End = Action::End;

const std::string& MainIniFile() {
  return Paths().MainIniFile;
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Interface-dependent reading and defaults.
bool Brevik(const S& s) {
  return s.InterfaceType == 1;
}
bool InterfaceSX50(const S& s) {
  return s.InterfaceType == 6;
}
bool InterfaceTcp(const S& s) {
  return s.InterfaceType == 2;
}
bool InterfaceRlogin(const S& s) {
  return s.InterfaceType == 7;
}
bool EdsTcp(const S& s) {
  return s.EDSInterfaceType == 2;
}

std::string FaradayCountTimeDefault(const S& s) {
  return Brevik(s) ? "5" : "1";
}
std::string MinimumFaradayCountsDefault(const S& s) {
  return Brevik(s) ? "1" : "0.1";
}
std::string CountsToCurrentDefault(const S& s) {
  return Brevik(s) && s.CounterTimerType == 0 ? "100" : "1";
}
std::string ColumnConditionStringDefault(const S& s) {
  return InterfaceSX50(s) ? "hv15" : "";
}
std::string PreAcquireDefault(const S& s) {
  return InterfaceRlogin(s) ? "eos_cmd pb off" : "";
}
std::string PostAcquireDefault(const S& s) {
  return InterfaceRlogin(s) ? "eos_cmd pb on" : "";
}
std::string UserDataDefault(const S&) {
  return Paths().UserDataPath.empty() ? Paths().ProgramPath + "UserData" : Paths().UserDataPath;
}

// The log window takes the configured font once; the name only when it is a screen font.
void ApplyLogFont(S& s) {
  if (!Log().View) return;
  FontChoice font = LogWindowFont();
  bool (*isScreenFont)(const std::string&) = InitDesktop().IsScreenFont;
  if (!isScreenFont || !isScreenFont(s.LogWindowFontName)) font.name.clear();
  Log().View->SetInsertFont(font);
}

// The menu of recent files holds one more entry than the key says.
void MaxMenuFileArrayPlusOne(S& s) {
  s.MaxMenuFileArray = static_cast<short>(s.MaxMenuFileArray + 1);
}

void CheckUserDataDirectory(S& s) {
  const std::string created = UserDataDefault(s);
  std::string dir = s.UserDataDirectory;
  if (Trim(dir).empty()) dir = created;
  if (dir.size() > 1 && IsPathSeparator(dir.back())) dir.pop_back();
  s.UserDataDirectory = dir;
  bool exists = PathExists(dir);
  // A configuration check does not create the user-data directory that start-up creates on
  // the first run; that directory counts as there, unless something that is no directory (a
  // dangling link, a file) already stands in its place, which start-up would not replace.
  std::error_code ec;
  if (!exists && InitMode().CheckOnly && !fs::exists(fs::symlink_status(created, ec)))
    exists = fs::path(dir).lexically_normal() == fs::path(created).lexically_normal();
  if (!exists) {
    ShowMessage("User Data Directory " + dir + " is invalid in " + MainIniFile());
    EndProgram();
  }
}

// The stage motors follow the spectrometer motors; a configuration without spectrometers or
// stage motors is legal but worth a word in the log.
void DeriveMotorNumbers(S& s) {
  s.XMotor = static_cast<short>(s.NumberOfTunableSpecs + 1);
  s.YMotor = static_cast<short>(s.NumberOfTunableSpecs + 2);
  s.ZMotor = static_cast<short>(s.NumberOfTunableSpecs + 3);
  s.WMotor = static_cast<short>(s.NumberOfTunableSpecs + 4);
  const int spectrometers = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs;
  if (spectrometers < 1) IOWriteLog("Warning- No spectrometers defined in " + MainIniFile());
  if (s.NumberOfStageMotors < 1) IOWriteLog("Warning- No stage motors defined in " + MainIniFile());
  if (spectrometers > 9) {
    ShowMessageForFile("Too many total spectrometers defined in ");
    EndProgram();
  }
}

void CheckROMPeaking(S& s) {
  if (s.PeakCenterMethod >= 2 && !s.ROMPeakingPresent) {
    ShowMessageForFile(
        "ROM Peaking was specified as the default peak center method, however ROM Peaking is "
        "not available in ");
    s.PeakCenterMethod = 1;
  }
}

void CheckTracorHandShaking(S& s) {
  if (s.InterfaceType == 4 && s.HandShaking != 0) {
    ShowMessageForFile("TRACOR interface requires no serial port handshaking in ");
    EndProgram();
  }
}

bool HasPathSeparator(const std::string& name) {
  return name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
}

// The stage maps: StageBitMapCount names and coordinate ranges, read only when maps are
// configured; every fault ends the program.
void ReadStageBitMaps(S& s) {
  const int count = s.StageBitMapCount;
  if (count <= 0) return;
  const std::string& ini = MainIniFile();

  std::string files = ReadValue("Standards", "StageBitMapFile").value_or("");
  if (Trim(files).empty()) {
    ShowMessageForFile("Stage Bit Map File string is empty in ");
    EndProgram();
  }
  if (!InitParseStringToString(files, count, s.StageBitMapFile)) EndProgram();

  for (int i = 1; i <= count; ++i) {
    const std::string& name = s.StageBitMapFile[i];
    if (ToUpper(name).find(".WMF") == std::string::npos) {
      ShowMessage("Stage Bit Map File " + name + " in " + ini +
                  " is not a Windows MetaFile (.WMF)");
      EndProgram();
    }
    if (HasPathSeparator(name)) {
      ShowMessage("Stage Bit Map File string " + name + " in " + ini +
                  ", specifies a full path. Please move the file to the " + Paths().ProgramPath +
                  " directory and edit the INI entry so that only the actual file name is "
                  "specified.");
      EndProgram();
    }
    if (!PathExists(Paths().ProgramPath + name)) {
      ShowMessage("Stage Bit Map File " + name + " in " + ini + " was not found");
      EndProgram();
    }
  }

  const std::pair<const char*, std::array<float, MaxStageBitMaps + 1> S::*> limits[] = {
      {"StageBitMapXmin", &S::StageBitMapXmin},
      {"StageBitMapXmax", &S::StageBitMapXmax},
      {"StageBitMapYmin", &S::StageBitMapYmin},
      {"StageBitMapYmax", &S::StageBitMapYmax}};
  for (const auto& [key, list] : limits) {
    std::string text = ReadValue("Standards", key).value_or("0.0");
    if (!InitParseStringToReal(text, count, s.*list)) EndProgram();
  }

  for (int i = 1; i <= count; ++i) {
    if (s.StageBitMapXmin[i] == s.StageBitMapXmax[i] ||
        s.StageBitMapYmin[i] == s.StageBitMapYmax[i]) {
      ShowMessage("Stage Bit Map  " + std::to_string(i) +
                  " X or Y min and max values are equal for " + s.StageBitMapFile[i] + " in " +
                  ini);
      EndProgram();
    }
  }
}

std::vector<Section> BuildTable() {
  std::vector<Section> table;

  table.push_back({"General",
                   {
                       {"KiloVolts", &S::KiloVolts, "15", Range(1, 100), Default,
                        "Default kilovolts out of range in "},
                       {"Takeoff", &S::Takeoff, "40", Range(1, 90), Default,
                        "Default TakeOff out of range in "},
                       {"BeamCurrent", &S::BeamCurrent, "30", Range(0.1, 1000), Default,
                        "Default Beam Current out of range in "},
                       {"BeamSize", &S::BeamSize, "2", Range(0, 500), Default,
                        "Default Beam Size out of range in "},
                       {"Magnification", &S::Magnification, "400", Range(10, 10000), Default,
                        "Default Magnification out of range in "},
                       {"OxideOrElemental", &S::OxideOrElemental, "2", Range(1, 2), Default,
                        "Default OxideOrElemental Mode out of range in "},
                       {"PeakCenterMethod", &S::PeakCenterMethod, "1", Range(0, 2), Default,
                        "Default Peak Center Method out of range in "},
                       {"DebugMode", &S::DebugMode, "0"},
                       {"UserName", &S::UserName, "User Name"},
                       {"Title", &S::Title, "File Title"},
                       {"Description", &S::Description, "File Description"},
                       {"FileViewer", &S::FileViewer, "NOTEPAD.EXE"},
                       {"CustomLabel1", &S::CustomLabel1, "Department"},
                       {"CustomLabel2", &S::CustomLabel2, "Account #"},
                       {"CustomLabel3", &S::CustomLabel3, "Group"},
                       {"CustomText1", &S::CustomText1, ""},
                       {"CustomText2", &S::CustomText2, ""},
                       {"CustomText3", &S::CustomText3, ""},
                       {"SMTPServerAddress", &S::SMTPServerAddress, ""},
                       {"SMTPAddressFrom", &S::SMTPAddressFrom, ""},
                       {"SMTPAddressTo", &S::SMTPAddressTo, ""},
                       {"UseWavFileAfterAutomationString", &S::UseWavFileAfterAutomationString, ""},
                   }});

  table.push_back(
      {"Software",
       {
           {"LogWindowFontName", &S::LogWindowFontName, "Courier New"},
           {"LogWindowFontSize", &S::LogWindowFontSize, "10", Range(6, 32), Default,
            "Default LogWindowFontSize out of range in "},
           {"LogWindowFontBold", &S::LogWindowFontBold, "-1"},
           {"AcquirePositionFontSize", &S::AcquirePositionFontSize, "12", Range(6, 32), Default,
            "AcquirePositionFontSize out of range in "},
           Key{"AcquireCountFontSize", &S::AcquireCountFontSize, "12", Range(6, 32), Default,
               "AcquireCountFontSize out of range in "}
               .Then(ApplyLogFont),
           {"LogWindowInterval", &S::LogWindowInterval, "0.5", Range(0.1, 10), End,
            "Log Window Timer Interval out of range in "},
           {"RealTimeInterval", &S::RealTimeInterval, "0.2", Range(0.1, 10), Default,
            "Real Time Timer Interval out of range in "},
           {"AutomateConfirmDelay", &S::AutomateConfirmDelay, "10", Range(0, 100), Default,
            "Automate Confirm Delay out of range in "},
           {"EnterPositionsRelative", &S::EnterPositionsRelative, "0"},
           {"UpdatePeakWaveScanPositions", &S::UpdatePeakWaveScanPositions, "0"},
           Key{"MaxMenuFileArray", &S::MaxMenuFileArray, "4", Range(0, 12), Default,
               "MaxMenuFileArray out of range in "}
               .Then(MaxMenuFileArrayPlusOne),
           {"ExtendedFormat", &S::ExtendedFormat, "0"},
           {"MACTypeFlag", &S::MACTypeFlag, "1", Range(1, 5), Default,
            "MAC Type Flag out of range in "},
           {"PositionImportExportFileType", &S::PositionImportExportFileType, "1", Range(1, 2),
            Default, "Position Import Export File Type out of range in "},
           {"DeadtimeCorrectionType", &S::DeadtimeCorrectionType, "1", Range(1, 2), Default,
            "Deadtime Correction Type out of range in "},
           {"AutoFocusStyle", &S::AutoFocusStyle, "1", Range(1, 4), Default,
            "Auto Focus Style out of range in "},
           {"AutoFocusInterval", &S::AutoFocusInterval, "5", Range(1, 1000), Default,
            "Auto Focus Interval out of range in "},
           {"BiasChangeDelay", &S::BiasChangeDelay, "2", Range(0, 100), Default,
            "Bias Change Delay out of range in "},
           {"UseEmpiricalPHADefaults", &S::UseEmpiricalPHADefaults, "0"},
           {"KilovoltChangeDelay", &S::KilovoltChangeDelay, "5", Range(0, 100), Default,
            "Kilovolt Change Delay out of range in "},
           {"BeamCurrentChangeDelay", &S::BeamCurrentChangeDelay, "5", Range(0, 100), Default,
            "Beam Current Change Delay out of range in "},
           {"BeamSizeChangeDelay", &S::BeamSizeChangeDelay, "5", Range(0, 100), Default,
            "Beam Size Change Delay out of range in "},
           // Linux has no counterpart of the old small-buffer platforms: the larger default.
           {"LogWindowBufferSize", &S::LogWindowBufferSize, "512000", Range(1000, 10000000),
            Default, "Log Window Buffer Size out of range in "},
           {"CommandPacingInterval", &S::CommandPacingInterval, "0", Range(0, 100), Default,
            "Command Pacing Interval out of range in "},
           {"PeakOnAssignedStandards", &S::PeakOnAssignedStandards, "0"},
           {"PrintAnalyzedAndSpecifiedOnSameLine", &S::PrintAnalyzedAndSpecifiedOnSameLine, "0"},
           {"NoMotorPositionLimitsChecking", &S::NoMotorPositionLimitsChecking, "0"},
           Key{"UserDataDirectory", &S::UserDataDirectory, ""}
               .DefaultFrom(UserDataDefault)
               .Then(CheckUserDataDirectory),
           {"ExtendedMenu", &S::ExtendedMenu, "0"},
           {"AutoAnalyze", &S::AutoAnalyze, "0"},
           {"StatusAlwaysOnTop", &S::StatusAlwaysOnTop, "0"},
           {"FaradayAlwaysOnTop", &S::FaradayAlwaysOnTop, "0"},
           {"ColumnConditionChangeDelay", &S::ColumnConditionChangeDelay, "10", Range(0, 100),
            Default, "Column Condition Change Delay out of range in "},
           {"SurferOutputVersionNumber", &S::SurferOutputVersionNumber, "6", Range(6, 7), Default,
            "Surfer Output Version Number out of range in "},
           {"SelPrintStartDoc", &S::SelPrintStartDoc, "-1"},
           {"UseMultiplePeakCalibrationOffset", &S::UseMultiplePeakCalibrationOffset, "0"},
       }});

  table.push_back(
      {"Hardware",
       {
           {"InterfaceType", &S::InterfaceType, "0", Range(0, 8), End,
            "Interface Type out of range in "},
           {"NumberOfFixedSpecs", &S::NumberOfFixedSpecs, "0", Range(0, 9), End,
            "Number Of Fixed Spectrometers out of range in "},
           {"NumberOfTunableSpecs", &S::NumberOfTunableSpecs, "0", Range(0, 6), End,
            "Number Of Tunable Spectrometers out of range in "},
           Key{"NumberOfStageMotors", &S::NumberOfStageMotors, "0", OneOf({0, 2, 3, 4}), End,
               "Number Of Stage Motors out of range in "}
               .Then(DeriveMotorNumbers),
           {"JoyStickPresent", &S::JoyStickPresent, "0"},
           {"JoyStickType", &S::JoyStickType, "0", Range(0, 1), Default,
            "Joystick Type out of range in "},
           {"JoyStickXDeadBand", &S::JoyStickXDeadBand, "2000", Range(1, 32000), Default,
            "Joystick X Axis Dead Band out of range in "},
           {"JoyStickYDeadBand", &S::JoyStickYDeadBand, "2000", Range(1, 32000), Default,
            "Joystick Y Axis Dead Band out of range in "},
           {"JoyStickZDeadBand", &S::JoyStickZDeadBand, "2000", Range(1, 32000), Default,
            "Joystick Z Axis Dead Band out of range in "},
           {"JoyStickXPolarity", &S::JoyStickXPolarity, "0"},
           {"JoyStickYPolarity", &S::JoyStickYPolarity, "0"},
           {"JoyStickZPolarity", &S::JoyStickZPolarity, "0"},
           {"JoyStickXBufferSize", &S::JoyStickXBufferSize, "1000", Range(1, 32000), Default,
            "Joystick X Axis Buffer Size out of range in "},
           {"JoyStickYBufferSize", &S::JoyStickYBufferSize, "1000", Range(1, 32000), Default,
            "Joystick Y Axis Buffer Size out of range in "},
           {"JoyStickZBufferSize", &S::JoyStickZBufferSize, "100", Range(1, 32000), Default,
            "Joystick Z Axis Buffer Size out of range in "},
           {"RotationMotorIndexNumber", &S::RotationMotorIndexNumber, "4", PositiveOnly()},
           {"RotationMotorDirectionType", &S::RotationMotorDirectionType, "0", Range(0, 1), Default,
            "Rotation Motor Direction Type out of range in "},
           {"SpecBacklashFlag", &S::SpecBacklashFlag, "0"},
           {"StageBacklashFlag", &S::StageBacklashFlag, "0"},
           {"SpecBacklashType", &S::SpecBacklashType, "1", Range(1, 2), Default,
            "Spectrometer Backlash Type out of range in "},
           {"StageBacklashType", &S::StageBacklashType, "1", Range(1, 2), Default,
            "Stage Backlash Type out of range in "},
           {"FilamentStandbyPresent", &S::FilamentStandbyPresent, "0"},
           {"FilamentStandbyType", &S::FilamentStandbyType, "0", Range(0, 1), Default,
            "Filament Standby Type is out of range in "},
           {"EDSInterfacePresent", &S::EDSInterfacePresent, "0"},
           {"EDSInterfaceType", &S::EDSInterfaceType, "0", Range(0, 4), Default,
            "EDS Interface Type is out of range in "},
           {"EDSThinWindowPresent", &S::EDSThinWindowPresent, "0"},
           Key{"EDS_IPAddress", &S::EDS_IPAddress, "", NotBlank(), End,
               "EDS IP address (TCP/IP interface) is blank in "}
               .ReadWhen(EdsTcp),
           Key{"EDS_ServicePort", &S::EDS_ServicePort, "", NotBlank(), End,
               "EDS IP service port (TCP/IP interface) is blank in "}
               .ReadWhen(EdsTcp),
           Key{"WDS_IPAddress", &S::WDS_IPAddress, "", NotBlank(), End,
               "WDS IP address (TCP/IP interface) is blank in "}
               .ReadWhen(InterfaceTcp),
           Key{"WDS_ServicePort", &S::WDS_ServicePort, "", NotBlank(), End,
               "WDS IP service port (TCP/IP interface) is blank in "}
               .ReadWhen(InterfaceTcp),
           Key{"Rlogin_IPAddress", &S::Rlogin_IPAddress, "", NotBlank(), End,
               "Rlogin IP address (Rlogin interface) is blank in "}
               .ReadWhen(InterfaceRlogin),
           Key{"Rlogin_Login", &S::Rlogin_Login, "", NotBlank(), End,
               "Rlogin IP Login (Rlogin interface) is blank in "}
               .ReadWhen(InterfaceRlogin),
           Key{"Rlogin_Password", &S::Rlogin_Password, ""}.ReadWhen(InterfaceRlogin),
           {"OperatingVoltagePresent", &S::OperatingVoltagePresent, "0"},
           {"OperatingVoltageType", &S::OperatingVoltageType, "0", Range(0, 1), Default,
            "Operating Voltage Type is out of range in "},
           {"OperatingVoltageTolerance", &S::OperatingVoltageTolerance, "0.002", Range(0.0001, 0.1),
            Default, "Operating Voltage Tolerance out of range in "},
           {"BeamCurrentPresent", &S::BeamCurrentPresent, "0"},
           {"BeamCurrentType", &S::BeamCurrentType, "0", Range(0, 1), Default,
            "Beam Current Type is out of range in "},
           {"BeamCurrentTolerance", &S::BeamCurrentTolerance, "0.02", Range(0.0001, 0.1), Default,
            "Beam Current Tolerance out of range in "},
           {"BeamSizePresent", &S::BeamSizePresent, "0"},
           {"BeamSizeType", &S::BeamSizeType, "0", Range(0, 1), Default,
            "Beam Size Type is out of range in "},
           {"MagnificationPresent", &S::MagnificationPresent, "0"},
           {"MagnificationType", &S::MagnificationType, "0", Range(0, 1), Default,
            "Magnification Type is out of range in "},
           {"AutoFocusPresent", &S::AutoFocusPresent, "0"},
           {"AutoFocusType", &S::AutoFocusType, "0", Range(0, 1), Default,
            "AutoFocus Type is out of range in "},
           Key{"ROMPeakingPresent", &S::ROMPeakingPresent, "0"}.Then(CheckROMPeaking),
           {"ROMPeakingType", &S::ROMPeakingType, "0", Range(0, 1), Default,
            "ROM Peaking Type is out of range in "},
           {"CounterTimerType", &S::CounterTimerType, "0", Range(-1, 1), End,
            "Counter-Timer Type is out of range in "},
           {"CounterTimerDeviceName", TextList{&S::CounterTimerDeviceName, MaxCounterTimerDevices},
            "IOMapper0", Length(1, 128), End, "Counter-Timer device name is empty or too long in "},
           {"CounterTimerbeamChannel", &S::CounterTimerbeamChannel, "1", Range(0, 1), End,
            "Counter-Timer Beam Channel is out of range in "},
           {"ReadOnlySpecPositions", &S::ReadOnlySpecPositions, "0"},
           {"ReadOnlyStagePositions", &S::ReadOnlyStagePositions, "0"},
           {"WriteOnlyPHAHardware", &S::WriteOnlyPHAHardware, "-1"},
           {"StageMotorsAlwaysOn", &S::StageMotorsAlwaysOn, "0"},
           Key{"SX50InterfaceBoardType", &S::SX50InterfaceBoardType, "1", Range(0, 2), End,
               "SX50 Interface Board Type is out of range in "}
               .CheckWhen(InterfaceSX50),
           {"SX50SEMDeviceName", &S::SX50SEMDeviceName, "IOMapper5", MaxLength(128), End,
            "SX50 SEM device name is too long in "},
           {"SX50WDSDeviceName", &S::SX50WDSDeviceName, "IOMapper6", MaxLength(128), End,
            "SX50 WDS device name is too long in "},
           {"SX50PreAcquireString", &S::SX50PreAcquireString, "", MaxLength(256), End,
            "SX50 Pre Acquire String is too long in "},
           {"SX50PostAcquireString", &S::SX50PostAcquireString, "", MaxLength(256), End,
            "SX50 Post Acquire String is too long in "},
           Key{"SX50nPacing", &S::SX50nPacing, "2", Range(1, 50), End,
               "SX50 nPacing is out of range in "}
               .CheckWhen(InterfaceSX50),
           {"SX50UseTripleRedundancyMotor", &S::SX50UseTripleRedundancyMotor, "0"},
           {"SX50UseTripleRedundancyCounter", &S::SX50UseTripleRedundancyCounter, "0"},
           {"SX50UseDriverLocking", &S::SX50UseDriverLocking, "0"},
           {"ColumnConditionPresent", &S::ColumnConditionPresent, "0"},
           Key{"ColumnConditionType", &S::ColumnConditionType, "0", Range(0, 1), End,
               "Column Condition Type out of range in "}
               .ReadWhen([](const S& s) { return s.ColumnConditionPresent; }),
           Key{"ColumnConditionMethod", &S::ColumnConditionMethod, "0", Range(0, 1), End,
               "Column Condition Method out of range in "}
               .ReadWhen([](const S& s) { return s.ColumnConditionPresent; }),
           Key{"ColumnConditionString", &S::ColumnConditionString, "", MaxLength(64), End,
               "Column Condition String is too long in "}
               .ReadWhen([](const S& s) { return s.ColumnConditionPresent; })
               .DefaultFrom(ColumnConditionStringDefault),
           {"ScanRotationPresent", &S::ScanRotationPresent, "0"},
           {"ScanRotation", &S::ScanRotation, "0", Range(0, 360), Default,
            "Scan Rotation out of range in "},
           {"DetectorSlitSizePresent", &S::DetectorSlitSizePresent, "0"},
           Key{"DetectorSlitSizeType", &S::DetectorSlitSizeType, "0", Range(0, 0), End,
               "Detector Slit Size Type out of range in "}
               .ReadWhen([](const S& s) { return s.DetectorSlitSizePresent; }),
           {"DetectorSlitPositionPresent", &S::DetectorSlitPositionPresent, "0"},
           Key{"DetectorSlitPositionType", &S::DetectorSlitPositionType, "0", Range(0, 0), End,
               "Detector Slit Position Type out of range in "}
               .ReadWhen([](const S& s) { return s.DetectorSlitPositionPresent; }),
           {"DetectorModePresent", &S::DetectorModePresent, "0"},
           Key{"DetectorModeType", &S::DetectorModeType, "0", Range(0, 0), End,
               "Detector Mode Type out of range in "}
               .ReadWhen([](const S& s) { return s.DetectorModePresent; }),
           {"EdaxStagePresent", &S::EdaxStagePresent, "0"},
           Key{"EdaxStageType", &S::EdaxStageType, "0", Range(0, 0), End,
               "Edax Stage Type out of range in "}
               .ReadWhen([](const S& s) { return s.EdaxStagePresent; }),
           {"TiltRotationPresent", &S::TiltRotationPresent, "0"},
           Key{"TiltRotationType", &S::TiltRotationType, "0", Range(0, 0), End,
               "Tilt Rotation Type out of range in "}
               .ReadWhen([](const S& s) { return s.TiltRotationPresent; }),
           {"MoveAllStageMotorsHardwarePresent", &S::MoveAllStageMotorsHardwarePresent, "0"},
           Key{"Jeol8900PreAcquireString", &S::Jeol8900PreAcquireString, "", MaxLength(64), End,
               "Jeol 8900 Pre Acquire String is too long in "}
               .DefaultFrom(PreAcquireDefault),
           Key{"Jeol8900PostAcquireString", &S::Jeol8900PostAcquireString, "", MaxLength(64), End,
               "Jeol 8900 Post Acquire String is too long in "}
               .DefaultFrom(PostAcquireDefault),
       }});

  table.push_back(
      {"Image",
       {
           {"ImageInterfacePresent", &S::ImageInterfacePresent, "0"},
           {"ImageInterfaceType", &S::ImageInterfaceType, "0", Range(0, 3), Default,
            "Image Interface Type is out of range in "},
           {"ImageInterfaceNameChan1", &S::ImageInterfaceNameChan1, "Not Assigned", MaxLength(64),
            End, "Image Interface Name Chan1 string is too long in "},
           {"ImageInterfaceNameChan2", &S::ImageInterfaceNameChan2, "Not Assigned", MaxLength(64),
            End, "Image Interface Name Chan2 string is too long in "},
           {"ImageInterfacePolarityChan1", &S::ImageInterfacePolarityChan1, "0"},
           {"ImageInterfacePolarityChan2", &S::ImageInterfacePolarityChan2, "0"},
           {"ImageInterfaceImageIxIy", &S::ImageInterfaceImageIxIy, "1", Range(0.5, 10), Default,
            "Image Interface Image Ix/Iy out of range in "},
           {"ImageInterfaceCalKeV", &S::ImageInterfaceCalKeV, "15", Range(5, 50), Default,
            "Image Interface Cal KeV out of range in "},
           {"ImageInterfaceCalMag", &S::ImageInterfaceCalMag, "400", Range(10, 10000), Default,
            "Image Interface Cal Mag out of range in "},
           {"ImageInterfaceCalXMicrons", &S::ImageInterfaceCalXMicrons, "300", Range(10, 10000),
            Default, "Image Interface Cal X Microns out of range in "},
           {"ImageInterfaceCalYMicrons", &S::ImageInterfaceCalYMicrons, "200", Range(10, 10000),
            Default, "Image Interface Cal Y Microns out of range in "},
           Key{"ImageInterfaceADRange", &S::ImageInterfaceADRange, "bipolar5",
               TextOneOf({"unipolar5", "bipolar5"}), End,
               "Image Interface A/D Range String is not unipolar5 or bipolar5 in "}
               .LowerCase(),
           {"ImageInterfaceBaseAddress", &S::ImageInterfaceBaseAddress, "576", Range(512, 1024),
            Default, "Image Interface Base Address is out of range in "},
           {"ImageInterfaceProgrammableGain1", &S::ImageInterfaceProgrammableGain1, "1",
            OneOf({1, 2, 4, 8}), Default, "Image Interface Programmable Gain1 is out of range in "},
           {"ImageInterfaceProgrammableGain2", &S::ImageInterfaceProgrammableGain2, "1",
            OneOf({1, 2, 4, 8}), Default, "Image Interface Programmable Gain2 is out of range in "},
           {"ImageInterfaceControlLogic", &S::ImageInterfaceControlLogic, "0"},
           {"ImageInterfaceBeamXPolarity", &S::ImageInterfaceBeamXPolarity, "0"},
           {"ImageInterfaceBeamYPolarity", &S::ImageInterfaceBeamYPolarity, "0"},
           {"ImageInterfaceStageXPolarity", &S::ImageInterfaceStageXPolarity, "0"},
           {"ImageInterfaceStageYPolarity", &S::ImageInterfaceStageYPolarity, "0"},
       }});

  table.push_back(
      {"Faraday",
       {
           {"FaradayCupPresent", &S::FaradayCupPresent, "0"},
           {"FaradayCupType", &S::FaradayCupType, "0", Range(0, 1), Default,
            "Faraday Cup Type is out of range in "},
           Key{"FaradayCountTime", &S::FaradayCountTime, "", Range(0.1, 1000), Default,
               "Faraday Count Time out of range in "}
               .DefaultFrom(FaradayCountTimeDefault),
           {"FaradayWaitInTime", &S::FaradayWaitInTime, "0.5", Range(0, 100), Default,
            "Faraday Wait In Time out of range in "},
           {"FaradayWaitOutTime", &S::FaradayWaitOutTime, "0.5", Range(0, 100), Default,
            "Faraday Wait Out Time out of range in "},
           {"DefaultBlankBeamFlag", &S::DefaultBlankBeamFlag, "-1"},
           {"AbsorbedCurrentPresent", &S::AbsorbedCurrentPresent, "0"},
           {"AbsorbedCurrentType", &S::AbsorbedCurrentType, "0", Range(0, 1), Default,
            "Absorbed Current Type is out of range in "},
           Key{"MinimumFaradayCounts", &S::MinimumFaradayCounts, "", Range(0.001, 1000), Default,
               "Minimum Faraday Counts out of range in "}
               .DefaultFrom(MinimumFaradayCountsDefault),
           Key{"FaradayCountsToCurrentFactor", &S::FaradayCountsToCurrentFactor, "",
               Range(1, 100000), Default, "Faraday Counts To Current Factor out of range in "}
               .DefaultFrom(CountsToCurrentDefault),
           {"FaradayBeamCurrentSafeThreshold", &S::FaradayBeamCurrentSafeThreshold, "500",
            Range(1, 10000), Default, "Faraday Beam Current Safe Threshold out of range in "},
           {"FaradayStagePresent", &S::FaradayStagePresent, "0"},
           {"FaradayStagePositionsX", RealEntry{&S::FaradayStagePositions, 1}, "0"},
           {"FaradayStagePositionsY", RealEntry{&S::FaradayStagePositions, 2}, "0"},
           {"FaradayStagePositionsZ", RealEntry{&S::FaradayStagePositions, 3}, "0"},
           {"FaradayStagePositionsW", RealEntry{&S::FaradayStagePositions, 4}, "0"},
           {"FaradayStagePositionsT", RealEntry{&S::FaradayStagePositions, 5}, "0", Range(0, 90),
            End, "Faraday Cup T (tilt) Stage Position out of range in "},
           {"FaradayStagePositionsR", RealEntry{&S::FaradayStagePositions, 6}, "0", Range(0, 360),
            End, "Faraday Cup R (rotation) Stage Position out of range in "},
       }});

  table.push_back({"Counting",
                   {
                       {"OnPeakCountTime", &S::OnPeakCountTime, "10", Range(0.01, 1000), Default,
                        "Default On Peak Count Time out of range in "},
                       {"OffPeakCountTime", &S::OffPeakCountTime, "5", Range(0.01, 1000), Default,
                        "Default Off Peak Count Time out of range in "},
                       {"PeakingCountTime", &S::PeakingCountTime, "8", Range(0.01, 1000), Default,
                        "Default Peaking Count Time out of range in "},
                       {"WavescanCountTime", &S::WavescanCountTime, "6", Range(0.01, 1000), Default,
                        "Default Wavescan Count Time out of range in "},
                       {"QuickscanCountTime", &S::QuickscanCountTime, "0.5", Range(0.01, 1000),
                        Default, "Default Quickscan Count Time out of range in "},
                   }});

  // The four PHA boards: device name and counts only with the Brevik interface; the counts
  // are checked only when the board is present.
  table.push_back(
      {"PHA",
       {
           {"PHAHardwarePresent", &S::PHAHardwarePresent, "0"},
           {"PHAHardwareType", &S::PHAHardwareType, "0", Range(0, 1), Default,
            "PHA Hardware Type is out of range in "},
           Key{"PHAHardwareDeviceName", &S::PHAHardwareDeviceName, "IOMapper1", MaxLength(128), End,
               "PHA Hardware device name is too long in "}
               .ReadWhen(Brevik),
           Key{"PHAHardwareNumberofBoards", &S::PHAHardwareNumberofBoards, "0", Range(1, 8), End,
               "PHA Hardware Number of Boards is out of range in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHAHardwarePresent; }),
           Key{"PHAHardwareNumberofChannels", &S::PHAHardwareNumberofChannels, "0", OneOf({8, 16}),
               End, "PHA Hardware Number of Channels is out of range (must be 8 or 16) in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHAHardwarePresent; }),
           {"PHAGainBiasPresent", &S::PHAGainBiasPresent, "0"},
           {"PHAGainBiasType", &S::PHAGainBiasType, "0", Range(0, 1), Default,
            "PHA Gain/Bias Type is out of range in "},
           Key{"PHAGainBiasDeviceName", &S::PHAGainBiasDeviceName, "IOMapper2", MaxLength(128), End,
               "PHA Gain/Bias device name is too long in "}
               .ReadWhen(Brevik),
           Key{"PHAGainBiasNumberofBoards", &S::PHAGainBiasNumberofBoards, "0", Range(1, 8), End,
               "PHA Gain/Bias Number of Boards is out of range in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHAGainBiasPresent; }),
           Key{"PHAGainBiasNumberofChannels", &S::PHAGainBiasNumberofChannels, "0", OneOf({8, 16}),
               End, "PHA Gain/Bias Number of Channels is out of range (must be 8 or 16) in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHAGainBiasPresent; }),
           {"PHAInteDiffPresent", &S::PHAInteDiffPresent, "0"},
           {"PHAInteDiffType", &S::PHAInteDiffType, "0", Range(0, 1), Default,
            "PHA InteDiff Type is out of range in "},
           Key{"PHAInteDiffDeviceName", &S::PHAInteDiffDeviceName, "IOMapper3", MaxLength(128), End,
               "PHA InteDiff device name is too long in "}
               .ReadWhen(Brevik),
           Key{"PHAInteDiffNumberofBoards", &S::PHAInteDiffNumberofBoards, "0", Range(1, 8), End,
               "PHA InteDiff Number of Boards is out of range in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHAInteDiffPresent; }),
           Key{"PHAInteDiffNumberofChannels", &S::PHAInteDiffNumberofChannels, "0", OneOf({8, 16}),
               End, "PHA InteDiff Number of Channels is out of range (must be 8 or 16) in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHAInteDiffPresent; }),
           {"PHADeadtimePresent", &S::PHADeadtimePresent, "0"},
           {"PHADeadtimeType", &S::PHADeadtimeType, "0", Range(0, 1), Default,
            "PHA Deadtime Type is out of range in "},
           Key{"PHADeadtimeDeviceName", &S::PHADeadtimeDeviceName, "IOMapper4", MaxLength(128), End,
               "PHA Deadtime device name is too long in "}
               .ReadWhen(Brevik),
           Key{"PHADeadtimeNumberofBoards", &S::PHADeadtimeNumberofBoards, "0", Range(1, 8), End,
               "PHA Deadtime Number of Boards is out of range in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHADeadtimePresent; }),
           Key{"PHADeadtimeNumberofChannels", &S::PHADeadtimeNumberofChannels, "0", OneOf({8, 16}),
               End, "PHA Deadtime Number of Channels is out of range (must be 8 or 16) in "}
               .ReadWhen(Brevik)
               .CheckWhen([](const S& s) { return s.PHADeadtimePresent; }),
           {"PHACountTime", &S::PHACountTime, "0.5", Range(0.1, 1000), Default,
            "Default PHA Count Time out of range in "},
           {"PHAIntervals", &S::PHAIntervals, "20", Range(5, 500), Default,
            "PHA Intervals is out of range (must be between 5 and 500) in "},
       }});

  table.push_back({"Plot",
                   {
                       {"MinimumKLMDisplay", &S::MinimumKLMDisplay, "0.5", Range(0.01, 10), Default,
                        "Default Minimum KLM Display is out of range in "},
                       {"GraphType", &S::GraphType, "1", Range(0, 3), Default,
                        "Default Graph Type is out of range in "},
                   }});

  Section standards{
      "Standards",
      {
          {"IncrementXForAdditionalPoints", &S::IncrementXForAdditionalPoints, "0",
           AbsoluteRange(0, 100), Default, "Increment X For Additional Points is out of range in "},
          {"IncrementYForReStandardizations", &S::IncrementYForReStandardizations, "0",
           AbsoluteRange(0, 100), Default,
           "Increment Y For Re-Standardizations is out of range in "},
          {"StandardPointsToAcquire", &S::StandardPointsToAcquire, "5", Range(0, 50), Default,
           "Standard Points To Acquire is out of range in "},
          {"StageBitMapCount", &S::StageBitMapCount, "0", Range(0, 12), Default,
           "Stage Bit Map Count is out of range in "},
          // StageBitMapFile and the four coordinate lists, with their own checks.
          Key{"StageBitMapFile", std::monostate{}, ""}.Then(ReadStageBitMaps),
      }};
  for (int n = 1; n <= MaxStandardPositions; ++n)
    standards.keys.push_back(
        {std::to_string(n) + "STDPOS", TextEntry{&S::StandardPositions, n}, ""});
  table.push_back(std::move(standards));

  table.push_back(
      {"Serial",
       {
           {"Port", &S::Port, "1", Range(1, 4), Default, "Serial Port is out of range in "},
           Key{"HandShaking", &S::HandShaking, "1", Range(0, 3), Default,
               "Serial HandShaking is out of range in "}
               .Then(CheckTracorHandShaking),
           {"Baud", &S::Baud, "9600", Range(110, 19200), Default,
            "Serial Baud is out of range in "},
           {"Parity", &S::Parity, "N", TextOneOf({"E", "M", "N", "O", "S"}), Default,
            "Serial Parity out of range in "},
           {"DataBits", &S::DataBits, "8", Range(4, 8), Default,
            "Serial DataBits is out of range in "},
           {"StopBits", &S::StopBits, "1", Range(1, 2), Default,
            "Serial StopBits is out of range in "},
           {"PortDevice", &S::PortDevice, ""},
           {"ReplyTimeout", &S::ReplyTimeout, "10", Range(0, 3600), Default,
            "Serial Reply Timeout is out of range in "},
       }});

  return table;
}

}  // namespace

const std::vector<Section>& KeyTable() {
  static const std::vector<Section> table = BuildTable();
  return table;
}

}  // namespace tavrin::ini
