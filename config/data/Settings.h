#pragma once
// Program-wide configuration settings, one member per key of KALVORAN.INI, named like the key.
// Filled once at start-up by InitINI; a few members are changed later at run time
// (the log font through the font dialog, UserDataDirectory through the database dialog,
// DebugMode/ExtendedFormat through the Output menu).
//
// Types follow the file's value kinds: integer = short, long = int, boolean = bool,
// real = float, text = std::string. Lists are arrays used from entry 1 (entry 0 unused).
// The initial values are the keys' defaults, so code that runs before InitINI (and tests)
// sees a plausible configuration.

#include <array>
#include <string>

namespace tavrin {

inline constexpr int MaxStageBitMaps = 12;        // StageBitMapCount 0..12
inline constexpr int MaxCounterTimerDevices = 5;  // names in CounterTimerDeviceName
inline constexpr int MaxStandardPositions = 99;   // keys 1STDPOS .. 99STDPOS

struct IniSettings {
  // [General]
  float KiloVolts = 15.0f;
  float Takeoff = 40.0f;
  float BeamCurrent = 30.0f;
  float BeamSize = 2.0f;
  float Magnification = 400.0f;
  short OxideOrElemental = 2;
  short PeakCenterMethod = 1;
  bool DebugMode = false;
  std::string UserName = "User Name";
  std::string Title = "File Title";
  std::string Description = "File Description";
  std::string FileViewer = "NOTEPAD.EXE";
  std::string CustomLabel1 = "Department";
  std::string CustomLabel2 = "Account #";
  std::string CustomLabel3 = "Group";
  std::string CustomText1;
  std::string CustomText2;
  std::string CustomText3;
  std::string SMTPServerAddress;
  std::string SMTPAddressFrom;
  std::string SMTPAddressTo;
  std::string UseWavFileAfterAutomationString;

  // [Software]
  std::string LogWindowFontName = "Courier New";
  short LogWindowFontSize = 10;
  bool LogWindowFontBold = true;
  // Not keys: the other log-font attributes, set only by the font dialog.
  bool LogWindowFontItalic = false;
  bool LogWindowFontUnderline = false;
  bool LogWindowFontStrikethru = false;
  short AcquirePositionFontSize = 12;
  short AcquireCountFontSize = 12;
  float LogWindowInterval = 0.5f;
  float RealTimeInterval = 0.2f;
  float AutomateConfirmDelay = 10.0f;
  bool EnterPositionsRelative = false;
  bool UpdatePeakWaveScanPositions = false;
  short MaxMenuFileArray = 5;  // the key's value plus 1
  bool ExtendedFormat = false;
  short MACTypeFlag = 1;
  short PositionImportExportFileType = 1;
  short DeadtimeCorrectionType = 1;
  short AutoFocusStyle = 1;
  short AutoFocusInterval = 5;
  float BiasChangeDelay = 2.0f;
  bool UseEmpiricalPHADefaults = false;
  float KilovoltChangeDelay = 5.0f;
  float BeamCurrentChangeDelay = 5.0f;
  float BeamSizeChangeDelay = 5.0f;
  int LogWindowBufferSize = 512000;
  short CommandPacingInterval = 0;
  bool PeakOnAssignedStandards = false;
  bool PrintAnalyzedAndSpecifiedOnSameLine = false;
  bool NoMotorPositionLimitsChecking = false;
  std::string UserDataDirectory;  // without a trailing separator once read
  bool ExtendedMenu = false;
  bool AutoAnalyze = false;
  bool StatusAlwaysOnTop = false;
  bool FaradayAlwaysOnTop = false;
  float ColumnConditionChangeDelay = 10.0f;
  short SurferOutputVersionNumber = 6;
  bool SelPrintStartDoc = true;
  bool UseMultiplePeakCalibrationOffset = false;

