// Position polling and display, and the process flags shared with the suite's other programs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "config/FreeFormat.h"
#include "config/data/Paths.h"
#include "realtime/PositionDisplay.h"
#include "realtime/PositionTimer.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeCommon.h"
#include "shell/IO.h"
#include "shell/UiServices.h"

namespace tavrin {

using rt::At;
using rt::Motor;

// --- The read-out rows -----------------------------------------------------------------------

namespace {

PositionReadout lastReadout;

class NoDisplay : public PositionDisplayPort {
 public:
  void ShowPositionReadout(const PositionReadout&) override {}
};
NoDisplay noDisplay;
PositionDisplayPort* display = &noDisplay;

}  // namespace

PositionDisplayPort& PositionDisplay() {
  return *display;
}
void SetPositionDisplay(PositionDisplayPort* port) {
  display = port ? port : &noDisplay;
}
const PositionReadout& LastPositionReadout() {
  return lastReadout;
}

bool RealTimeLoadPositionCount(PositionDisplayPort& form) {
  return Procedure("RealTimeLoadPositionCount", [&] {
    const IniSettings& ini = Ini();
    const RealTimeState& s = RealTime();
    PositionReadout r;
    for (int i = 1; i <= rt::MotorCount(); ++i) {
      r.LabelCurrentPositionLabels += RightAlign(Motor(i).MotorName, 8);
      r.LabelRealTimePositions += MiscAutoFormat(Motor(i).MotorPosition);
    }
    r.LabelCurrentCountLabels = RightAlign(ini.FaradayCupPresent ? "Faraday" : " Beam ", 8);
    r.LabelRealTimeCountTimes = RightAlign(FormatPattern(s.FaradayCountSeconds, "#####.00"), 8);
    r.LabelRealTimeCounts = MiscAutoFormat(s.FaradayCurrent);
    for (int j = 1; j <= rt::ScalerCount(); ++j) {
      r.LabelCurrentCountLabels += RightAlign(rt::Scaler(j).ScalerLabel, 8);
      r.LabelRealTimeCountTimes +=
          RightAlign(FormatPattern(At(s.SpecCountTimes, j), "#####.00"), 8);
      r.LabelRealTimeCounts += RightAlign(FormatPattern(At(s.SpecCounts, j), "#######."), 8);
    }
    lastReadout = r;
    form.ShowPositionReadout(r);
  });
}

bool RealTimeLoadPositionCount() {
  return RealTimeLoadPositionCount(PositionDisplay());
}

// --- Polling ---------------------------------------------------------------------------------

bool RealTimeGetAllPositions() {
  return Procedure(
      "RealTimeGetAllPositions",
      [] {
        const IniSettings& ini = Ini();
        RealTimeState& s = RealTime();
        bool bellDue = false;
        for (short i = 1; i <= rt::MotorCount(); ++i) {
          if (ini.MoveAllStageMotorsHardwarePresent && i == ini.XMotor) {
            // One combined read of every stage motor.
            if (!RealTimeGetStageMotorPositions()) return;
          } else if (!ini.MoveAllStageMotorsHardwarePresent || rt::IsSpectrometer(i)) {
            float position = 0.0f;
            if (!RealTimeGetMotorPosition(i, position)) return;
          }
          const float position = Motor(i).MotorPosition;
          const bool inBounds = MiscMotorInBounds(i, position);
          if (Run().ErrorFlag) return;
          // A motor outside its limits rings when it moves, not while it stands still.
          if (!inBounds && position != At(s.LastPolledPosition, i)) bellDue = true;
          At(s.LastPolledPosition, i) = position;
        }
        if (bellDue) Ui().Beep();
        for (short i = 1; i <= ini.NumberOfTunableSpecs; ++i)
          if (!RealtimeGetCrystalPosition(i, Motor(i).MotorCrystal)) return;
      },
      rt::Failed);
}

namespace {

// The move machinery and the joystick stand above this layer and register these
// (realtime/PositionTimer.h).
bool CallClient(bool (*client)(), const char* procedure) {
  if (client) return client();
  PositionTimerClientMissing(procedure);
  return false;
}
bool MoveDoMove() {
  return CallClient(PositionTimer().MoveDoMove, "MoveDoMove");
}
bool MoveStop() {
  return CallClient(PositionTimer().MoveStop, "MoveStop");
}
bool JoyFormGetStatus() {
  return CallClient(PositionTimer().JoyFormGetStatus, "JoyFormGetStatus");
}

}  // namespace

void RealTimeTimerPositionCount() {
  // A tick that arrives while an earlier tick waits (a backlash move inside a move step, an
  // interface call letting events run) does nothing: the move steps never overlap.
  static bool inTick = false;
  if (inTick) return;
  RunState& run = Run();
  if (!run.RealTimeMode || run.RealTimeBusy || run.MovePaused) return;
  inTick = true;
  struct Leave {
    ~Leave() { inTick = false; }
  } leave;

  if (run.MoveRunning) {
    const bool stepped = MoveDoMove();
    // A move that ended inside its step (Free/Clear meanwhile) is not stopped a second time.
    if ((run.UserAbort || !stepped) && run.MoveRunning) {
      // Escape, Cancel or the status window's close: the operator stopped it, and a step that
      // the abort cut short did not fail.
      if (run.UserAbort) {
        IOWriteActionLog("Stop: the running move was stopped");
        run.ErrorFlag = false;
      }
      // Its own failure has been shown; the tick ends below either way.
      (void)MoveStop();
    }
    // The tick ends here either way; a failure has been shown and stays in ErrorFlag.
    (void)RealTimeLoadPositionCount();
    return;
  }
  // A stop that fails has shown why; the joystick's turn comes all the same. While a start is
  // under way, a failure left by whatever ran before this tick is not the start's.
  if (run.UserAbort || (run.ErrorFlag && !run.MoveStarting)) (void)MoveStop();
  if (!JoyFormGetStatus()) return;
  // The read-out shows what was read even when a read failed.
  (void)RealTimeGetAllPositions();
  (void)RealTimeLoadPositionCount();
}

// --- Process flags ---------------------------------------------------------------------------

LinkFunction& ProcessFlagsLink() {
  static LinkFunction link = ::link;
  return link;
}

namespace {

constexpr int kFlagCount = 12;
using Flags = std::array<short, kFlagCount + 1>;  // 1..12

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Puts the complete temporary file at path unless path exists; false when path exists. Tries
// a hard link first, then a rename that refuses to replace, then (on file systems that have
// neither, such as FAT media and some network shares) an exclusive create written in one piece.
bool PlaceNewFile(const std::string& temp, const std::string& path, const std::string& content) {
  if (ProcessFlagsLink()(temp.c_str(), path.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    ThrowErrno(path);
  }
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ok = ::fsync(fd) == 0 && ok;
  int err = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    errno = err ? err : EIO;
    ThrowErrno(path);
  }
  return true;
}

// Creates the file with its initial content unless it exists; another program that creates it
// at the same moment wins and its content is kept.
void CreateIfMissing(const std::string& path) {
  if (std::filesystem::exists(path)) return;
  std::string line;
  for (int i = 0; i < kFlagCount; ++i) line += i ? " 0" : "0";
  line += "\r\n";
  std::string temp = WriteTemporaryBeside(path, line);
  try {
    PlaceNewFile(temp, path, line);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  ::unlink(temp.c_str());
}

// The first twelve integers of the file, separated by blanks, commas or line ends.
Flags ReadFlags(const std::string& path) {
  if (path.empty()) throw std::runtime_error("The program directory is not known yet");
  // Another program may delete a damaged file between our creation and our read.
  std::string text;
  for (int attempt = 1;; ++attempt) {
    CreateIfMissing(path);
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream content;
      content << in.rdbuf();
      text = content.str();
      break;
    }
    if (attempt == 3) throw std::runtime_error("File not found: " + path);
  }
  Flags flags{};
  std::size_t at = 0;
  auto separator = [](char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
  };
  for (int i = 1; i <= kFlagCount; ++i) {
    while (at < text.size() && separator(text[at])) ++at;
    if (at >= text.size()) throw std::runtime_error("Input past end of file in " + path);
    std::size_t start = at;
    while (at < text.size() && !separator(text[at])) ++at;
    const std::string item = text.substr(start, at - start);
    // A number (as another program may write it: "2", "+2", "2.0", "2E0") rounded to the
    // nearest integer; anything else is not a flag.
    std::string number = item;
    for (char& c : number)
      if (c == 'D' || c == 'd') c = 'E';
    const char* first = number.c_str() + (number[0] == '+' ? 1 : 0);
    const char* last = number.c_str() + number.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last)
      throw std::runtime_error("Type mismatch in " + path);
    value = std::nearbyint(value);
    if (!(value >= -32768 && value <= 32767)) throw std::runtime_error("Overflow in " + path);
    flags[static_cast<std::size_t>(i)] = static_cast<short>(value);
  }
  return flags;
}

// Replaces the whole file at once (rename), so that a reader sees either the old or the new
// flags, never part of a file.
void WriteFlags(const std::string& path, const Flags& flags) {
  std::string text;
  for (int i = 1; i <= kFlagCount; ++i)
    text += std::to_string(flags[static_cast<std::size_t>(i)]) + "\r\n";
  WriteFileWhole(path, text);
}

bool ValidFlagNumber(short flag, const char* procedure) {
  if (flag >= 1 && flag <= kFlagCount) return true;
  ReportRuntimeError(procedure, std::out_of_range("Subscript out of range"));
  return false;
}

// A damaged file is removed so that the next access starts again from zeros.
void DiscardFlags(const std::string& procedure, const std::exception& e) {
  std::error_code ignored;
  std::filesystem::remove(Paths().ProcessFlagsFile, ignored);
  ReportRuntimeError(procedure, e);
}

}  // namespace

bool RealtimeProcessFlagsGet(short flag, short value) {
  return ProcedureValue<bool>(
      "RealtimeProcessFlagsGet", false,
      [&] {
        if (!ValidFlagNumber(flag, "RealtimeProcessFlagsGet")) return false;
        return ReadFlags(Paths().ProcessFlagsFile)[static_cast<std::size_t>(flag)] == value;
      },
      DiscardFlags);
}

bool RealtimeProcessFlagsSet(short flag, short value) {
  return Procedure(
      "RealtimeProcessFlagsSet",
      [&] {
        if (!ValidFlagNumber(flag, "RealtimeProcessFlagsSet")) return;
        const std::string& path = Paths().ProcessFlagsFile;
        Flags flags = ReadFlags(path);
        flags[static_cast<std::size_t>(flag)] = value;
        WriteFlags(path, flags);
      },
      DiscardFlags);
}

}  // namespace tavrin
