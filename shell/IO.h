#pragma once
// The program's output channels: the log window (fed through a queue), the disk log, message
// boxes and the error log.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "shell/UiServices.h"

namespace tavrin {

// The log window as the log code sees it; the main window's text box implements it.
class LogView {
 public:
  virtual ~LogView() = default;
  virtual std::size_t TextLength() const = 0;
  // Removes count characters from the start; a view may go on to the end of that line.
  virtual void DeleteFromStart(std::size_t count) = 0;
  // Puts the caret at the end and makes the given font the font of text inserted next.
  virtual void SetInsertFont(const FontChoice& font) = 0;
  virtual void InsertAtEnd(const std::string& text) = 0;
};

struct LogState {
  std::string LogBuffer;    // lines queued for the log window, each ending in CR LF
  std::string MessageText;  // shared message buffer
  bool SaveToDiskLog = false;
  std::string DiskLogFile;  // last opened disk log; empty before the first one
  LogView* View = nullptr;  // null until the main window exists
  // Notified when SaveToDiskLog, DebugMode or ExtendedFormat change, so the Output menu's
  // check marks follow them.
  void (*OutputMenuChanged)() = nullptr;
};

LogState& Log();

void IOWriteLog(const std::string& text);
// One line for an operator's action that moves something or stops it, at the normal log level,
// with the time of day: "HH:MM:SS text".
void IOWriteActionLog(const std::string& text);
// The time of day of those lines (tests fix it); empty: the computer's local time.
void SetActionLogClock(std::function<std::tm()> clock);
[[nodiscard]] bool IODumpLog();
[[nodiscard]] bool IODumpLogFont();
// False also when the operator cancels the font dialog (no message then).
[[nodiscard]] bool IOLogFont();
[[nodiscard]] bool IOOpenOUTFile();
void IOCloseOUTFile();
// Opens the disk log without asking, from empty (debug start-up).
[[nodiscard]] bool IOOpenDebugDiskLog(const std::string& path);
// The viewer's process id, 0 with ErrorFlag set when it cannot be shown.
std::int32_t IOViewLog();
[[nodiscard]] bool IOSendLog(int code);
// Writes the error log, shows the message and sets ErrorFlag: the refusal of its caller.
void IOMsgBox(const std::string& text, int style, const std::string& title);
[[nodiscard]] bool IOWriteError(const std::string& text, const std::string& title);

// Writes whatever the disk log holds in buffers to the disk; called before the program ends.
void IOFlushDiskLog();

// The log font as the six settings hold it.
FontChoice LogWindowFont();

}  // namespace tavrin