  // [Hardware]
  short InterfaceType = 0;
  short NumberOfFixedSpecs = 0;
  short NumberOfTunableSpecs = 0;
  short NumberOfStageMotors = 0;
  // Derived right after NumberOfStageMotors: the stage motors follow the spectrometer motors.
  short XMotor = 1;
  short YMotor = 2;
  short ZMotor = 3;
  short WMotor = 4;
  bool JoyStickPresent = false;
  short JoyStickType = 0;
  short JoyStickXDeadBand = 2000;
  short JoyStickYDeadBand = 2000;
  short JoyStickZDeadBand = 2000;
  bool JoyStickXPolarity = false;
  bool JoyStickYPolarity = false;
  bool JoyStickZPolarity = false;
  short JoyStickXBufferSize = 1000;
  short JoyStickYBufferSize = 1000;
  short JoyStickZBufferSize = 100;
  short RotationMotorIndexNumber = 4;  // 0 when the file gives 0 or less
  short RotationMotorDirectionType = 0;
  bool SpecBacklashFlag = false;
  bool StageBacklashFlag = false;
  short SpecBacklashType = 1;
  short StageBacklashType = 1;
  bool FilamentStandbyPresent = false;
  short FilamentStandbyType = 0;
  bool EDSInterfacePresent = false;
  short EDSInterfaceType = 0;
  bool EDSThinWindowPresent = false;
  std::string EDS_IPAddress;
  std::string EDS_ServicePort;
  std::string WDS_IPAddress;
  std::string WDS_ServicePort;
  std::string Rlogin_IPAddress;
  std::string Rlogin_Login;
  std::string Rlogin_Password;
  bool OperatingVoltagePresent = false;
  short OperatingVoltageType = 0;
  float OperatingVoltageTolerance = 0.002f;
  bool BeamCurrentPresent = false;
  short BeamCurrentType = 0;
  float BeamCurrentTolerance = 0.02f;
  bool BeamSizePresent = false;
  short BeamSizeType = 0;
  bool MagnificationPresent = false;
  short MagnificationType = 0;
  bool AutoFocusPresent = false;
  short AutoFocusType = 0;
  bool ROMPeakingPresent = false;
  short ROMPeakingType = 0;
  short CounterTimerType = 0;
  // Entries 1..5: the device names split from the key's text.
  std::array<std::string, MaxCounterTimerDevices + 1> CounterTimerDeviceName{"", "IOMapper0"};
  short CounterTimerbeamChannel = 1;
  bool ReadOnlySpecPositions = false;
  bool ReadOnlyStagePositions = false;
  bool WriteOnlyPHAHardware = true;
  bool StageMotorsAlwaysOn = false;
  short SX50InterfaceBoardType = 1;
  std::string SX50SEMDeviceName = "IOMapper5";
  std::string SX50WDSDeviceName = "IOMapper6";
  std::string SX50PreAcquireString;
  std::string SX50PostAcquireString;
  short SX50nPacing = 2;
  bool SX50UseTripleRedundancyMotor = false;
  bool SX50UseTripleRedundancyCounter = false;
  bool SX50UseDriverLocking = false;
  bool ColumnConditionPresent = false;
  short ColumnConditionType = 0;
  short ColumnConditionMethod = 0;
  std::string ColumnConditionString;
  bool ScanRotationPresent = false;
  float ScanRotation = 0.0f;
  bool DetectorSlitSizePresent = false;
  short DetectorSlitSizeType = 0;
  bool DetectorSlitPositionPresent = false;
  short DetectorSlitPositionType = 0;
  bool DetectorModePresent = false;
  short DetectorModeType = 0;
  bool EdaxStagePresent = false;
  short EdaxStageType = 0;
  bool TiltRotationPresent = false;
  short TiltRotationType = 0;
  bool MoveAllStageMotorsHardwarePresent = false;
  std::string Jeol8900PreAcquireString;
  std::string Jeol8900PostAcquireString;

  // [Image]
  bool ImageInterfacePresent = false;
  short ImageInterfaceType = 0;
  std::string ImageInterfaceNameChan1 = "Not Assigned";
  std::string ImageInterfaceNameChan2 = "Not Assigned";
  bool ImageInterfacePolarityChan1 = false;
  bool ImageInterfacePolarityChan2 = false;
  float ImageInterfaceImageIxIy = 1.0f;
  float ImageInterfaceCalKeV = 15.0f;
  float ImageInterfaceCalMag = 400.0f;
  float ImageInterfaceCalXMicrons = 300.0f;
  float ImageInterfaceCalYMicrons = 200.0f;
  std::string ImageInterfaceADRange = "bipolar5";
  short ImageInterfaceBaseAddress = 576;
  short ImageInterfaceProgrammableGain1 = 1;
  short ImageInterfaceProgrammableGain2 = 1;
  bool ImageInterfaceControlLogic = false;
  bool ImageInterfaceBeamXPolarity = false;
  bool ImageInterfaceBeamYPolarity = false;
  bool ImageInterfaceStageXPolarity = false;
  bool ImageInterfaceStageYPolarity = false;

