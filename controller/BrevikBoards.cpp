// Board start-up, reset, shut-down and the library's error texts.

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "controller/BrevikInternal.h"
#include "controller/ColumnLink.h"
#include "controller/DcxSim.h"
#include "controller/PhaCounter.h"
#include "controller/SimulatedBoards.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "shell/Misc.h"
#include "shell/StateReset.h"

namespace tavrin {

// --- The devices -----------------------------------------------------------------------------

DeviceSet& Devices() {
  static DeviceSet set;
  static const bool reset = RegisterStateReset(BrevikResetState);
  (void)reset;
  return set;
}

bool DevicesReady() {
  Run().ErrorFlag = false;
  if (Devices().Motion) return true;
  SimDescription description;
  if (!DcxSimLoad(description)) return false;
  Devices() = MakeSimulatedDevices(description, dcx::MotorCount(), std::make_shared<SteadyClock>());
  return true;
}

void ReplaceDevices(DeviceSet devices) {
  Devices() = std::move(devices);
}

BrevikState& Brevik() {
  static BrevikState state;
  static const bool reset = RegisterStateReset(BrevikResetState);
  (void)reset;
  return state;
}

void BrevikResetState() {
  Brevik() = BrevikState{};
  ReplaceDevices({});
}

// --- Shared steps ----------------------------------------------------------------------------

namespace dcx {

MotorEntry& Motor(int motor) {
  if (motor < 1 || motor > 13) throw std::out_of_range("Subscript out of range");
  return Tables().MotorTable[static_cast<std::size_t>(motor)];
}

void InsertCup() {
  const bool flag = Run().ErrorFlag;
  if (Brevik().BoardHandle[0] != 0 && Devices().Motion) {
    // The main window and the suite's other programs must not go on showing the beam on.
    if (BrevikFaraday(FaradayMode::Insert)) (void)RecordFaradayState(FaradayMode::Insert);
  }
  Run().ErrorFlag = flag;
}

void Fault(const std::string& title, const std::string& text) {
  InsertCup();
  IOMsgBox(text, MB_EXCLAMATION, title);
  Run().ErrorFlag = true;
}

void Failed(const std::string& title, const std::exception& e) {
  InsertCup();
  ReportRuntimeErrorLogged(title, e);
}

std::int16_t OpenBoard(int board, const std::string& title) {
  const std::int16_t handle = Brevik().BoardHandle.at(static_cast<std::size_t>(board));
  if (handle == 0 || !Devices().Motion) {
    Fault(title, "DCX handle is not initialized for board " + NumText(board));
    return 0;
  }
  return handle;
}

bool MapMotor(short motor, const std::string& title, std::int16_t& handle, int& axis) {
  int board = 0;
  if (!BrevikGetBoardMotorNumber(motor, board, axis)) return false;
  handle = OpenBoard(board, title);
  return handle != 0;
}

bool ErrorCheck(std::int16_t handle, const std::string& caller) {
  return BrevikDCXErrorMessage(Lib().MCGetError(handle), caller);
}

void DebugLog(const std::string& line) {
  if (Run().DebugMode) IOWriteLog(line);
}

}  // namespace dcx

using namespace dcx;

// --- Start-up and shut-down ------------------------------------------------------------------

namespace {

int CountedChannels() {
  return Ini().NumberOfFixedSpecs + Ini().NumberOfTunableSpecs + Ini().CounterTimerbeamChannel;
}

// Opens a board; false after the fault titled with the caller.
bool OpenDcxBoard(int board, const std::string& title) {
  const std::int16_t handle = Lib().MCOpen(board, kOpenModeDefault, "");
  if (handle < 0) {
    Fault(title, "Unable to load DCX motor controller device driver for board " + NumText(board));
    return false;
  }
  Brevik().BoardHandle[static_cast<std::size_t>(board)] = handle;
  return true;
}

}  // namespace

bool BrevikInitInterface() {
  return Procedure(
      "BrevikInitInterface",
      [] {
        const IniSettings& ini = Ini();
        IOWriteLog("Initializing Brevik Interface");
        if (!DevicesReady()) return;
        if (MotorCount() > 0 && !BrevikDCXInitController()) return;
        if (CountedChannels() > 0) {
          const bool counters = ini.CounterTimerType != 0
                                    ? DemoInitInterface()
                                    : TCOpenTimerCounter(ini.CounterTimerDeviceName,
                                                         static_cast<short>(CountedChannels()));
          if (!counters) return;
          if (ini.PHAHardwarePresent && !PHAInitHardware(ini.PHAHardwareDeviceName)) return;
          if (ini.PHAGainBiasPresent && !PHAInitGainBias(ini.PHAGainBiasDeviceName)) return;
          if (ini.PHAInteDiffPresent && !PHAInitInteDiff(ini.PHAInteDiffDeviceName)) return;
          if (ini.PHADeadtimePresent && !PHAInitDeadtime(ini.PHADeadtimeDeviceName)) return;
        }
        IOWriteLog("Brevik Interface Initialized");
        (void)BrevikJEOLOpen();  // the last step: its failure is this procedure's
      },
      Failed);
}

bool BrevikDCXInitController() {
  const std::string title = "BrevikDCXInitController";
  return Procedure(
      title,
      [&] {
        BrevikState& s = Brevik();
        const int motors = MotorCount();
        IOWriteLog("DCX initialization started...");
        if (!DevicesReady()) return;

        // Opens a board and reads its configuration; adds its axes to the count.
        int axes = 0;
        auto openAndConfigure = [&](int board) {
          if (!OpenDcxBoard(board, title)) return false;
          const std::int16_t h = s.BoardHandle[static_cast<std::size_t>(board)];
          if (board == 0 && !BrevikDCXGetVersion(h)) return false;
          BoardConfiguration config;
          Lib().MCGetConfiguration(h, config);
          if (!ErrorCheck(h, title)) return false;
          axes += config.NumberOfAxes;
          s.BoardType[static_cast<std::size_t>(board)] = config.ControllerType;
          if (config.ControllerType == 0) {
            Fault(title,
                  "No DCX motor controller setup configured for DCX board " + NumText(board));
            return false;
          }
          if (config.ControllerType != kControllerPC100 &&
              config.ControllerType != kControllerPCI100) {
            Fault(title, "PC-100 or PCI-100 DCX motor controller type not found for DCX board " +
                             NumText(board));
            return false;
          }
          return true;
        };
        if (!openAndConfigure(0)) return;
        if (motors > 8 && !openAndConfigure(1)) return;

        if (axes < motors) return Fault(title, "Insufficient motor modules on DCX board(s)");
        if (axes > motors)
          IOWriteLog("Warning from BrevikDCXInitController: extra DCX modules found");

        for (short m = 1; m <= motors; ++m) {
          int board = 0, axis = 0;
          if (!BrevikGetBoardMotorNumber(m, board, axis)) return;
          const std::int16_t h = s.BoardHandle[static_cast<std::size_t>(board)];
          BoardConfiguration config;
          Lib().MCGetConfiguration(h, config);
          if (!ErrorCheck(h, title)) return;
          const int module = axis <= 8 ? config.ModuleType[axis] : 0;
          DebugLog("Board " + NumText(board) + ", motor " + NumText(m) + ", module type " +
                   NumText(module));
          if (module != 4 && module != 5)
            return Fault(title, "Incorrect module type on board " + NumText(board) +
                                    " module number " + NumText(axis));
          if (!BrevikSetOperatingMode(m, OperatingMode::Position)) return;
        }

        for (short m = 1; m <= motors; ++m) {
          int board = 0, axis = 0;
          if (!BrevikGetBoardMotorNumber(m, board, axis)) return;
          const std::int16_t h = s.BoardHandle[static_cast<std::size_t>(board)];
          const MotorEntry& e = Motor(m);
          FilterConfig filter;
          if (!Lib().MCGetFilterConfig(h, axis, filter))
            return Fault(title, "Bad get filter returned from motor " + NumText(m));
          filter.Gain = e.MotorFilterValue1;
          filter.IntegralGain = e.MotorFilterValue2;
          filter.DerivativeSampling = e.MotorFilterValue3;
          filter.FollowingErrorLimit = e.MotorFollowingErrorLimit;
          if (!Lib().MCSetFilterConfig(h, axis, filter))
            return Fault(title, "Bad set filter returned from motor " + NumText(m));
          MotionConfig motion;
          if (!Lib().MCGetMotionConfig(h, axis, motion))
            return Fault(title, "Bad get motion returned from motor " + NumText(m));
          motion.MinimumVelocity = e.MotorMotionValue1;
          motion.Velocity = e.MotorVelocity;
          motion.Acceleration = e.MotorMotionValue3;
          motion.Mode = e.MotorMotionMode;
          if (!Lib().MCSetMotionConfig(h, axis, motion))
            return Fault(title, "Bad set motion returned from motor " + NumText(m));
        }

        for (short m = 1; m <= motors; ++m) {
          int board = 0, axis = 0;
          if (!BrevikGetBoardMotorNumber(m, board, axis)) return;
          const std::int16_t h = s.BoardHandle[static_cast<std::size_t>(board)];
          Lib().MCEnableAxis(h, axis, true);
          bool error = BrevikGetMotorError(m);
          if (Run().ErrorFlag) return;
          Lib().MCEnableAxis(h, axis, false);
          error = BrevikGetMotorError(m) || error;
          if (Run().ErrorFlag) return;
          if (!ErrorCheck(h, title)) return;
          if (error) return Fault(title, "Motor error returned from motor " + NumText(m));
        }

        const bool digital = s.BoardType[0] == kControllerPC100 ? BrevikDCXInitDigitalPC()
                                                                : BrevikDCXInitDigitalPCI();
        if (!digital) return;
        IOWriteLog("DCX initialization completed");
      },
      Failed);
}

bool BrevikDCXGetVersion(std::int16_t handle) {
  const std::string title = "BrevikDCXGetVersion";
  return Procedure(
      title,
      [&] {
        const auto value = static_cast<std::uint32_t>(Lib().MCGetVersion(handle));
        auto byte = [value](int n) { return std::to_string((value >> (8 * n)) & 0xFF); };
        const double driver = NumFromText(byte(2) + "." + byte(3));
        const double library = NumFromText(byte(0) + "." + byte(1));
        IOWriteLog("DCX Driver version number " + NumText(driver));
        IOWriteLog("DCX DLL version number " + NumText(library));
        if (library < 2.0)
          return Fault(title,
                       "DCX DLL version number " + NumText(library) +
                           " is installed. Please contact Brevik immediately to upgrade to v. "
                           "2.0 or later of the MCAPI driver.");
        if (library < 3.2 && Ini().JoyStickType > 0)
          return Fault(title,
                       "DCX DLL version number " + NumText(library) +
                           " of the MCAPI driver does not support some functions required by "
                           "the JoyStickType=1 (velocity mode). Contact Brevik for the "
                           "necessary hardware and software upgrades.");
      },
      Failed);
}

namespace {

// One channel's set-up: configure, and when asked switch it off and configure again.
struct ChannelStep {
  int first, last, mode;
  bool off;
  int modeAfterOff;  // 0: none
};

bool InitDigital(const std::string& title, std::initializer_list<ChannelStep> steps) {
  return Procedure(
      title,
      [&] {
        const std::int16_t h = OpenBoard(0, title);
        if (!h) return;
        for (const ChannelStep& step : steps) {
          for (int channel = step.first; channel <= step.last; ++channel) {
            if (!Lib().MCConfigureDigitalIO(h, channel, step.mode))
              return Fault(title, "Bad set digital I/O on channel " + NumText(channel));
            if (!step.off) continue;
            Lib().MCEnableDigitalIO(h, channel, false);
            if (!ErrorCheck(h, title)) return;
            if (step.modeAfterOff && !Lib().MCConfigureDigitalIO(h, channel, step.modeAfterOff))
              return Fault(title, "Bad set digital I/O on channel " + NumText(channel));
          }
        }
        Brevik().CupIn = false;  // every output starts off
      },
      Failed);
}

}  // namespace

bool BrevikDCXInitDigitalPC() {
  return InitDigital(
      "BrevikDCXInitDigitalPC",
      {{1, 3, 10, true, 0}, {4, 10, 9, false, 0}, {11, 11, 8, true, 2}, {12, 16, 6, true, 0}});
}

bool BrevikDCXInitDigitalPCI() {
  return InitDigital("BrevikDCXInitDigitalPCI",
                     {{1, 6, 8, false, 0}, {9, 11, 8, true, 0}, {12, 16, 4, true, 0}});
}

bool BrevikDCXResetController() {
  const std::string title = "BrevikDCXResetController";
  return Procedure(
      title,
      [&] {
        const int motors = MotorCount();
        if (motors == 0) return;
        IOWriteLog("DCX general controller reset started...");
        if (!DevicesReady()) return;
        BrevikState& s = Brevik();
        if (!OpenDcxBoard(0, title)) return;
        if (motors > 8 && !OpenDcxBoard(1, title)) return;
        Lib().MCWait(s.BoardHandle[motors > 8 ? 1 : 0], 0.5);
        for (short m = 1; m <= motors; ++m) {
          int board = 0, axis = 0;
          if (!BrevikGetBoardMotorNumber(m, board, axis)) return;
          const std::int16_t h = s.BoardHandle[static_cast<std::size_t>(board)];
          Lib().MCSetPosition(h, axis, 0.0);
          if (!ErrorCheck(h, title)) return;
          // Count 0 is now where the motor stands, so the motor keeps its position in motor units.
          Motor(m).MotorOffset = Motor(m).MotorPosition;
        }
        Lib().MCClose(s.BoardHandle[0]);
        s.BoardHandle[0] = 0;
        if (motors > 8) {
          Lib().MCClose(s.BoardHandle[1]);
          s.BoardHandle[1] = 0;
        }
        IOWriteLog("DCX motor controller reset and positions zeroed");
      },
      Failed);
}

bool BrevikDCXErrorMessage(int code, const std::string& caller) {
  return Procedure(
      "BrevikDCXErrorMessage",
      [&] {
        if (code == 0 || code == 11 || code == 16) return;
        static const std::map<int, const char*> texts = {
            {1, "No controller assigned for this ID"},
            {2, "Driver out of handles"},
            {3, "Cannot open - exclusive"},
            {4, "Controller already open in different mode"},
            {5, "Controller doesn't support this mode"},
            {6, "Couldn't initialize the device driver"},
            {7, "Controller hardware not present"},
            {8, "Memory allocation error"},
            {12, "Function is obsolete"},
            {13, "Invalid controller handle"},
            {14, "Invalid window handle"},
            {15, "Axis number out of range"},
            {17, "Cannot select ALL AXES for function"},
            {18, "Parameter was out of range"},
            {19, "Constant value inappropriate"},
            {20, "Unexpected or unknown reply"},
            {21, "Controller failed to reply"},
            {22, "Reply size incorrect"},
            {23, "Wrong axis for reply"},
            {24, "Reply is for different command"},
            {25, "Controller failed to respond"},
            {26, "Block mode error"},
            {27, "Communications port error"},
        };
        auto found = texts.find(code);
        const std::string text = found != texts.end()
                                     ? std::string(found->second)
                                     : "Unknown MCAPI error (number=" + NumText(code) + ")";
        Fault("BrevikDCXErrorMessage (from " + caller + ")", text);
      },
      Failed);
}

bool BrevikGetBoardMotorNumber(short motor, int& board, int& axis) {
  return Procedure(
      "BrevikGetBoardMotorNumber",
      [&] {
        if (motor < 1 || motor > MotorCount())
          return Fault("BrevikGetBoardMotorNumber", "Motor number out of range");
        board = motor > 8 ? 1 : 0;
        axis = motor > 8 ? motor - 8 : motor;
      },
      Failed);
}

bool BrevikDCXCloseController() {
  const std::string title = "BrevikDCXCloseController";
  return Procedure(
      title,
      [&] {
        if (!BrevikFreeAllMotors()) return;
        IOWriteLog("Turning digital I/O channels off");
        BrevikState& s = Brevik();
        if (s.BoardHandle[0] == 0 || !Devices().Motion)
          return Fault(title, "DCX handle is not initialized for board " + NumText(0));
        const std::int16_t h = s.BoardHandle[0];
        const std::vector<int> outputs =
            s.BoardType[0] == kControllerPC100 ? std::vector<int>{1, 2, 3} : std::vector<int>{8, 9};
        // The cup output keeps what the exit step chose: a blanked beam stays blanked after exit.
        const int cup = BrevikFaradayChannel();
        for (int channel : outputs) Lib().MCEnableDigitalIO(h, channel, channel == cup && s.CupIn);
        IOWriteLog("Closing motor controller driver for board " + NumText(0));
        Lib().MCClose(h);
        s.BoardHandle[0] = 0;
        if (MotorCount() >= 9 && s.BoardHandle[1] > 0) {
          IOWriteLog("Closing motor controller driver for board " + NumText(1));
          Lib().MCClose(s.BoardHandle[1]);
          s.BoardHandle[1] = 0;
        }
      },
      Failed);
}

bool BrevikCloseInterface() {
  return Procedure(
      "BrevikCloseInterface",
      [] {
        const IniSettings& ini = Ini();
        if (MotorCount() > 0 && !BrevikDCXCloseController()) return;
        if (CountedChannels() > 0) {
          if (ini.CounterTimerType != -1 && !TCCloseTimerCounter()) return;
          if (ini.PHAHardwarePresent && !PHACloseHardware()) return;
          if (ini.PHAGainBiasPresent && !PHACloseGainBias()) return;
          if (ini.PHAInteDiffPresent && !PHACloseInteDiff()) return;
          if (ini.PHADeadtimePresent && !PHACloseDeadtime()) return;
        }
        (void)BrevikJEOLClose();  // the last step: its failure is this procedure's
      },
      ReportRuntimeErrorLogged);
}

}  // namespace tavrin
