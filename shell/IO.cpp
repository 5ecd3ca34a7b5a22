#include "shell/IO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/Dialogs.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"

namespace tavrin {

namespace {

std::FILE* diskLogHandle = nullptr;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void SetDiskLogOn(bool on) {
  Log().SaveToDiskLog = on;
  if (Log().OutputMenuChanged) Log().OutputMenuChanged();
}

void CloseDiskLogHandle() {
  if (diskLogHandle) {
    std::fclose(diskLogHandle);
    diskLogHandle = nullptr;
  }
}

void OpenDiskLogHandle(const std::string& path, bool fromEmpty) {
  CloseDiskLogHandle();
  diskLogHandle = std::fopen(path.c_str(), fromEmpty ? "wb" : "ab");
  if (!diskLogHandle) ThrowErrno(path);
}

// Each write reaches the disk at once: the program may be ended at any moment.
void WriteDiskLog(const std::string& text) {
  if (!diskLogHandle) return;
  if (std::fwrite(text.data(), 1, text.size(), diskLogHandle) != text.size() ||
      std::fflush(diskLogHandle) != 0)
    ThrowErrno(Log().DiskLogFile);
}

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}

// Splits a command line into words; double quotes group blanks into one word.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

LogState& Log() {
  static LogState state;
  return state;
}

FontChoice LogWindowFont() {
  const IniSettings& s = Ini();
  return FontChoice{s.LogWindowFontName,   s.LogWindowFontSize,      s.LogWindowFontBold,
                    s.LogWindowFontItalic, s.LogWindowFontUnderline, s.LogWindowFontStrikethru};
}

void IOWriteLog(const std::string& text) {
  Log().LogBuffer += text;
  Log().LogBuffer += "\r\n";
  // A dump that fails has shown its message; the line stays queued for the next one.
  if (Log().LogBuffer.size() > 500) (void)IODumpLog();
}

namespace {
std::function<std::tm()>& ActionLogClock() {
  static std::function<std::tm()> clock;
  return clock;
}
}  // namespace

void SetActionLogClock(std::function<std::tm()> clock) {
  ActionLogClock() = std::move(clock);
}

void IOWriteActionLog(const std::string& text) {
  std::tm now{};
  if (ActionLogClock()) {
    now = ActionLogClock()();
  } else {
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &now);
  IOWriteLog(std::string(stamp) + " " + text);
}

namespace {
// The log dump's failure, with the normal pointer back first: a dump may come in a busy wait.
void DumpFailed(const std::string& procedure, const std::exception& e) {
  Ui().SetBusyPointer(false);
  ReportRuntimeError(procedure, e);
}
}  // namespace

bool IODumpLog() {
  return Procedure(
      "IODumpLog",
      [] {
        LogState& log = Log();
        if (log.LogBuffer.empty() || !log.View) return;
        std::size_t length = log.View->TextLength();
        if (length > static_cast<std::size_t>(Ini().LogWindowBufferSize))
          log.View->DeleteFromStart(std::min<std::size_t>(4000, length));
        if (!IODumpLogFont()) return;
        log.View->InsertAtEnd(log.LogBuffer);
        if (!IODumpLogFont()) return;
        if (log.SaveToDiskLog) WriteDiskLog(log.LogBuffer);
        log.LogBuffer.clear();
      },
      DumpFailed);
}

bool IODumpLogFont() {
  return Procedure("IODumpLogFont", [] {
    if (Log().View) Log().View->SetInsertFont(LogWindowFont());
  });
}

bool IOLogFont() {
  return Procedure("IOLogFont", [] {
    FontChoice font = LogWindowFont();
    if (!Ui().FontDialog(font)) {
      Run().ErrorFlag = true;  // cancel: no message
      return;
    }
    IniSettings& s = Ini();
    if (!font.name.empty()) s.LogWindowFontName = font.name;
    s.LogWindowFontSize = static_cast<short>(font.size);
    s.LogWindowFontBold = font.bold;
    s.LogWindowFontItalic = font.italic;
    s.LogWindowFontUnderline = font.underline;
    s.LogWindowFontStrikethru = font.strikethru;
    if (Log().View) Log().View->SetInsertFont(LogWindowFont());
  });
}

bool IOOpenOUTFile() {
  return Procedure("IOOpenOUTFile", [] {
    std::string path;
    if (!IOGetFileName(0, "OUT", path)) return;

    bool fromEmpty = false;
    if (std::filesystem::exists(path)) {
      int answer = Ui().MsgBox("Output File: \r\n" + path +
                                   "\r\n already exists, are you sure you want to overwrite it "
                                   "(click No to append)?",
                               MB_QUESTION | MB_YESNOCANCEL | MB_DEFBUTTON2, "IOOpenOUTFile");
      if (answer == IDCANCEL) {
        Run().ErrorFlag = true;
        return;
      }
      CloseDiskLogHandle();
      if (answer == IDYES) {
        std::filesystem::remove(path);
        fromEmpty = true;
      }
    }
    OpenDiskLogHandle(path, fromEmpty);
    Log().DiskLogFile = path;
    SetDiskLogOn(true);
  });
}

bool IOOpenDebugDiskLog(const std::string& path) {
  return Procedure("IOOpenDebugDiskLog", [&] {
    OpenDiskLogHandle(path, true);
    Log().DiskLogFile = path;
    SetDiskLogOn(true);
  });
}

void IOCloseOUTFile() {
  CloseDiskLogHandle();
  SetDiskLogOn(false);
}

void IOFlushDiskLog() {
  if (diskLogHandle) std::fflush(diskLogHandle);
}

std::int32_t IOViewLog() {
  return ProcedureValue<std::int32_t>("IOViewLog", 0, [] {
    const std::string& viewer = Ini().FileViewer;
    try {
      if (Log().DiskLogFile.empty()) {
        Ui().MsgBox("There is no current disk log file", MB_EXCLAMATION, "IOViewLog");
        Run().ErrorFlag = true;
        return 0;
      }
      bool wasOpen = diskLogHandle != nullptr;
      CloseDiskLogHandle();
      std::string copy = Ini().UserDataDirectory + "/temp.out";
      std::error_code ec;
      std::filesystem::copy_file(Log().DiskLogFile, copy,
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (wasOpen) OpenDiskLogHandle(Log().DiskLogFile, false);
      if (ec) throw std::system_error(ec, copy);

      std::vector<std::string> words = SplitCommandLine(viewer);
      if (words.empty()) throw std::runtime_error("No file viewer is specified");
      std::string program = words.front();
      words.erase(words.begin());
      words.push_back(copy);
      std::string error;
      long long pid = Ui().StartProcess(program, words, error);
      if (pid == 0) throw std::runtime_error(error);
      return static_cast<std::int32_t>(pid);
    } catch (const std::exception& e) {
      Ui().MsgBox(std::string(e.what()) + "\r\nMake sure that the file viewer executable " +
                      viewer + ", is correctly specified.",
                  MB_CRITICAL, "IOViewLog");
      Run().ErrorFlag = true;
      return std::int32_t{0};
    }
  });
}

bool IOSendLog(int code) {
  return Procedure("IOSendLog", [&] {
    if (!Log().SaveToDiskLog) return;
    std::string text(1, static_cast<char>(code));
    if (code == 13) text += '\n';
    WriteDiskLog(text);
  });
}

void IOMsgBox(const std::string& text, int style, const std::string& title) {
  // Always a failure: the message is its caller's refusal.
  (void)Procedure("IOMsgBox", [&] {
    if (IOWriteError(text, title)) Ui().MsgBox(text, style, title);
    Run().ErrorFlag = true;
  });
}

bool IOWriteError(const std::string& text, const std::string& title) {
  return Procedure("IOWriteError", [&] {
    std::FILE* f = nullptr;
    try {
      const std::string& path = Paths().ErrorLogFile;
      f = std::fopen(path.c_str(), "ab");
      if (!f) ThrowErrno(path.empty() ? std::string("error log") : path);
      std::string line = NowText() + ", Program: " + Paths().ExeName + ", Error: " + text +
                         ", Procedure: " + title + "\r\n";
      bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
      ok = (std::fclose(f) == 0) && ok;
      f = nullptr;
      if (!ok) ThrowErrno(path);
    } catch (...) {
      if (f) std::fclose(f);
      throw;
    }
  });
}

}  // namespace tavrin