  // [Faraday]
  bool FaradayCupPresent = false;
  short FaradayCupType = 0;
  float FaradayCountTime = 1.0f;  // 5 with the Brevik interface
  float FaradayWaitInTime = 0.5f;
  float FaradayWaitOutTime = 0.5f;
  bool DefaultBlankBeamFlag = true;
  bool AbsorbedCurrentPresent = false;
  short AbsorbedCurrentType = 0;
  float MinimumFaradayCounts = 0.1f;          // 1 with the Brevik interface
  float FaradayCountsToCurrentFactor = 1.0f;  // 100 with the Brevik interface and type 0 timers
  float FaradayBeamCurrentSafeThreshold = 500.0f;
  bool FaradayStagePresent = false;
  // Entries 1..6 from the keys FaradayStagePositionsX, Y, Z, W, T (tilt), R (rotation).
  std::array<float, 7> FaradayStagePositions{};

  // [Counting]
  float OnPeakCountTime = 10.0f;
  float OffPeakCountTime = 5.0f;
  float PeakingCountTime = 8.0f;
  float WavescanCountTime = 6.0f;
  float QuickscanCountTime = 0.5f;

  // [PHA]
  bool PHAHardwarePresent = false;
  short PHAHardwareType = 0;
  std::string PHAHardwareDeviceName = "IOMapper1";
  short PHAHardwareNumberofBoards = 0;
  short PHAHardwareNumberofChannels = 0;
  bool PHAGainBiasPresent = false;
  short PHAGainBiasType = 0;
  std::string PHAGainBiasDeviceName = "IOMapper2";
  short PHAGainBiasNumberofBoards = 0;
  short PHAGainBiasNumberofChannels = 0;
  bool PHAInteDiffPresent = false;
  short PHAInteDiffType = 0;
  std::string PHAInteDiffDeviceName = "IOMapper3";
  short PHAInteDiffNumberofBoards = 0;
  short PHAInteDiffNumberofChannels = 0;
  bool PHADeadtimePresent = false;
  short PHADeadtimeType = 0;
  std::string PHADeadtimeDeviceName = "IOMapper4";
  short PHADeadtimeNumberofBoards = 0;
  short PHADeadtimeNumberofChannels = 0;
  float PHACountTime = 0.5f;
  short PHAIntervals = 20;

  // [Plot]
  float MinimumKLMDisplay = 0.5f;
  short GraphType = 1;

  // [Standards]
  short IncrementXForAdditionalPoints = 0;
  short IncrementYForReStandardizations = 0;
  short StandardPointsToAcquire = 5;
  short StageBitMapCount = 0;
  // Entries 1..StageBitMapCount: map file names (no path) and the stage coordinates they show.
  std::array<std::string, MaxStageBitMaps + 1> StageBitMapFile{};
  std::array<float, MaxStageBitMaps + 1> StageBitMapXmin{};
  std::array<float, MaxStageBitMaps + 1> StageBitMapXmax{};
  std::array<float, MaxStageBitMaps + 1> StageBitMapYmin{};
  std::array<float, MaxStageBitMaps + 1> StageBitMapYmax{};
  // Entries 1..99 from the keys 1STDPOS .. 99STDPOS (empty when absent).
  std::array<std::string, MaxStandardPositions + 1> StandardPositions{};

  // [Serial]
  short Port = 1;
  short HandShaking = 1;
  short Baud = 9600;
  std::string Parity = "N";
  short DataBits = 8;
  short StopBits = 1;
  // Device opened instead of the one Port names (a USB adapter, a pseudo-terminal); blank: Port.
  std::string PortDevice;
  // Seconds the column control has to answer; 0 waits without limit.
  float ReplyTimeout = 10.0f;
};

// The one place the settings live.
IniSettings& Ini();

// The W index axis (the fourth stage motor), which turns round instead of ending at its limits.
bool IsWMotor(int motor);

// Puts the settings, the paths and the instrument tables back to their state at program start.
// The program location (set from the command line) is a fact of the run and stays.
void ConfigDataResetState();

}  // namespace tavrin
